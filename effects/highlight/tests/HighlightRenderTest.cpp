// Highlight frames end to end through the host simulation: the render against the effect run
// directly, every depth and path, views 2 and 3, amount 0, the selection layer at another size
// and position, downsample and pixel aspect, 1 x 1 and 1 x N images, every blend mode, hostile
// float pixels, and what the harness checks for every effect (threads, allocations, aborts).

#include <cmath>
#include <limits>

#include "HighlightTestSupport.h"

namespace quorvane::highlighttest {
namespace {

using hostsim::testing::allFinite;

// Selection of everything with some light, so the frames have streaks to show.
Controls litControls()
{
    Controls c;
    c.radius = 3;
    c.luminanceStart = 60;
    return c;
}

FrameSetup frameOf(const RenderSetup& setup, const Controls& c)
{
    FrameSetup frame;
    frame.depth = setup.depth;
    frame.path = setup.path;
    frame.controls = c.setter();
    return frame;
}

class HighlightRenders : public ::testing::TestWithParam<RenderSetup> {
protected:
    ControlClockScope clock;
    EffectHarness harness{&EntryPointFunc};

    int depth() const { return GetParam().depth; }
    bool isFloat() const { return depth() == 32; }

    // Renders `c` through the host and directly, and expects the same picture.
    void expectAsTheEffectRendersIt(const Controls& c, int width = 11, int height = 7,
                                    const HostImage* layer = nullptr)
    {
        FrameSetup frame = frameOf(GetParam(), c);
        frame.width = width;
        frame.height = height;
        if (layer)
            frame.layers[kSelectionLayer] = layer;
        const HostImage rendered = harness.renderWith(frame);
        const HostImage source = harness.source(frame);
        HostImage expected(width, height, depth());
        referenceFrame(c, source, layer, expected);
        EXPECT_TRUE(sameImage(rendered, expected));
        if (isFloat()) {
            EXPECT_TRUE(allFinite(rendered));
        }
    }
};

TEST_P(HighlightRenders, TheHostRendersAsTheEffectDoes)
{
    expectAsTheEffectRendersIt(Controls{});
    expectAsTheEffectRendersIt(litControls());
    Controls turned = litControls();
    turned.angle = 33.5;
    turned.streakCount = 5;
    turned.gamma = 0.6;
    turned.channels = true;
    turned.redWeight = 3;
    turned.offset = true;
    turned.offsetHue = 0.3;
    expectAsTheEffectRendersIt(turned);
}

TEST_P(HighlightRenders, EveryViewAndBlendModeRenders)
{
    for (int view = 1; view <= 3; ++view) {
        Controls c = litControls();
        c.view = view;
        SCOPED_TRACE(::testing::Message() << "view " << view);
        expectAsTheEffectRendersIt(c);
    }
    for (int mode = 1; mode <= 23; ++mode) {
        Controls c = litControls();
        c.blendMode = mode;
        SCOPED_TRACE(::testing::Message() << "blend mode " << mode);
        expectAsTheEffectRendersIt(c, 6, 5);
    }
}

// Views 2 and 3 write the selection stage's premultiplied result without converting it: with
// the selection off, view 2 shows the source times its alpha / MAX in every channel; view 3
// shows full white.
TEST_P(HighlightRenders, TheSelectionViewsShowTheSelectionStage)
{
    Controls c;
    c.selection = false;
    c.view = 2;
    FrameSetup frame = frameOf(GetParam(), c);
    const HostImage source = harness.source(frame);
    const HostImage footage = harness.renderWith(frame);
    const double max = fullScale(depth());
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const double k = source.channel(x, y, 0) / max;
            for (int ch = 0; ch < 4; ++ch) {
                const double v = source.channel(x, y, ch) * k;
                EXPECT_EQ(footage.channel(x, y, ch), isFloat() ? double(float(v)) : std::trunc(v))
                    << x << ", " << y;
            }
        }
    frame.controls = [](HostSimulation& sim) {
        sim.setInt(sim.indexOfId(kSelectionEnable), 0);
        sim.setInt(sim.indexOfId(kView), 3);
    };
    const HostImage selection = harness.renderWith(frame);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(selection.channel(x, y, ch), max);
}

// Screen with transparent black light leaves an opaque source as it is.
TEST_P(HighlightRenders, AmountZeroLeavesTheSource)
{
    Controls c = litControls();
    c.amount = 0;
    FrameSetup frame = frameOf(GetParam(), c);
    frame.opaque = true;
    const HostImage source = harness.source(frame);
    const HostImage out = harness.renderWith(frame);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(out.channel(x, y, ch), source.channel(x, y, ch), isFloat() ? 1e-6 : 0)
                    << x << ", " << y;
}

// A selection layer of another size, laid centred; pixels outside it select nothing.
TEST_P(HighlightRenders, ASelectionLayerOfAnotherSizeSelects)
{
    const HostImage small = noiseImage(5, 3, depth(), 9, false);
    const HostImage large = noiseImage(15, 12, depth(), 10, true);
    expectAsTheEffectRendersIt(litControls(), 11, 7, &small);
    expectAsTheEffectRendersIt(litControls(), 11, 7, &large);
}

TEST_P(HighlightRenders, DownsampleAndPixelAspectChangeThePixelSizes)
{
    const Controls c = litControls();
    struct Scale {
        PF_RationalScale downsampleX, downsampleY, aspect;
        double pixelSizeX, pixelSizeY;
    };
    for (const Scale& s : {Scale{{1, 2}, {1, 2}, {1, 1}, 2, 2}, Scale{{1, 1}, {1, 1}, {2, 1}, 2, 1}}) {
        FrameSetup frame = frameOf(GetParam(), c);
        frame.downsampleX = s.downsampleX;
        frame.downsampleY = s.downsampleY;
        frame.pixelAspect = s.aspect;
        const HostImage rendered = harness.renderWith(frame);
        HostImage expected(frame.width, frame.height, depth());
        referenceFrame(c, harness.source(frame), nullptr, expected, s.pixelSizeX, s.pixelSizeY);
        EXPECT_TRUE(sameImage(rendered, expected));
    }
}

TEST_P(HighlightRenders, TinyImagesRender)
{
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}, std::pair{2, 2}}) {
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        expectAsTheEffectRendersIt(litControls(), w, h);
    }
}

