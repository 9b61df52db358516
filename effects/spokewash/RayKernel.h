#pragma once
// What both streak kernels share: the four ray jobs (one per image edge), each walking its
// rays, averaging a window of samples per step and splatting the result into an accumulation
// of its own, and the normalisation that adds the four accumulations in edge order and
// writes the weighted mean back into the image.
//
// Each job accumulates only over the rows (top and bottom edges) or columns (left and right
// edges) between the origin and its edge, so the four together hold about twice the image;
// adding them in a fixed order keeps the result independent of how the jobs are scheduled.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>

#include "RayGeometry.h"
#include "RayWindows.h"
#include "image/ClearImageFilter.h"
#include "image/HostBuffer.h"
#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"
#include "image/WorkingImage.h"

namespace quorvane {

// The part of the image one job's rays can reach, and its accumulation there.
template <class AccumulationArray>
struct JobAccumulation {
    int left = 0;
    int top = 0;
    AccumulationArray image;   // width × height pixels at (left, top)

    bool contains(int x, int y) const
    {
        return x >= left && y >= top && x < left + image.width && y < top + image.height;
    }
    typename AccumulationArray::pixel_type& at(int x, int y) const
    {
        return image.at(x - left, y - top);
    }
};

// Rows or columns edge e's rays can reach from origin (cx, cy), one more on either side for
// the splat's second tap and rounding, held to the image.
struct JobRegion {
    int left = 0;
    int top = 0;
    int right = 0;    // exclusive
    int bottom = 0;
};

inline JobRegion jobRegion(int edge, double cx, double cy, int width, int height)
{
    const auto held = [](double v, int last) {
        return static_cast<int>(v < 0 ? 0 : v > last ? last : v);
    };
    const int ox = held(cx, width - 1);
    const int oy = held(cy, height - 1);
    JobRegion r{0, 0, width, height};
    switch (edge) {
    case 0:
        r.bottom = std::min(height, oy + 2);
        break;
    case 1:
        r.left = std::max(0, ox - 1);
        break;
    case 2:
        r.top = std::max(0, oy - 1);
        break;
    default:
        r.right = std::min(width, ox + 2);
        break;
    }
    return r;
}

template <class Derived, class C_Image, class C_ImageSelection, class Window>
class RayKernel : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;
    using AccumulationPixel = typename C_ImageSelection::pixel_type;
    static_assert(AccumulationPixel::hasWeight, "the accumulation carries a weight channel");

    C_Image source;
    C_Image destination;
    double start = 0.5;
    double strength = 0.5;
    int rayOriginX = 0;
    int rayOriginY = 0;
    double resistanceRadius = 0;

    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        Derived::logRun();
        const int result = runJobs();
        Derived::logRunEnd();
        return result;
    }

    // Ray job `edge` (0 top, 1 right, 2 bottom, 3 left).
    int rayJob(int edge, int count, int threadIndex)
    {
        Derived::logJob(edge, count, threadIndex);
        const int result = walkEdge(edge, threadIndex);
        Derived::logJobEnd();
        return result;
    }

    // Rows [band × q, (band + 1) × q) with q = height / count; the last band takes the rest.
    int normaliseBand(int band, int count, int threadIndex)
    {
        const BandRows rows = bandRows(band, count, destination.height);
        for (int y = rows.first; y < rows.last; ++y) {
            normaliseRow(y);
            const int result = reportProgress(threadIndex);
            if (stopped(result))
                return result;
        }
        return host->noError();
    }

protected:
    // The window of the derived kernel over `arrays` (Window::kArrays arrays of `entries`).
    Window makeWindow(RaySample* arrays, int entries) const
    {
        return static_cast<const Derived*>(this)->window(arrays, entries);
    }

