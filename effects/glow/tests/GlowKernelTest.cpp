// The two glow kernels against their worked examples and against direct sums written here.

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GlowAngularFilter.h"
#include "GlowFilter.h"
#include "image/tests/ImageTestSupport.h"

namespace quorvane {
namespace {

using testing::RecordingHost;
using test::TestImage;

// Typed fixture with no state of its own; each TYPED_TEST below runs once for each of Image8,
// Image16 and ImageFloat.
template <class Array>
class GlowKernels : public ::testing::Test {};
using Depths = ::testing::Types<Image8, Image16, ImageFloat>;
TYPED_TEST_SUITE(GlowKernels, Depths);

// ---- the tent ----------------------------------------------------------------------------

TEST(TentWeights, WorkedExamples)
{
    // One radius with its expected normalised weights, listed from offset 0 outward; negative
    // offsets are checked to mirror them.
    struct Case {
        double r;
        std::vector<double> weights;   // offsets 0, 1, 2, ...
    };
    // Each row sums to 1 once both sides are counted: for radius 1, 0.6 + 2 × 0.2 = 1; for 2, (5 +
    // 2 × 3 + 2 × 1) / 13 = 1; for 0.5, 2/3 + 2 × 1/6 = 1; radius 0 keeps everything at the
    // centre.
    const Case cases[] = {
        {1, {0.6, 0.2, 0}},
        {2, {5 / 13.0, 3 / 13.0, 1 / 13.0, 0}},
        {0.5, {2 / 3.0, 1 / 6.0, 0}},
        {0, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        const TentWeights t = TentWeights::of(c.r);
        double sum = 0;
        // Offsets −4 … 4 reach past the last non-zero weight of every case (radius 2 ends at
        // offset 2), so the sum covers the whole tent.
        for (long long d = -4; d <= 4; ++d)
            sum += t.weight(d) / t.norm;
        EXPECT_NEAR(sum, 1, 1e-15);
        for (std::size_t d = 0; d < c.weights.size(); ++d) {
            EXPECT_NEAR(t.weight(static_cast<long long>(d)) / t.norm, c.weights[d], 1e-15);
            // Exact equality: the weight must be symmetric to the bit, not just close.
            EXPECT_EQ(t.weight(-static_cast<long long>(d)), t.weight(static_cast<long long>(d)));
        }
    }
}

// One 8-bit row through the horizontal pass (radius 0 down, so the vertical pass keeps it).
std::vector<int> glowRow(const std::vector<int>& values, double radius)
{
    RecordingHost host;
    TestImage<Image8> image(static_cast<int>(values.size()), 1);
    for (int x = 0; x < image.width(); ++x)
        image.set(x, 0, values[x], values[x], values[x], values[x]);
    // No destination is set, so the result is read back from the source image itself.
    GlowFilter<Image8> filter(&host);
    filter.source = image.array();
    filter.radiusX = radius;
    EXPECT_EQ(filter.run(0, 1), 0);
    std::vector<int> out;
    for (int x = 0; x < image.width(); ++x)
        out.push_back(image.at(x, 0).red());
    return out;
}

TEST(GlowFilterRows, WorkedExamples)
{
    // Radius 1 weights 0.2, 0.6, 0.2: 255 × 0.2 = 51 beside the peak and 255 × 0.6 = 153 at it. In
    // the next check x = 0 sees 20, 10, 20, giving 4 + 6 + 4 = 14, and x = 4 sees 40, 50, 50,
    // giving 8 + 30 + 10 = 48.
    EXPECT_EQ(glowRow({0, 0, 255, 0, 0}, 1), (std::vector<int>{0, 51, 153, 51, 0}));
    // Mirror edges: sample −1 is sample 1, sample w is sample w − 1.
    EXPECT_EQ(glowRow({10, 20, 30, 40, 50}, 1), (std::vector<int>{14, 20, 30, 40, 48}));
    // Radius 0 must give the row back unchanged.
    EXPECT_EQ(glowRow({10, 20, 30, 40, 50}, 0), (std::vector<int>{10, 20, 30, 40, 50}));
}

// The tent as a direct weighted sum over mirrored samples, horizontal truncated and vertical
// rounded at integer depths.
template <class Array>
std::vector<double> directGlow(const TestImage<Array>& in, double rx, double ry)
{
    using Pixel = typename Array::pixel_type;
    // Chooses the rounding applied after each pass; float depths keep the exact weighted sum.
    constexpr bool integer = Pixel::isInteger;
    const int w = in.width(), h = in.height();
    // One separable pass, along rows or down columns, returning a new buffer of four interleaved
    // channels per pixel.
    auto pass = [](const std::vector<double>& src, int w, int h, bool alongRows, double r,
                   bool round) {
        const TentWeights t = TentWeights::of(r);
        std::vector<double> out(src.size());
        // n is the length along the pass, the range resolveEdgeIndex folds k back into.
        const int n = alongRows ? w : h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    double sum = 0;
                    for (long long d = -t.i - 1; d <= t.i + 1; ++d) {
                        // k starts as the raw neighbour position and may fall outside 0 … n − 1
                        // until the edge mirror maps it back.
                        int k = static_cast<int>((alongRows ? x : y) + d);
                        resolveEdgeIndex(EdgeMirror, n, k);
                        // Along rows k replaces the column, down columns it replaces the row; ch
                        // picks the interleaved channel.
                        sum += t.weight(d) * src[((alongRows ? y : k) * w + (alongRows ? k : x)) * 4 + ch];
                    }
                    // Dividing by norm turns the raw weights into the normalised ones checked in
                    // the tent test.
                    double v = sum / t.norm;
                    if (integer)
                        v = round ? std::floor(v + 0.5) : std::floor(v + 1e-9);
                    out[(y * w + x) * 4 + ch] = v;
                }
        return out;
    };
    // Flattens the image into doubles in the same row, column, channel order the pass indexes.
    std::vector<double> samples;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch)
                samples.push_back(in.at(x, y).channels[ch]);
    // Rows first, then columns over the truncated row results; reversing the order would change
    // the integer rounding.
    return pass(pass(samples, w, h, true, rx, false), w, h, false, ry, true);
}

TYPED_TEST(GlowKernels, StandardGlowMatchesTheDirectSum)
{
    using Array = TypeParam;
    constexpr bool integer = Array::pixel_type::isInteger;
    // Fixed seed, so every run tests the same random image.
    std::mt19937 random(7);
    struct Radii {
        double x, y;
    };
    // Cases include radius 0 on one axis, so that pass must change nothing, fractional radii, and
    // 40, far wider than the 11-pixel frame, so mirrored offsets run past both edges.
    for (Radii r : {Radii{1, 1}, Radii{2.25, 0.5}, Radii{0, 3.7}, Radii{13.6, 9.2}, Radii{40, 0.1}}) {
        // Neither 7 rows nor 11 columns is a multiple of 3, so a three-thread run cannot split
        // them evenly.
        for (int threads : {1, 3}) {
            SCOPED_TRACE(::testing::Message() << r.x << " x " << r.y << ", " << threads << " threads");
            RecordingHost host(threads);
            TestImage<Array> image(11, 7, true);
            image.randomise(random);
            const std::vector<double> expected = directGlow(image, r.x, r.y);
            // A separate destination, so the source stays as the reference read it and the
            // output's padding can be checked.
            TestImage<Array> out(11, 7, true);
            GlowFilter<Array> filter(&host);
            filter.source = image.array();
            filter.destination = out.array();
            filter.radiusX = r.x;
            filter.radiusY = r.y;
            ASSERT_EQ(filter.run(0, 1), 0);
            // No write may stray outside each row's pixels into its padding.
            EXPECT_TRUE(out.paddingIntact());
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 11; ++x)
                    for (int ch = 0; ch < 4; ++ch) {
                        const double want = expected[(y * 11 + x) * 4 + ch];
                        // One level at integer depths covers the filter rounding differently from
                        // the double reference; the float tolerance is relative, with 1e-5 as its
                        // floor.
                        const double tolerance = integer ? 1 : 1e-5 * std::max(1.0, std::fabs(want));
                        EXPECT_NEAR(out.at(x, y).channels[ch], want, tolerance)
                            << "(" << x << ", " << y << ") channel " << ch;
                    }
        }
    }
}

