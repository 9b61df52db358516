// The composite of one pixel and its gamma table: the table's quantisation, amount 0, the
// alpha raised by bright light, float light above 1, gamma 0, and the clamps that keep
// channel weights, colour offsets and huge values from writing NaN.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "HighlightComposite.h"

namespace quorvane::highlighttest {
namespace {

std::vector<float> gammaTable(double gamma, double max)
{
    std::vector<float> table(kGammaTableSize);
    fillGammaTable(table.data(), 1 / gamma, max, GammaTableForm::PowerRoundedThenTimesMax);
    return table;
}

TEST(HighlightGammaTable, QuantisesAsWritten)
{
    const std::vector<float> table = gammaTable(1, 255);
    EXPECT_EQ(table[32767], 255.0f);
    EXPECT_EQ(gammaTableIndex<255>(255), 32767);
    EXPECT_EQ(gammaTableIndex<255>(254.9), 32754);
    EXPECT_EQ(table[32754], static_cast<float>(32754 * static_cast<float>(1.0 / 32767)) * 255.0f);
    EXPECT_EQ(gammaTable(1, 32768)[32767], 32768.0f);

    // The power of the single-precision base to the exponent as it is, rounded once, then a
    // single-precision product with MAX.
    const std::vector<float> cube = gammaTable(3, 255);
    for (int i : {1, 77, 12345, 32766}) {
        const double x = static_cast<float>(i) * static_cast<float>(1.0 / 32767);
        EXPECT_EQ(cube[i], static_cast<float>(std::pow(x, 1 / 3.0)) * 255.0f) << i;
    }

    // Gamma 0: values at or above 1 give MAX, below give 0.
    const std::vector<float> zero = gammaTable(0, 255);
    EXPECT_EQ(zero[32767], 255.0f);
    EXPECT_EQ(zero[32766], 0.0f);
    EXPECT_EQ(zero[0], 0.0f);
}

template <class Pixel>
Channels lightOf(const Channels& working, const HighlightLook& look, double gamma = 1)
{
    const std::vector<float> table = gammaTable(gamma, Pixel::MAX);
    return highlightLight<Pixel>(working, look, table.data());
}

bool finite(const Channels& c)
{
    return std::isfinite(c.a) && std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b);
}

TEST(HighlightComposite, AmountZeroGivesTransparentBlack)
{
    HighlightLook look;
    look.amount = 0;
    for (const Channels& w : {Channels{200, 180, 40, 9}, Channels{0, 0, 0, 0}}) {
        for (const Channels& c : {lightOf<Pixel8>(w, look), lightOf<Pixel16>(w, look),
                                  lightOf<PixelFloat>(w, look)}) {
            EXPECT_EQ(c.a, 0);
            EXPECT_EQ(c.r, 0);
            EXPECT_EQ(c.g, 0);
            EXPECT_EQ(c.b, 0);
        }
    }
}

// Light brighter than its alpha raises the alpha to its brightest channel (at most MAX),
// then becomes straight colour.
TEST(HighlightComposite, BrightLightRaisesItsAlpha)
{
    HighlightLook look;
    look.amount = 1;
    const Channels c = lightOf<Pixel8>({10, 100, 50, 0}, look);
    const std::vector<float> table = gammaTable(1, 255);
    const double red = table[gammaTableIndex<255>(100)];
    EXPECT_EQ(c.a, red);
    EXPECT_DOUBLE_EQ(c.r, 255);
    EXPECT_EQ(c.g, table[gammaTableIndex<255>(50)] * (255 / red));
    EXPECT_EQ(c.b, 0);

    // Above MAX the alpha stops at MAX (float: 1) and the colour stays above it.
    const Channels f = lightOf<PixelFloat>({0.5, 3, 0.25, 0}, look);
    EXPECT_EQ(f.a, 1);
    EXPECT_EQ(f.r, 3);
    EXPECT_EQ(f.g, 0.25);
}

// In float, light above 1 survives the composite; only 0 bounds it below.
TEST(HighlightComposite, FloatLightAboveOneSurvives)
{
    HighlightLook look;
    look.amount = 2;
    look.blendMode = BlendAdd;
    const Channels light = lightOf<PixelFloat>({0.75, 1.5, -0.5, 0.25}, look);
    EXPECT_EQ(light.r, 3);
    EXPECT_EQ(light.g, 0);   // clamped at 0 before the power
    PixelFloat out{};
    compositeHighlight(light, Channels{1, 0.5, 0.5, 0.5}, false, false, look.blendMode, out);
    EXPECT_FLOAT_EQ(out.red(), 3.5f);
    EXPECT_FLOAT_EQ(out.green(), 0.5f);
    EXPECT_FLOAT_EQ(out.alpha(), 1.0f);
}

TEST(HighlightComposite, GammaZeroGivesOneOrZero)
{
    HighlightLook look;
    look.amount = 1;
    look.inverseGamma = std::numeric_limits<double>::infinity();
    const Channels f = lightOf<PixelFloat>({1, 2, 0.999, 1}, look, 0);
    EXPECT_EQ(f.r, 1);
    EXPECT_EQ(f.g, 0);
    EXPECT_EQ(f.b, 1);
    const Channels c = lightOf<Pixel8>({255, 255, 254, 300}, look, 0);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 255);
}

