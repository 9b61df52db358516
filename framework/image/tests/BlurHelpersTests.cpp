// The pieces the blurs are built from: linear light, edge runs, the block sum, running sums
// and their interval means, map channels and the guards on radii and edge modes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "image/blur/AbberationBlurFilter.h"
#include "image/blur/AberrationLanes.h"
#include "image/blur/BlurSettings.h"
#include "image/blur/EdgeRuns.h"
#include "image/blur/LinearLight.h"
#include "image/blur/MapChannel.h"
#include "image/blur/RunningSums.h"
#include "image/blur/SummedAreaTable.h"
#include "image/tests/BlurTestSupport.h"

namespace quorvane {
namespace {

TEST(LinearLight, ThresholdsDifferInKind)
{
    // Up to 0.081 the decode curve is the straight line of slope 0.2222…, which is 1/4.5. Just
    // above, the other branch applies and is only held within 1e-3 of that line.
    EXPECT_DOUBLE_EQ(decodeCurve(0.081), 0.081 * 0.2222222222222222);
    EXPECT_GT(decodeCurve(0.0811), 0.0811 * 0.2222222222222222 - 1e-3);
    // The encode curve changes branch at 0.018: 0.0179 still gets 4.5 × v, while 0.018 itself
    // already gets 1.099 × v^0.45 − 0.099.
    EXPECT_DOUBLE_EQ(encodeCurve(0.0179), 4.5 * 0.0179);
    EXPECT_DOUBLE_EQ(encodeCurve(0.018), 1.099 * std::pow(0.018, 0.45) - 0.099);
    // Decoding and then encoding gives back every sampled level within 2e-3, on both sides of both
    // thresholds.
    for (double v : {0.0, 0.01, 0.05, 0.2, 0.5, 0.9, 1.0})
        EXPECT_NEAR(encodeCurve(decodeCurve(v)), v, 2e-3) << v;
    // decodeLinear works in units of the depth's maximum, so the top level of 8 bits maps to
    // itself.
    EXPECT_DOUBLE_EQ(decodeLinear<255>(255), 255.0);
}

TEST(LinearLight, TableEntriesAndIndexFactors)
{
    // The factor stretches 0 … Max over the table indices 0 … 32767: 32767/255 ≈ 128.498 at 8
    // bits, and 32767/32768 at 16 bits.
    EXPECT_EQ(linearTableIndexFactor<255>(), 32767.0 / 255);
    EXPECT_EQ(linearTableIndexFactor<32768>(), 32767.0 / 32768);
    std::vector<float> table(kLinearTableSize);
    // Entry i of a decode table holds the curve at i × 0.000030517578125 (2^-15), scaled back to 0
    // … 255 and stored as float; entry 1000 is checked against that formula.
    fillLinearTable<255>(table.data(), LinearCurve::Decode, true);
    EXPECT_EQ(table[1000], static_cast<float>(decodeCurve(1000 * 0.000030517578125) * 255));
    // 100 sits at trunc(100 × 128.498…) = 12849.
    EXPECT_EQ(lookupLinear<255>(table.data(), 100), table[12849]);
    // Out of range and NaN take the ends.
    EXPECT_EQ(lookupLinear<255>(table.data(), 1e9), table[kLinearTableSize - 1]);
    // A negative index and a NaN both land on the first entry, never outside the table.
    EXPECT_EQ(lookupLinear<255>(table.data(), -3), table[0]);
    EXPECT_EQ(lookupLinear<255>(table.data(), std::nan("")), table[0]);
    // With gamma off the table is the identity: at 16 bits entry i holds i.
    fillLinearTable<32768>(table.data(), LinearCurve::Encode, false);
    EXPECT_EQ(table[12345], 12345.0f);
    // 32768 × 32767/32768 is exactly 32767, so the top 16-bit level reads the last entry.
    EXPECT_EQ(lookupLinear<32768>(table.data(), 32768), table[32767]);
}

TEST(BlurSettings, RadiiAndEdgeModesAreMadeSafe)
{
    // pixelRadius divides the radius by the second argument, so 5 and 2 give 2.5. A negative or
    // NaN radius gives 0, and so does a zero, negative or NaN divisor. An overflowing or infinite
    // quotient is capped at kMaxPixelRadius.
    EXPECT_EQ(pixelRadius(-4, 1), 0);
    EXPECT_EQ(pixelRadius(std::nan(""), 1), 0);
    EXPECT_EQ(pixelRadius(5, 0), 0);
    EXPECT_EQ(pixelRadius(5, -1), 0);
    EXPECT_EQ(pixelRadius(5, std::nan("")), 0);
    EXPECT_EQ(pixelRadius(5, 2), 2.5);
    EXPECT_EQ(pixelRadius(1e300, 1e-300), kMaxPixelRadius);
    EXPECT_EQ(pixelRadius(INFINITY, 1), kMaxPixelRadius);
    // blurEdgeMode turns EdgeNone and an unknown value such as 7 into EdgeClamp; mirror and wrap
    // pass through unchanged.
    EXPECT_EQ(blurEdgeMode(EdgeNone), EdgeClamp);
    EXPECT_EQ(blurEdgeMode(7), EdgeClamp);
    EXPECT_EQ(blurEdgeMode(EdgeMirror), EdgeMirror);
    EXPECT_EQ(blurEdgeMode(EdgeWrap), EdgeWrap);
}

// Which index each position of lo … hi takes, counted.
std::map<int, std::int64_t> countsOf(const EdgeRunList& runs)
{
    std::map<int, std::int64_t> counts;
    // Each run stands for length consecutive indices from first, each used count times; runs that
    // overlap add up, so the result can be compared with a brute-force tally whatever the split.
    for (const EdgeRun& run : runs)
        for (int i = 0; i < run.length; ++i)
            counts[run.first + i] += run.count;
    return counts;
}

// This is the position-by-position oracle. Under Modulo, wrap is p modulo n, with floorMod keeping
// negative p in 0 … n − 1. Every other case goes through resolveEdgeIndex, which rewrites its int
// argument in place.
int mappedPosition(int mode, int n, std::int64_t p, WrapRule wrap)
{
    if (mode == EdgeWrap && wrap == WrapRule::Modulo)
        return static_cast<int>(floorMod(p, n));
    int index = static_cast<int>(p);
    resolveEdgeIndex(mode, n, index);
    return index;
}

// The expected columns a block sum over a five-pixel row reads for the positions after + 1 … upTo,
// one entry per use.
struct ColumnCase {
    int mode;
    std::int64_t after;
    std::int64_t upTo;
    std::vector<int> columns;
};

TEST(EdgeBlockSum, ColumnMappingsOfAFivePixelRow)
{
    // The first three cases cover positions −1, 0 and 1, and the last three cover 5 and 6. For
    // example, mirror reads −1 from column 1 and wrap reads it from column 4.
    const ColumnCase cases[] = {
        {EdgeClamp, -2, 1, {0, 0, 1}},  {EdgeMirror, -2, 1, {1, 0, 1}}, {EdgeWrap, -2, 1, {4, 0, 1}},
        {EdgeClamp, 4, 6, {4, 4}},      {EdgeMirror, 4, 6, {4, 3}},     {EdgeWrap, 4, 6, {0, 1}},
    };
    for (const ColumnCase& c : cases) {
        std::map<int, std::int64_t> expected;
        for (int column : c.columns)
            ++expected[column];
        // The comparison is as multisets, so any order or split of the runs passes as long as each
        // column is used the stated number of times.
        EXPECT_EQ(countsOf(blockSumRuns(c.mode, 5, c.after, c.upTo)), expected)
            << "mode " << c.mode << " after " << c.after;
    }
    // The sums of a one-row table over those columns; the count is (b − a) × (d − c).
    std::vector<double> cells(5 * 4);
    SummedAreaTable table(cells.data(), 5, 1);
    // The callback adds each column's values into the four running sums; column x, channel c is
    // given the value (x + 1)(c + 1), so every channel scales the same column pattern.
    table.buildRow(0, [](int x, double sum[4]) {
        for (int c = 0; c < 4; ++c)
            sum[c] += (x + 1) * (c + 1);
        return true;
    });
    // Rows (−1, 0] select only row 0, and clamped columns (−2, 1] read 0, 0 and 1. That gives 1 +
    // 1 + 2 in channel 0 and a count of 3 × 1.
    const BlockSum clamp = edgeBlockSum(table, -2, 1, -1, 0, EdgeClamp, EdgeClamp);
    EXPECT_EQ(clamp.count, 3);
    EXPECT_EQ(clamp.sum[0], 1 + 1 + 2);
    const BlockSum mirror = edgeBlockSum(table, -2, 1, -1, 0, EdgeMirror, EdgeClamp);
    // Channel 2 carries a factor of 3; mirror reads columns 1, 0 and 1.
    EXPECT_EQ(mirror.sum[2], 3 * (2 + 1 + 2));
    const BlockSum wrap = edgeBlockSum(table, 4, 6, -1, 0, EdgeWrap, EdgeClamp);
    // Channel 3 carries a factor of 4; wrap reads positions 5 and 6 from columns 0 and 1.
    EXPECT_EQ(wrap.sum[3], 4 * (1 + 2));
}

// Every position of a range, also many image lengths beyond either edge, takes the index of
// its own mapping and is counted once.
TEST(EdgeRuns, AgreeWithThePositionMappingAtAnyDistance)
{
    std::mt19937 random(7);
    for (int mode : {EdgeClamp, EdgeMirror, EdgeWrap}) {
        for (WrapRule wrap : {WrapRule::Resolve, WrapRule::Modulo}) {
            for (int n = 1; n <= 6; ++n) {
                for (int trial = 0; trial < 60; ++trial) {
                    // Starts reach up to nine image lengths beyond either edge. A drawn length of
                    // 0 gives hi = lo − 1, an empty range, which must yield no cells.
                    std::uniform_int_distribution<int> start(-9 * n - 5, 9 * n + 5);
                    std::uniform_int_distribution<int> length(0, 12 * n + 3);
                    const std::int64_t lo = start(random);
                    const std::int64_t hi = lo + length(random) - 1;
                    std::map<int, std::int64_t> expected;
                    for (std::int64_t p = lo; p <= hi; ++p)
                        ++expected[mappedPosition(mode, n, p, wrap)];
                    const EdgeRunList runs = edgeRuns(mode, n, lo, hi, wrap);
                    // The list must stay strictly below its capacity on every random range, not
                    // merely fit.
                    ASSERT_LT(runs.size(), EdgeRunList::kCapacity);
                    ASSERT_EQ(countsOf(runs), expected)
                        << "mode " << mode << " n " << n << " lo " << lo << " hi " << hi;
                }
            }
        }
    }
}

TEST(EdgeRuns, StayFewForRangesMuchLongerThanTheImage)
{
    for (int mode : {EdgeClamp, EdgeMirror, EdgeWrap}) {
        // About two billion positions over a seven-pixel line: the runs must still account for
        // each position once, with length × count summing to hi − lo + 1, in fewer than 16 runs.
        // That needs runs whose counts are far above one.
        const std::int64_t lo = -1000000007;
        const std::int64_t hi = 999999991;
        const EdgeRunList runs = edgeRuns(mode, 7, lo, hi, WrapRule::Resolve);
        std::int64_t cells = 0;
        for (const EdgeRun& run : runs)
            cells += run.length * run.count;
        EXPECT_EQ(cells, hi - lo + 1);
        EXPECT_LT(runs.size(), 16);
    }
}

// Every range, however it lies against the edges, fits the list: at most kMostRuns runs.
TEST(EdgeRuns, NeverMoreThanTheMostRuns)
{
    // This is an exhaustive sweep of starts near and beyond both edges and lengths up to 14n + 5,
    // keeping the longest list any of them produced.
    int most = 0;
    for (int mode : {EdgeClamp, EdgeMirror, EdgeWrap})
        for (WrapRule wrap : {WrapRule::Resolve, WrapRule::Modulo})
            for (int n = 1; n <= 5; ++n)
                for (std::int64_t lo = -6 * n - 2; lo <= 6 * n + 2; ++lo)
                    for (std::int64_t hi = lo; hi <= lo + 14 * n + 4; ++hi)
                        most = std::max(most, edgeRuns(mode, n, lo, hi, wrap).size());
    EXPECT_LE(most, EdgeRunList::kMostRuns);
}

// Adding beyond the capacity stops the process with a message instead of dropping the run.
TEST(EdgeRunListDeathTest, AddingBeyondTheCapacityIsLoud)
{
    EdgeRunList runs;
    // Filling the list exactly to kCapacity is allowed; only the next add must abort, with a
    // message containing the quoted text.
    for (int i = 0; i < EdgeRunList::kCapacity; ++i)
        runs.add(i, 1, 1);
    EXPECT_EQ(runs.size(), EdgeRunList::kCapacity);
    EXPECT_DEATH(runs.add(0, 1, 1), "more runs than its capacity");
}

TEST(EdgeBlockSum, AgreesWithCellByCellSumsBeyondEveryEdge)
{
    const int w = 4, h = 3;
    std::vector<double> cells(w * h * 4);
    SummedAreaTable table(cells.data(), w, h);
    // Values differ by x, y and channel (1 + x + 10y + 100c), so reading a wrong column, row or
    // channel changes the sum.
    auto value = [](int x, int y, int c) { return 1 + x + 10 * y + 100 * c; };
    for (int y = 0; y < h; ++y)
        table.buildRow(y, [&](int x, double sum[4]) {
            for (int c = 0; c < 4; ++c)
                sum[c] += value(x, y, c);
            return true;
        });
    std::mt19937 random(3);
    // Corners range over −20 … 20, several widths and heights beyond a 4 × 3 table in either
    // direction.
    std::uniform_int_distribution<int> position(-20, 20);
    for (int mode : {EdgeClamp, EdgeMirror, EdgeWrap}) {
        for (int trial = 0; trial < 200; ++trial) {
            int a = position(random), b = position(random), c = position(random), d = position(random);
            // The block is (a, b] × (c, d]. Ordering each pair keeps its size non-negative, and
            // equal ends give an empty block with count 0.
            if (a > b)
                std::swap(a, b);
            if (c > d)
                std::swap(c, d);
            double expected[4] = {0, 0, 0, 0};
            for (int x = a + 1; x <= b; ++x)
                for (int y = c + 1; y <= d; ++y)
                    for (int ch = 0; ch < 4; ++ch)
                        expected[ch] += value(mappedPosition(mode, w, x, WrapRule::Modulo),
                                              mappedPosition(mode, h, y, WrapRule::Modulo), ch);
            const BlockSum sum = edgeBlockSum(table, a, b, c, d, mode, mode);
            // The count is the number of positions, not of distinct pixels, so blocks reaching
            // outside still count every position they cover.
            EXPECT_EQ(sum.count, double(b - a) * (d - c));
            for (int ch = 0; ch < 4; ++ch)
                ASSERT_EQ(sum.sum[ch], expected[ch]) << mode << " " << a << " " << b << " " << c << " " << d;
        }
    }
}

// A line of samples, its running sums over `extent` positions beyond each end.
struct Line {
    // All five buffers have one size, and their data pointers go to RunningSums at construction.
    // sums is declared after them so that they already exist when it is initialised.
    std::vector<double> f, s, b, t;
    std::vector<std::int64_t> nonzero;
    RunningSums sums;
    Line(const std::vector<double>& values, int mode, int extent)
        : f(values.size() * 4 + 8 * extent), s(f.size()), b(f.size()), t(f.size()), nonzero(f.size()),
          sums(f.data(), s.data(), b.data(), t.data(), nonzero.data())
    {
        const int n = static_cast<int>(values.size());
        // Stored positions run from 1 − extent to n + extent − 1, which is extent − 1 positions
        // before the image and extent positions after it. The edge mode's period is passed so that
        // positions farther out can be derived.
        sums.setPositions(1 - extent, n + extent - 1, edgePeriod(mode, n));
        for (int p = 1 - extent; p <= n + extent - 1; ++p) {
            int i = p;
            resolveEdgeIndex(mode, n, i);
            for (int c = 0; c < 4; ++c)
                sums.samples(c)[p - 1 + extent] = values[i] * (c + 1);
        }
        // build runs only after every sample has been written.
        sums.build();
    }
};

// Far positions come from whole periods of the edge mode; they must match what a long enough
// line holds (up to the constant by which the two sums' origins differ, which no mean sees).
TEST(RunningSums, PositionsBeyondTheStoredLineFollowTheEdgeMode)
{
    const std::vector<double> values = {3, 1, 4, 1, 5};
    const int n = static_cast<int>(values.size());
    for (int mode : {EdgeClamp, EdgeMirror, EdgeWrap}) {
        const int longExtent = 90;
        const Line full(values, mode, longExtent);
        // One line is stored 90 positions beyond each end, the other only 4n + 4 = 24. Intervals
        // reaching about −60 … 86 therefore lie inside the long line but partly outside the short
        // one.
        const Line shortLine(values, mode, 4 * n + 4);
        for (double a = -60.5; a < 55; a += 3.7) {
            for (double length : {0.3, 1.0, 2.6, 7.0, 31.25}) {
                const double b = a + length;
                for (int c = 0; c < 4; ++c) {
                    // The short line must reproduce the long line's means within 1e-9 for box,
                    // down and up alike.
                    EXPECT_NEAR(boxMean(shortLine.sums, a, b, c), boxMean(full.sums, a, b, c), 1e-9);
                    EXPECT_NEAR(downMean(shortLine.sums, a, b, c), downMean(full.sums, a, b, c), 1e-9);
                    EXPECT_NEAR(upMean(shortLine.sums, a, b, c), upMean(full.sums, a, b, c), 1e-9)
                        << mode << " " << a << " " << b;
                }
            }
        }
    }
}

// With L = 3 at an integer x the whole window [x − 3, x + 3] gives: Box 1/6 on x − 2 … x + 3,
// Down 6 … 1 (/21) on x − 2 … x + 3, Up 1 … 6 (/21) on x − 3 … x + 2.
TEST(IntervalMeans, WeightsOfAWindowOfThree)
{
    const int n = 21, x = 10;
    for (int j = 0; j < n; ++j) {
        std::vector<double> impulse(n, 0.0);
        impulse[j] = 1;
        // A unit impulse at j reads off the weight each mean gives to offset d = j − x. The window
        // [7, 13] lies well inside the stored line.
        const Line line(impulse, EdgeClamp, 8);
        const int d = j - x;
        const double box = d >= -2 && d <= 3 ? 1.0 / 6 : 0;
        // For example, d = 0 gets 4/21 under Down and Up and 1/6 under Box; d = −2 gets 6/21 under
        // Down and 2/21 under Up. The Down weights 6 … 1 and the Up weights 1 … 6 each add up to
        // 21.
        const double down = d >= -2 && d <= 3 ? (4 - d) / 21.0 : 0;
        const double up = d >= -3 && d <= 2 ? (d + 4) / 21.0 : 0;
        EXPECT_NEAR(boxMean(line.sums, x - 3, x + 3, 0), box, 1e-12) << d;
        EXPECT_NEAR(downMean(line.sums, x - 3, x + 3, 0), down, 1e-12) << d;
        EXPECT_NEAR(upMean(line.sums, x - 3, x + 3, 0), up, 1e-12) << d;
    }
    // Each mean of a constant line is that constant, for any interval.
    const Line flat(std::vector<double>(n, 2.0), EdgeMirror, 8);
    for (double a = 3; a < 12; a += 0.37)
        for (double length : {0.2, 1.0, 1.5, 4.25}) {
            EXPECT_NEAR(boxMean(flat.sums, a, a + length, 0), 2.0, 1e-12);
            EXPECT_NEAR(downMean(flat.sums, a, a + length, 0), 2.0, 1e-12);
            EXPECT_NEAR(upMean(flat.sums, a, a + length, 0), 2.0, 1e-12);
        }
}

#if defined(QUORVANE_WIDE_KERNELS)
// Compiles floorLanes<1> for AVX2 inside its own function, which is called only after
// processorHasAvx2. flatten inlines its callees so that they are built for the same target. memcpy
// moves plain doubles in and out of the lane type.
QUORVANE_TARGET_AVX2 [[gnu::flatten]] void floorLanesWide(const double* in, double* out)
{
    Lanes4d v, down;
    std::memcpy(&v, in, sizeof v);
    floorLanes<1>(v, down);
    std::memcpy(out, &down, sizeof down);
}

// Same arrangement for aberrationLanes<1>: four positions and four lengths in, four channels of
// four lanes out.
QUORVANE_TARGET_AVX2 [[gnu::flatten]] void aberrationLanesWide(const RunningSums& sums, const double* x,
                                                               const double* lengths, bool inverted, double* out)
{
    Lanes4d xs, ls, means[4];
    std::memcpy(&xs, x, sizeof xs);
    std::memcpy(&ls, lengths, sizeof ls);
    aberrationLanes<1>(sums, xs, ls, inverted, means);
    std::memcpy(out, means, sizeof means);
}
#endif

// The lanes' floor is std::floor bit for bit, the sign of a zero included, in both builds.
TEST(AberrationLanes, FloorIsTheStandardFloor)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Edge cases for floor: signed zeros, halves, values around 2^52 and 2^53 where doubles have
    // few or no fractional bits, huge values, infinities, subnormals, and values just below one.
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2.5, -2.5, 0x1p52, -0x1p52, 0x1p52 - 0.5,
                                  -0x1p52 + 0.5, 0x1p53 + 2, -0x1p53, 1e300, -1e300, inf, -inf, 4.9e-324,
                                  -4.9e-324, 0.9999999999999999, -0.9999999999999999, 12345.678, -12345.678};
    std::mt19937 random(3);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    for (int i = 0; i < 4000; ++i)
        values.push_back(spread(random) / (1 << (i % 20)));
    // Overlapping windows of four consecutive values place each value in every lane.
    for (std::size_t i = 0; i + 4 <= values.size(); ++i) {
        const Lanes4d v = {values[i], values[i + 1], values[i + 2], values[i + 3]};
        double down[2][4];
        Lanes4d plain;
        floorLanes<0>(v, plain);
        std::memcpy(down[0], &plain, sizeof plain);
        // Both rows start with the portable result, so without AVX2 the wide comparison repeats
        // the portable one.
        std::memcpy(down[1], &plain, sizeof plain);
#if defined(QUORVANE_WIDE_KERNELS)
        if (processorHasAvx2())
            floorLanesWide(&values[i], down[1]);
#endif
        for (int j = 0; j < 4; ++j) {
            const double expected = std::floor(v[j]);
            // Bytes are compared rather than values, so −0.0 against 0.0 counts as a mismatch.
            EXPECT_EQ(std::memcmp(&down[0][j], &expected, sizeof expected), 0) << v[j];
            EXPECT_EQ(std::memcmp(&down[1][j], &expected, sizeof expected), 0) << v[j];
        }
    }
    const Lanes4d nan = {std::nan(""), 1.5, -1.5, 0};
    Lanes4d down;
    // NaN only needs to stay NaN; its bits are not compared.
    floorLanes<0>(nan, down);
    EXPECT_TRUE(std::isnan(down[0]));
}