TYPED_TEST(GlowKernels, UniformImagesStayUniformAtAnyRadius)
{
    using Array = TypeParam;
    constexpr double max = Array::MAX;
    // Radius 1e17 checks that a radius far past any frame still leaves the kernel normalised.
    for (double radius : {0.0, 1.5, 30.0, 1e17}) {
        SCOPED_TRACE(radius);
        RecordingHost host;
        TestImage<Array> image(9, 5);
        // floor keeps the level a whole number at integer depths, so the exact checks below are
        // fair.
        const double level = Array::pixel_type::isInteger ? std::floor(0.3 * max) : 0.3;
        // The first argument is alpha, set opaque and checked below as alpha().
        image.fill(max, level, level, level);
        GlowFilter<Array> standard(&host);
        standard.source = image.array();
        standard.radiusX = radius;
        standard.radiusY = radius;
        // Mirrored edges and weights summing to 1 give level × 1 everywhere, so nothing may drift
        // at the borders or with radius.
        ASSERT_EQ(standard.run(0, 1), 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x) {
                EXPECT_NEAR(image.at(x, y).red(), level, Array::pixel_type::isInteger ? 0 : 1e-6);
                EXPECT_NEAR(image.at(x, y).alpha(), max, Array::pixel_type::isInteger ? 0 : 1e-6);
            }
    }
}

