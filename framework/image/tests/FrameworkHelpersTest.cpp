// The helpers the effects build on: the NaN-safe limit and the channel stores, the gamma
// table's index and its gamma-0 rule, the band split, the processor base's progress
// arithmetic and fixed steps, and the working image's memory on every path.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "image/ChannelStore.h"
#include "image/GammaTable.h"
#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"
#include "image/WorkingImage.h"
#include "image/tests/BlurTestSupport.h"

namespace quorvane {
namespace {

using test::CountingHost;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ChannelStore, LimitNeverLetsNaNThrough)
{
    EXPECT_EQ(limit(kNaN, -1, 1), 0);
    EXPECT_EQ(limit(kNaN, 2, 5), 2);       // NaN is 0, then held to the range
    EXPECT_EQ(limit(kNaN, -5, -2), -2);
    EXPECT_EQ(limit(kInf, 0, 255), 255);
    EXPECT_EQ(limit(-kInf, 0, 255), 0);
    EXPECT_EQ(limit(17.25, 0, 255), 17.25);
    EXPECT_EQ(limit(-0.5, 0, 255), 0);
}

TEST(ChannelStore, IntegerStoreLandsResiduesOnWholeLevels)
{
    struct Case {
        double v;
        int eight;
        int sixteen;
    };
    const Case cases[] = {
        {kNaN, 0, 0},
        {-kInf, 0, 0},
        {kInf, 255, 32768},
        {-3, 0, 0},
        {1e300, 255, 32768},
        {40000, 255, 32768},
        {254.5, 254, 254},
        {12.9999999, 13, 13},          // a rounding residue below a whole number lands on it
        {12.9, 12, 12},                // a real fraction is truncated
        {255, 255, 255},
        {32768, 255, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "value " << c.v);
        EXPECT_EQ((integerStore<std::uint8_t, 255>(c.v)), c.eight);
        EXPECT_EQ((integerStore<std::uint16_t, 32768>(c.v)), c.sixteen);
    }
}

TEST(ChannelStore, FloatStoreIsAlwaysFinite)
{
    EXPECT_EQ(floatStore(kNaN), 0.0f);
    EXPECT_EQ(floatStore(1e300), FLT_MAX);
    EXPECT_EQ(floatStore(-kInf), -FLT_MAX);
    EXPECT_EQ(floatStore(0.25), 0.25f);
    EXPECT_EQ(floatStore(-2.5), -2.5f);
}

TEST(ChannelStore, StoreChannelsFollowsThePixelType)
{
    Pixel8 eight{};
    storeChannels(eight, Channels{300, kNaN, 99.9999999, -4});
    EXPECT_EQ(readChannels(eight).a, 255);
    EXPECT_EQ(readChannels(eight).r, 0);
    EXPECT_EQ(readChannels(eight).g, 100);
    EXPECT_EQ(readChannels(eight).b, 0);

    PixelFloat single{};
    storeChannels(single, Channels{kInf, kNaN, 0.5, -1e300});
    EXPECT_EQ(single.alpha(), FLT_MAX);
    EXPECT_EQ(single.red(), 0.0f);
    EXPECT_EQ(single.green(), 0.5f);
    EXPECT_EQ(single.blue(), -FLT_MAX);
}

TEST(ChannelStore, ReadSampleDropsNonFiniteFloatChannelsOnly)
{
    PixelFloat p{};
    p.alpha() = std::numeric_limits<float>::infinity();
    p.red() = std::numeric_limits<float>::quiet_NaN();
    p.green() = -std::numeric_limits<float>::infinity();
    p.blue() = 0.75f;
    const Channels c = readSample(p);
    EXPECT_EQ(c.a, 0);
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0.75);

    Pixel16 q{};
    q.alpha() = 32768;
    q.red() = 7;
    const Channels d = readSample(q);
    EXPECT_EQ(d.a, 32768);
    EXPECT_EQ(d.r, 7);
}

