// Crystorb's pieces on their own: the fold of refracted positions, the highlight powers, the
// rim's sample count, the ellipse test, the light of one sample, the combination of a pixel's
// sums, and the bilinear read of the refraction layer.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "CrystorbShading.h"
#include "RefractionRead.h"
#include "image/PixelArray.h"

namespace quorvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct FoldCase {
    int mode;
    int length;
    double p;
    double folded;
    bool inside;
};

const FoldCase kFolds[] = {
    // Inside stays, in every mode.
    {1, 10, 3.25, 3.25, true},
    {2, 10, 0, 0, true},
    {3, 10, 9.5, 9.5, true},
    {4, 10, 9.999, 9.999, true},
    // Edge colour.
    {1, 10, -3.5, 0, false},
    {1, 10, 10, 9, false},
    {1, 10, 1e300, 9, false},
    // Mirror: r = fmod(p, n), q = trunc(p / n).
    {2, 10, 12.5, 7.5, false},    // q = 1 odd: n − r
    {2, 10, 23.5, 3.5, false},    // q = 2 even: r
    {2, 10, 20, 0, false},        // q = 2 even, r = 0
    {2, 10, 10, 9.9999, false},   // q = 1 odd, r = 0: n becomes n − 0.0001
    {2, 10, -2.5, 2.5, false},    // q = 0 even: −r
    {2, 10, -12.5, 7.5, false},   // q = −1 odd: r + n
    {2, 10, -10, 9.9999, false},  // q = −1 odd, r = −0: n becomes n − 0.0001
    // The parity of a quotient far beyond any int: 3e20 / 10 = 3e19 is even.
    {2, 10, 3e20, std::fmod(3e20, 10.0), false},
    // Repeat.
    {3, 10, 13.5, 3.5, false},
    {3, 10, -3.5, 6.5, false},
    {3, 10, -20, 9.9999, false},
    // Outside colour: outside, unchanged.
    {4, 10, -0.5, -0.5, false},
    {4, 10, 10, 10, false},
    // Not finite: held as the edge colour holds it, NaN as 0, in every edge mode.
    {1, 10, kNaN, 0, false},
    {2, 10, kInf, 9, false},
    {2, 10, -kInf, 0, false},
    {3, 10, kNaN, 0, false},
    {3, 10, kInf, 9, false},
};

TEST(CrystorbFold, BringsRefractedPositionsOntoTheLayer)
{
    for (const FoldCase& c : kFolds) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " p " << c.p);
        double p = c.p;
        EXPECT_EQ(foldRefracted(c.mode, c.length, p), c.inside);
        EXPECT_DOUBLE_EQ(p, c.folded);
    }
}

TEST(CrystorbFold, NotANumberLiesOutsideUnderTheOutsideColour)
{
    double p = kNaN;
    EXPECT_FALSE(foldRefracted(OutsideColour, 10, p));
    p = kInf;
    EXPECT_FALSE(foldRefracted(OutsideColour, 10, p));
}

struct PowerCase {
    double base;
    double exponent;
    double expected;
};

const PowerCase kPowers[] = {
    {0.5, 2, 0.25},
    {-0.5, 2, 0.25},                // an even power of a negative base stays
    {-0.5, 3, 0},                   // a result below 0 becomes 0
    {-0.5, 333.7, 0},               // NaN: a negative base under a fractional exponent
    {kNaN, 400, 0},                 // 1/0 × 0 at the centre of a light from below
    {0.99, kInf, 0},
    {1.5, kInf, 0},                 // infinite
    {1e200, 2, 0},                  // beyond the largest double
    {0.9, 400, std::pow(0.9, 400)},
};

TEST(CrystorbLight, HighlightPowersCountAsZeroUnlessFiniteAndPositive)
{
    for (const PowerCase& c : kPowers) {
        SCOPED_TRACE(::testing::Message() << c.base << " ^ " << c.exponent);
        EXPECT_EQ(highlightPower(c.base, c.exponent), c.expected);
    }
}

