// The zoom rotator on a plain host: against the direct computation, and the behaviours that
// can be told from the picture alone (the flat plane, the outside modes, the repeat limits,
// the rotation offsets, coverage, the outside colour).

#include <cmath>
#include <limits>
#include <string>

#include "RetrozoomTestSupport.h"

namespace quorvane::retrozoomtest {
namespace {

constexpr int kDepths[] = {8, 16, 32};

// A flat, untilted setting showing the picture at its own size about its centre.
Settings identity(const HostImage& picture)
{
    Settings s;
    s.centreX = picture.width() / 2.0;
    s.centreY = picture.height() / 2.0;
    s.size = 1;
    return s;
}

struct ReferenceCase {
    const char* name;
    Settings settings;
};

std::vector<ReferenceCase> referenceCases()
{
    std::vector<ReferenceCase> cases;
    Settings base;
    base.centreX = 4.5;
    base.centreY = 3.25;
    cases.push_back({"defaults", base});
    cases.push_back({"tilted", tiltedSettings()});
    Settings mirrored = tiltedSettings();
    mirrored.outsideX = 1;
    mirrored.outsideY = 2;
    mirrored.aspect = -0.75;
    mirrored.plane = -35;
    mirrored.zAxis = 100;
    mirrored.samples = 2;
    cases.push_back({"mirrored", mirrored});
    Settings wrapped = base;
    wrapped.size = 2.5;
    wrapped.direction = -70;
    wrapped.rotationOffsetX = 0.3;
    wrapped.originOffsetY = -0.4;
    wrapped.shearStrength = -2;
    wrapped.shearAxis = 10;
    wrapped.aspect = 1;
    wrapped.samples = 4;
    cases.push_back({"squeezed", wrapped});
    Settings far = tiltedSettings();
    far.plane = 85;
    far.falloff = 40;
    far.falloffCurve = 0.5;
    far.size = 0.1;
    cases.push_back({"far plane", far});
    return cases;
}

// The filter agrees with the direct computation on noise, at every depth, with the output
// placed elsewhere in the layer and with pixels that are not square.
TEST(RetrozoomFilter, AgreesWithTheDirectComputation)
{
    for (const ReferenceCase& c : referenceCases()) {
        for (int depth : kDepths) {
            SCOPED_TRACE(::testing::Message() << c.name << " at " << depth << " bits");
            const HostImage picture = noiseImage(9, 6, depth, 7, false);
            OutputFrame out = frameFor(depth);
            EXPECT_TRUE(nearImage(runFilter(c.settings, picture, 11, 7, out),
                                  referenceImage(c.settings, picture.view(), out, 11, 7, depth),
                                  toleranceFor(depth)));
            out.originX = -3;
            out.originY = 2;
            out.pixelSizeX = 0.5;
            out.pixelSizeY = 1;
            EXPECT_TRUE(nearImage(runFilter(c.settings, picture, 11, 7, out),
                                  referenceImage(c.settings, picture.view(), out, 11, 7, depth),
                                  toleranceFor(depth)));
        }
    }
}

// A flat plane at size 1 about the picture's centre shows the picture itself, pixel for
// pixel: every ray meets the plane at distance 0, so the falloff changes nothing. (The
// borders clamp: a position a rounding below 0 would otherwise wrap to the far side.)
TEST(RetrozoomFilter, AFlatPlaneAtSizeOneShowsThePicture)
{
    for (int depth : kDepths) {
        SCOPED_TRACE(::testing::Message() << depth << " bits");
        const HostImage picture = noiseImage(8, 6, depth, 3, false);
        Settings s = identity(picture);
        s.outsideX = 1;
        s.outsideY = 1;
        for (double falloff : {0.0, 0.2, 1e300}) {
            s.falloff = falloff;
            EXPECT_TRUE(nearImage(runFilter(s, picture, 8, 6, frameFor(depth)), picture,
                                  depth == 32 ? 1e-6 : 0));
        }
    }
}

// A bilinear read of a flat 200 gives 199.99999999999997 at some positions; the store lands
// it on 200, so a flat picture stays flat at every size and turn.
TEST(RetrozoomFilter, AFlatPictureStaysFlat)
{
    bool residueSeen = false;
    for (int depth : {8, 16}) {
        HostImage picture(7, 5, depth);
        const double level = depth == 8 ? 200 : 25000;
        picture.fill(level, level, level, level);
        Settings s = identity(picture);
        s.repeatX = 1e6;
        s.repeatY = 1e6;
        for (double size : {0.3, 0.77, 1.3, 3.1}) {
            for (double direction : {0.0, 17.0, 123.0}) {
                SCOPED_TRACE(::testing::Message() << depth << " bits, size " << size
                                                  << ", direction " << direction);
                s.size = size;
                s.direction = direction;
                s.samples = 2;
                HostImage flat(13, 9, depth);
                flat.fill(level, level, level, level);
                EXPECT_TRUE(sameImage(runFilter(s, picture, 13, 9, frameFor(depth)), flat));
                for (int i = 0; i < 9; ++i)
                    for (int j = 0; j < 13; ++j)
                        residueSeen |= referencePixel(s, picture.view(), frameFor(depth), j, i)[1] < level;
            }
        }
    }
    // Plain truncation would have left stray levels one below.
    EXPECT_TRUE(residueSeen);
}

// Size 0.5 on an 8 x 6 picture about its centre: the centre row reads picture columns
// 2j - 4 and the centre column picture rows 2i - 3, so each mode's fold is seen directly.
TEST(RetrozoomFilter, EachOutsideModeFoldsItsOwnAxis)
{
    struct Case {
        int mode;
        int columns[8];   // picture column shown in output column j
        int rows[6];      // picture row shown in output row i
    };
    const Case cases[] = {
        {1, {0, 0, 0, 2, 4, 6, 7, 7}, {0, 0, 1, 3, 5, 5}},
        {2, {4, 2, 0, 2, 4, 6, 7, 6}, {3, 1, 1, 3, 5, 5}},
        {3, {4, 6, 0, 2, 4, 6, 0, 2}, {3, 5, 1, 3, 5, 1}},
    };
    const HostImage picture = noiseImage(8, 6, 8, 11, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode);
        Settings s = identity(picture);
        s.size = 0.5;
        s.outsideX = c.mode;
        s.outsideY = c.mode;
        const HostImage out = runFilter(s, picture, 8, 6, frameFor(8));
        for (int j = 0; j < 8; ++j)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(out.channel(j, 3, ch), picture.channel(c.columns[j], 3, ch))
                    << "column " << j;
        for (int i = 0; i < 6; ++i)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(out.channel(4, i, ch), picture.channel(4, c.rows[i], ch)) << "row " << i;
    }
}

// On a flat plane the picture, scaled about the origin, repeats to every side up to the
// repeat limits: size 0.5 with the origin at (12.25, 9.25) reads picture column 2j - 20.5 and
// row 2i - 15.5, and repeats of 1 and 0.5 keep columns 7 … 18 and rows 7 … 12 of an opaque
// picture; the rest is the transparent outside colour.
TEST(RetrozoomFilter, TheRepeatLimitsBoundTheTiling)
{
    const HostImage picture = noiseImage(8, 6, 8, 14, true);
    Settings s;
    s.centreX = 12.25;
    s.centreY = 9.25;
    s.size = 0.5;
    s.repeatX = 1;
    s.repeatY = 0.5;
    s.alpha = 0;
    const HostImage out = runFilter(s, picture, 24, 18, frameFor(8));
    for (int i = 0; i < 18; ++i)
        for (int j = 0; j < 24; ++j) {
            const bool inside = j >= 7 && j <= 18 && i >= 7 && i <= 12;
            EXPECT_EQ(out.channel(j, i, 0), inside ? 255 : 0) << "pixel " << j << ", " << i;
        }
}

// The modes are per axis: clamping x leaves y repeating.
TEST(RetrozoomFilter, TheModesOfTheTwoAxesAreIndependent)
{
    const HostImage picture = noiseImage(8, 6, 8, 12, false);
    Settings s = identity(picture);
    s.size = 0.5;
    s.outsideX = 1;
    s.outsideY = 3;
    const HostImage out = runFilter(s, picture, 8, 6, frameFor(8));
    // Output (0, 1) reads column -4 clamped to 0 and row -1 wrapped to 5.
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(out.channel(0, 1, ch), picture.channel(0, 5, ch));
}

// At direction 0 a rotation offset y of r moves every picture row by -2 r H; an offset x
// leaves the columns where they are. On a 6-row picture r = 1/6 shows what moving the origin
// two rows down shows (the origin sits between rows, away from the picture's seams).
TEST(RetrozoomFilter, RotationOffsetsMoveRowsAndKeepColumns)
{
    for (int depth : kDepths) {
        SCOPED_TRACE(::testing::Message() << depth << " bits");
        const HostImage picture = noiseImage(8, 6, depth, 13, false);
        Settings s = identity(picture);
        s.centreY = 3.5;
        s.outsideX = 1;
        s.outsideY = 1;
        const HostImage still = runFilter(s, picture, 8, 6, frameFor(depth));
        Settings lowered = s;
        lowered.centreY = 5.5;
        const HostImage expected = runFilter(lowered, picture, 8, 6, frameFor(depth));
        s.rotationOffsetY = 1.0 / 6;
        EXPECT_TRUE(nearImage(runFilter(s, picture, 8, 6, frameFor(depth)), expected,
                              toleranceFor(depth)));
        EXPECT_FALSE(sameImage(expected, still));
        s.rotationOffsetY = 0;
        s.rotationOffsetX = 0.375;
        EXPECT_TRUE(nearImage(runFilter(s, picture, 8, 6, frameFor(depth)), still,
                              toleranceFor(depth)));
    }
}

// Repeat -0.5 in either direction and size 0 leave no picture: every pixel is the outside
// colour, at every depth.
TEST(RetrozoomFilter, NoPictureLeavesTheOutsideColour)
{
    struct Case {
        const char* name;
        double repeatX, repeatY, size;
    };
    const Case cases[] = {{"repeat x -0.5", -0.5, 5, 1},
                          {"repeat y -0.5", 5, -0.5, 1},
                          {"size 0", 5, 5, 0},
                          {"size -0", 5, 5, -0.0}};
    for (const Case& c : cases) {
        for (int depth : kDepths) {
            SCOPED_TRACE(::testing::Message() << c.name << " at " << depth << " bits");
            const HostImage picture = noiseImage(6, 4, depth, 5, false);
            Settings s = tiltedSettings();
            s.repeatX = c.repeatX;
            s.repeatY = c.repeatY;
            s.size = c.size;
            const double max = fullScale(depth);
            HostImage expected(9, 5, depth);
            expected.fill(storedValue(0.5 * max, depth), storedValue(0.25 * max, depth),
                          storedValue(0.5 * max, depth), storedValue(0.75 * max, depth));
            EXPECT_TRUE(sameImage(runFilter(s, picture, 9, 5, frameFor(depth)), expected));
        }
    }
}

// A premultiplied output takes the outside colour premultiplied by its alpha.
TEST(RetrozoomFilter, APremultipliedOutputPremultipliesTheOutsideColour)
{
    for (int depth : kDepths) {
        SCOPED_TRACE(::testing::Message() << depth << " bits");
        const HostImage picture = noiseImage(6, 4, depth, 5, false);
        Settings s = tiltedSettings();
        s.size = 0;
        OutputFrame out = frameFor(depth);
        out.premultiplied = true;
        const double max = fullScale(depth);
        HostImage expected(5, 3, depth);
        expected.fill(storedValue(0.5 * max, depth), storedValue(0.125 * max, depth),
                      storedValue(0.25 * max, depth), storedValue(0.375 * max, depth));
        EXPECT_TRUE(sameImage(runFilter(s, picture, 5, 3, out), expected));
    }
}

// Anti-aliasing 1 casts one ray through the pixel centre, so coverage is all or nothing;
// more rays blend a pixel on the edge of the repeat limits with the outside colour. With
// repeat x 0 the picture spans exactly its own width; the origin 0.1 right of the centre
// puts column 0's centre at -0.1, outside, and one of its two sub-columns inside.
TEST(RetrozoomFilter, AntiAliasingBlendsTheEdgesByCoverage)
{
    const HostImage picture = noiseImage(8, 6, 8, 17, true);
    Settings s = identity(picture);
    s.centreX = 4.1;
    s.repeatX = 0;
    s.red = 1;
    s.alpha = 1;
    const OutputFrame out = frameFor(8);
    const HostImage one = runFilter(s, picture, 8, 6, out);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(one.channel(0, i, 0), 255);
        EXPECT_EQ(one.channel(0, i, 1), 255);
        EXPECT_EQ(one.channel(0, i, 2), 0);
        EXPECT_EQ(one.channel(0, i, 3), 0);
    }
    s.samples = 2;
    const HostImage two = runFilter(s, picture, 8, 6, out);
    for (int i = 0; i < 6; ++i) {
        // Two of the four rays hit: halfway between the picture and the outside colour.
        const std::array<double, 4> p = referencePixel(s, picture.view(), out, 0, i);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(two.channel(0, i, ch), storedValue(p[ch], 8));
        EXPECT_EQ(two.channel(0, i, 0), 255);
        EXPECT_GE(two.channel(0, i, 1), 127);
        EXPECT_LE(two.channel(0, i, 2), 128);
    }
}