TEST_P(HighlightRenders, IdenticalForEveryThreadCount)
{
    Controls c = litControls();
    FrameSetup frame = frameOf(GetParam(), c);
    frame.width = 37;
    frame.height = 23;
    frame.rowPadding = 12;
    harness.expectSameOutputForEveryThreadCount(frame);
    c.angle = 90;
    c.streakCount = 4;
    frame.controls = c.setter();
    harness.expectSameOutputForEveryThreadCount(frame);
    // Wide enough for several chunks of lines per phase.
    c.angle = 20;
    c.streakCount = 3;
    frame.controls = c.setter();
    frame.width = 640;
    frame.height = 9;
    harness.expectSameOutputForEveryThreadCount(frame);
}

// 8/16-bit: nothing is written before every buffer is obtained. Float: the output is the
// working image, so a failure of the streak filter's buffers leaves the selection stage in it.
TEST_P(HighlightRenders, EachAllocationFailureIsReported)
{
    harness.expectEachAllocationFailureReported(frameOf(GetParam(), litControls()), !isFloat());
    Controls c = litControls();
    c.view = 2;
    harness.expectEachAllocationFailureReported(frameOf(GetParam(), c), !isFloat());
}

TEST_P(HighlightRenders, AbortsStopTheRender)
{
    harness.expectAbortsStopTheRender(frameOf(GetParam(), litControls()));
    Controls c = litControls();
    c.view = 3;
    harness.expectAbortsStopTheRender(frameOf(GetParam(), c));
}

TEST_P(HighlightRenders, SmartAndLegacyAgree)
{
    if (isFloat())
        GTEST_SKIP() << "the legacy render has no float";
    harness.expectSmartAndLegacyAgree(frameOf(GetParam(), litControls()));
}

INSTANTIATE_TEST_SUITE_P(Depths, HighlightRenders, ::testing::ValuesIn(kSetups),
                         [](const auto& info) { return setupName(info.param); });

// The float path allocates no working image and no table: only the streak filter's buffers.
TEST(HighlightFloat, AllocatesNoWorkingImage)
{
    ControlClockScope clock;
    EffectHarness harness(&EntryPointFunc);
    FrameSetup frame = frameOf({32, RenderPath::Smart}, litControls());
    const long floatAllocations = harness.counted(frame, &hostsim::Counters::handlesAllocated);
    frame.depth = 8;
    const long byteAllocations = harness.counted(frame, &hostsim::Counters::handlesAllocated);
    EXPECT_EQ(byteAllocations - floatAllocations, 2);   // working image and gamma table
    Controls selectionOnly = litControls();
    selectionOnly.view = 3;
    frame = frameOf({32, RenderPath::Smart}, selectionOnly);
    EXPECT_EQ(harness.counted(frame, &hostsim::Counters::handlesAllocated),
              floatAllocations - 5);   // without the streak filter
}

// Float sources with NaN, infinities, negative and huge values, and extreme controls, never
// write NaN or infinity.
TEST(HighlightFloat, HostilePixelsAndControlsStayFinite)
{
    ControlClockScope clock;
    EffectHarness harness(&EntryPointFunc);
    auto sim = harness.host();
    HostImage source = noiseImage(9, 6, 32, 4, false);
    const double inf = std::numeric_limits<double>::infinity();
    source.setPixel(1, 1, 1, std::nan(""), inf, -inf);
    source.setPixel(2, 3, 3e38, 3e38, -3e38, 2);
    source.setPixel(4, 4, 1, -5, 7, 1e30);
    Controls c = litControls();
    c.amount = 1e300;
    c.gamma = 0;
    c.channels = true;
    c.redWeight = 1e300;
    c.alphaWeight = 1e300;
    c.offset = true;
    c.radius = 1e17;
    for (int mode : {1, 3, 5, 8, 15, 23}) {
        c.blendMode = mode;
        c.apply(*sim);
        HostImage out(9, 6, 32);
        FrameRequest request;
        request.source = source.view();
        request.output = out.view();
        ASSERT_EQ(sim->renderFrame(request), PF_Err_NONE);
        EXPECT_TRUE(allFinite(out)) << "blend mode " << mode;
    }
    c.offset = false;
    c.gamma = 0.001;
    c.radius = 0;
    c.apply(*sim);
    HostImage out(9, 6, 32);
    FrameRequest request;
    request.source = source.view();
    request.output = out.view();
    ASSERT_EQ(sim->renderFrame(request), PF_Err_NONE);
    EXPECT_TRUE(allFinite(out));
}

} // namespace
} // namespace quorvane::highlighttest
