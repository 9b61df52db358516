// Glow end to end through the simulated host: renders against the reference at every depth
// and path, the views, the edge values of the controls, and the mended faults.

#include <cmath>
#include <limits>
#include <string>

#include "GlowEffect.h"
#include "GlowTestSupport.h"
#include "hostsim/testing/EffectHarness.h"
#include "image/GammaTable.h"

namespace quorvane::glowtest {
namespace {

using hostsim::testing::allFinite;
using hostsim::testing::ControlClockScope;
using hostsim::testing::EffectHarness;
using hostsim::testing::kSetups;
using hostsim::testing::nearImage;
using hostsim::testing::RenderSetup;
using hostsim::testing::setupName;

double toleranceOf(int depth) { return depth == 32 ? 1e-5 : 1; }

class GlowRender : public ::testing::TestWithParam<RenderSetup> {
protected:
    ControlClockScope clock;
    EffectHarness harness{&EntryPointFunc};

    // Renders `c` on `source` through the host and compares with the reference.
    void expectReference(const Controls& c, const HostImage& source, const HostImage* layer = nullptr,
                         int hostThreads = 2)
    {
        const RenderSetup setup = GetParam();
        auto sim = harness.host(hostThreads);
        apply(*sim, c);
        HostImage out(source.width(), source.height(), source.depth());
        FrameRequest request;
        request.source = source.view();
        request.output = out.view();
        request.path = setup.path;
        if (layer)
            request.layers[sim->indexOfId(kSelectionLayer)] = layer->view();
        ASSERT_EQ(sim->renderFrame(request), PF_Err_NONE);
        hostsim::expectNothingOutstanding(*sim);
        HostImage expected(source.width(), source.height(), source.depth());
        referenceGlow(c, source, layer, expected);
        EXPECT_TRUE(nearImage(out, expected, toleranceOf(source.depth())));
        if (source.depth() == 32) {
            EXPECT_TRUE(allFinite(out));
        }
    }

    HostImage noise(int w = 11, int h = 7, std::uint32_t seed = 3) const
    {
        return noiseImage(w, h, GetParam().depth, seed, false);
    }
};

TEST_P(GlowRender, EveryGlowModeStraightAndTurned)
{
    const HostImage source = noise();
    for (int mode : {1, 2, 3, 4, 7}) {
        for (double angle : {0.0, 30.0, 90.0, -200.0}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", angle " << angle);
            Controls c;
            c.glowMode = mode;
            c.angle = angle;
            c.radius = 3.5;
            c.direction = 0.4;
            expectReference(c, source);
        }
    }
}

// Runs of equal pixels (each pixel of a noise frame doubled along the row) render, bit for bit,
// as the single pixels do: radius 0 keeps the glow per pixel, so each doubled pair must take
// the result of its original, whether computed or taken from its twin.
TEST_P(GlowRender, RepeatedPixelsRenderAsSinglePixels)
{
    const int depth = GetParam().depth;
    const HostImage single = noise(9, 5, 13);
    HostImage doubled(18, 5, depth);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 18; ++x)
            doubled.setPixel(x, y, single.channel(x / 2, y, 0), single.channel(x / 2, y, 1),
                             single.channel(x / 2, y, 2), single.channel(x / 2, y, 3));
    for (int blend : {1, 3, 7, 15}) {
        SCOPED_TRACE(::testing::Message() << "blend " << blend);
        Controls c;
        c.radius = 0;
        c.blendMode = blend;
        c.amount = 1.5;
        c.gamma = 0.7;
        auto render = [&](const HostImage& source) {
            auto sim = harness.host(2);
            apply(*sim, c);
            HostImage out(source.width(), source.height(), depth);
            FrameRequest request;
            request.source = source.view();
            request.output = out.view();
            request.path = GetParam().path;
            EXPECT_EQ(sim->renderFrame(request), PF_Err_NONE);
            return out;
        };
        const HostImage fromSingle = render(single);
        const HostImage fromDoubled = render(doubled);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 18; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(fromDoubled.channel(x, y, ch), fromSingle.channel(x / 2, y, ch))
                        << "(" << x << ", " << y << ") channel " << ch;
    }
}

TEST_P(GlowRender, BlendModesAmountsAndGammas)
{
    const HostImage source = noise(9, 6, 5);
    struct Case {
        int blend;
        double amount;
        double gamma;
    };
    for (Case k : {Case{1, 1, 1}, Case{3, 2.5, 0.5}, Case{4, 1, 2}, Case{5, 1, 0}, Case{7, 0.5, 1},
                   Case{9, 1, 1}, Case{15, 1, 1}, Case{18, 3, 1.7}, Case{19, 1, 1}, Case{23, 1, 0},
                   Case{3, 0, 1}}) {
        SCOPED_TRACE(::testing::Message() << "blend " << k.blend << ", amount " << k.amount
                                          << ", gamma " << k.gamma);
        Controls c;
        c.blendMode = k.blend;
        c.amount = k.amount;
        c.gamma = k.gamma;
        c.radius = 2;
        expectReference(c, source);
    }
}