// Hostile numbers never reach a pixel as NaN or infinity, and never crash: float pictures
// with non-finite channels, extreme sizes, falloffs, curves and repeats.
TEST(RetrozoomFilter, HostileValuesStayFinite)
{
    HostImage picture = noiseImage(6, 5, 32, 19, false);
    const double inf = std::numeric_limits<double>::infinity();
    picture.setPixel(2, 2, std::nan(""), inf, -inf, 3e38);
    picture.setPixel(0, 0, 3e38, 3e38, 3e38, 3e38);
    struct Case {
        const char* name;
        void (*change)(Settings&);
    };
    const Case cases[] = {
        {"tilted", [](Settings&) {}},
        {"huge falloff", [](Settings& s) { s.falloff = 1.7e308; }},
        {"no falloff", [](Settings& s) { s.falloff = 0; }},
        {"huge curve", [](Settings& s) { s.falloffCurve = 1.7e308; }},
        {"flat curve", [](Settings& s) { s.falloffCurve = 0; }},
        {"tiny size", [](Settings& s) { s.size = 1e-300; }},
        {"huge size", [](Settings& s) { s.size = 1e300; }},
        {"huge repeats", [](Settings& s) { s.repeatX = s.repeatY = 1.7e308; }},
        {"huge offsets", [](Settings& s) { s.originOffsetX = s.rotationOffsetY = 1e300; }},
        {"huge shear", [](Settings& s) { s.shearStrength = -1e300; }},
        {"edge-on plane", [](Settings& s) { s.plane = 90; }},
        {"far origin", [](Settings& s) { s.centreX = s.centreY = -1e9; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = tiltedSettings();
        s.repeatX = s.repeatY = 1e9;
        c.change(s);
        const HostImage out = runFilter(s, picture, 7, 6, frameFor(32));
        EXPECT_TRUE(hostsim::testing::allFinite(out));
        // And at 8 bits the same settings store whole levels without tripping a sanitizer.
        const HostImage picture8 = noiseImage(6, 5, 8, 19, false);
        runFilter(s, picture8, 7, 6, frameFor(8));
    }
}

// The band split and the progress report: rows reported once each with done = row and
// total = the output height; a refusal stops the run with its code.
class CountingHost : public QuorvaneHost {
public:
    CountingHost() : QuorvaneHost("", "", "", 1, 0, 0) {}
    int progress(int done, int total, int) override
    {
        ++reports;
        lastTotal = total;
        seen |= 1u << done;
        return reports == refuseAt ? 517 : 0;
    }
    int threadCount(int* count, int) override
    {
        *count = 3;
        return 0;
    }
    int reports = 0;
    int refuseAt = 0;
    int lastTotal = 0;
    unsigned seen = 0;
};

TEST(RetrozoomFilter, ReportsEveryRowAndStopsOnARefusal)
{
    const HostImage picture = noiseImage(6, 4, 8, 21, false);
    HostImage output(5, 7, 8);
    CountingHost host;
    RetrozoomFilter<Image8> filter(&host);
    filter.source = Image8(describe(picture.view()));
    filter.output = Image8(describe(output.view()));
    EXPECT_EQ(filter.run(0, 1), 0);
    EXPECT_EQ(host.reports, 7);
    EXPECT_EQ(host.lastTotal, 7);
    EXPECT_EQ(host.seen, 0x7fu);

    CountingHost refusing;
    refusing.refuseAt = 1;
    RetrozoomFilter<Image8> stopped(&refusing);
    stopped.source = filter.source;
    stopped.output = filter.output;
    EXPECT_EQ(stopped.run(0, 1), 517);
}

} // namespace
} // namespace quorvane::retrozoomtest