TEST(CrystorbEllipse, TheRimTakesAtLeastFiveSamplesASide)
{
    EXPECT_EQ(samplesPerSide(0.5, 1), 5);
    EXPECT_EQ(samplesPerSide(-1, 3), 5);
    EXPECT_EQ(samplesPerSide(1, 4), 5);
    EXPECT_EQ(samplesPerSide(0, 7), 7);
    EXPECT_EQ(samplesPerSide(1.0001, 1), 1);
    EXPECT_EQ(samplesPerSide(30, 3), 3);
}

CrystorbSettings round(double radiusX, double radiusY)
{
    CrystorbSettings s;
    s.radiusX = radiusX;
    s.radiusY = radiusY;
    return s;
}

TEST(CrystorbEllipse, EqualRadiiTakeTheSecondBranch)
{
    const SphereFrame f = sphereFrame(round(4, 4), 0, 0, 255);
    EXPECT_EQ(f.rmax, 4);
    EXPECT_EQ(f.ratio, 1);
    EXPECT_EQ(f.f1, 1);
    EXPECT_EQ(f.f2, 1);
    const SphereFrame tall = sphereFrame(round(2, 8), 0, 0, 255);
    EXPECT_EQ(tall.rmax, 8);
    EXPECT_EQ(tall.ratio, 0.25);
    EXPECT_EQ(tall.f2, 4);
}

TEST(CrystorbEllipse, ARadiusOfZeroTouchesNoPixelAndNoRayHits)
{
    for (const CrystorbSettings& s : {round(0, 0), round(0, 5), round(5, 0)}) {
        const SphereFrame f = sphereFrame(s, 0, 0, 255);
        for (int j : {-3, 0, 2}) {
            EXPECT_FALSE(touchesSphere(edgeValue(f, s, j, 0)));
            SurfacePoint p;
            EXPECT_FALSE(surfacePoint(f, s, j, 0, p));
        }
    }
    EXPECT_FALSE(touchesSphere(kNaN));
    EXPECT_FALSE(touchesSphere(-1));
    EXPECT_TRUE(touchesSphere(-0.999));
}

TEST(CrystorbLight, ALightFromBelowAtTheCentreGivesFiniteTerms)
{
    CrystorbSettings s;
    s.diffuse = 0.1;
    s.specular = 1;
    s.transparency = 1;
    s.backlight = 1;
    SphereFrame f;
    f.lz = -0.5;   // P = 1 + 2 · O · N = 0 at the centre: inv = 1/0
    SurfacePoint centre;
    centre.n = 1;
    for (double shininess : {4.0, 3.337, 1e307}) {
        f.exponent = shininess * 100;
        const LightTerms t = lightTerms<255>(f, s, centre);
        EXPECT_EQ(t.front, 0);
        // Only the diffuse part of the back light remains: −diffuse · O · MAX.
        EXPECT_DOUBLE_EQ(t.back, 0.1 * 0.5 * 255);
    }
}