TEST(GammaTable, IndexStaysInsideTheTable)
{
    EXPECT_EQ(gammaTableIndex<255>(0), 0);
    EXPECT_EQ(gammaTableIndex<255>(255), kGammaTableSize - 1);
    EXPECT_EQ(gammaTableIndex<255>(128), static_cast<int>(128 * 128.49803921568628));
    EXPECT_EQ(gammaTableIndex<32768>(32768), kGammaTableSize - 1);
    EXPECT_EQ(gammaTableIndex<32768>(1), 0);
    EXPECT_EQ(gammaTableIndex<32768>(2), 1);
    for (double v : {kNaN, -kInf, -1.0, 1e300, kInf}) {
        SCOPED_TRACE(::testing::Message() << "value " << v);
        const int i8 = gammaTableIndex<255>(v);
        const int i16 = gammaTableIndex<32768>(v);
        EXPECT_TRUE(i8 == 0 || i8 == kGammaTableSize - 1);
        EXPECT_TRUE(i16 == 0 || i16 == kGammaTableSize - 1);
    }
    EXPECT_EQ(gammaTableIndex<255>(kNaN), 0);
}

// Gamma 0 (an infinite 1/gamma): the top entry stays at full scale, every other one is 0, in
// every form; the float paths' power gives 1 from 1 up and 0 below, never anything infinite.
TEST(GammaTable, GammaZeroKeepsOnlyTheTopEntry)
{
    std::vector<float> table(kGammaTableSize);
    for (GammaTableForm form : {GammaTableForm::PowerTimesMaxRoundedOnce,
                                GammaTableForm::PowerRoundedThenTimesMax,
                                GammaTableForm::Rec709Encoded}) {
        SCOPED_TRACE(static_cast<int>(form));
        fillGammaTable(table.data(), kInf, 255, form);
        for (int i = 0; i < kGammaTableSize - 1; ++i)
            ASSERT_EQ(table[i], 0.0f) << "entry " << i;
        EXPECT_EQ(table[kGammaTableSize - 1], 255.0f);
    }
    EXPECT_EQ(gammaPower(1, kInf), 1);
    EXPECT_EQ(gammaPower(3.5, kInf), 1);
    EXPECT_EQ(gammaPower(0.999, kInf), 0);
    EXPECT_EQ(gammaPower(0, kInf), 0);
    EXPECT_EQ(gammaPower(-2, 0.5), 0);
    EXPECT_EQ(gammaPower(kNaN, 2.2), 0);
    EXPECT_EQ(gammaPower(0.25, 0.5), 0.5);
}

// Band k takes rows k × floor(h/n) …, the last band the rest: together each row once, in order.
TEST(BandRows, CoverEveryRowOnceInOrder)
{
    for (int rows = 0; rows <= 20; ++rows) {
        for (int bands = 1; bands <= 8; ++bands) {
            SCOPED_TRACE(::testing::Message() << rows << " rows, " << bands << " bands");
            int next = 0;
            for (int k = 0; k < bands; ++k) {
                const BandRows b = bandRows(k, bands, rows);
                EXPECT_EQ(b.first, next);
                if (k + 1 < bands) {
                    EXPECT_EQ(b.last - b.first, rows / bands);
                }
                next = b.last;
            }
            EXPECT_EQ(next, rows);
        }
    }
    EXPECT_EQ(bandRows(2, 3, 11).first, 6);
    EXPECT_EQ(bandRows(2, 3, 11).last, 11);
}

// A filter that exposes the processor base's arithmetic.
class ProbeFilter : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;
    using QuorvaneFilter::bandCount;
    using QuorvaneFilter::reportRow;
    using QuorvaneFilter::reportShare;
    using QuorvaneFilter::reportSubPass;
    using QuorvaneFilter::setPass;

    int runSteps(int lines, int linesPerStep)
    {
        return iterateInSteps(lines, linesPerStep, &ProbeFilter::line,
                              [this, lines](int l) { return reportRow(l, lines, 0); });
    }
    int line(int l, int lines, int)
    {
        linesDone.push_back(l);
        slots.push_back(stepSlot(l, 8));
        EXPECT_GT(lines, l);
        return host->noError();
    }

    std::vector<int> linesDone;
    std::vector<int> slots;
};