// The AVX2 build of the passes against the baseline build, bit for bit, on a frame wider than
// two column groups (the last one partly filled) with padded rows.
TYPED_TEST(GlowKernels, StandardGlowSameBitsInEveryBuild)
{
    using Array = TypeParam;
    // Only the wide build needs the processor feature, so without it the test is skipped rather
    // than failed.
    if (!glowWideVectorsAvailable())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 random(5);
    TestImage<Array> image(301, 9, true);
    image.randomise(random);
    // Radius 0.4 is below one pixel; 150 (75 vertically) reaches far past the 9 rows.
    for (double radius : {0.0, 0.4, 3.5, 150.0}) {
        SCOPED_TRACE(radius);
        // Builds a fresh host, output and filter for each run, so the two builds share nothing but
        // the source.
        auto render = [&](bool wide) {
            RecordingHost host(2);
            TestImage<Array> out(301, 9, true);
            GlowFilter<Array> filter(&host);
            filter.source = image.array();
            filter.destination = out.array();
            filter.radiusX = radius;
            filter.radiusY = radius / 2;
            filter.wideVectors = wide;
            EXPECT_EQ(filter.run(0, 1), 0);
            EXPECT_TRUE(out.paddingIntact());
            return out;
        };
        const TestImage<Array> wide = render(true);
        const TestImage<Array> baseline = render(false);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 301; ++x)
                ASSERT_EQ(std::memcmp(&wide.at(x, y), &baseline.at(x, y), sizeof(wide.at(x, y))), 0)
                    << "(" << x << ", " << y << ")";
    }
}

