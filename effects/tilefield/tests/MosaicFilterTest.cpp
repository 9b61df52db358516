// The mosaic filter against its brute-force reference and the cases that pin it down: flat
// cells centred on the origin, the aspect limits, resolution 0, coverage blending, the cell
// index of negative coordinates, the map and its four targets, uniform pictures.

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

#include "TilefieldTestSupport.h"

namespace quorvane::tilefieldtest {
namespace {

class MosaicFilter : public ::testing::TestWithParam<int> {
protected:
    int depth() const { return GetParam(); }
    HostImage noise(int w, int h, std::uint32_t seed) const
    {
        return noiseImage(w, h, depth(), seed, false);
    }
    // Runs the filter and checks it against the reference.
    void expectReference(const Settings& s, const HostImage& source, MapPlacement map = {})
    {
        HostImage output(source.width(), source.height(), depth());
        ASSERT_EQ(runFilter(s, source, output, map), 0);
        EXPECT_TRUE(matchesReference(output, referenceMosaic(s, source, map)));
    }
};

// Settings that exercise every term: tilts, rotation, offsets, aspect, shear, sub-samples.
std::vector<std::pair<const char*, Settings>> referenceCases()
{
    std::vector<std::pair<const char*, Settings>> cases;
    Settings s;
    cases.push_back({"defaults", s});
    s.resolution = 2.5;
    s.direction = 33;
    cases.push_back({"small rotated cells", s});
    s.plane = 40;
    s.tiltAxis = 25;
    s.samples = 3;
    cases.push_back({"tilted, three samples", s});
    s.gridOffsetX = 0.3;
    s.gridOffsetY = -1.6;
    s.rotationOffsetX = 1.25;
    s.rotationOffsetY = -0.5;
    s.aspect = 0.4;
    s.shearAxis = 70;
    s.shearStrength = 0.35;
    cases.push_back({"offsets, aspect, shear", s});
    s.aspect = -0.6;
    s.plane = -65;
    s.samples = 2;
    s.pixelSizeX = 2;
    s.pixelSizeY = 0.5;
    cases.push_back({"negative aspect, steep tilt, pixel sizes", s});
    Settings tiny;
    tiny.resolution = 0.6;
    tiny.samples = 3;
    cases.push_back({"cells smaller than a pixel", tiny});
    return cases;
}

TEST_P(MosaicFilter, MatchesTheReference)
{
    const HostImage source = noise(13, 9, 3);
    for (const auto& [name, settings] : referenceCases()) {
        SCOPED_TRACE(name);
        expectReference(settings, source);
    }
}

// Strips whose partial lists fill up go on in later rounds: the same mosaic (exactly the same
// at 8 and 16 bits, where cell sums are exact in any order), with and without the map.
TEST_P(MosaicFilter, FullPartialListsGoOnInLaterRounds)
{
    const HostImage source = noise(13, 9, 23);
    const HostImage map = noiseImage(13, 9, depth(), 24, false);
    Settings s;
    s.resolution = 0.8;
    s.samples = 3;
    s.plane = 25;
    for (const MapPlacement& placement : {MapPlacement{}, MapPlacement{&map}}) {
        HostImage oneRound(13, 9, depth());
        ASSERT_EQ(runFilter(s, source, oneRound, placement), 0);
        for (int capacity : {1, 2, 7}) {
            SCOPED_TRACE(::testing::Message() << capacity << " partials per strip");
            HostImage output(13, 9, depth());
            ASSERT_EQ(runFilter(s, source, output, placement, capacity), 0);
            EXPECT_TRUE(matchesReference(output, referenceMosaic(s, source, placement)));
            if (depth() != 32) {
                EXPECT_TRUE(sameImage(output, oneRound));
            }
        }
    }
}

// With every angle 0, resolution 15 and one sample the output is flat cells centred on the
// origin, each the mean of the pixels in it: the grid is mirrored in x, so a pixel lies in
// cell (⌊(ox − x)/15 + 0.5⌋, ⌊(y − oy)/15 + 0.5⌋).
TEST_P(MosaicFilter, FlatCellsCentredOnTheOriginAreTheMeansOfTheirPixels)
{
    const HostImage source = noise(40, 33, 5);
    Settings s;
    s.originX = 21;
    s.originY = 12;
    HostImage output(source.width(), source.height(), depth());
    ASSERT_EQ(runFilter(s, source, output), 0);
    auto cellOf = [&](int x, int y) {
        return std::pair{static_cast<int>(std::floor((s.originX - x) / 15.0 + 0.5)),
                         static_cast<int>(std::floor((y - s.originY) / 15.0 + 0.5))};
    };
    std::map<std::pair<int, int>, std::array<double, 5>> sums;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            auto& cell = sums[cellOf(x, y)];
            for (int c = 0; c < 4; ++c)
                cell[c] += source.channel(x, y, c);
            cell[4] += 1;
        }
    EXPECT_EQ(sums.size(), 9u);   // x: −1, 0, 1 (and 2 at the left edge) by y: −1, 0, 1, 2
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const auto& cell = sums[cellOf(x, y)];
            for (int c = 0; c < 4; ++c) {
                const double mean = cell[c] / cell[4];
                ASSERT_NEAR(output.channel(x, y, c), storedValue(mean, depth()),
                            depth() == 32 ? 1e-6 : 0)
                    << "pixel (" << x << ", " << y << ") channel " << c;
            }
        }
    // The cell around the origin spans 15 pixels: origin ± 7.
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(output.channel(14, 12, c), output.channel(28, 12, c));
        EXPECT_EQ(output.channel(21, 5, c), output.channel(21, 19, c));
    }
}

