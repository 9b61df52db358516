// The composite's per-pixel steps, the gamma table as its entries are defined, and where the
// origin puts the sub-pixel move and the ray origin.

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "SpokewashComposite.h"
#include "SpokewashEffect.h"

namespace quorvane::spokewashtest {
namespace {

TEST(SpokewashOrigin, ShiftsAndRayOrigin)
{
    struct Case {
        double origin, shift;
        int pixel;
    };
    // Each expected pair follows pixel = floor(origin) and shift = origin − (pixel + 0.5); for
    // example −3.7 gives pixel −4, centre −3.5 and shift −0.2, and a whole number such as 5.0
    // gives shift −0.5.
    const Case cases[] = {{10.5, 0, 10}, {20.5, 0, 20}, {10.8, 0.3, 10}, {20.25, -0.25, 20},
                          {-3.7, -0.2, -4}, {5.0, -0.5, 5}, {0, -0.5, 0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(originShift(c.origin), c.shift, 1e-12) << c.origin;
        EXPECT_EQ(originPixel(c.origin), c.pixel) << c.origin;
    }
    // Out-of-range and NaN origins must still give a usable pixel: a huge origin is expected to be
    // held at 2^30, and NaN is expected to give 0.
    EXPECT_EQ(originPixel(1e300), 1073741824);
    EXPECT_EQ(originPixel(std::nan("")), 0);
}

// Entry i = MAX × E(P(i / 32767)) in single precision as the entries are defined: the base and
// the exponent rounded to float, powers in double stored as float, the Rec. 709 constants
// as floats compared against the double threshold 0.018.
float expectedEntry(int i, double inverseGamma, float max, bool rec709)
{
    // The sample position is a float product of a float index and the float reciprocal of 32767,
    // not a double division, so the rounding matches the table's own entries bit for bit.
    const float x = static_cast<float>(i) * static_cast<float>(1.0 / 32767);
    // The exponent is rounded to float first and then widened for a double pow, and the result is
    // narrowed back to float.
    const float p = static_cast<float>(std::pow(double(x), double(static_cast<float>(inverseGamma))));
    if (!rec709)
        return p * max;
    float e;
    // The comparison is done in double, so a float just under 0.018 still takes the linear branch.
    if (double(p) < 0.018)
        e = 4.5f * p;
    else
        e = 1.099f * static_cast<float>(std::pow(double(p), double(0.45f))) - 0.099f;
    return e * max;
}

TEST(SpokewashGammaTable, EveryEntryAsDefined)
{
    std::vector<float> table(kGammaTableSize);
    for (double max : {255.0, 32768.0, 1.0})
        for (double gamma : {1.0, 2.2, 0.45, 0.0})
            for (bool rec709 : {true, false}) {
                // Gamma 0.0 makes the inverse gamma +infinity, so the table is also checked at an
                // infinite exponent; ASSERT_EQ needs exact float equality at every one of the
                // kGammaTableSize entries.
                fillGammaTable(table.data(), 1 / gamma, max,
                               rec709 ? GammaTableForm::Rec709Encoded
                                      : GammaTableForm::PowerOfSingleExponentThenTimesMax);
                for (int i = 0; i < kGammaTableSize; ++i)
                    ASSERT_EQ(table[i], expectedEntry(i, 1 / gamma, float(max), rec709))
                        << "entry " << i << " gamma " << gamma << " max " << max;
            }
    // The single-precision 0.018 lies below the double threshold: linear part.
    EXPECT_EQ(rec709EncodeSingle(0.018f), 4.5f * 0.018f);
}

TEST(SpokewashGammaTable, ChannelValuesIndexByTruncation)
{
    // Indexing truncates value × 32767 / MAX: 254.9 gives 32754.15…, which becomes 32754; full
    // scale gives the last entry at both depths, and NaN falls to entry 0.
    EXPECT_EQ(gammaTableIndex<255>(255), 32767);
    EXPECT_EQ(gammaTableIndex<255>(254.9), 32754);
    EXPECT_EQ(gammaTableIndex<32768>(32768), 32767);
    EXPECT_EQ(gammaTableIndex<255>(std::nan("")), 0);
}

// The settings borrow the vector's storage, so the vector must outlive every use of the returned
// settings.
CompositeSettings plainSettings(const std::vector<float>& table)
{
    CompositeSettings s;
    s.gammaCorrection = false;
    s.gammaTable = table.data();
    return s;
}

std::vector<float> identityTable(double max)
{
    std::vector<float> table(kGammaTableSize);
    // An exponent of 1 makes entry i equal to i / 32767 × max, so the curve changes nothing beyond
    // quantisation.
    fillGammaTable(table.data(), 1, max, GammaTableForm::PowerOfSingleExponentThenTimesMax);
    return table;
}

TEST(SpokewashComposite, ColourBalanceChoosesTheLightColour)
{
    const auto table = identityTable(255);
    CompositeSettings s = plainSettings(table);
    s.lowColour[0] = 0.25;
    s.lowColour[1] = s.lowColour[2] = 0.5;
    s.highColour[0] = s.highColour[1] = s.highColour[2] = 1;
    // A bright opaque grey, strength measure ~0.6: the balance alone decides.
    const Channels grey{255, 160, 160, 160};
    // With balance −1 the strength measure is 0 and the low colour applies; with +1 it is 1 and
    // the high colour applies. Each channel is multiplied by its colour, so red goes 160 × 0.25 =
    // 40.
    s.colourBalance = -1;
    Channels low = streakPixel<255, true>(grey, s);
    s.colourBalance = 1;
    Channels high = streakPixel<255, true>(grey, s);
    EXPECT_NEAR(low.r, 160 * 0.25, 0.02);
    EXPECT_NEAR(low.g, 160 * 0.5, 0.02);
    EXPECT_NEAR(high.r, 160, 0.02);
    EXPECT_NEAR(high.b, 160, 0.02);
    EXPECT_DOUBLE_EQ(streakStrength<255>(255, 160, 160, 160, -1), 0);
    EXPECT_DOUBLE_EQ(streakStrength<255>(255, 160, 160, 160, 1), 1);
    // The expected values fix the mapping: a measure of 1 gives the high end, 0.8, and a measure
    // of 0.75 gives 0.5, the midpoint of 0.2 and 0.8.
    EXPECT_DOUBLE_EQ(lightColourFactor(1, 0.2, 0.8), 0.8);
    EXPECT_DOUBLE_EQ(lightColourFactor(0.75, 0.2, 0.8), 0.5);
}

// A streak brighter than its alpha raises the alpha to its brightest channel (at most MAX),
// then the colour becomes straight.
TEST(SpokewashComposite, BrightStreaksRaiseTheirAlpha)
{
    const auto table = identityTable(255);
    const CompositeSettings s = plainSettings(table);
    // For Channels{a 10, r 200, g 100, b 50} the alpha rises to 200, the brightest channel.
    // Straight colour is then channel / alpha × MAX: red 200 / 200 × 255 = 255 and green 100 / 200
    // × 255 = 127.5.
    const Channels out = streakPixel<255, true>(Channels{10, 200, 100, 50}, s);
    EXPECT_NEAR(out.a, 200, 0.01);
    EXPECT_NEAR(out.r, 255, 0.02);
    EXPECT_NEAR(out.g, 127.5, 0.02);
    // At float depth, with MAX 1, a red of 3 would raise the alpha to 3, so the alpha is held at
    // 1.
    const Channels capped = streakPixel<1, false>(Channels{0.1, 3, 0.5, 0}, CompositeSettings{});
    EXPECT_DOUBLE_EQ(capped.a, 1);
}

// Float gamma: negatives meet no fractional power; gamma 0 gives 1 at or above 1, else 0.
TEST(SpokewashComposite, FloatGammaNeverGoesNonFinite)
{
    CompositeSettings s;
    s.gammaCorrection = false;
    // An infinite inverse gamma acts as a step: values at or above 1 give 1, and values below give
    // 0.
    s.inverseGamma = 1 / 0.0;
    EXPECT_EQ((streakGamma<1, false>(1.0, s)), 1);
    EXPECT_EQ((streakGamma<1, false>(3.0, s)), 1);
    EXPECT_EQ((streakGamma<1, false>(0.999, s)), 0);
    s.inverseGamma = 0.4545;
    // A negative input with a fractional exponent gives 0 rather than NaN.
    EXPECT_EQ((streakGamma<1, false>(-0.25, s)), 0);
    s.inverseGamma = 100;
    // 1e30 to the power 100 overflows, and the result is expected to be held at FLT_MAX, not
    // infinity.
    EXPECT_EQ((streakGamma<1, false>(1e30, s)), FLT_MAX);
}

// Gamma 1 skips the power: the same bits as the power itself, whatever the value.
TEST(SpokewashComposite, UnitGammaIsThePowerOfOne)
{
    // The values include signed zero, a denormal, DBL_MAX, infinity and NaN, where a shortcut
    // could differ from the real power.
    std::vector<double> values = {0.0, -0.0, -1.0, 1e-320, 0.5, 0.018, 1.0, 3.0, 1e300,
                                  DBL_MAX, std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    // Powers of two from 2^−1074 up to 2^1023, in steps of 7, each with its neighbours on either
    // side, so boundary rounding is covered.
    for (int e = -1074; e <= 1023; e += 7) {
        const double x = std::ldexp(1.0, e);
        values.insert(values.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, DBL_MAX)});
    }
    for (int i = 1; i < 4000; ++i)
        values.push_back(i * 0.000312345);
    const double one = 1;
    for (double x : values) {
        // memcmp compares bits, so −0.0 against 0.0 and NaN against NaN are checked exactly, which
        // EXPECT_EQ on doubles could not do.
        const double expected = gammaPower(x, one);
        const double actual = unitPower(x);
        EXPECT_EQ(std::memcmp(&actual, &expected, sizeof actual), 0) << x;
        for (bool encoded : {false, true}) {
            CompositeSettings s;
            s.inverseGamma = 1;
            s.gammaCorrection = encoded;
            // The reference applies the composite's own steps: the power is held to float, and
            // encodeCurve is added only when gamma correction is on.
            const double v = holdToFloat(expected);
            const double reference = encoded ? encodeCurve(v) : v;
            const double got = streakGamma<1, false>(x, s);
            EXPECT_EQ(std::memcmp(&got, &reference, sizeof got), 0) << x;
        }
    }
}

// Hostile control values through every step, every depth: finite, in range where stored.
template <int Max, bool Integer>
void expectFiniteStreaks()
{
    std::vector<float> table(kGammaTableSize);
    // An inverse gamma of 100 (gamma 0.01) drives the table's entries to their extremes.
    fillGammaTable(table.data(), 1 / 0.01, Max, GammaTableForm::Rec709Encoded);
    const double huge = 1.7e308;
    for (double brightness : {0.0, 1.0, 3.0, 1e307, huge})
        for (double contrast : {0.0, huge})
            for (double weight : {0.0, 1.0, huge})
                for (bool offset : {false, true}) {
                    CompositeSettings s;
                    s.gammaTable = table.data();
                    s.brightness = brightness;
                    s.contrast = contrast;
                    s.inverseGamma = 100;
                    s.channelsEnabled = true;
                    s.redWeight = s.greenWeight = s.blueWeight = s.alphaWeight = weight;
                    s.offsetEnabled = offset;
                    s.offsetSaturation = 0.5;
                    // Every blend mode from 1 to 23 is run for each combination of controls.
                    for (int mode = 1; mode <= 23; ++mode) {
                        s.blendMode = mode;
                        for (const Channels& sample :
                             {Channels{Max * 0.5, Max * 0.4, Max * 0.2, -Max * 0.1},
                              Channels{0, 0, 0, 0}, Channels{1e-300, 0, 1e-300, 0}}) {
                            const Channels top = streakPixel<Max, Integer>(sample, s);
                            const Channels out =
                                blendStreak<Max, Integer>(Channels{Max * 0.5, Max, 0, Max * 0.25},
                                                          true, top, s);
                            for (double v : {top.a, top.r, top.g, top.b, out.a, out.r, out.g, out.b})
                                ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= DBL_MAX)
                                    << brightness << " " << contrast << " " << weight << " " << mode;
                            // Integer depths store their results, so each output channel must also
                            // lie within 0 to Max.
                            if (Integer) {
                                for (double v : {out.a, out.r, out.g, out.b})
                                    ASSERT_TRUE(v >= 0 && v <= Max);
                            }
                        }
                    }
                }
}

TEST(SpokewashComposite, HostileValuesStayFinite)
{
    expectFiniteStreaks<255, true>();
    expectFiniteStreaks<32768, true>();
    expectFiniteStreaks<1, false>();
}

// With the colour offset on, colours above full scale are held to it before the HSL
// conversion.
TEST(SpokewashComposite, ColourOffsetSeesNoColourAboveFullScale)
{
    CompositeSettings s;
    s.gammaCorrection = false;
    // Brightness 4 lifts the 0.9 grey to 3.6, so without holding the colours at 1 the HSL
    // conversion would receive values above full scale.
    s.brightness = 4;
    s.offsetEnabled = true;
    s.offsetHue = 0.1;
    const Channels out = streakPixel<1, false>(Channels{1, 0.9, 0.9, 0.9}, s);
    EXPECT_TRUE(std::isfinite(out.r) && std::isfinite(out.g) && std::isfinite(out.b));
    EXPECT_NEAR(out.r, 1, 1e-12);
}

} // namespace
} // namespace quorvane::spokewashtest