private:
    int runJobs()
    {
        const int w = source.width;
        const int h = source.height;
        cx_ = static_cast<double>(rayOriginX) - source.originX;
        cy_ = static_cast<double>(rayOriginY) - source.originY;
        progressUnit_ = 3LL * h + 2LL * w;
        progressCount_ = 0;
        if (!source.data || !destination.data || w <= 0 || h <= 0)
            return host->noError();

        // The four accumulations side by side in one block, viewed as `h` rows for the clear.
        std::size_t pixels = 0;
        JobRegion regions[4];
        for (int e = 0; e < 4; ++e) {
            regions[e] = jobRegion(e, cx_, cy_, w, h);
            pixels += static_cast<std::size_t>(regions[e].right - regions[e].left) *
                      static_cast<std::size_t>(regions[e].bottom - regions[e].top);
        }
        const std::size_t perRow = (pixels + h - 1) / h;
        WorkingImage<C_ImageSelection> block(host);
        if (perRow > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            return host->outOfMemoryError();
        int result = block.allocate(static_cast<int>(perRow), h);
        if (stopped(result))
            return result;
        AccumulationPixel* next = block.array().row(0);
        for (int e = 0; e < 4; ++e) {
            const JobRegion& r = regions[e];
            JobAccumulation<C_ImageSelection>& job = jobs_[e];
            job.left = r.left;
            job.top = r.top;
            job.image = C_ImageSelection::shadowOf(C_ImageSelection(), next);
            job.image.width = r.right - r.left;
            job.image.height = r.bottom - r.top;
            job.image.rowBytes = job.image.width * job.image.pixelBytes;
            next += static_cast<std::size_t>(job.image.width) * job.image.height;
        }

        ClearImageFilter<C_ImageSelection> clear(host);
        clear.destination = block.array();
        result = clear.run(3 * pass, 3 * passCount);
        if (!stopped(result))
            result = iterateRows(4, &RayKernel::rayJob);
        if (!stopped(result))
            result = iterateRows(4, &RayKernel::normaliseBand);
        return result;
    }

    // One more ray or normalised row on the kernel's scale of 3 × height + 2 × width per pass.
    int reportProgress(int threadIndex)
    {
        const long long count = progressCount_.fetch_add(1);
        const long long done = progressUnit_ * pass + count;
        const long long total = progressUnit_ * passCount;
        return host->progress(static_cast<int>(std::min<long long>(done, 0x7fffffff)),
                              static_cast<int>(std::min<long long>(total, 0x7fffffff)),
                              threadIndex);
    }

    int walkEdge(int edge, int threadIndex)
    {
        const int w = source.width;
        const int h = source.height;
        const int entries = std::max(w, h) + 6;
        // The samples, the window's running sums, and each step's minor position (a quarter
        // of an entry each).
        const std::size_t sums = static_cast<std::size_t>(entries) * (Window::kArrays + 1);
        HostBuffer<RaySample> work(host, sums + (entries + 3) / 4);
        if (!work)
            return host->outOfMemoryError();
        std::fill(work.get(), work.get() + work.size(), RaySample{});
        RaySample* samples = work.get();
        double* positions = reinterpret_cast<double*>(work.get() + sums);
        Window window = makeWindow(samples + entries, entries);

        const int rays = edgeRayCount(edge, w, h);
        for (int t = std::max(firstEdgeRay(edge, cx_, cy_, w, h), 1); t <= rays; ++t) {
            const RayEndpoint end = edgeEndpoint(edge, t, w, h);
            if (ownedByEarlierEdge(edge, end.x, end.y, cx_, cy_, w, h))
                continue;
            walkRay(jobs_[edge], end, samples, positions, window, entries);
            const int result = reportProgress(threadIndex);
            if (stopped(result))
                return result;
        }
        return host->noError();
    }

    void walkRay(const JobAccumulation<C_ImageSelection>& job, RayEndpoint end,
                 RaySample* samples, double* positions, Window& window, int entries)
    {
        const RayWalk walk = planRay(cx_, cy_, end.x, end.y, source.width, source.height);
        const int n = walk.count;
        if (n < 1 || n > entries - 6)
            return;
        for (int k = 0; k < n; ++k) {
            positions[k] = walk.minor(k);
            samples[k] = sampleAt(walk, k, positions[k]);
        }
        window.prepare(samples, n);

        // Steps per unit of Euclidean distance along the ray.
        const double q = 1 / std::sqrt(1 + walk.slope * walk.slope);
        for (int k = 0; k < n; ++k) {
            const double reach = (k + q * walk.outsideDistance - q * resistanceRadius) * strength;
            const double length = reach > 0 ? reach : 0;   // also when NaN
            const double a = k - (start + 0.5) * length;
            const double b = a + length;
            splat(job, walk, k, positions[k], window.value(a, b, length));
        }
    }

    // Two taps across the minor axis at step k; an index outside the image reads its edge.
    RaySample sampleAt(const RayWalk& walk, int k, double p) const
    {
        const double whole = std::floor(limit(p, -1, walk.minorLast + 1));
        const double f = p - whole;
        const int i = static_cast<int>(whole);
        const int i0 = std::clamp(i, 0, walk.minorLast);
        const int i1 = std::clamp(i + 1, 0, walk.minorLast);
        const int m = walk.major(k);
        const auto& t0 = walk.rows ? source.at(i0, m) : source.at(m, i0);
        const auto& t1 = walk.rows ? source.at(i1, m) : source.at(m, i1);
        RaySample s;
        for (int c = 0; c < 4; ++c)
            s.c[c] = t0.channels[c] * (1 - f) + t1.channels[c] * f;
        return s;
    }

    void splat(const JobAccumulation<C_ImageSelection>& job, const RayWalk& walk, int k,
               double p, const RaySample& v) const
    {
        if (!(p >= 0 && p < walk.minorLast + 1))
            return;
        const int i = static_cast<int>(std::floor(p));
        const double f = p - i;
        const int i1 = i < walk.minorLast ? i + 1 : i;
        const int m = walk.major(k);
        add(job, walk.rows ? i : m, walk.rows ? m : i, v, 1 - f);
        add(job, walk.rows ? i1 : m, walk.rows ? m : i1, v, f);
    }

    static void add(const JobAccumulation<C_ImageSelection>& job, int x, int y,
                    const RaySample& v, double weight)
    {
        if (!job.contains(x, y))
            return;
        AccumulationPixel& pixel = job.at(x, y);
        for (int c = 0; c < 4; ++c)
            pixel.channels[c] = static_cast<float>(pixel.channels[c] + v.c[c] * weight);
        pixel.channels[4] = static_cast<float>(pixel.channels[4] + weight);
    }

    void normaliseRow(int y)
    {
        auto* out = destination.row(y);
        for (int x = 0; x < destination.width; ++x) {
            double sum[5] = {0, 0, 0, 0, 0};
            for (const auto& job : jobs_) {
                if (!job.contains(x, y))
                    continue;
                const AccumulationPixel& pixel = job.at(x, y);
                for (int c = 0; c < 5; ++c)
                    sum[c] += pixel.channels[c];
            }
            const double scale = sum[4] != 0 ? 1 / sum[4] : 0;
            for (int c = 0; c < 4; ++c)
                out[x].channels[c] = static_cast<float>(sum[c] * scale);
        }
    }

    double cx_ = 0;
    double cy_ = 0;
    long long progressUnit_ = 0;
    std::atomic<long long> progressCount_{0};
    JobAccumulation<C_ImageSelection> jobs_[4];
};

} // namespace quorvane
