// Colour-space conversions, range curves, selection weights and the colour offset.

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <limits>

#include "image/selection/HslSelection.h"

namespace quorvane {
namespace {

// h is on a 0..6 scale (green 2, blue 4), and s and l are in 0..1.
struct HslCase {
    double r, g, b;
    double h, s, l;
};

class RgbToHslTest : public ::testing::TestWithParam<HslCase> {};

TEST_P(RgbToHslTest, MatchesHandValues)
{
    const HslCase c = GetParam();
    const Hsl hsl = rgbToHsl(c.r, c.g, c.b);
    EXPECT_NEAR(hsl.h, c.h, 1e-12);
    EXPECT_NEAR(hsl.s, c.s, 1e-12);
    EXPECT_NEAR(hsl.l, c.l, 1e-12);
}

// For (0.2, 0.4, 0.6): d = 0.4 and L = 0.4, so S = d / (max + min) = 0.5 and the hue is 4 + (r -
// g)/d = 3.5; for (0.6, 0.2, 0.4), (g - b)/d = -0.5 wraps to 5.5.
INSTANTIATE_TEST_SUITE_P(
    Colours, RgbToHslTest,
    ::testing::Values(HslCase{1, 0, 0, 0, 1, 0.5}, HslCase{0, 1, 0, 2, 1, 0.5},
                      HslCase{0, 0, 1, 4, 1, 0.5}, HslCase{1, 0, 1, 5, 1, 0.5},
                      HslCase{0.5, 0.5, 0.5, 0, 0, 0.5}, HslCase{0, 0, 0, 0, 0, 0},
                      HslCase{1, 0.5, 0.5, 0, 1, 0.75},       // L > 0.5: d / (2 - max - min)
                      HslCase{0.2, 0.4, 0.6, 3.5, 0.5, 0.4},  // blue largest
                      HslCase{0.6, 0.2, 0.4, 5.5, 0.5, 0.4})); // negative hue wraps

TEST(RgbToHsl, HueStaysBelowSix)
{
    // (g - b) / d is a rounding step below 0: adding the turn would give exactly 6.
    const Hsl hsl = rgbToHsl(1.0, 0.5, std::nextafter(0.5, 1.0));
    // Hue must stay in [0, 6) even for this rounding edge.
    EXPECT_GE(hsl.h, 0);
    EXPECT_LT(hsl.h, 6);
}

TEST(HslToRgb, ProducesPrimariesAndRoundsToSingle)
{
    // Hue 3 at full saturation and L 0.5 is cyan.
    const Rgb cyan = hslToRgb(3, 1, 0.5);
    EXPECT_EQ(cyan.r, 0);
    EXPECT_EQ(cyan.g, 1);
    EXPECT_EQ(cyan.b, 1);
    const Rgb grey = hslToRgb(1.5, 0, 0.1);
    // Results are rounded to float, so 0.1 comes back as float 0.1, not double 0.1.
    EXPECT_EQ(grey.r, double(0.1f));
    EXPECT_EQ(grey.g, double(0.1f));
    const Rgb c = hslToRgb(3.5, 0.5, 0.4);
    EXPECT_EQ(c.r, double(0.2f));
    EXPECT_EQ(c.g, double(0.4f));
    EXPECT_EQ(c.b, double(0.6f));
    const Rgb light = hslToRgb(0, 1, 0.75);   // m2 = L + S - L S
    EXPECT_EQ(light.r, 1);
    EXPECT_EQ(light.g, 0.5);
}

TEST(HslToRgb, ZeroDenominatorOfOverRangeColourStaysFinite)
{
    const Hsl hsl = rgbToHsl(1.5, 0.5, 0.5);   // max + min = 2 with L > 0.5
    // Only finiteness is required here, no particular value.
    EXPECT_TRUE(std::isfinite(hsl.s));
    const Rgb back = hslToRgb(hsl.h, hsl.s, hsl.l);
    EXPECT_TRUE(std::isfinite(back.r) && std::isfinite(back.g) && std::isfinite(back.b));
}

TEST(RangeCurve, StartAfterEndIsTheMiddlePart)
{
    // Arguments run start, end, offset, peak; a start above the end is swapped into lo and hi, and
    // invWidth is 1 / (hi - lo).
    const HslRangeCurve c = prepareRangeCurve(230 / 255.0, 25 / 255.0, 0, 1, 0);
    EXPECT_DOUBLE_EQ(c.lo, 25 / 255.0);
    EXPECT_DOUBLE_EQ(c.hi, 230 / 255.0);
    EXPECT_DOUBLE_EQ(c.invWidth, 1 / (230 / 255.0 - 25 / 255.0));
}

TEST(RangeCurve, FullRangeAndWholeTurns)
{
    const HslRangeCurve full = prepareRangeCurve(0, 1, 0, 1, 0);
    EXPECT_EQ(full.lo, 0);
    // An end of 1 becomes 1.00001, so a value of exactly 1 lies below hi.
    EXPECT_EQ(full.hi, 1.00001);
    const HslRangeCurve shifted = prepareRangeCurve(0.2, 0.4, -0.5, 1, 0);
    // 0.2 - 0.5 = -0.3 is brought into range as 0.7, and the width of 0.2 is kept.
    EXPECT_NEAR(shifted.lo, 0.7, 1e-15);
    EXPECT_NEAR(shifted.hi, 0.9, 1e-15);
    const HslRangeCurve up = prepareRangeCurve(0.2, 0.4, 2.5, 1, 0);
    // 0.2 + 2.5 = 2.7 loses its whole turns to 0.7.
    EXPECT_NEAR(up.lo, 0.7, 1e-15);
    // A negative whole number moves down by one more.
    const HslRangeCurve negativeWhole = prepareRangeCurve(0, 0.5, -1, 1, 0);
    // Here lo lands on 1, not 0, and hi becomes 1.5.
    EXPECT_EQ(negativeWhole.lo, 1);
    EXPECT_EQ(negativeWhole.hi, 1.5);
    const HslRangeCurve point = prepareRangeCurve(0.5, 0.5, 0, 1, 0);
    // A zero width gives invWidth 1 instead of a division by zero.
    EXPECT_EQ(point.invWidth, 1);
}

TEST(RangeCurve, PeakMapsToZeroOne)
{
    // Peak values of -1, 0 and 1 map to positions 0, 0.5 and 1 in the range.
    EXPECT_EQ(prepareRangeCurve(0, 1, 0, -1, 0).peak, 0);
    EXPECT_EQ(prepareRangeCurve(0, 1, 0, 0, 0).peak, 0.5);
    EXPECT_EQ(prepareRangeCurve(0, 1, 0, 1, 0).peak, 1);
}

TEST(RangeCurve, HugeOffsetsNeedNoIntegerConversion)
{
    const double huge = std::numeric_limits<double>::max();
    const HslRangeCurve c = prepareRangeCurve(0, 1, huge, 1, 0);
    // An offset of DBL_MAX must not produce a negative lo.
    EXPECT_FALSE(c.lo < 0);
    HslSelectionParams p;
    p.enabled = true;
    p.lumOffset = huge;
    p.lumStart = huge;
    HslSelectionCurve curve = prepareSelectionCurve(p);   // lo overflows to infinity
    const PixelFloat grey{{1, 0.5f, 0.5f, 0.5f}};
    const double w = selectionWeight(grey, curve);
    // Whatever the overflow does, with default softness the weight must be exactly 0 or 1.
    EXPECT_TRUE(w == 0 || w == 1);
}

// Weight of a float (MAX 1) layer pixel with the given straight-looking colour (alpha 1).
double weightOf(const HslSelectionParams& p, float r, float g, float b)
{
    // A float pixel with alpha 1, so its colour is read as given.
    const PixelFloat pixel{{1, r, g, b}};
    return selectionWeight(pixel, prepareSelectionCurve(p));
}

HslSelectionParams enabledParams()
{
    HslSelectionParams p;
    p.enabled = true;
    return p;
}

// With default ranges every colour, black and white included, gets weight 1, and a disabled
// selection gets 0.
TEST(SelectionWeight, DefaultsSelectEverythingAndDisabledNothing)
{
    const HslSelectionParams p = enabledParams();
    EXPECT_EQ(weightOf(p, 1, 0, 0), 1);
    EXPECT_EQ(weightOf(p, 0.3f, 0.6f, 0.9f), 1);
    EXPECT_EQ(weightOf(p, 0, 0, 0), 1);
    EXPECT_EQ(weightOf(p, 1, 1, 1), 1);
    HslSelectionParams off = p;
    off.enabled = false;
    EXPECT_EQ(weightOf(off, 0.3f, 0.6f, 0.9f), 0);
}

// Start above end selects hues from about 0.098 to 0.902, with hue taken as a fraction of the
// turn.
TEST(SelectionWeight, ReversedHueRangeSelectsTheMiddle)
{
    HslSelectionParams p = enabledParams();
    p.hueStart = 230 / 255.0;
    p.hueEnd = 25 / 255.0;
    EXPECT_EQ(weightOf(p, 1, 0, 0), 0);       // hue 0: raised to 1, not below hi
    EXPECT_EQ(weightOf(p, 0, 1, 1), 1);       // hue 0.5
    EXPECT_EQ(weightOf(p, 0, 0, 1), 1);       // hue 2/3
    // (1, 0, 0.2) has hue 5.8/6 ≈ 0.967, above hi.
    EXPECT_EQ(weightOf(p, 1, 0, 0.2f), 0);    // hue near 1
    // Half a turn of offset turns it into the wrap-around range.
    p.hueOffset = 0.5;
    // The range is now 0.598..1.402, so red's hue of 0, raised to 1, passes and cyan at 0.5 fails.
    EXPECT_EQ(weightOf(p, 1, 0, 0), 1);
    EXPECT_EQ(weightOf(p, 1, 0, 0.2f), 1);
    EXPECT_EQ(weightOf(p, 0, 1, 1), 0);
}

TEST(SelectionWeight, StartEqualToEndPassesOnlyThatValue)
{
    HslSelectionParams p = enabledParams();
    p.lumStart = p.lumEnd = 0.5;
    // Only the exact value passes; neighbours 1e-5 away fail.
    EXPECT_EQ(weightOf(p, 0.5f, 0.5f, 0.5f), 1);
    EXPECT_EQ(weightOf(p, 0.50001f, 0.50001f, 0.50001f), 0);
    EXPECT_EQ(weightOf(p, 0.49999f, 0.49999f, 0.49999f), 0);
}

// Softness 1 is a linear ramp over the range of width 1.00001.
TEST(SelectionWeight, SoftnessOneRampsUpWithPeakOneAndDownWithPeakMinusOne)
{
    HslSelectionParams p = enabledParams();
    p.lumSoftness = 1;
    for (float l : {0.0f, 0.25f, 0.5f, 1.0f}) {
        SCOPED_TRACE(l);
        p.lumPeak = 1;
        EXPECT_NEAR(weightOf(p, l, l, l), l / 1.00001, 1e-12);
        p.lumPeak = -1;
        EXPECT_NEAR(weightOf(p, l, l, l), 1 - l / 1.00001, 1e-12);
    }
}

TEST(SelectionWeight, MiddlePeakAndSofterPowers)
{
    HslSelectionParams p = enabledParams();
    p.lumPeak = 0;           // peak in the middle of the range
    p.lumSoftness = 2;
    const double x = 0.25 / 1.00001;
    // Below the peak the weight is (x / 0.5)^softness, so for L = 0.25 it is about 0.24999.
    EXPECT_NEAR(weightOf(p, 0.25f, 0.25f, 0.25f), std::pow(x / 0.5, 2), 1e-12);
    const double y = 0.75 / 1.00001;
    // Above the peak the weight falls as (1 - (y - 0.5)/0.5)^2, about 0.25 for L = 0.75.
    EXPECT_NEAR(weightOf(p, 0.75f, 0.75f, 0.75f), std::pow(1 - (y - 0.5) / 0.5, 2), 1e-12);
}

TEST(SelectionWeight, ComponentsMultiply)
{
    HslSelectionParams p = enabledParams();
    p.lumSoftness = 1;
    p.satSoftness = 1;
    p.satPeak = -1;
    // (0.6, 0.2, 0.4): L = 0.4, S = 0.5
    EXPECT_NEAR(weightOf(p, 0.6f, 0.2f, 0.4f), (0.4 / 1.00001) * (1 - 0.5 / 1.00001), 1e-7);
}

TEST(SelectionWeight, TransparentLayerPixelIsBlack)
{
    HslSelectionParams p = enabledParams();
    const Pixel8 transparent{{0, 0, 0, 0}};
    // The all-zero 8-bit pixel counts as black with hue 0, so it passes the default ranges and
    // fails any start above 0.
    EXPECT_EQ(selectionWeight(transparent, prepareSelectionCurve(p)), 1);
    p.lumStart = 0.01;
    EXPECT_EQ(selectionWeight(transparent, prepareSelectionCurve(p)), 0);
    p.lumStart = 0;
    p.hueStart = 0.01;
    EXPECT_EQ(selectionWeight(transparent, prepareSelectionCurve(p)), 0);
}

TEST(SelectionWeight, DividesIntegerChannelsByMax)
{
    HslSelectionParams p = enabledParams();
    p.lumStart = 128 / 255.0;
    const Pixel8 a{{255, 128, 128, 128}};
    const Pixel8 b{{255, 127, 127, 127}};
    // 128/255 meets a lumStart of 128/255 exactly, while 127/255 falls below it.
    EXPECT_EQ(selectionWeight(a, prepareSelectionCurve(p)), 1);
    EXPECT_EQ(selectionWeight(b, prepareSelectionCurve(p)), 0);
    p.lumStart = 0.5;
    const Pixel16 half{{32768, 16384, 16384, 16384}};
    // A 16-bit channel is divided by 32768, so 16384 gives L = 0.5.
    EXPECT_EQ(selectionWeight(half, prepareSelectionCurve(p)), 1);
}

template <class MaxT>
class ColourOffsetTest : public ::testing::Test {};
using Maxes = ::testing::Types<std::integral_constant<int, 255>, std::integral_constant<int, 32768>,
                               std::integral_constant<int, 1>>;
// The offset tests run for MAX 255, 32768 and 1.
TYPED_TEST_SUITE(ColourOffsetTest, Maxes);

TYPED_TEST(ColourOffsetTest, ZeroOffsetsKeepTheColour)
{
    constexpr int M = TypeParam::value;
    const double cases[][3] = {{0.8, 0.4, 0.2}, {0.1, 0.9, 0.5}, {0.3, 0.3, 0.3}, {1, 0, 0},
                               {0, 0, 0},       {1, 1, 1},       {0.25, 0.5, 0.75}};
    for (const auto& c : cases) {
        Channels colour{0.5 * M, c[0] * M, c[1] * M, c[2] * M};
        const Channels before = colour;
        // Zero offsets must give back each colour within 1e-6 of MAX and must never touch alpha.
        applyColourOffset<M>(colour, 0, 0, 0);
        EXPECT_NEAR(colour.r, before.r, 1e-6 * M);
        EXPECT_NEAR(colour.g, before.g, 1e-6 * M);
        EXPECT_NEAR(colour.b, before.b, 1e-6 * M);
        EXPECT_EQ(colour.a, before.a);
    }
}

TYPED_TEST(ColourOffsetTest, FullLightnessGivesMaxAndNoneGivesBlack)
{
    constexpr int M = TypeParam::value;
    Channels up{double(M), 0.8 * M, 0.4 * M, 0.2 * M};
    // A lightness offset of 1 moves every channel all the way to MAX.
    applyColourOffset<M>(up, 0, 0, 1);
    EXPECT_DOUBLE_EQ(up.r, M);
    EXPECT_DOUBLE_EQ(up.g, M);
    EXPECT_DOUBLE_EQ(up.b, M);
    Channels down{double(M), 0.8 * M, 0.4 * M, 0.2 * M};
    applyColourOffset<M>(down, 0, 0, -1);
    EXPECT_EQ(down.r, 0);
    EXPECT_EQ(down.g, 0);
    EXPECT_EQ(down.b, 0);
    Channels half{double(M), 0.5 * M, 0.5 * M, 0.5 * M};
    applyColourOffset<M>(half, 0, 0, 0.5);   // c + (1 - c) × 0.5
    EXPECT_NEAR(half.r, 0.75 * M, 1e-7 * M);
}

TYPED_TEST(ColourOffsetTest, HueOffsetOneTurnsHalfACircle)
{
    constexpr int M = TypeParam::value;
    for (double offset : {1.0, -1.0}) {
        Channels red{double(M), double(M), 0, 0};
        // A hue offset of ±1 is half a turn, so red becomes cyan.
        applyColourOffset<M>(red, offset, 0, 0);
        EXPECT_NEAR(red.r, 0, 1e-9);
        EXPECT_NEAR(red.g, M, 1e-9);
        EXPECT_NEAR(red.b, M, 1e-9);
    }
    Channels green{double(M), 0, double(M), 0};
    applyColourOffset<M>(green, 1.0 / 3, 0, 0);   // hue 2 + 3 × 1/3 = 3: cyan
    EXPECT_NEAR(green.r, 0, 1e-6 * M);
    EXPECT_NEAR(green.g, M, 1e-6 * M);
    EXPECT_NEAR(green.b, M, 1e-6 * M);
}

TYPED_TEST(ColourOffsetTest, SaturationBoostAndCut)
{
    constexpr int M = TypeParam::value;
    // (0.4, 0.6, 0.4): hue 2, S 0.2, L 0.5; satOffset 1 saturates fully.
    Channels full{double(M), 0.4 * M, 0.6 * M, 0.4 * M};
    applyColourOffset<M>(full, 0, 1, 0);
    EXPECT_NEAR(full.r, 0, 1e-6 * M);
    EXPECT_NEAR(full.g, M, 1e-6 * M);
    EXPECT_NEAR(full.b, 0, 1e-6 * M);
    // satOffset -1 removes all saturation.
    Channels grey{double(M), 0.4 * M, 0.6 * M, 0.4 * M};
    applyColourOffset<M>(grey, 0, -1, 0);
    EXPECT_NEAR(grey.r, 0.5 * M, 1e-6 * M);
    EXPECT_NEAR(grey.g, 0.5 * M, 1e-6 * M);
    // A boost of 0.5: amount = (1 - 1e-8^chroma) × 0.5, chroma 0.2.
    Channels some{double(M), 0.4 * M, 0.6 * M, 0.4 * M};
    applyColourOffset<M>(some, 0, 0.5, 0);
    // 1e-8^0.2 ≈ 0.0251, so amount ≈ 0.487 and the new S ≈ 0.2 + 0.8 × 0.487 ≈ 0.590.
    const double amount = (1 - std::pow(1e-8, 0.2)) * 0.5;
    const double s = 0.2 + 0.8 * amount;
    // hue 2 at L 0.5: green = L + S/2, red = blue = L - S/2
    EXPECT_NEAR(some.g, (0.5 + s / 2) * M, 1e-6 * M);
    EXPECT_NEAR(some.r, (0.5 - s / 2) * M, 1e-6 * M);
}

TYPED_TEST(ColourOffsetTest, HueZeroKeepsItsSaturation)
{
    constexpr int M = TypeParam::value;
    Channels red{double(M), 0.6 * M, 0.4 * M, 0.4 * M};   // hue exactly 0
    // The test expects a colour whose hue is exactly 0 to keep its colour under satOffset -1.
    applyColourOffset<M>(red, 0, -1, 0);
    EXPECT_NEAR(red.r, 0.6 * M, 1e-6 * M);
    EXPECT_NEAR(red.g, 0.4 * M, 1e-6 * M);
    Channels grey{double(M), 0.5 * M, 0.5 * M, 0.5 * M};
    // A grey has chroma 0, so amount = (1 - 1e-8^0) × 1 = 0 and the grey stays as it is.
    applyColourOffset<M>(grey, 0, 1, 0);
    EXPECT_NEAR(grey.r, 0.5 * M, 1e-6 * M);
    EXPECT_NEAR(grey.b, 0.5 * M, 1e-6 * M);
}

TEST(ColourOffset, OffsetsBeyondTheirRangeStayFinite)
{
    // Offsets outside -1..1, a huge one and NaN must all leave the channels finite.
    for (double bad : {2.0, -3.0, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        Channels c{255, 200, 100, 50};
        applyColourOffset<255>(c, bad, bad, bad);
        EXPECT_TRUE(std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b)) << bad;
    }
}

} // namespace
} // namespace quorvane