// Aspect 1 or −1 makes an aspect factor infinite: every sample is dropped.
TEST_P(MosaicFilter, AspectOneOrMinusOneLeavesTheSource)
{
    const HostImage source = noise(11, 7, 7);
    for (double aspect : {1.0, -1.0}) {
        Settings s;
        s.aspect = aspect;
        s.samples = 2;
        HostImage output(11, 7, depth());
        ASSERT_EQ(runFilter(s, source, output), 0);
        EXPECT_TRUE(sameImage(output, source)) << "aspect " << aspect;
    }
}

// A resolution of 0 (or NaN, or below) acts as 0.001: cells of a thousandth of a pixel.
TEST_P(MosaicFilter, ResolutionZeroActsAsOneThousandth)
{
    const HostImage source = noise(11, 7, 9);
    Settings s;
    s.resolution = 0.001;
    s.samples = 3;
    HostImage expected(11, 7, depth());
    ASSERT_EQ(runFilter(s, source, expected), 0);
    for (double resolution : {0.0, -4.0, std::numeric_limits<double>::quiet_NaN()}) {
        s.resolution = resolution;
        HostImage output(11, 7, depth());
        ASSERT_EQ(runFilter(s, source, output), 0);
        EXPECT_TRUE(sameImage(output, expected)) << "resolution " << resolution;
    }
}

// Three samples: a pixel on the border of the region whose rays hit the grid blends the cell
// means with its own colour by the share of rays that hit.
TEST_P(MosaicFilter, ThreeSamplesBlendBorderPixelsByCoverage)
{
    const HostImage source = noise(17, 11, 11);
    Settings s;
    s.resolution = 0.7;   // the grid of 17 × 11 cells covers only the pixels round the origin
    s.originX = 8;
    s.originY = 5;
    s.samples = 3;
    const ReferenceResult expected = referenceMosaic(s, source);
    int partial = 0;
    int none = 0;
    for (double c : expected.coverage) {
        partial += c > 0 && c < 1;
        none += c == 0;
    }
    ASSERT_GT(partial, 0);
    ASSERT_GT(none, 0);
    HostImage output(17, 11, depth());
    ASSERT_EQ(runFilter(s, source, output), 0);
    EXPECT_TRUE(matchesReference(output, expected));
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 17; ++x) {
            if (expected.coverage[std::size_t(y) * 17 + x] != 0)
                continue;
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(output.channel(x, y, c), source.channel(x, y, c));
        }
}

// A picture of one colour stays that colour for every cell size and sample count, however
// many samples a cell collects (one cell of a million samples included), at full scale too.
TEST_P(MosaicFilter, AUniformPictureStaysUniform)
{
    const double max = fullScale(depth());
    struct Case {
        int width, height;
        double resolution;
        int samples;
    };
    const Case cases[] = {{11, 7, 0.5, 3}, {11, 7, 1, 2}, {11, 7, 15, 3}, {11, 7, 1e6, 3},
                          {1, 1, 1e6, 999}};
    for (double level : {max, 201.0 / 255 * max, 0.1 * max})
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message() << "level " << level << ", resolution "
                                              << k.resolution << ", samples " << k.samples);
            HostImage source(k.width, k.height, depth());
            source.fill(max, level, level, level);
            Settings s;
            s.resolution = k.resolution;
            s.samples = k.samples;
            s.originX = k.width / 2.0;
            s.originY = k.height / 2.0;
            s.plane = 20;
            HostImage output(k.width, k.height, depth());
            ASSERT_EQ(runFilter(s, source, output), 0);
            EXPECT_TRUE(sameImage(output, source));
        }
}

// The cell of a grid coordinate: truncation toward zero, one less for negative values.
TEST(MosaicGeometry, CellIndexTruncatesAndStepsDownBelowZero)
{
    const std::pair<double, std::int64_t> cases[] = {
        {2.7, 2}, {2.0, 2}, {0.0, 0}, {-0.0, 0}, {-0.5, -1}, {-2.0, -3}, {-2.5, -3}};
    for (auto [v, want] : cases)
        EXPECT_EQ(cellIndexOf(v), want) << v;
}

