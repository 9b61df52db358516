/*
 * Builds fixtures for testing the streak filter on float images of full scale 255: an owning
 * packed image, premultiplied noise, a host that runs parallel loops serially in either order, and
 * a double-precision reference. runStreaks runs the filter in place on a TestImage, and
 * referenceStreaks computes the same streaks from the same pixels. Running under OrderedHost
 * forward and then backward makes any dependence of the result on iteration order show up as a
 * difference.
 */
#pragma once
// Float working images for the streak filter's tests, a host that runs parallel loops on the
// calling thread in a chosen order, and the streaks written out directly as the reference.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "HighlightFilter.h"
#include "host/QuorvaneHost.h"
#include "hostsim/testing/ImageFixtures.h"
#include "image/PixelArray.h"

namespace quorvane::highlighttest {

using hostsim::testing::Noise;

// A packed float image of full scale 255 that owns its pixels.
struct TestImage {
    TestImage(int width, int height) : width(width), height(height), pixels(std::size_t(width) * height) {}

    // Describes the owned pixels without copying them. Rows are packed with no padding, since
    // rowBytes is width times the pixel size, and the data pointer aims into the vector, so the
    // array is usable only while this image lives and its vector is not resized.
    ImageFloat255 array()
    {
        ImageFloat255 a;
        a.width = width;
        a.height = height;
        a.pixelBytes = sizeof(PixelFloat255);
        a.rowBytes = width * a.pixelBytes;
        a.data = reinterpret_cast<std::uint8_t*>(pixels.data());
        a.valid = true;
        a.premultiplied = true;
        return a;
    }
    PixelFloat255& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
    const PixelFloat255& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    void fill(float v)
    {
        for (PixelFloat255& p : pixels)
            for (float& c : p.channels)
                c = v;
    }