// Four pixels at once give each pixel's own aberrated means bit for bit: windows of whole and
// of fractional lengths, the same for all lanes and different per lane, short ones whose
// intervals the means widen, consecutive and scattered positions.
TEST(AberrationLanes, EachLaneIsItsPixelsMeans)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values(60);
    for (double& v : values)
        v = unit(random) < 0.2 ? 0 : 255 * unit(random);
    const Line line(values, EdgeMirror, 40);
    for (int trial = 0; trial < 400; ++trial) {
        const double whole[] = {0, 0.3, 1, 2.5, 3, 7.25, 12.6, 20};
        Lanes4d lengths;
        for (int j = 0; j < 4; ++j)
            lengths[j] = trial % 2 ? whole[trial / 2 % 8] : 20 * unit(random);
        // x0 ranges over −10 … 49 on a 60-sample line, so windows cross both edges.
        const int x0 = static_cast<int>(60 * unit(random)) - 10;
        const Lanes4d x = {double(x0), double(x0 + 1), double(x0 + 2), double(x0 + 3)};
        for (bool inverted : {false, true}) {
            Lanes4d out[4];
            aberrationLanes<0>(line.sums, x, lengths, inverted, out);
            double wide[4][4];
            std::memcpy(wide, out, sizeof wide);
#if defined(QUORVANE_WIDE_KERNELS)
            if (processorHasAvx2()) {
                const double xs[4] = {x[0], x[1], x[2], x[3]};
                const double ls[4] = {lengths[0], lengths[1], lengths[2], lengths[3]};
                aberrationLanesWide(line.sums, xs, ls, inverted, &wide[0][0]);
            }
#endif
            for (int j = 0; j < 4; ++j) {
                const AberrationCuts cuts(x[j], lengths[j]);
                // Each pixel's reach must lie within the stored positions before its scalar means
                // serve as the expected values.
                ASSERT_TRUE(line.sums.stores(aberrationReachFirst(cuts), aberrationReachLast(cuts)));
                const Channels expected = aberrationMeans(RunningSums::Stored(line.sums), cuts, inverted);
                // The lane outputs hold channels in the order a, r, g, b, matching out[0] …
                // out[3].
                const double channels[4] = {expected.a, expected.r, expected.g, expected.b};
                for (int c = 0; c < 4; ++c) {
                    ASSERT_EQ(std::memcmp(&out[c][j], &channels[c], sizeof(double)), 0)
                        << trial << " lane " << j << " channel " << c << ": " << out[c][j] << " " << channels[c];
                    // The wide result must match bit for bit too; without AVX2 it is the copy of
                    // the portable one.
                    ASSERT_EQ(std::memcmp(&wide[c][j], &channels[c], sizeof(double)), 0) << trial << " wide";
                }
            }
        }
    }
}

