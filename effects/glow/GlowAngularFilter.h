#pragma once
// The angular glow: a separable two-sided exponential decay computed by one-pole recursions
// (forward and backward along the rows into a float intermediate, then forward and backward
// along the columns back into the image), which gives a sharp centre and long, slowly fading
// arms. Nothing beyond the borders contributes.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "GlowRadius.h"
#include "GlowStores.h"
#include "GlowVectors.h"
#include "image/ChannelStore.h"
#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"
#include "image/WorkingImage.h"

namespace quorvane {

// q + q² + … + q^K with q = 1 − 1/R and K the first exponent whose term is at most 0.0001 (that
// term included), by repeated products in double. R from 2 up (about 9.2 R terms).
inline double angularNormaliser(double R)
{
    const double q = 1 - 1 / R;
    double term = q;
    double sum = 0;
    for (;;) {
        sum += term;
        if (term <= 0.0001)
            return sum;
        term *= q;
    }
}

// The recursion's reach R on an axis: radius in pixels / 3 + 2, the radius in pixels held to
// kMaxGlowPixelRadius.
inline double angularReach(double radius, double pixelSize)
{
    const double pixels = glowPixelRadius(radius, pixelSize);
    if (!(pixels > 0))
        return 2;
    const double reach = pixels < kMaxGlowPixelRadius ? radius / (pixelSize * 3)
                                                       : kMaxGlowPixelRadius / 3;
    return reach + 2;
}

// The recursion factor u = 1 − 1.08/R in single precision.
inline float angularFactor(double R) { return static_cast<float>(1 - 1.08 / R); }

template <class Array>
class GlowAngularFilter : public QuorvaneFilter {
public:
    using Pixel = typename Array::pixel_type;
    using Channel = typename Array::channel_type;
    static constexpr int MAX = Array::MAX;
    using FloatPixel = PixelRGB<HostLayout, float, 1, 0, MAX>;
    using FloatArray = PixelArray<FloatPixel>;
    // Columns run side by side by one callback, so that the column passes walk down runs of
    // neighbouring pixels rather than single pixels a row apart; few enough that a group's
    // intermediate stays in the cache between its forward and backward halves.
    static constexpr int kColumnGroup = 32;

    explicit GlowAngularFilter(QuorvaneHost* host = nullptr) : QuorvaneFilter(host) {}

    Array image;                 // filtered in place
    FloatArray intermediate;     // allocated by run when it has no data
    double radiusX = 0;
    double radiusY = 0;
    double pixelSizeX = 1;
    double pixelSizeY = 1;
    // Runs the AVX2 build of the passes where the processor has it (the same bits as the
    // baseline build, which tests compare it with).
    bool wideVectors = true;

    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        int result = host->noError();
        if (!image.hasPixels())
            return result;
        WorkingImage<FloatArray> owned(host);
        between_ = intermediate;
        if (!between_.data) {
            result = owned.allocateLike(image);
            if (result != host->noError())
                return result;
            between_ = owned.array();
        }
        wide_ = wideVectors && glowWideVectorsAvailable();
        const double rx = angularReach(radiusX, pixelSizeX);
        const double ry = angularReach(radiusY, pixelSizeY);
        uRows_ = angularFactor(rx);
        uColumns_ = angularFactor(ry);
        // Both depend on the reach alone: once per run, not per line.
        normaliserRows_ = angularNormaliser(rx);
        normaliserColumns3_ = 3 * angularNormaliser(ry);
        result = iterateRows(image.height, &GlowAngularFilter::forwardRow);
        if (result == host->noError())
            result = iterateRows(image.height, &GlowAngularFilter::backwardRow);
        if (result == host->noError())
            result = iterateRows(columnGroups(), &GlowAngularFilter::forwardColumns);
        if (result == host->noError())
            result = iterateRows(columnGroups(), &GlowAngularFilter::backwardColumns);
        return result;
    }

private:
    int columnGroups() const { return (image.width + kColumnGroup - 1) / kColumnGroup; }

    // Progress of line `line` of sub-pass `sub` (0 … 3) of the four: line + N × sub + 4N × pass
    // out of 4N × passCount.
    int reportLine(int line, int lines, int sub, int threadIndex)
    {
        return reportSubPass(line, lines, sub, 4, threadIndex);
    }

    // A line's forward and backward halves are computed together, while the line is still in
    // the cache; the second pass only reports. Lines are independent, so the results are those
    // of two separate passes.
    int forwardRow(int y, int, int threadIndex)
    {
        inBuild([&](auto wide) {
            forwardRowWith<decltype(wide)::value>(y);
            backwardRowWith<decltype(wide)::value>(y);
        });
        return reportLine(y, image.height, 0, threadIndex);
    }

    int backwardRow(int y, int, int threadIndex)
    {
        return reportLine(y, image.height, 1, threadIndex);
    }

    int forwardColumns(int group, int, int threadIndex)
    {
        const int first = group * kColumnGroup;
        const int lanes = std::min(kColumnGroup, image.width - first);
        inBuild([&](auto wide) {
            forwardColumnsWith<decltype(wide)::value>(first, lanes);
            backwardColumnsWith<decltype(wide)::value>(first, lanes);
        });
        return reportColumns(first, lanes, 2, threadIndex);
    }