// A 3 × 2 frame: two reports for its two rows, then three for its three columns.
TEST(GlowFilterProgress, RowsThenColumnsOutOfTwoHalves)
{
    RecordingHost host;
    TestImage<Image8> image(3, 2);
    GlowFilter<Image8> filter(&host);
    filter.source = image.array();
    filter.radiusX = 1;
    ASSERT_EQ(filter.run(1, 3), 0);
    std::vector<int> done;
    for (const testing::ProgressCall& call : host.progressCalls()) {
        done.push_back(call.done);
        // The total switches from 12 to 18 between the row and column reports, which done values
        // below and above 7 separate.
        EXPECT_EQ(call.total, call.done < 7 ? 12 : 18);
    }
    EXPECT_EQ(done, (std::vector<int>{4, 5, 9, 10, 11}));
}

// ---- the angular glow --------------------------------------------------------------------

TEST(AngularNormaliser, SumsPowersDownToTheFirstSmallTerm)
{
    // R = 5: q = 0.8, 0.8^42 is the first power at or below 0.0001.
    double expected = 0;
    // The 42 terms of the R = 5 case, summed directly.
    for (int k = 1; k <= 42; ++k)
        expected += std::pow(0.8, k);
    EXPECT_NEAR(angularNormaliser(5), expected, 1e-12);
    // For R = 2, q = 0.5; 0.5^13 ≈ 0.000122 is still above 0.0001 and 0.5^14 ≈ 0.000061 is the
    // first at or below it, so 0.5 + … + 0.5^14 = 1 − 0.5^14.
    EXPECT_NEAR(angularNormaliser(2), 1.0 - std::pow(0.5, 14), 1e-15);
    // The largest reach a radius can give ends after a bounded number of steps.
    EXPECT_GT(angularNormaliser(angularReach(1e17, 1)), 30000);
    // Reach follows r / 3 + 2: 9 gives 5, 0 gives 2, and 1e17 is held to kMaxGlowPixelRadius / 3 +
    // 2.
    EXPECT_EQ(angularReach(1e17, 1), kMaxGlowPixelRadius / 3 + 2);
    EXPECT_EQ(angularReach(9, 1), 5);
    EXPECT_EQ(angularReach(0, 1), 2);
    // Exact float comparison: angularFactor(5) is 0.784f, not the 0.8 ratio the normaliser sums.
    EXPECT_EQ(angularFactor(5), 0.784f);
}

// An 8-bit row of 100 (radius 9: R = 5); the row passes leave about 181.5 inside and about
// 110 at the first pixel in the float intermediate.
TEST(GlowAngularFilterRows, ConstantRowGain)
{
    RecordingHost host;
    TestImage<Image8> image(200, 1);
    image.fill(100, 100, 100, 100);
    using FloatArray = GlowAngularFilter<Image8>::FloatArray;
    // Float buffer that receives the row passes' output, read below to see the row gain before any
    // column pass.
    TestImage<FloatArray> between(200, 1, true);
    GlowAngularFilter<Image8> filter(&host);
    filter.image = image.array();
    filter.intermediate = between.array();
    filter.radiusX = 9;
    filter.radiusY = 9;
    ASSERT_EQ(filter.run(0, 1), 0);
    EXPECT_NEAR(between.at(100, 0).red(), 181.5, 0.5);
    // Samples beyond the border add nothing, so both end pixels gain far less than the middle:
    // about 110 against 181.5.
    EXPECT_NEAR(between.at(0, 0).red(), 110, 1);
    EXPECT_NEAR(between.at(199, 0).red(), 110, 1);
}

TEST(GlowAngularFilterImage, ConstantImageGain)
{
    RecordingHost host(2);
    TestImage<Image8> image(80, 80);
    image.fill(100, 100, 100, 100);
    GlowAngularFilter<Image8> filter(&host);
    filter.image = image.array();
    filter.radiusX = 9;
    filter.radiusY = 9;
    ASSERT_EQ(filter.run(0, 1), 0);
    // The column passes repeat the row gain of about 1.815 and divide by 3: 181.5 × 1.815 / 3 ≈
    // 110.
    EXPECT_NEAR(image.at(40, 40).red(), 110, 1);
    // Alpha gains just as the colours do.
    EXPECT_NEAR(image.at(40, 40).alpha(), 110, 1);
    EXPECT_TRUE(image.paddingIntact());
}