TEST_P(GlowRender, SelectionChannelWeightsAndColourOffset)
{
    const HostImage source = noise(10, 7, 8);
    const HostImage layer = noiseImage(6, 9, GetParam().depth, 9, false);
    Controls c;
    c.selection = true;
    c.luminanceStart = 60;
    c.luminanceEnd = 200;
    c.channels = true;
    c.red = 0.5;
    c.green = 2;
    c.alpha = 0.8;
    c.offset = true;
    c.hue = 0.3;
    c.saturation = 0.5;
    c.lightness = -0.2;
    c.angle = 45;
    expectReference(c, source);
    // A layer of another size, centred on the source.
    expectReference(c, source, &layer);
}

TEST_P(GlowRender, SelectionViews)
{
    const HostImage source = noise();
    for (int view : {2, 3}) {
        for (bool selection : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "view " << view << ", selection " << selection);
            Controls c;
            c.view = view;
            c.selection = selection;
            c.luminanceStart = 40;
            expectReference(c, source);
        }
    }
}

// The selection-only view with the selection off: white and opaque everywhere.
TEST_P(GlowRender, SelectionOnlyWithoutSelectionIsWhite)
{
    const HostImage source = noise();
    Controls c;
    c.view = 3;
    const HostImage out = harness.renderWith(
        [&] {
            FrameSetup f = frameWith(c, GetParam().depth);
            f.path = GetParam().path;
            return f;
        }(),
        1);
    const double max = fullScale(GetParam().depth);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(out.channel(x, y, ch), max);
}

// Amount 0: the glow is transparent black, so screen gives the source back.
TEST_P(GlowRender, AmountZeroLeavesTheSource)
{
    const HostImage source = noiseImage(11, 7, GetParam().depth, 4, true);
    auto sim = harness.host();
    Controls c;
    c.amount = 0;
    apply(*sim, c);
    HostImage out(11, 7, GetParam().depth);
    FrameRequest request;
    request.source = source.view();
    request.output = out.view();
    request.path = GetParam().path;
    ASSERT_EQ(sim->renderFrame(request), PF_Err_NONE);
    EXPECT_TRUE(nearImage(out, source, GetParam().depth == 32 ? 1e-6 : 0));
}

// A whole number of turns leaves the picture unturned: 360 and -720 degrees equal 0.
TEST_P(GlowRender, WholeTurnsRenderAsNoTurn)
{
    Controls c;
    c.radius = 4;
    c.direction = 0.6;
    const HostImage unturned = [&] {
        FrameSetup f = frameWith(c, GetParam().depth);
        f.path = GetParam().path;
        return harness.renderWith(f);
    }();
    for (double angle : {360.0, -720.0, 3600.0}) {
        SCOPED_TRACE(angle);
        c.angle = angle;
        FrameSetup f = frameWith(c, GetParam().depth);
        f.path = GetParam().path;
        EXPECT_TRUE(sameImage(harness.renderWith(f), unturned));
    }
}

// Direction 1 gives the whole radius to the horizontal axis: a dot glows along its row only
// (the angular glow keeps a minimum reach on both axes).
TEST_P(GlowRender, DirectionOneSpreadsAlongTheRowOnly)
{
    const int depth = GetParam().depth;
    const double max = fullScale(depth);
    HostImage source(11, 7, depth);
    source.fill(max, 0, 0, 0);
    source.setPixel(5, 3, max, max, max, max);
    for (int mode : {1, 3, 4}) {
        SCOPED_TRACE(mode);
        auto sim = harness.host();
        Controls c;
        c.direction = 1;
        c.radius = 2;
        c.glowMode = mode;
        apply(*sim, c);
        HostImage out(11, 7, depth);
        FrameRequest request;
        request.source = source.view();
        request.output = out.view();
        request.path = GetParam().path;
        ASSERT_EQ(sim->renderFrame(request), PF_Err_NONE);
        for (int y = 0; y < 7; ++y)
            if (y != 3) {
                for (int x = 0; x < 11; ++x)
                    EXPECT_EQ(out.channel(x, y, 1), 0) << x << ", " << y;
            }
        auto light = [&](int x) { return out.channel(x, 3, 1) + out.channel(x, 3, 2) + out.channel(x, 3, 3); };
        EXPECT_GT(light(4), 0);
        EXPECT_GT(light(6), 0);
    }
}