TEST(MapChannel, ChannelsAndTheirScale)
{
    Pixel8 p;
    p.alpha() = 255;
    p.red() = 51;
    p.green() = 102;
    p.blue() = 204;
    // 8-bit map channels are scaled by 1/255, so 51 reads as 0.2.
    EXPECT_DOUBLE_EQ(mapChannelValue(p, MapAlpha), 1.0);
    EXPECT_DOUBLE_EQ(mapChannelValue(p, MapRed), 0.2);
    EXPECT_DOUBLE_EQ(mapChannelValue(p, MapGreen), 0.4);
    EXPECT_DOUBLE_EQ(mapChannelValue(p, MapBlue), 0.8);
    // Channel numbers 0 and 9 give the blue value here.
    EXPECT_DOUBLE_EQ(mapChannelValue(p, 0), 0.8);
    EXPECT_DOUBLE_EQ(mapChannelValue(p, 9), 0.8);
    // Luminance weighs the three colours by kLumaRed, kLumaGreen and kLumaBlue, scaled by 1/255.
    EXPECT_NEAR(mapChannelValue(p, MapLuminance),
                (kLumaRed * 51 + kLumaGreen * 102 + kLumaBlue * 204) / 255.0, 1e-12);
    PixelFloat f;
    f.alpha() = 1;
    f.red() = 7;
    f.green() = -2;
    f.blue() = std::nanf("");
    // Float channels are clamped to 0 … 1 (7 reads as 1, −2 as 0), and NaN reads as 0.
    EXPECT_EQ(mapChannelValue(f, MapRed), 1.0);
    EXPECT_EQ(mapChannelValue(f, MapGreen), 0.0);
    EXPECT_EQ(mapChannelValue(f, MapBlue), 0.0);
}

} // namespace
} // namespace quorvane
