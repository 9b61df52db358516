// The two streak kernels against a direct walk, their worked examples and edge cases, and
// their independence from the number of threads.

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "RayReference.h"
#include "SpokewashFilter.h"
#include "VolumetricAbberationFilter.h"
#include "image/tests/ImageTestSupport.h"

namespace quorvane::spokewashtest {
namespace {

using testing::RecordingHost;
using test::TestImage;

using Working = ImageFloat255;
using Accumulation = ImageWeighted255;

RayImage noise(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 255);
    RayImage img(w, h);
    for (auto& p : img.pixels)
        p = {unit(random), unit(random), unit(random), unit(random)};
    return img;
}

RayImage uniform(int w, int h, Quad value)
{
    RayImage img(w, h);
    for (auto& p : img.pixels)
        p = value;
    return img;
}

TestImage<Working> toWorking(const RayImage& img)
{
    TestImage<Working> out(img.width, img.height, true);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Quad& p = img.at(x, y);
            out.set(x, y, p[0], p[1], p[2], p[3]);
        }
    return out;
}

RayImage fromWorking(const TestImage<Working>& img)
{
    RayImage out(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const Channels c = readChannels(img.at(x, y));
            out.at(x, y) = {c.a, c.r, c.g, c.b};
        }
    return out;
}

// Runs the kernel the settings name in place on a copy of `img`, ray origin at (cx, cy).
RayImage runKernel(const RayImage& img, const RaySettings& set, int threads = 1,
                   int* result = nullptr)
{
    RecordingHost host(threads);
    TestImage<Working> image = toWorking(img);
    auto configure = [&](auto& kernel) {
        kernel.source = image.array();
        kernel.destination = image.array();
        kernel.start = set.start;
        kernel.strength = set.strength;
        kernel.rayOriginX = static_cast<int>(set.cx);
        kernel.rayOriginY = static_cast<int>(set.cy);
        kernel.resistanceRadius = set.resistance;
    };
    int error;
    if (set.colourSplit) {
        VolumetricAbberationFilter<Working, Accumulation> kernel(&host);
        configure(kernel);
        kernel.invertGradient = set.invert;
        error = kernel.run(4, 6);
    } else {
        SpokewashFilter<Working, Accumulation> kernel(&host);
        configure(kernel);
        error = kernel.run(4, 6);
    }
    EXPECT_TRUE(image.paddingIntact());
    if (result)
        *result = error;
    else
        EXPECT_EQ(error, 0);
    return fromWorking(image);
}

::testing::AssertionResult near(const RayImage& actual, const RayImage& expected, double relative)
{
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            for (int c = 0; c < 4; ++c) {
                const double a = actual.at(x, y)[c], e = expected.at(x, y)[c];
                if (!(std::fabs(a - e) <= relative * std::max(1.0, std::fabs(e))))
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y
                                                         << ") channel " << c << ": " << a
                                                         << " instead of " << e;
            }
    return ::testing::AssertionSuccess();
}

bool identical(const RayImage& a, const RayImage& b)
{
    return a.pixels == b.pixels;
}

struct OriginCase {
    const char* name;
    int w, h;
    double cx, cy;
};

// Inside, on the border, at a corner, above, below, left, right, diagonally outside, far away.
const OriginCase kOrigins[] = {
    {"inside", 11, 7, 4, 3},        {"border", 11, 7, 10, 2},       {"corner", 11, 7, 0, 0},
    {"above", 11, 7, 5, -4},        {"below", 9, 8, 3, 12},         {"left", 11, 7, -6, 2},
    {"right", 8, 9, 15, 6},         {"aboveLeft", 11, 7, -3, -5},   {"belowRight", 7, 11, 9, 14},
    {"far", 11, 7, -200, 40},       {"oneRow", 13, 1, 5, 0},        {"oneColumn", 1, 9, 0, 4},
    {"oneRowOutside", 13, 1, 4, -3}, {"oneColumnOutside", 1, 9, 3, 2},
};

class RayKernelOrigins : public ::testing::TestWithParam<OriginCase> {};