// Radius 0 still gives reach 2 (angularReach(0, 1) = 2), so a single dot spreads to its
// neighbours.
TEST(GlowAngularFilterImage, RadiusZeroStillSpreads)
{
    RecordingHost host;
    TestImage<Image8> image(9, 9);
    image.set(4, 4, 255, 255, 255, 255);
    GlowAngularFilter<Image8> filter(&host);
    filter.image = image.array();
    ASSERT_EQ(filter.run(0, 1), 0);
    EXPECT_GT(image.at(5, 4).red(), 0);
    EXPECT_GT(image.at(4, 6).red(), 0);
    // Farther from the dot is dimmer: (4, 8) is four rows away, (4, 6) two.
    EXPECT_LT(image.at(4, 8).red(), image.at(4, 6).red());
}

// The recursions as direct sums: a centre weight 2u, a sample d >= 1 away weight u^(d + 1),
// nothing beyond the borders; rows divided by N(Rx), columns by 3 N(Ry).
template <class Array>
std::vector<double> directAngular(const TestImage<Array>& in, double rx, double ry)
{
    constexpr bool integer = Array::pixel_type::isInteger;
    const int w = in.width(), h = in.height();
    // R = r / 3 + 2, matching angularReach above (9 gives 5, 0 gives 2).
    const double Rx = rx / 3 + 2, Ry = ry / 3 + 2;
    const double ux = angularFactor(Rx), uy = angularFactor(Ry);
    // ny3 folds the extra division by 3 of the column passes into the normaliser.
    const double nx = angularNormaliser(Rx), ny3 = 3 * angularNormaliser(Ry);
    // rows keeps the row results in double, unrounded, for the column sums.
    std::vector<double> rows(static_cast<std::size_t>(w) * h * 4), out(rows.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                double sum = 0;
                for (int k = 0; k < w; ++k)
                    sum += std::pow(ux, std::abs(k - x) + 1) * (k == x ? 2 : 1) * in.at(k, y).channels[ch];
                rows[(y * w + x) * 4 + ch] = sum / nx;
            }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                double sum = 0;
                for (int k = 0; k < h; ++k)
                    sum += std::pow(uy, std::abs(k - y) + 1) * (k == y ? 2 : 1) * rows[(k * w + x) * 4 + ch];
                const double v = sum / ny3;
                // Integer results are clamped at MAX, since the gain can exceed 1 as the
                // constant-image test shows; nothing is rounded, hence the wider tolerance below.
                out[(y * w + x) * 4 + ch] = integer ? std::min(v, double(Array::MAX)) : v;
            }
    return out;
}

TYPED_TEST(GlowKernels, AngularGlowMatchesTheDirectSum)
{
    using Array = TypeParam;
    constexpr bool integer = Array::pixel_type::isInteger;
    std::mt19937 random(11);
    struct Radii {
        double x, y;
    };
    // {0, 0} still spreads, with reach 2 on both axes.
    for (Radii r : {Radii{0, 0}, Radii{9, 4.5}, Radii{30, 1}}) {
        for (int threads : {1, 3}) {
            SCOPED_TRACE(::testing::Message() << r.x << " x " << r.y << ", " << threads << " threads");
            RecordingHost host(threads);
            TestImage<Array> image(11, 7, true);
            image.randomise(random);
            // Taken before the run, because the filter overwrites image in place.
            const std::vector<double> expected = directAngular(image, r.x, r.y);
            GlowAngularFilter<Array> filter(&host);
            filter.image = image.array();
            filter.radiusX = r.x;
            filter.radiusY = r.y;
            ASSERT_EQ(filter.run(0, 1), 0);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 11; ++x)
                    for (int ch = 0; ch < 4; ++ch) {
                        const double want = expected[(y * 11 + x) * 4 + ch];
                        // Integers: the forward column truncates before the backward half is added.
                        const double tolerance = integer ? 1.5 : 1e-4 * std::max(1.0, std::fabs(want));
                        EXPECT_NEAR(image.at(x, y).channels[ch], want, tolerance)
                            << "(" << x << ", " << y << ") channel " << ch;
                    }
        }
    }
}