// A sample at the origin with a grid offset of −2.5 lands exactly on −2.0 and so in the
// cell three to the left of the middle one.
TEST(MosaicGeometry, AGridCoordinateOfExactlyMinusTwoIsCellMinusThree)
{
    MosaicFrame f;
    f.width = 11;
    f.height = 7;
    f.originX = 5;
    f.originY = 3;
    f.gridOffsetX = -2.5 + 0.5;
    f.gridOffsetY = 0.5;
    f.prepare();
    MosaicPlane p;
    p.resolution = 1.0 / 15;
    p.setDirection(kHalfPi);
    p.setTilt(0, kHalfPi);
    CellHit hit;
    ASSERT_TRUE(hitCell(f, p, 5, 3, &hit));
    EXPECT_EQ(hit.column, 11 / 2 - 3);
    EXPECT_EQ(hit.row, 7 / 2);
}

// Rays that are parallel to the plane, lie beyond the focal distance or give grid
// coordinates that are not finite or beyond any integer are dropped, not converted.
TEST(MosaicGeometry, DegenerateSamplesAreDropped)
{
    MosaicFrame f;
    f.width = 11;
    f.height = 7;
    f.prepare();
    MosaicPlane p;
    p.setDirection(kHalfPi);
    p.setTilt(0, kHalfPi);
    CellHit hit;
    p.resolution = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(hitCell(f, p, 5, 3, &hit));
    p.resolution = 1e300;
    EXPECT_FALSE(hitCell(f, p, 4, 3, &hit));
    p.resolution = 1e9;   // 4e9 cells from the middle: beyond an int
    EXPECT_FALSE(hitCell(f, p, 1, 3, &hit));
    p.resolution = 1;
    p.setAspect(1);
    EXPECT_FALSE(hitCell(f, p, 4, 2, &hit));
    // A plane seen edge on: the normal lies in the image plane.
    p.setAspect(0);
    p.setTilt(1.5707963267948966, kHalfPi);
    p.nx = 0;
    p.ny = 1;
    p.nz = 0;
    EXPECT_FALSE(hitCell(f, p, 5, 3.5 - 0.5, &hit));
}

// A map that is transparent everywhere weighs 0 and gives the picture without a map.
TEST_P(MosaicFilter, ATransparentMapIsNoMap)
{
    const HostImage source = noise(13, 9, 13);
    HostImage map = noiseImage(13, 9, depth(), 14, false);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            map.setPixel(x, y, 0, map.channel(x, y, 1), map.channel(x, y, 2), map.channel(x, y, 3));
    Settings s;
    s.resolution = 3;
    s.plane = 30;
    s.samples = 2;
    HostImage plain(13, 9, depth());
    ASSERT_EQ(runFilter(s, source, plain), 0);
    for (int target = 1; target <= 4; ++target) {
        s.mapTarget = target;
        HostImage output(13, 9, depth());
        ASSERT_EQ(runFilter(s, source, output, {&map}), 0);
        EXPECT_TRUE(sameImage(output, plain)) << "target " << target;
    }
}

// Each target of the map, with the map over the source, smaller and elsewhere, or larger:
// the reference, and a picture other than without the map.
TEST_P(MosaicFilter, EachMapTargetMatchesTheReference)
{
    const HostImage source = noise(13, 9, 17);
    const HostImage sameSize = noiseImage(13, 9, depth(), 18, true);
    const HostImage smaller = noiseImage(5, 4, depth(), 19, false);
    const HostImage larger = noiseImage(20, 15, depth(), 20, false);
    const MapPlacement placements[] = {{&sameSize, 0, 0}, {&smaller, 4, -2}, {&larger, -3, -4}};
    Settings s;
    s.resolution = 3;
    s.plane = 30;
    s.tiltAxis = 15;
    s.samples = 2;
    s.mapStrength = 1.5;
    HostImage plain(13, 9, depth());
    ASSERT_EQ(runFilter(s, source, plain), 0);
    for (int target = 1; target <= 4; ++target)
        for (const MapPlacement& map : placements) {
            SCOPED_TRACE(::testing::Message() << "target " << target << ", map "
                                              << map.image->width() << " x "
                                              << map.image->height());
            s.mapTarget = target;
            HostImage output(13, 9, depth());
            ASSERT_EQ(runFilter(s, source, output, map), 0);
            EXPECT_TRUE(matchesReference(output, referenceMosaic(s, source, map)));
            EXPECT_FALSE(sameImage(output, plain));
        }
}