// Weights above 1 and float amounts above 1 hand colours above MAX on; with the colour
// offset on they are clamped to [0, MAX] first, so its HSL conversion never divides by zero.
TEST(HighlightComposite, ColourOffsetGetsColoursInRange)
{
    HighlightLook look;
    look.amount = 1;
    look.channelsEnabled = true;
    look.redWeight = 10;
    look.greenWeight = 10;
    look.blueWeight = 3;
    look.offsetEnabled = true;
    look.offsetHue = 0.25f;
    look.offsetSaturation = 0.5f;
    const Channels c = lightOf<Pixel8>({255, 255, 255, 200}, look);
    ASSERT_TRUE(finite(c));
    for (double v : {c.r, c.g, c.b}) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
    }
    look.amount = 4;
    const Channels f = lightOf<PixelFloat>({1, 1, 1, 0.8}, look);
    ASSERT_TRUE(finite(f));
    EXPECT_LE(std::max({f.r, f.g, f.b}), 1);

    // Without the offset, weighted colours above MAX reach the blend; the store clamps.
    look.offsetEnabled = false;
    const Channels over = lightOf<Pixel8>({255, 255, 255, 200}, look);
    EXPECT_GT(over.r, 255);
    Pixel8 out{};
    compositeHighlight(over, Channels{255, 0, 0, 0}, false, false, BlendNormal, out);
    EXPECT_EQ(out.red(), 255);
}

// Huge amounts, gammas near 0 and huge weights stay finite in float; the alpha the blend
// returns is clamped before an integer store.
TEST(HighlightComposite, ExtremeControlsWriteNoNaN)
{
    HighlightLook look;
    look.amount = 1e307;
    look.inverseGamma = 100;
    look.channelsEnabled = true;
    look.redWeight = 1e300;
    look.alphaWeight = 1e300;
    for (int mode = 1; mode <= kBlendModeCount; ++mode) {
        SCOPED_TRACE(::testing::Message() << "blend mode " << mode);
        look.blendMode = mode;
        const Channels f = lightOf<PixelFloat>({1, 2, 0.5, 0}, look);
        ASSERT_TRUE(finite(f));
        PixelFloat out{};
        compositeHighlight(f, Channels{0.5, 0.25, 0.5, 1}, true, true, mode, out);
        EXPECT_TRUE(std::isfinite(out.alpha()) && std::isfinite(out.red()) &&
                    std::isfinite(out.green()) && std::isfinite(out.blue()));
        EXPECT_GE(out.red(), 0);

        const Channels c = lightOf<Pixel16>({32768, 32768, 100, 0}, look);
        ASSERT_TRUE(finite(c));
        Pixel16 out16{};
        compositeHighlight(c, Channels{16384, 100, 200, 300}, false, false, mode, out16);
        EXPECT_LE(out16.alpha(), 32768);
        EXPECT_LE(out16.red(), 32768);
    }
}

// The source is made straight before the blend, the result premultiplied for a premultiplied
// output, and integers stored through the integer store.
TEST(HighlightComposite, ConvertsTheSourceAndTheOutputStorage)
{
    const Channels none{0, 0, 0, 0};
    Pixel8 out{};
    // Screen with transparent light keeps the bottom: straight (128, 200, 100, 50) from the
    // premultiplied (128, 100.39, 50.2, 25.1), then premultiplied again.
    compositeHighlight(none, Channels{128, 100, 50, 25}, true, true, BlendScreen, out);
    EXPECT_EQ(out.alpha(), 128);
    EXPECT_EQ(out.red(), 100);
    EXPECT_EQ(out.green(), 50);
    EXPECT_EQ(out.blue(), 25);
    compositeHighlight(none, Channels{128, 100, 50, 25}, true, false, BlendScreen, out);
    EXPECT_EQ(out.red(), 199);   // 100 × 255 / 128 = 199.2
}

} // namespace
} // namespace quorvane::highlighttest