// Skipping the highlight powers the diffuse light absorbs changes no light term: the frame's
// terms against the same frame without the shortcut, over normals across the sphere, lights
// from the front, the side and behind, and weak to hostile diffuse and specular strengths.
TEST(CrystorbLight, SkippedHighlightsLeaveEveryLightTermAsItWas)
{
    const double pi = 3.141592653589793;
    for (double tilt : {0.4, 1.5, 2.6}) {
        for (double shininess : {0.01, 1.0, 3.337, 4.0, 20.0}) {
            for (double diffuse : {1e-5, 0.1, 2.0}) {
                for (double specular : {0.0, 0.5, 1.0, 1e5}) {
                    CrystorbSettings s;
                    s.diffuse = diffuse;
                    s.specular = specular;
                    s.shininess = shininess;
                    s.transparency = 1;
                    s.backlight = 0.7;
                    s.lightDirection = pi - 5.934119456780721;
                    s.lightTilt = tilt;
                    s.radiusX = s.radiusY = 1;
                    const SphereFrame f = sphereFrame(s, 0, 0, 255);
                    SphereFrame plain = f;
                    plain.specularCutoff = SpecularCutoff{};
                    for (int a = 0; a < 24; ++a) {
                        for (int b = 0; b < 24; ++b) {
                            SurfacePoint p;
                            p.l = (a - 11.5) / 12;
                            p.m = (b - 11.5) / 12;
                            const double w = 1 - p.l * p.l - p.m * p.m;
                            if (!(w > 0))
                                continue;
                            p.n = std::sqrt(w);
                            const LightTerms fast = lightTerms<255>(f, s, p);
                            const LightTerms full = lightTerms<255>(plain, s, p);
                            ASSERT_EQ(fast.front, full.front) << tilt << " " << shininess << " "
                                                              << diffuse << " " << specular;
                            ASSERT_EQ(fast.back, full.back) << tilt << " " << shininess << " "
                                                            << diffuse << " " << specular;
                        }
                    }
                }
            }
        }
    }
}

// A pixel fully inside (25 of 25 hits) with Z = 0.6 and an opaque grey refracted colour.
SampleSums insideSums(double refracted)
{
    SampleSums sums;
    sums.hits = 25;
    sums.z = 25 * 0.6;
    sums.a = 25 * 255.0;
    sums.r = sums.g = sums.b = 25 * refracted;
    return sums;
}

CrystorbSettings glass()
{
    CrystorbSettings s;
    s.materialColour = {0.2, 0.4, 0.8};
    s.colourCurve = 1;
    s.transparencyCurve = 1;
    s.fresnelCurve = 1;
    return s;
}

TEST(CrystorbCombine, TransparencyZeroShowsTheMaterialColour)
{
    CrystorbSettings s = glass();
    s.transparency = 0;
    const SphereFrame f = sphereFrame(s, 0, 0, 255);
    const Channels c = combineSamples<Pixel8>(insideSums(100), 25, {}, s, f, true, true);
    EXPECT_DOUBLE_EQ(c.a, 255);
    EXPECT_NEAR(c.r, 0.2 * 255, 1e-9);
    EXPECT_NEAR(c.g, 0.4 * 255, 1e-9);
    EXPECT_NEAR(c.b, 0.8 * 255, 1e-9);
}

TEST(CrystorbCombine, FullTransparencyShowsTheTintedRefraction)
{
    CrystorbSettings s = glass();
    s.transparency = 1;
    const SphereFrame f = sphereFrame(s, 0, 0, 255);
    const Channels c = combineSamples<Pixel8>(insideSums(100), 25, {}, s, f, true, true);
    EXPECT_NEAR(c.a, 255, 1e-9);
    EXPECT_NEAR(c.r, 0.2 * 100, 1e-9);
    EXPECT_NEAR(c.g, 0.4 * 100, 1e-9);
    EXPECT_NEAR(c.b, 0.8 * 100, 1e-9);
}

TEST(CrystorbCombine, ANegativeTransparencyFresnelRunsOnOneMinusZ)
{
    CrystorbSettings s = glass();
    s.transparency = 1;
    s.transparencyFresnel = 1;
    const SphereFrame f = sphereFrame(s, 0, 0, 255);
    // op = 1 − base: base Z = 0.6 gives 0.4, base 1 − Z = 0.4 gives 0.6.
    auto redFor = [&](bool invert) {
        s.invertTransparency = invert;
        return combineSamples<Pixel8>(insideSums(100), 25, {}, s, f, true, true).r;
    };
    const double m = 0.2 * 255;
    const double t = 0.2 * 100;
    EXPECT_NEAR(redFor(false), m + 0.4 * (t - m), 1e-9);
    EXPECT_NEAR(redFor(true), m + 0.6 * (t - m), 1e-9);
}