// Channel weights above 1 hand colours above the full scale to the colour offset; they are
// held to it first, so a full red weighted twice stays full red (and no NaN reaches a store).
TEST_P(GlowRender, ColourOffsetAfterHeavyWeightsKeepsTheColour)
{
    const int depth = GetParam().depth;
    const double max = fullScale(depth);
    HostImage source(5, 3, depth);
    source.fill(max, max, 0, 0);
    auto sim = harness.host();
    Controls c;
    c.radius = 0;
    c.blendMode = 23;   // the glow replaces the source
    c.channels = true;
    c.red = 2;
    c.offset = true;
    apply(*sim, c);
    HostImage out(5, 3, depth);
    FrameRequest request;
    request.source = source.view();
    request.output = out.view();
    request.path = GetParam().path;
    ASSERT_EQ(sim->renderFrame(request), PF_Err_NONE);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_NEAR(out.channel(x, y, 0), max, toleranceOf(depth) * (depth == 32 ? 1 : 0));
            EXPECT_NEAR(out.channel(x, y, 1), max, depth == 32 ? 1e-6 : 0);
            EXPECT_NEAR(out.channel(x, y, 2), 0, depth == 32 ? 1e-6 : 0);
        }
}

// Pixel sizes from downsampling and pixel aspect reach the kernels.
TEST_P(GlowRender, DownsampleAndPixelAspect)
{
    for (int mode : {1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        Controls c;
        c.glowMode = mode;
        c.radius = 6;
        c.angle = 20;
        FrameSetup f = frameWith(c, GetParam().depth);
        f.path = GetParam().path;
        f.downsampleX = {1, 2};
        f.downsampleY = {1, 2};
        f.pixelAspect = {2, 1};
        const HostImage source = harness.source(f);
        const HostImage out = harness.renderWith(f);
        HostImage expected(f.width, f.height, f.depth);
        // Pixel aspect 2 at half resolution: one pixel is 4 × 2 full-resolution pixels.
        referenceGlow(c, source, nullptr, expected, 4, 2);
        EXPECT_TRUE(nearImage(out, expected, toleranceOf(f.depth)));
    }
}

// 1 × 1, 1 × N and N × 1 frames, at every mode and a turn, large radii included.
TEST_P(GlowRender, TinyFramesAndHugeRadii)
{
    struct Size {
        int w, h;
    };
    for (Size s : {Size{1, 1}, Size{1, 9}, Size{9, 1}}) {
        for (int mode : {1, 2, 3, 4}) {
            for (double radius : {3.0, 1e17}) {
                SCOPED_TRACE(::testing::Message() << s.w << " x " << s.h << ", mode " << mode
                                                  << ", radius " << radius);
                Controls c;
                c.glowMode = mode;
                c.radius = radius;
                c.angle = 33;
                FrameSetup f = frameWith(c, GetParam().depth, s.w, s.h);
                f.path = GetParam().path;
                const HostImage out = harness.renderWith(f);
                if (f.depth == 32) {
                    EXPECT_TRUE(allFinite(out));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Setups, GlowRender, ::testing::ValuesIn(kSetups),
                         [](const auto& info) { return setupName(info.param); });

// ---- float values outside 0 … 1 ----------------------------------------------------------

// Negative, huge and non-finite source values, gamma 0 and a tiny gamma: nothing NaN or
// infinite is written.
TEST(GlowFloat, HostileValuesStayFinite)
{
    ControlClockScope clock;
    EffectHarness harness(&EntryPointFunc);
    HostImage source = noiseImage(9, 6, 32, 2, false);
    source.setPixel(1, 1, 1, -3, -0.5, 2);
    source.setPixel(4, 2, 1, 1e30, 5, -1e30);
    source.setPixel(6, 4, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1, 1);
    source.setPixel(7, 5, 1, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 0.5);
    for (double gamma : {0.0, 0.01, 1.0}) {
        for (int mode : {1, 2, 3, 4}) {
            for (int blend : {3, 5, 8, 23}) {
                SCOPED_TRACE(::testing::Message() << "gamma " << gamma << ", mode " << mode << ", blend " << blend);
                auto sim = harness.host();
                Controls c;
                c.gamma = gamma;
                c.glowMode = mode;
                c.blendMode = blend;
                c.amount = 1e300;
                c.channels = true;
                c.red = 1e300;
                c.angle = 10;
                apply(*sim, c);
                HostImage out(9, 6, 32);
                FrameRequest request;
                request.source = source.view();
                request.output = out.view();
                ASSERT_EQ(sim->renderFrame(request), PF_Err_NONE);
                EXPECT_TRUE(allFinite(out));
            }
        }
    }
}

// A non-finite channel of a float source reads as 0 wherever it is read, so it neither spreads
// through the kernels nor reaches the output: the frame equals the one with that channel 0.
TEST(GlowFloat, NonFiniteSourceChannelsReadAsZero)
{
    ControlClockScope clock;
    EffectHarness harness(&EntryPointFunc);
    HostImage hostile = noiseImage(9, 6, 32, 6, false);
    HostImage zeroed = noiseImage(9, 6, 32, 6, false);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    hostile.setPixel(3, 2, 1, nan, 0.5, 0.25);
    zeroed.setPixel(3, 2, 1, 0, 0.5, 0.25);
    hostile.setPixel(6, 4, inf, 0.5, -inf, 1);
    zeroed.setPixel(6, 4, 0, 0.5, 0, 1);
    for (int mode : {1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        Controls c;
        c.glowMode = mode;
        c.angle = 15;
        auto render = [&](const HostImage& source) {
            auto sim = harness.host();
            apply(*sim, c);
            HostImage out(9, 6, 32);
            FrameRequest request;
            request.source = source.view();
            request.output = out.view();
            EXPECT_EQ(sim->renderFrame(request), PF_Err_NONE);
            return out;
        };
        EXPECT_TRUE(sameImage(render(hostile), render(zeroed)));
    }
}

// At gamma 0 the float glow is 1 where amount × colour reaches 1 and 0 below.
TEST(GlowFloat, GammaZeroKeepsOnlyFullIntensity)
{
    ControlClockScope clock;
    EffectHarness harness(&EntryPointFunc);
    HostImage source(4, 1, 32);
    source.setPixel(0, 0, 1, 0.5, 1, 3);
    source.setPixel(1, 0, 1, 0.999, 0, 0);
    source.setPixel(2, 0, 1, -2, 1.5, 0);
    source.setPixel(3, 0, 0, 1, 1, 1);
    auto sim = harness.host();
    Controls c;
    c.gamma = 0;
    c.radius = 0;
    c.blendMode = 23;
    apply(*sim, c);
    HostImage out(4, 1, 32);
    FrameRequest request;
    request.source = source.view();
    request.output = out.view();
    ASSERT_EQ(sim->renderFrame(request), PF_Err_NONE);
    const double expected[4][4] = {{1, 0, 1, 1}, {1, 0, 0, 0}, {1, 0, 1, 0}, {0, 0, 0, 0}};
    for (int x = 0; x < 4; ++x)
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(out.channel(x, 0, ch), expected[x][ch]) << x << ", " << ch;
}

// ---- the table and the rotated size ------------------------------------------------------

TEST(GlowGammaTable, EntriesAsWritten)
{
    std::vector<float> table(kGammaTableSize);
    for (double gamma : {1.0, 0.45, 2.2}) {
        for (double max : {255.0, 32768.0}) {
            fillGammaTable(table.data(), 1 / gamma, max, GammaTableForm::PowerTimesMaxRoundedOnce);
            const double exponent = static_cast<float>(1 / gamma);
            for (int i : {0, 1, 2, 77, 128, 16384, 30000, 32766, 32767}) {
                const double base = static_cast<float>(i) * static_cast<float>(1.0 / 32767);
                EXPECT_EQ(table[i], static_cast<float>(std::pow(base, exponent) * max)) << i;
            }
        }
    }
    // Gamma 0: only the top entry survives.
    fillGammaTable(table.data(), 1 / 0.0, 255, GammaTableForm::PowerTimesMaxRoundedOnce);
    EXPECT_EQ(table[32767], 255.0f);
    for (int i = 0; i < 32767; ++i)
        ASSERT_EQ(table[i], 0.0f) << i;
    // Gamma 1: the identity up to the index quantisation.
    fillGammaTable(table.data(), 1, 255, GammaTableForm::PowerTimesMaxRoundedOnce);
    for (int v = 0; v <= 255; ++v)
        EXPECT_NEAR(table[gammaTableIndex<255>(v)], v, 0.01) << v;
}

TEST(GlowRotatedSize, QuarterTurnsSwapTheSides)
{
    const RotatedSize straight = rotatedSize(11, 7, 0);
    EXPECT_EQ(straight.width, 11);
    EXPECT_EQ(straight.height, 7);
    const RotatedSize quarter = rotatedSize(11, 7, 0.25 * 6.283185307179586);
    EXPECT_EQ(quarter.width, 7);
    EXPECT_EQ(quarter.height, 11);
    const RotatedSize eighth = rotatedSize(10, 10, 0.125 * 6.283185307179586);
    EXPECT_EQ(eighth.width, 14);
    EXPECT_EQ(eighth.height, 14);
    const RotatedSize dot = rotatedSize(1, 1, 1.5707963);
    EXPECT_GE(dot.width, 1);
    EXPECT_GE(dot.height, 1);
}

} // namespace
} // namespace quorvane::glowtest