TEST(QuorvaneFilter, ProgressArithmetic)
{
    CountingHost host;
    ProbeFilter filter(&host);
    filter.setPass(1, 3);
    filter.reportRow(5, 10, 0);                 // 5 + 10 × 1 of 10 × 3
    filter.reportSubPass(5, 10, 1, 2, 0);       // 5 + 10 × (2 × 1 + 1) of 10 × 2 × 3
    filter.reportSubPass(-2, 10, 0, 2, 0);      // set-up lines may lie before the pass
    filter.reportShare(4, 7, 2, 4, 0);          // 4 + 7 × 2 of 7 × 4
    filter.reportShare(1, 1LL << 40, 3, 4, 0);  // beyond the host's int: held to its range
    const std::vector<std::pair<int, int>> expected = {
        {15, 30}, {35, 60}, {18, 60}, {18, 28}, {0x7fffffff, 0x7fffffff}};
    EXPECT_EQ(host.reports, expected);
}

// Lines run in fixed steps; each step's lines are reported in order after the step, and a
// refusal stops at once.
TEST(QuorvaneFilter, FixedStepsReportInOrderAndStopAtARefusal)
{
    CountingHost host;
    ProbeFilter filter(&host);
    ASSERT_EQ(filter.runSteps(19, 8), host.noError());
    std::vector<int> all(19);
    for (int i = 0; i < 19; ++i)
        all[i] = i;
    EXPECT_EQ(filter.linesDone, all);
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(filter.slots[i], i % 8);
    ASSERT_EQ(host.reports.size(), 19u);

    CountingHost refusing;
    refusing.refuseProgress = 3;
    ProbeFilter stopped(&refusing);
    EXPECT_EQ(stopped.runSteps(19, 8), CountingHost::kRefused);
    EXPECT_EQ(stopped.linesDone.size(), 8u);   // the first step only
    EXPECT_EQ(refusing.reports.size(), 3u);
}

TEST(QuorvaneFilter, BandCountIsLimitedToTheLines)
{
    CountingHost host;
    ProbeFilter filter(&host);
    for (int lines : {0, 1, 3, 1000}) {
        int bands = -1;
        EXPECT_EQ(filter.bandCount(lines, &bands), host.noError());
        EXPECT_GE(bands, 1);
        EXPECT_LE(bands, std::max(lines, 1));
    }
}

// The working image's memory comes back on every path: destruction, a new allocation, a
// failed one, and requests that cannot be met are refused before the host is asked.
TEST(WorkingImage, ReturnsItsMemoryOnEveryPath)
{
    CountingHost host;
    {
        WorkingImage<ImageFloat> image(&host);
        ASSERT_EQ(image.allocate(11, 7), host.noError());
        EXPECT_EQ(host.live, 1);
        EXPECT_EQ(image.capacity(), 77u);
        EXPECT_EQ(image.array().width, 11);
        EXPECT_EQ(image.array().rowBytes, 11 * static_cast<int>(sizeof(PixelFloat)));
        EXPECT_TRUE(image.array().premultiplied);
        ASSERT_EQ(image.allocate(3, 2), host.noError());   // the first buffer goes back
        EXPECT_EQ(host.live, 1);
    }
    EXPECT_EQ(host.live, 0);

    host.failAllocation = host.allocations + 1;
    {
        WorkingImage<Image8> image(&host);
        EXPECT_EQ(image.allocate(5, 5), host.outOfMemoryError());
        EXPECT_FALSE(image);
        EXPECT_FALSE(image.array().valid);
    }
    EXPECT_EQ(host.live, 0);

    const int asked = host.allocations;
    WorkingImage<Image16> image(&host);
    EXPECT_EQ(image.allocate(0, 5), host.outOfMemoryError());
    EXPECT_EQ(image.allocate(-3, 5), host.outOfMemoryError());
    EXPECT_EQ(image.allocate(100000, 100000), host.outOfMemoryError());   // beyond an int of bytes
    EXPECT_EQ(image.allocatePixels(0), host.outOfMemoryError());
    EXPECT_EQ(host.allocations, asked);

    Image8 like;
    like.width = 4;
    like.height = 3;
    like.originX = -2;
    like.originY = 5;
    WorkingImage<ImageFloat> shadow(&host);
    ASSERT_EQ(shadow.allocateLike(like), host.noError());
    EXPECT_EQ(shadow.array().originX, -2);
    EXPECT_EQ(shadow.array().originY, 5);
    shadow.release();
    shadow.release();
    EXPECT_EQ(host.live, 0);
}

} // namespace
} // namespace quorvane