TEST(CrystorbCombine, PartialCoverageBlendsTowardTheSource)
{
    CrystorbSettings s = glass();
    s.transparency = 0;
    const SphereFrame f = sphereFrame(s, 0, 0, 255);
    SampleSums sums = insideSums(0);
    sums.hits = 5;
    sums.z = 5 * 0.6;
    const Channels src{255, 10, 20, 30};
    const Channels c = combineSamples<Pixel8>(sums, 25, src, s, f, false, true);
    EXPECT_NEAR(c.a, 255, 1e-9);
    EXPECT_NEAR(c.r, 0.2 * 0.2 * 255 + 0.8 * 10, 1e-9);
    EXPECT_NEAR(c.b, 0.2 * 0.8 * 255 + 0.8 * 30, 1e-9);
}

TEST(CrystorbCombine, NothingThatIsNotANumberLeavesTheCombination)
{
    CrystorbSettings s = glass();
    s.transparency = 1;
    s.fresnel = 1;
    SampleSums sums = insideSums(100);
    sums.z = 0;          // fr = 1, so the light's colour is multiplied by 1 − fr = 0
    sums.front = kInf;   // ... and by an infinite front light
    const SphereFrame f = sphereFrame(s, 0, 0, 1);
    for (const Channels& c : {combineSamples<PixelFloat>(sums, 25, {}, s, f, true, false),
                              combineSamples<Pixel8>(sums, 25, {}, s, sphereFrame(s, 0, 0, 255), true, false)}) {
        EXPECT_TRUE(std::isfinite(c.a));
        EXPECT_TRUE(std::isfinite(c.r));
        EXPECT_TRUE(std::isfinite(c.g));
        EXPECT_TRUE(std::isfinite(c.b));
    }
}

TEST(CrystorbRead, NeighboursBeyondTheLastColumnOrRowAreThePixelItself)
{
    Pixel8 pixels[2 * 2] = {{{255, 0, 0, 0}}, {{255, 100, 0, 0}}, {{255, 0, 200, 0}}, {{255, 100, 200, 40}}};
    ImageInfo info;
    info.data = pixels;
    info.width = 2;
    info.height = 2;
    info.rowBytes = 2 * sizeof(Pixel8);
    info.valid = true;
    const Image8 image(info);
    // Halfway past the last column and row: only the last pixel counts.
    Channels c = bilinearRead(image, 1.5, 1.5);
    EXPECT_DOUBLE_EQ(c.r, 100);
    EXPECT_DOUBLE_EQ(c.g, 200);
    EXPECT_DOUBLE_EQ(c.b, 40);
    // Past the last column on the first row: the column is replaced, the row is not.
    c = bilinearRead(image, 1.5, 0.5);
    EXPECT_DOUBLE_EQ(c.r, 100);
    EXPECT_DOUBLE_EQ(c.g, 100);
    EXPECT_DOUBLE_EQ(c.b, 20);
}

TEST(CrystorbRead, ChannelsOfAFloatLayerThatAreNotNumbersReadAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    PixelFloat pixels[2] = {{{1, 0.5f, nan, 0.25f}}, {{1, inf, 0.5f, 0.25f}}};
    ImageInfo info;
    info.data = pixels;
    info.width = 2;
    info.height = 1;
    info.rowBytes = 2 * sizeof(PixelFloat);
    info.valid = true;
    const ImageFloat image(info);
    const Channels c = bilinearRead(image, 0.5, 0);
    EXPECT_DOUBLE_EQ(c.a, 1);
    EXPECT_DOUBLE_EQ(c.r, 0.25);
    EXPECT_DOUBLE_EQ(c.g, 0.25);
    EXPECT_DOUBLE_EQ(c.b, 0.25);
}

} // namespace
} // namespace quorvane