    int width;
    int height;
    std::vector<PixelFloat255> pixels;
};

// Premultiplied light: every channel at most the alpha.
inline TestImage noiseLight(int width, int height, std::uint32_t seed)
{
    TestImage image(width, height);
    Noise noise(seed);
    // Each colour is drawn with a bound taken from this pixel's own alpha draw, which keeps the
    // premultiplied rule stated above.
    for (PixelFloat255& p : image.pixels) {
        const float a = static_cast<float>(noise.below(256));
        p.alpha() = a;
        p.red() = static_cast<float>(noise.below(int(a) + 1));
        p.green() = static_cast<float>(noise.below(int(a) + 1));
        p.blue() = static_cast<float>(noise.below(int(a) + 1));
    }
    return image;
}

// Runs every parallel loop on the calling thread, its indices forward or backward.
class OrderedHost : public QuorvaneHost {
public:
    explicit OrderedHost(bool backward) : QuorvaneHost("", "", "", 1, 0, 0), backward_(backward) {}
    // Calls the callback one index at a time on this thread, using index i or, when backward,
    // iterations − 1 − i. It returns the first result other than noError() and skips the remaining
    // indices; zero iterations run nothing and report noError().
    int iterate(int iterations, IterationObject* object, IterationCallback callback) override
    {
        for (int i = 0; i < iterations; ++i) {
            const int index = backward_ ? iterations - 1 - i : i;
            const int result = (object->*callback)(index, iterations, 0);
            if (result != noError())
                return result;
        }
        return noError();
    }

private:
    bool backward_;
};

struct StreakSettings {
    double radius = 20;
    int streakCount = 7;
    double angle = 0;   // radians, as the filter takes it
    double pixelSizeX = 1;
    double pixelSizeY = 1;
    bool wideVectors = true;   // AVX where the processor has it
};

// The filter run in place on `image`.
inline void runStreaks(QuorvaneHost& host, TestImage& image, const StreakSettings& s)
{
    // The filter works on the image's own pixels, so the TestImage holds the result after run. A
    // non-zero return fails the test, and ASSERT_EQ also returns from this function.
    HighlightFilter<ImageFloat255> filter(&host);
    filter.image = image.array();
    filter.radius = s.radius;
    filter.streakCount = s.streakCount;
    filter.angle = s.angle;
    filter.pixelSizeX = s.pixelSizeX;
    filter.pixelSizeY = s.pixelSizeY;
    filter.wideVectors = s.wideVectors;
    ASSERT_EQ(filter.run(1, 3), 0);
}

// The streaks walked directly in double precision: every direction, the four edges in turn,
// each line from the border on F's side to its endpoint.
inline std::vector<Channels> referenceStreaks(const TestImage& image, const StreakSettings& s)
{
    const int w = image.width;
    const int h = image.height;
    const int n = s.streakCount;
    std::vector<Channels> sum(std::size_t(w) * h);
    for (int k = 0; k < n; ++k) {
        // Directions are spread evenly around the circle and turned by s.angle. F = (fx, fy) is a
        // point far along each direction, with each component scaled by the other axis' pixel
        // size.
        const double theta = k * 6.283185307179586 / n + s.angle;
        const long long fx = static_cast<long long>(std::sin(theta) * s.pixelSizeY * 999999);
        const long long fy = static_cast<long long>(std::cos(theta) * s.pixelSizeX * 999999);
        // These are the per-step deposit weight, capped at 2, and the per-step decay of the
        // running sum. With radius 20, n 7 and pixel size 1, wy = 2/140 ≈ 0.0143 and dy = 0.95;
        // radius 0 gives weight 2 and decay 0.
        const double wy = std::min(2.0, 2 * s.pixelSizeY / (s.radius * n));
        const double dy = 1 - std::min(1.0, s.pixelSizeY / s.radius);
        const double wx = std::min(2.0, 2 * s.pixelSizeX / (s.radius * n));
        const double dx = 1 - std::min(1.0, s.pixelSizeX / s.radius);
        std::vector<Channels> acc(sum.size());
        std::vector<double> weight(sum.size());
        auto read = [&](int x, int y) { return readChannels(image.at(x, y)); };
        // Deposit at the pixel pair (x0, y0), (x1, y1) with fraction f toward the second.
        auto deposit = [&](Channels& run, int x0, int y0, int x1, int y1, double f, double wt) {
            const Channels p = read(x0, y0);
            const Channels q = read(x1, y1);
            run.a += p.a * (1 - f) + q.a * f;
            run.r += p.r * (1 - f) + q.r * f;
            run.g += p.g * (1 - f) + q.g * f;
            run.b += p.b * (1 - f) + q.b * f;
            // The running value is split between the two pixels in proportion to f. weight records
            // the shares without wt, so the later division keeps wt as a factor of the result.
            for (auto [x, y, share] : {std::tuple{x0, y0, 1 - f}, std::tuple{x1, y1, f}}) {
                Channels& a = acc[std::size_t(y) * w + x];
                a.a += run.a * share * wt;
                a.r += run.r * share * wt;
                a.g += run.g * share * wt;
                a.b += run.b * share * wt;
                weight[std::size_t(y) * w + x] += share;
            }
        };
        auto scale = [](Channels& run, double d) {
            run.a *= d;
            run.r *= d;
            run.g *= d;
            run.b *= d;
        };
        // Walks from the border row or column nearest F to the endpoint (ex, ey). It steps one row
        // at a time when the line is at least as tall as it is wide, and one column at a time
        // otherwise, so the other coordinate moves at most one pixel per step.
        auto line = [&](long long ex, long long ey) {
            Channels run;
            const long long ldx = ex - fx;
            const long long ldy = ey - fy;
            if (std::llabs(ldx) <= std::llabs(ldy)) {
                long long r = std::clamp<long long>(fy, 0, h - 1);
                for (;; r += ldy >= 0 ? 1 : -1) {
                    // This is the line's crossing on row r. Columns g and g + 1 bracket it, with
                    // the right one clamped to w − 1; crossings off the image deposit nothing but
                    // still decay the run.
                    const double x = double(r - ey) * double(ldx) / double(ldy) + double(ex);
                    const double g = std::floor(x);
                    if (g >= 0 && g < w)
                        deposit(run, int(g), int(r), std::min(int(g) + 1, w - 1), int(r), x - g, wy);
                    // Decaying on every step makes samples further back toward F count less: with
                    // dy 0.95, a sample five rows back keeps 0.95^5 ≈ 0.77 of its value.
                    scale(run, dy);
                    if (r == ey)
                        break;
                }
            } else {
                long long c = std::clamp<long long>(fx, 0, w - 1);
                for (;; c += ldx >= 0 ? 1 : -1) {
                    const double y = double(c - fx) * double(ldy) / double(ldx) + double(fy);
                    const double g = std::floor(y);
                    if (g >= 0 && g < h)
                        deposit(run, int(c), int(g), int(c), std::min(int(g) + 1, h - 1), y - g, wx);
                    scale(run, dx);
                    if (c == ex)
                        break;
                }
            }
        };
        // For images of at least 2 × 2, the four loops name each border pixel once as an endpoint:
        // top from (1,0), right from (w−1,1), bottom from (w−2,h−1), left from (0,h−2). Each edge
        // is walked only when F passes its test.
        if (fy >= 0)
            for (int t = 1; t < w; ++t)
                line(t, 0);
        if (fx < w)
            for (int t = 1; t < h; ++t)
                line(w - 1, t);
        if (fy < h)
            for (int t = 1; t < w; ++t)
                line(w - 1 - t, h - 1);
        if (fx >= 0)
            for (int t = 1; t < h; ++t)
                line(0, h - 1 - t);
        // Pixels that no line reached get nothing from this direction, so there is no division by
        // zero. All other pixels add the share-weighted mean of their deposits.
        for (std::size_t i = 0; i < sum.size(); ++i) {
            if (weight[i] == 0)
                continue;
            sum[i].a += acc[i].a / weight[i];
            sum[i].r += acc[i].r / weight[i];
            sum[i].g += acc[i].g / weight[i];
            sum[i].b += acc[i].b / weight[i];
        }
    }
    return sum;
}

} // namespace quorvane::highlighttest
