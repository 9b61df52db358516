// Out of memory, refused progress and the progress count of each blur at each depth; the plain
// blur's result whatever order and threads its parallel steps run on.

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "image/blur/AbberationBlurFilter.h"
#include "image/blur/MaskedQuadsoftFilter.h"
#include "image/blur/QuadsoftFilter.h"
#include "image/tests/BlurTestSupport.h"
#include "threads/ThreadPool.h"

namespace quorvane {
namespace {

using test::CountingHost;
using test::TestImage;
using Reports = std::vector<std::pair<int, int>>;

// Pass index and pass count handed to run; the expected progress is offset by the pass.
constexpr int kPass = 1;
constexpr int kPassCount = 3;

// Each blur with fixed settings and the progress it must report for them.
template <class Array>
struct Plain {
    static int run(CountingHost& host, const TestImage<Array>& source, TestImage<Array>& destination,
                   const TestImage<Array>&)
    {
        // The second template argument is chosen by whether the pixel type is an integer.
        QuadsoftFilter<Array, Array::pixel_type::isInteger ? 0 : 1> filter(&host);
        filter.source = source.array();
        filter.destination = destination.array();
        filter.radiusX = 2.5;
        filter.radiusY = 1.5;   // Ry = 2.5: set-up rows −1 … 1
        filter.gamma = true;
        return filter.run(kPass, kPassCount);
    }
    // Pairs of (done, total), with a total of 2h per pass. For h 7, the set-up rows report 13 to
    // 15 of 42 and the rows report 21 to 27 of 42.
    static Reports progress(int, int h)
    {
        Reports r;
        for (int y = -1; y <= 1; ++y)
            r.push_back({2 * h * kPass + y, 2 * h * kPassCount});
        for (int y = 0; y < h; ++y)
            r.push_back({(2 * kPass + 1) * h + y, 2 * h * kPassCount});
        return r;
    }
};

template <class Array>
struct Masked {
    static int run(CountingHost& host, const TestImage<Array>& source, TestImage<Array>& destination,
                   const TestImage<Array>& map)
    {
        MaskedQuadsoftFilter<Array> filter(&host);
        filter.source = source.array();
        filter.destination = destination.array();
        filter.map = map.array();
        filter.radiusX = 3;
        filter.radiusY = 2;
        filter.focus = 0.2;
        filter.gamma = true;
        return filter.run(kPass, kPassCount);
    }
    // For h 7: 14 to 20, then 21 to 27, each of 42.
    static Reports progress(int, int h)
    {
        Reports r;
        for (int y = 0; y < h; ++y)
            r.push_back({2 * h * kPass + y, 2 * h * kPassCount});
        for (int y = 0; y < h; ++y)
            r.push_back({(2 * kPass + 1) * h + y, 2 * h * kPassCount});
        return r;
    }
};

template <class Array>
struct Aberrated {
    static int run(CountingHost& host, const TestImage<Array>& source, TestImage<Array>& destination,
                   const TestImage<Array>& map)
    {
        AbberationBlurFilter<Array> filter(&host);
        filter.source = source.array();
        filter.destination = destination.array();
        filter.map = map.array();
        filter.radiusX = 4;
        filter.radiusY = 3;
        filter.focus = 0.2;
        filter.gamma = true;
        return filter.run(kPass, kPassCount);
    }
    // Rows count against h per pass and columns against w. For 11×7 that gives 7 to 13 of 28, then
    // 22 to 32 of 44.
    static Reports progress(int w, int h)
    {
        Reports r;
        for (int y = 0; y < h; ++y)
            r.push_back({h * kPass + y, h * (kPassCount + 1)});
        for (int x = 0; x < w; ++x)
            r.push_back({(kPass + 1) * w + x, (kPassCount + 1) * w});
        return r;
    }
};

template <class Case>
class BlurFailure : public ::testing::Test {};

using Cases = ::testing::Types<Plain<Image8>, Plain<Image16>, Plain<ImageFloat>, Masked<Image8>, Masked<Image16>,
                               Masked<ImageFloat>, Aberrated<Image8>, Aberrated<Image16>, Aberrated<ImageFloat>>;
TYPED_TEST_SUITE(BlurFailure, Cases);

template <class Case>
struct Images;
// The specialisation extracts the pixel array type from the case type.
template <template <class> class Filter, class Array>
struct Images<Filter<Array>> {
    static constexpr int W = 11, H = 7;
    TestImage<Array> source{W, H}, map{W, H}, destination{W, H};
    Images()
    {
        // A fixed seed makes every Images identical, so a fresh copy per attempt reproduces the
        // same input.
        std::mt19937 random(9);
        source.randomise(random);
        map.randomise(random);
    }
};

TYPED_TEST(BlurFailure, ProgressIsCountedAsDocumented)
{
    Images<TypeParam> images;
    CountingHost host;
    ASSERT_EQ(TypeParam::run(host, images.source, images.destination, images.map), 0);
    EXPECT_EQ(host.reports, TypeParam::progress(images.W, images.H));
    for (int thread : host.threads)
        EXPECT_EQ(thread, 0);
    // No allocation outlives the run.
    EXPECT_EQ(host.live, 0);
    EXPECT_TRUE(images.destination.paddingIntact());
}

TYPED_TEST(BlurFailure, EveryFailedAllocationLeavesTheDestinationUntouched)
{
    Images<TypeParam> images;
    CountingHost counting;
    // The first run only counts allocations; each one is then made to fail in turn.
    ASSERT_EQ(TypeParam::run(counting, images.source, images.destination, images.map), 0);
    ASSERT_GT(counting.allocations, 0);
    for (int k = 1; k <= counting.allocations; ++k) {
        Images<TypeParam> fresh;
        const std::vector<std::uint8_t> before = fresh.destination.bytes();
        CountingHost host;
        host.failAllocation = k;
        EXPECT_EQ(TypeParam::run(host, fresh.source, fresh.destination, fresh.map), host.outOfMemoryError()) << k;
        EXPECT_EQ(fresh.destination.bytes(), before) << k;
        EXPECT_EQ(host.live, 0) << k;
        // No progress report is allowed before a failed allocation.
        EXPECT_TRUE(host.reports.empty()) << k;
    }
}

TYPED_TEST(BlurFailure, RefusedProgressStopsAtOnceAndReturnsTheRefusal)
{
    Images<TypeParam> images;
    const int reports = static_cast<int>(TypeParam::progress(images.W, images.H).size());
    // Refusals at the first, second, middle, second-to-last and last report.
    for (int k : {1, 2, reports / 2, reports - 1, reports}) {
        Images<TypeParam> fresh;
        CountingHost host;
        host.refuseProgress = k;
        EXPECT_EQ(TypeParam::run(host, fresh.source, fresh.destination, fresh.map), CountingHost::kRefused) << k;
        // The refused report counts, and none follow it.
        EXPECT_EQ(static_cast<int>(host.reports.size()), k);
        EXPECT_EQ(host.live, 0);
    }
}

// A set-up window taller than the image reports only the set-up rows within one image height of
// row 0, so a huge radius does not mean millions of reports.
TEST(QuadsoftFilterProgress, SetUpOfAHugeWindowReportsAtMostTwiceTheHeight)
{
    TestImage<Image8> source(3, 5), destination(3, 5);
    CountingHost host;
    QuadsoftFilter<Image8> filter(&host);
    filter.source = source.array();
    filter.destination = destination.array();
    filter.radiusX = filter.radiusY = 1e9;
    ASSERT_EQ(filter.run(0, 1), 0);
    Reports expected;
    // Nine set-up rows, −4 to 4, those within one height of 5; the total is 2h = 10.
    for (int y = -4; y <= 4; ++y)
        expected.push_back({y, 10});
    for (int y = 0; y < 5; ++y)
        expected.push_back({5 + y, 10});
    EXPECT_EQ(host.reports, expected);
}

// Runs every parallel loop on the calling thread, its indices in reverse order.
class ReversingHost : public CountingHost {
public:
    // A non-success result from any index stops the loop and is returned.
    int iterate(int iterations, IterationObject* object, IterationCallback callback) override
    {
        for (int i = iterations - 1; i >= 0; --i) {
            // Every call is given thread index 0.
            const int result = (object->*callback)(i, iterations, 0);
            if (result != noError())
                return result;
        }
        return noError();
    }
};

template <class Array>
void expectSameOnEveryThreading(double rx, double ry, int mode)
{
    std::mt19937 random(13);
    TestImage<Array> source(700, 41);   // three strips, three chunks of rows
    source.randomise(random);
    TestImage<Array> pooled(700, 41), reversed(700, 41);
    CountingHost poolHost;
    ReversingHost reversingHost;
    for (auto [host, destination] : {std::pair<CountingHost*, TestImage<Array>*>{&poolHost, &pooled},
                                     std::pair<CountingHost*, TestImage<Array>*>{&reversingHost, &reversed}}) {
        QuadsoftFilter<Array, Array::pixel_type::isInteger ? 0 : 1> filter(host);
        filter.source = source.array();
        filter.destination = destination->array();
        filter.radiusX = rx;
        filter.radiusY = ry;
        filter.edgeModeX = filter.edgeModeY = mode;
        filter.gamma = true;
        ASSERT_EQ(filter.run(0, 1), 0);
        EXPECT_EQ(host->live, 0);
    }
    EXPECT_EQ(pooled.bytes(), reversed.bytes()) << rx << " " << ry << " mode " << mode;
}

TEST(QuadsoftFilterThreads, SameResultInAnyOrderOnAnyThreads)
{
    // The radius pairs mix fractional, small and very large radii on each axis.
    for (int mode : {EdgeClamp, EdgeMirror, EdgeWrap}) {
        expectSameOnEveryThreading<Image8>(3.25, 7.5, mode);
        expectSameOnEveryThreading<Image16>(0.5, 30, mode);
        expectSameOnEveryThreading<ImageFloat>(400, 2.75, mode);
    }
}

// The masked and the aberrated blur: lines in any order, on any threads, give the same bytes.
template <class Array, template <class> class Case>
void expectLinesIndependentOfThreading()
{
    std::mt19937 random(29);
    TestImage<Array> source(90, 37), map(90, 37);
    source.randomise(random);
    map.randomise(random);
    TestImage<Array> pooled(90, 37), reversed(90, 37);
    CountingHost poolHost;
    ReversingHost reversingHost;
    // Both runs share the same source and map, so only the order of lines differs.
    ASSERT_EQ(Case<Array>::run(poolHost, source, pooled, map), 0);
    ASSERT_EQ(Case<Array>::run(reversingHost, source, reversed, map), 0);
    EXPECT_EQ(pooled.bytes(), reversed.bytes());
}

TEST(BlurThreads, MaskedAndAberratedLinesInAnyOrderOnAnyThreads)
{
    expectLinesIndependentOfThreading<Image8, Masked>();
    expectLinesIndependentOfThreading<ImageFloat, Masked>();
    expectLinesIndependentOfThreading<Image16, Aberrated>();
    expectLinesIndependentOfThreading<ImageFloat, Aberrated>();
}

// Only the area source and destination share is written.
TEST(BlurShapes, DestinationLargerThanTheSourceKeepsItsOwnPixelsOutsideTheSource)
{
    // The destination, 6×5, is larger than the 4×3 source.
    TestImage<Image8> source(4, 3);
    source.fill(255, 10, 20, 30);
    TestImage<Image8> map(4, 3);
    // One host serves all three filters; live is checked after each.
    CountingHost host;
    for (int filterKind = 0; filterKind < 3; ++filterKind) {
        TestImage<Image8> destination(6, 5);
        destination.fill(7, 7, 7, 7);
        int result = 0;
        if (filterKind == 0) {
            QuadsoftFilter<Image8> f(&host);
            f.source = source.array();
            f.destination = destination.array();
            f.radiusX = f.radiusY = 2;
            result = f.run(0, 1);
        } else if (filterKind == 1) {
            MaskedQuadsoftFilter<Image8> f(&host);
            f.source = source.array();
            f.destination = destination.array();
            f.map = map.array();
            f.radiusX = f.radiusY = 2;
            f.focus = 1;
            result = f.run(0, 1);
        } else {
            AbberationBlurFilter<Image8> f(&host);
            f.source = source.array();
            f.destination = destination.array();
            f.radiusX = f.radiusY = 3;
            result = f.run(0, 1);
        }
        ASSERT_EQ(result, 0);
        // The pixel at (3, 2), the source's last, stays within one of the uniform red 10.
        EXPECT_NEAR(destination.at(3, 2).red(), 10, 1) << filterKind;
        // Column 4 and row 3 lie outside the source and keep the fill value 7.
        EXPECT_EQ(destination.at(4, 2).red(), 7) << filterKind;
        EXPECT_EQ(destination.at(0, 3).alpha(), 7) << filterKind;
        EXPECT_EQ(host.live, 0);
    }
}

} // namespace
} // namespace quorvane