TEST_P(RayKernelOrigins, BothKernelsFollowTheDirectWalk)
{
    const OriginCase& o = GetParam();
    const RayImage img = noise(o.w, o.h, 7);
    for (bool split : {false, true})
        for (double start : {0.5, 0.0, -0.5})
            for (double resistance : {0.0, 2.5}) {
                SCOPED_TRACE(::testing::Message() << "split " << split << " start " << start
                                                  << " resistance " << resistance);
                RaySettings set{o.cx, o.cy, start, 0.7, resistance, split, split && start == 0};
                EXPECT_TRUE(near(runKernel(img, set), referenceRays(img, set), 2e-5));
            }
}

// A uniform opaque picture: every pixel is reached by some ray, so none comes out transparent.
TEST_P(RayKernelOrigins, EveryPixelIsReached)
{
    const OriginCase& o = GetParam();
    const RayImage out = runKernel(uniform(o.w, o.h, {255, 100, 100, 100}),
                                   RaySettings{o.cx, o.cy, 0.5, 0.5, 0, false, false});
    for (int y = 0; y < o.h; ++y)
        for (int x = 0; x < o.w; ++x)
            EXPECT_GT(out.at(x, y)[0], 0) << x << ", " << y;
}

TEST_P(RayKernelOrigins, SameResultForEveryThreadCount)
{
    const OriginCase& o = GetParam();
    const RayImage img = noise(o.w, o.h, 3);
    for (bool split : {false, true}) {
        const RaySettings set{o.cx, o.cy, 0.5, 1, 0, split, false};
        const RayImage one = runKernel(img, set, 1);
        for (int threads : {2, 4})
            EXPECT_TRUE(identical(runKernel(img, set, threads), one)) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Origins, RayKernelOrigins, ::testing::ValuesIn(kOrigins),
                         [](const auto& info) { return std::string(info.param.name); });

// Outside origins all around a constant picture leave no pixel unreached (the corners of
// edges facing away are walked).
TEST(RayKernel, NoCornerUnreachedFromOutside)
{
    const RayImage img = uniform(21, 15, {255, 200, 200, 200});
    for (int cy = -6; cy <= 20; cy += 2)
        for (int cx = -6; cx <= 26; cx += 2) {
            if (cx >= 0 && cx < 21 && cy >= 0 && cy < 15)
                continue;
            const RayImage out = runKernel(img, RaySettings{double(cx), double(cy), 0.5, 0.5, 0});
            for (const auto& p : out.pixels)
                ASSERT_GT(p[0], 0) << "origin " << cx << ", " << cy;
        }
    const RayImage out = runKernel(img, RaySettings{10, -5, 0.5, 0.5, 0});
    EXPECT_GT(out.at(20, 0)[0], 0);
}

// Origins on a grid in and all around a small picture, both kernels: the direct walk.
TEST(RayKernel, OriginsAllAroundFollowTheDirectWalk)
{
    const RayImage img = noise(9, 7, 11);
    for (int cy = -9; cy <= 15; cy += 3)
        for (int cx = -10; cx <= 18; cx += 4)
            for (bool split : {false, true}) {
                const RaySettings set{double(cx), double(cy), 0.25, 0.6, 1.5, split, false};
                ASSERT_TRUE(near(runKernel(img, set), referenceRays(img, set), 2e-5))
                    << "origin " << cx << ", " << cy << " split " << split;
            }
}

// Origin (0, 0) of one row, start 0.5, strength 1, no resistance: step k averages steps 1 … k,
// step 0 keeps its own sample.
TEST(RayKernel, WindowFromTheOriginAveragesTheStepsBefore)
{
    RayImage img(9, 1);
    for (int x = 0; x < 9; ++x)
        img.at(x, 0) = {255, 10.0 * (x + 1) * (x + 1), 3.0 * x, 7};
    const RayImage out = runKernel(img, RaySettings{0, 0, 0.5, 1, 0});
    for (int k = 0; k < 9; ++k) {
        for (int c = 0; c < 4; ++c) {
            double expected = img.at(0, 0)[c];
            if (k > 0) {
                expected = 0;
                for (int j = 1; j <= k; ++j)
                    expected += img.at(j, 0)[c];
                expected /= k;
            }
            EXPECT_NEAR(out.at(k, 0)[c], expected, 1e-4 * std::max(1.0, expected)) << k << " " << c;
        }
    }
}

// Start -0.5 puts the window outward; its part beyond the border counts as zero, so a
// uniform row fades toward the border.
TEST(RayKernel, OutwardWindowFadesTowardTheBorder)
{
    const RayImage out = runKernel(uniform(12, 1, {255, 255, 255, 255}), RaySettings{0, 0, -0.5, 1, 0});
    for (int k = 3; k < 11; ++k)
        EXPECT_GT(out.at(k, 0)[1], out.at(k + 1, 0)[1]) << k;
    EXPECT_NEAR(out.at(11, 0)[1], 255.0 / 11, 1e-3);
}

// Within the resistance radius nothing is streaked: the pixels keep their samples.
TEST(RayKernel, NothingStreaksWithinTheResistanceRadius)
{
    const RayImage img = noise(10, 1, 5);
    const RayImage out = runKernel(img, RaySettings{0, 0, 0.5, 1, 4.0});
    for (int k = 0; k <= 4; ++k)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(out.at(k, 0)[c], img.at(k, 0)[c], 1e-3) << k;
    EXPECT_GT(std::fabs(out.at(7, 0)[1] - img.at(7, 0)[1]), 1e-3);
}

// Strength 0: every window is the step's own sample, so a uniform picture stays uniform.
TEST(RayKernel, StrengthZeroKeepsAUniformPicture)
{
    for (const OriginCase& o : kOrigins) {
        const RayImage out = runKernel(uniform(o.w, o.h, {128, 64, 32, 16}),
                                       RaySettings{o.cx, o.cy, 0.5, 0, 0, true, false});
        for (const auto& p : out.pixels)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(p[c], (Quad{128, 64, 32, 16})[c], 1e-3) << o.name;
    }
}

TEST(RayKernel, OnePixelHasNoRays)
{
    for (bool split : {false, true}) {
        const RayImage out = runKernel(uniform(1, 1, {255, 1, 2, 3}), RaySettings{0, 0, 0.5, 1, 0, split});
        EXPECT_EQ(out.at(0, 0), (Quad{0, 0, 0, 0}));
    }
}

// On a row brightening away from the origin the plain split puts red (the pixel's end) above
// blue (the origin's end); the inverted one the other way round; alpha is the same.
TEST(RayKernel, InvertedGradientReversesTheColourOrder)
{
    RayImage img(16, 1);
    for (int x = 0; x < 16; ++x)
        img.at(x, 0) = {200, 15.0 * x, 15.0 * x, 15.0 * x};
    const RayImage plain = runKernel(img, RaySettings{0, 0, 0.5, 1, 0, true, false});
    const RayImage inverted = runKernel(img, RaySettings{0, 0, 0.5, 1, 0, true, true});
    for (int k = 6; k < 16; ++k) {
        EXPECT_GT(plain.at(k, 0)[1], plain.at(k, 0)[3]) << k;
        EXPECT_LT(inverted.at(k, 0)[1], inverted.at(k, 0)[3]) << k;
        EXPECT_EQ(plain.at(k, 0)[0], inverted.at(k, 0)[0]) << k;
    }
    const RayImage noisy = noise(11, 7, 9);
    const RayImage a = runKernel(noisy, RaySettings{3, 2, 0.5, 1, 0, true, false});
    const RayImage b = runKernel(noisy, RaySettings{3, 2, 0.5, 1, 0, true, true});
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        EXPECT_EQ(a.pixels[i][0], b.pixels[i][0]);
}

// Hostile settings: infinite resistance, an endless window, a far origin; nothing NaN.
TEST(RayKernel, HostileSettingsGiveFiniteResults)
{
    const RayImage img = noise(9, 6, 2);
    const double huge = 1.7e308;
    const RaySettings cases[] = {
        {4, 3, 0.5, 9999, huge},  {4, 3, -0.5, 9999, 0}, {4, 3, -9999, 9999, 0},
        {4, 3, 9999, 9999, 0},    {-1e9, 1e9, 0.5, 1, 0}, {4, 3, 0.5, 0, huge},
    };
    for (bool split : {false, true})
        for (RaySettings set : cases) {
            set.colourSplit = split;
            for (const auto& p : runKernel(img, set).pixels)
                for (double v : p)
                    ASSERT_TRUE(std::isfinite(v));
        }
}

// Direct sums at whole positions: the box is the mean of samples p + 1 … q, the falling ramp
// weighs them d … 1, the rising ramp 1 … r.
TEST(VolumetricWindow, WholePositionsWeighTheSamplesAsDescribed)
{
    const int n = 12;
    std::vector<RaySample> samples(n);
    for (int k = 0; k < n; ++k)
        samples[k] = RaySample{{double(k * k % 7), double(k), 3.0 * k + 1, 100.0 - k}};
    std::vector<RaySample> arrays(4 * RaySums::entries(n));
    VolumetricWindow window(arrays.data(), RaySums::entries(n), false);
    window.prepare(samples.data(), n);
    for (int p = 0; p < n - 1; ++p)
        for (int q = p + 1; q < n; ++q)
            for (int c = 0; c < 4; ++c) {
                double box = 0, fall = 0, rise = 0;
                const int d = q - p;
                for (int i = 1; i <= d; ++i) {
                    box += samples[p + i].c[c];
                    fall += (d + 1 - i) * samples[p + i].c[c];
                    rise += i * samples[p + i - 1].c[c];
                }
                const double ramp = d * (d + 1) / 2.0;
                EXPECT_NEAR(window.box(p, q, c), box / d, 1e-9);
                EXPECT_NEAR(window.fall(p, q, c), fall / ramp, 1e-9);
                EXPECT_NEAR(window.rise(p, q, c), rise / ramp, 1e-9);
            }
}

// Out of memory for the accumulation or a job's arrays, and a refused report: the code comes
// back, every buffer is returned.
class CountingHost : public RecordingHost {
public:
    using RecordingHost::RecordingHost;
    void* allocate(int bytes) override
    {
        if (++allocations_ == failAt_)
            return nullptr;
        ++outstanding_;
        return QuorvaneHost::allocate(bytes);
    }
    void deallocate(void* block) override
    {
        --outstanding_;
        QuorvaneHost::deallocate(block);
    }
    int failAt_ = 0;
    std::atomic<int> allocations_{0};
    std::atomic<int> outstanding_{0};
};

TEST(RayKernel, FailuresReturnTheirCodeAndEveryBuffer)
{
    const RayImage img = noise(11, 7, 4);
    for (int failAt = 1; failAt <= 5; ++failAt) {
        CountingHost host(2);
        host.failAt_ = failAt;
        TestImage<Working> image = toWorking(img);
        VolumetricAbberationFilter<Working, Accumulation> kernel(&host);
        kernel.source = kernel.destination = image.array();
        kernel.rayOriginX = 5;
        kernel.rayOriginY = 3;
        EXPECT_EQ(kernel.run(4, 6), host.outOfMemoryError()) << failAt;
        EXPECT_EQ(host.outstanding_, 0);
    }
    CountingHost host(1);
    host.refuseFrom(10);
    TestImage<Working> image = toWorking(img);
    SpokewashFilter<Working, Accumulation> kernel(&host);
    kernel.source = kernel.destination = image.array();
    EXPECT_EQ(kernel.run(4, 6), RecordingHost::kStopped);
    EXPECT_EQ(host.outstanding_, 0);
}

// Rays and rows are counted on one scale: 3 × height + 2 × width per pass.
TEST(RayKernel, ProgressCountsRaysThenRows)
{
    RecordingHost host(1);
    TestImage<Working> image = toWorking(noise(11, 7, 1));
    SpokewashFilter<Working, Accumulation> kernel(&host);
    kernel.source = kernel.destination = image.array();
    kernel.rayOriginX = 5;
    kernel.rayOriginY = 3;
    ASSERT_EQ(kernel.run(4, 6), 0);
    const auto calls = host.progressCalls();
    const int unit = 3 * 7 + 2 * 11;
    const int rays = 2 * 10 + 2 * 6;
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(7 + rays + 7));
    for (int i = 0; i < rays + 7; ++i) {
        EXPECT_EQ(calls[7 + i].done, unit * 4 + i);
        EXPECT_EQ(calls[7 + i].total, unit * 6);
    }
}

} // namespace
} // namespace quorvane::spokewashtest