// The AVX2 build of the four passes against the baseline build, bit for bit, on a frame wider
// than two column groups with padded rows.
TYPED_TEST(GlowKernels, AngularGlowSameBitsInEveryBuild)
{
    using Array = TypeParam;
    if (!glowWideVectorsAvailable())
        GTEST_SKIP() << "no AVX2 on this processor";
    std::mt19937 random(9);
    TestImage<Array> image(301, 9, true);
    image.randomise(random);
    for (double radius : {0.0, 4.5, 150.0}) {
        SCOPED_TRACE(radius);
        auto render = [&](bool wide) {
            RecordingHost host(2);
            TestImage<Array> out(301, 9, true);
            // The angular filter writes in place, so each build gets its own copy of the source to
            // start from.
            Array pixels = out.array();
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 301; ++x)
                    pixels.at(x, y) = image.at(x, y);
            GlowAngularFilter<Array> filter(&host);
            filter.image = out.array();
            filter.radiusX = radius;
            filter.radiusY = radius / 2;
            filter.wideVectors = wide;
            EXPECT_EQ(filter.run(0, 1), 0);
            EXPECT_TRUE(out.paddingIntact());
            return out;
        };
        // Both builds start from identical copies of image, so any byte difference comes from the
        // passes.
        const TestImage<Array> wide = render(true);
        const TestImage<Array> baseline = render(false);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 301; ++x)
                ASSERT_EQ(std::memcmp(&wide.at(x, y), &baseline.at(x, y), sizeof(wide.at(x, y))), 0)
                    << "(" << x << ", " << y << ")";
    }
}

TEST(GlowAngularFilterProgress, FourQuartersOfRowsAndColumns)
{
    RecordingHost host;
    TestImage<Image8> image(3, 2);
    GlowAngularFilter<Image8> filter(&host);
    filter.image = image.array();
    // Four reports against 16, then six against 24: two per row of the 3 × 2 frame, then two per
    // column.
    ASSERT_EQ(filter.run(1, 2), 0);
    std::vector<int> done, total;
    for (const testing::ProgressCall& call : host.progressCalls()) {
        done.push_back(call.done);
        total.push_back(call.total);
    }
    EXPECT_EQ(done, (std::vector<int>{8, 9, 10, 11, 18, 19, 20, 21, 22, 23}));
    EXPECT_EQ(total, (std::vector<int>{16, 16, 16, 16, 24, 24, 24, 24, 24, 24}));
}

TYPED_TEST(GlowKernels, RefusedProgressStopsAndReturnsEveryBuffer)
{
    using Array = TypeParam;
    // Refusal starts at report 1, 4, 12 or 18, covering the first report and later ones.
    for (int call : {1, 4, 12, 18}) {
        SCOPED_TRACE(call);
        RecordingHost host;
        host.refuseFrom(call);
        TestImage<Array> image(11, 7);
        GlowAngularFilter<Array> angular(&host);
        angular.image = image.array();
        // A refused report must make run return the host's stop code.
        EXPECT_EQ(angular.run(0, 1), RecordingHost::kStopped);
        GlowFilter<Array> standard(&host);
        standard.source = image.array();
        // A fresh host, so the count of reports starts again from 1 instead of continuing the
        // angular run's count.
        RecordingHost fresh;
        fresh.refuseFrom(call);
        // standard was built with host but runs against fresh, so its refusal point is counted
        // from its own first report.
        standard.host = &fresh;
        EXPECT_EQ(standard.run(0, 1), RecordingHost::kStopped);
    }
}

} // namespace
} // namespace quorvane