    int backwardColumns(int group, int, int threadIndex)
    {
        const int first = group * kColumnGroup;
        const int lanes = std::min(kColumnGroup, image.width - first);
        return reportColumns(first, lanes, 3, threadIndex);
    }

    // Runs f(std::true_type) in the AVX2 build where allowed, else f(std::false_type): the same
    // operations either way, the same bits.
    template <class F>
    void inBuild(const F& f) const
    {
#if QUORVANE_GLOW_WIDE
        if (wide_) {
            wideBuild(f);
            return;
        }
#endif
        f(std::false_type{});
    }

#if QUORVANE_GLOW_WIDE
    template <class F>
    QUORVANE_GLOW_WIDE_BUILD static void wideBuild(const F& f)
    {
        f(std::true_type{});
    }
#endif

    // Row and column sums in single precision, four channels at a time; each division by the
    // normaliser in double.
    template <bool Wide>
    void forwardRowWith(int y)
    {
        const Channel* in = reinterpret_cast<const Channel*>(image.row(y));
        float* out = reinterpret_cast<float*>(between_.row(y));
        const Channels4f u = {uRows_, uRows_, uRows_, uRows_};
        Channels4f a = {0, 0, 0, 0};
        for (int x = 0; x < image.width; ++x) {
            Channels4f v;
            ChannelIo<Channel, Wide>::load(in + 4 * x, v);
            a = (v + a) * u;
            std::memcpy(out + 4 * x, &a, sizeof a);
        }
    }

    template <bool Wide>
    void backwardRowWith(int y)
    {
        const Channel* in = reinterpret_cast<const Channel*>(image.row(y));
        float* out = reinterpret_cast<float*>(between_.row(y));
        const Channels4f u = {uRows_, uRows_, uRows_, uRows_};
        const double n = normaliserRows_;
        const Channels4d n4 = {n, n, n, n};
        Channels4f b = {0, 0, 0, 0};
        for (int x = image.width - 1; x >= 0; --x) {
            Channels4f v, forward;
            ChannelIo<Channel, Wide>::load(in + 4 * x, v);
            b = (v + b) * u;
            std::memcpy(&forward, out + 4 * x, sizeof forward);
            const Channels4f sum = forward + b;
            const Channels4f result =
                __builtin_convertvector(__builtin_convertvector(sum, Channels4d) / n4, Channels4f);
            std::memcpy(out + 4 * x, &result, sizeof result);
        }
    }

    template <bool Wide>
    void forwardColumnsWith(int first, int lanes)
    {
        const Channels4f u = {uColumns_, uColumns_, uColumns_, uColumns_};
        const double n3 = normaliserColumns3_;
        const Channels4d n34 = {n3, n3, n3, n3};
        Channels4f a[kColumnGroup] = {};
        for (int y = 0; y < image.height; ++y) {
            const float* in = reinterpret_cast<const float*>(between_.row(y) + first);
            Channel* out = reinterpret_cast<Channel*>(image.row(y) + first);
            for (int lane = 0; lane < lanes; ++lane) {
                Channels4f v;
                std::memcpy(&v, in + 4 * lane, sizeof v);
                a[lane] = (v + a[lane]) * u;
                storeTruncated4<Channel, MAX, Wide>(out + 4 * lane,
                                                    __builtin_convertvector(a[lane], Channels4d) / n34);
            }
        }
    }

    template <bool Wide>
    void backwardColumnsWith(int first, int lanes)
    {
        const Channels4f u = {uColumns_, uColumns_, uColumns_, uColumns_};
        const double n3 = normaliserColumns3_;
        const Channels4d n34 = {n3, n3, n3, n3};
        Channels4f b[kColumnGroup] = {};
        for (int y = image.height - 1; y >= 0; --y) {
            const float* in = reinterpret_cast<const float*>(between_.row(y) + first);
            Channel* out = reinterpret_cast<Channel*>(image.row(y) + first);
            for (int lane = 0; lane < lanes; ++lane) {
                Channels4f v;
                std::memcpy(&v, in + 4 * lane, sizeof v);
                b[lane] = (v + b[lane]) * u;
                Channels4d forward;
                ChannelIo<Channel, Wide>::load(out + 4 * lane, forward);
                storeRounded4<Channel, MAX, Wide>(
                    out + 4 * lane, forward + __builtin_convertvector(b[lane], Channels4d) / n34);
            }
        }
    }

    int reportColumns(int first, int lanes, int sub, int threadIndex)
    {
        for (int lane = 0; lane < lanes; ++lane) {
            const int result = reportLine(first + lane, image.width, sub, threadIndex);
            if (stopped(result))
                return result;
        }
        return host->noError();
    }

    FloatArray between_;
    float uRows_ = 0;
    float uColumns_ = 0;
    double normaliserRows_ = 1;
    double normaliserColumns3_ = 3;
    bool wide_ = false;
};

} // namespace quorvane