// The map is read through the source's origin while splatting and the output's while
// resolving; where the two differ a resolving sample may land in a cell no sample was added
// to, which counts as a miss rather than a division by zero.
TEST_P(MosaicFilter, TheMapFollowsEachPassesImageOrigin)
{
    const HostImage source = noise(13, 9, 25);
    const HostImage map = noiseImage(13, 9, depth(), 26, true);
    Settings s;
    s.resolution = 1.5;
    s.mapStrength = 2;
    for (int target = 1; target <= 4; ++target) {
        SCOPED_TRACE(::testing::Message() << "target " << target);
        s.mapTarget = target;
        HostImage output(13, 9, depth());
        ASSERT_EQ(runFilter(s, source, output, {&map}, kPartialsPerStrip, 3, -2), 0);
        EXPECT_TRUE(hostsim::testing::allFinite(output));
        EXPECT_TRUE(matchesReference(output, referenceMosaic(s, source, {&map}, 3, -2)));
    }
}

// A frame wider than several chunks of the lazily cleared grid, with pixels whose samples share
// a cell and pixels whose samples part: the resolve taking the splat's cells (no map, or the
// map placed alike for both passes) and walking its own samples (the map placed otherwise,
// meeting cells in chunks never cleared) both give the reference.
TEST_P(MosaicFilter, BothResolvesOverAWideGridMatchTheReference)
{
    const HostImage source = noise(300, 5, 27);
    const HostImage map = noiseImage(300, 5, depth(), 28, false);
    Settings s;
    s.originX = 140;
    s.resolution = 2.2;
    s.samples = 3;
    s.plane = 35;
    s.tiltAxis = 10;
    s.direction = 20;
    s.mapTarget = 3;
    s.mapStrength = 0.3;
    struct Case {
        const char* name;
        MapPlacement map;
        int outputOriginX;
    };
    for (const Case& c : {Case{"no map", {}, 0}, Case{"map placed alike", {&map}, 0},
                          Case{"map placed otherwise", {&map}, 37}}) {
        SCOPED_TRACE(c.name);
        HostImage output(300, 5, depth());
        ASSERT_EQ(runFilter(s, source, output, c.map, kPartialsPerStrip, c.outputOriginX, 0), 0);
        EXPECT_TRUE(matchesReference(output, referenceMosaic(s, source, c.map, c.outputOriginX)));
    }
}

// Non-finite float channels read as 0, so one bad pixel cannot spread through its cell.
TEST(MosaicFilterFloat, NonFiniteSourceChannelsReadAsZero)
{
    HostImage source = noiseImage(11, 7, 32, 27, false);
    HostImage clean = noiseImage(11, 7, 32, 27, false);
    const double inf = std::numeric_limits<double>::infinity();
    source.setPixel(5, 3, std::nan(""), inf, -inf, 0.5);
    clean.setPixel(5, 3, 0, 0, 0, 0.5);
    Settings s;
    s.samples = 2;
    HostImage output(11, 7, 32);
    HostImage expected(11, 7, 32);
    ASSERT_EQ(runFilter(s, source, output), 0);
    ASSERT_EQ(runFilter(s, clean, expected), 0);
    EXPECT_TRUE(hostsim::testing::allFinite(output));
    EXPECT_TRUE(sameImage(output, expected));
}

// Hostile control values: nothing crashes, nothing non-finite is written.
TEST_P(MosaicFilter, ExtremeControlsStayFinite)
{
    const HostImage source = noise(7, 5, 21);
    const double big = std::numeric_limits<double>::max();
    std::vector<Settings> cases(7);
    cases[0].resolution = big;
    cases[1].resolution = 1e-300;
    cases[2].direction = big;
    cases[3].plane = -big;
    cases[4].shearStrength = big;
    cases[5].gridOffsetX = big;
    cases[5].rotationOffsetY = -big;
    cases[6].originX = -1e17;
    cases[6].plane = 89.9999;
    for (Settings& s : cases) {
        s.samples = 2;
        HostImage output(7, 5, depth());
        ASSERT_EQ(runFilter(s, source, output), 0);
        EXPECT_TRUE(hostsim::testing::allFinite(output));
        EXPECT_TRUE(matchesReference(output, referenceMosaic(s, source)));
    }
    // A float map of huge values gives infinite weights.
    HostImage map(7, 5, depth());
    map.fill(fullScale(depth()), 3e38, 3e38, 3e38);
    Settings s;
    s.mapStrength = big;
    for (int target = 1; target <= 4; ++target) {
        s.mapTarget = target;
        HostImage output(7, 5, depth());
        ASSERT_EQ(runFilter(s, source, output, {&map}), 0);
        EXPECT_TRUE(hostsim::testing::allFinite(output));
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, MosaicFilter, ::testing::Values(8, 16, 32),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Depth" + std::to_string(info.param);
                         });

} // namespace
} // namespace quorvane::tilefieldtest
