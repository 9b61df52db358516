// Retrozoom end to end through the simulated host: every depth and path against the direct
// computation, the selected layer, downsampling and pixel aspect, tiny images, and the checks
// every effect passes (threads, aborts, allocation failures, smart against legacy).

#include <cmath>
#include <limits>
#include <string>

#include "RetrozoomTestSupport.h"
#include "hostsim/testing/NothingOutstanding.h"

namespace quorvane::retrozoomtest {
namespace {

using hostsim::testing::ControlClockScope;
using hostsim::testing::EffectHarness;
using hostsim::testing::FrameSetup;
using hostsim::testing::kSetups;
using hostsim::testing::RenderSetup;

class RetrozoomRender : public ::testing::Test {
protected:
    ControlClockScope clock;
    EffectHarness harness{&EntryPointFunc};

    // Renders `source` (and the selected layer, when given) with the settings applied.
    HostImage render(const Settings& s, const HostImage& source, RenderPath path,
                     const HostImage* layer = nullptr, PF_RationalScale downsample = {1, 1},
                     PF_RationalScale pixelAspect = {1, 1}, int hostThreads = 1)
    {
        auto sim = harness.host(hostThreads);
        apply(*sim, s);
        HostImage output(source.width(), source.height(), source.depth());
        FrameRequest request;
        request.source = source.view();
        request.output = output.view();
        if (layer)
            request.layers[sim->indexOfId(kSelectedLayer)] = layer->view();
        request.path = path;
        request.downsampleX = downsample;
        request.downsampleY = downsample;
        request.pixelAspect = pixelAspect;
        // EXPECT rather than ASSERT, so a failed render still returns its output and the caller's
        // comparison also runs. Checking that nothing is left outstanding after every render ties
        // each leak to the settings that caused it.
        EXPECT_EQ(sim->renderFrame(request), PF_Err_NONE);
        hostsim::expectNothingOutstanding(*sim);
        return output;
    }
};

// Settings that between them use every outside mode on each axis.
std::vector<Settings> pictureSettings()
{
    std::vector<Settings> all;
    Settings flat;
    flat.centreX = 4.5;
    flat.centreY = 3.25;
    all.push_back(flat);
    // Mode m gives outsideX m and outsideY 4 - m, so the three tilted settings cover 1/3, 2/2 and
    // 3/1. Each axis meets every outside mode, and the flat default setting is added alongside
    // them.
    for (int mode : {1, 2, 3}) {
        Settings s = tiltedSettings();
        s.centreX = 6.75;
        s.centreY = 2.5;
        s.outsideX = mode;
        s.outsideY = 4 - mode;
        all.push_back(s);
    }
    return all;
}

TEST_F(RetrozoomRender, EveryDepthAndPathAgreesWithTheDirectComputation)
{
    for (const RenderSetup& setup : kSetups) {
        const HostImage source = noiseImage(11, 7, setup.depth, 3, false);
        for (const Settings& s : pictureSettings()) {
            SCOPED_TRACE(::testing::Message() << hostsim::testing::setupName(setup) << ", modes "
                                              << s.outsideX << "/" << s.outsideY);
            // The reference takes its output size from the source, 11 x 7, so render and reference
            // cover the same pixels.
            const HostImage expected =
                referenceImage(s, source.view(), frameFor(setup.depth), 11, 7, setup.depth);
            EXPECT_TRUE(nearImage(render(s, source, setup.path), expected,
                                  toleranceFor(setup.depth)));
        }
    }
}

// Left at its defaults, the effect zooms the picture to 0.75 about the layer's centre.
TEST_F(RetrozoomRender, TheDefaultsZoomAboutTheLayerCentre)
{
    // No settings are applied here, so the host supplies every control at its default value.
    const HostImage source = noiseImage(10, 6, 8, 4, false);
    auto sim = harness.host();
    HostImage output(10, 6, 8);
    FrameRequest request;
    request.source = source.view();
    request.output = output.view();
    // ASSERT stops the test before comparing an output the host never filled.
    ASSERT_EQ(sim->renderFrame(request), PF_Err_NONE);
    // The centre 5, 3 is half of the 10 x 6 source, which is where the default origin lands.
    Settings s;
    s.centreX = 5;
    s.centreY = 3;
    EXPECT_TRUE(nearImage(output, referenceImage(s, source.view(), frameFor(8), 10, 6, 8), 1));
}

// The selected layer is the picture, whatever its size; its width and height set the tiling.
TEST_F(RetrozoomRender, TheSelectedLayerIsThePicture)
{
    // Index 2 is the tilted setting with outside modes 2/2 and centre 6.75, 2.5.
    const Settings s = pictureSettings()[2];
    for (const RenderSetup& setup : kSetups) {
        const HostImage source = noiseImage(11, 7, setup.depth, 5, false);
        // One layer is smaller than the 11 x 7 source in both directions (5 x 4) and one is larger
        // (16 x 9).
        for (auto [w, h] : {std::pair{5, 4}, std::pair{16, 9}}) {
            SCOPED_TRACE(::testing::Message() << hostsim::testing::setupName(setup) << ", layer "
                                              << w << " x " << h);
            const HostImage layer = noiseImage(w, h, setup.depth, 6, false);
            // The reference reads from the layer but keeps the source's 11 x 7 output size,
            // because the render writes into an output sized like the source.
            const HostImage expected =
                referenceImage(s, layer.view(), frameFor(setup.depth), 11, 7, setup.depth);
            EXPECT_TRUE(nearImage(render(s, source, setup.path, &layer), expected,
                                  toleranceFor(setup.depth)));
        }
    }
}

// Rendered pixels stand for two full-resolution pixels across at downsample 2 and pixel
// aspect 2; the origin arrives in pixels of the render.
TEST_F(RetrozoomRender, DownsamplingAndPixelAspectScaleThePlane)
{
    Settings s = tiltedSettings();
    s.centreX = 9;
    s.centreY = 5;
    for (int depth : {8, 32}) {
        SCOPED_TRACE(::testing::Message() << depth << " bits");
        const HostImage source = noiseImage(11, 7, depth, 8, false);
        // Downsample {1, 2} is applied to both axes, so each rendered pixel covers two
        // full-resolution pixels each way, and pixelSize is 2 on both axes.
        OutputFrame halved = frameFor(depth);
        halved.pixelSizeX = 2;
        halved.pixelSizeY = 2;
        Settings delivered = s;
        // The host scales the origin with the downsample: 9, 5 arrives as 4.5, 2.5.
        delivered.centreX = 4.5;
        delivered.centreY = 2.5;
        EXPECT_TRUE(nearImage(render(s, source, RenderPath::Smart, nullptr, {1, 2}),
                              referenceImage(delivered, source.view(), halved, 11, 7, depth),
                              toleranceFor(depth)));
        // Pixel aspect {2, 1} widens only x, and the origin arrives unscaled, so the reference
        // uses s as given.
        OutputFrame wide = frameFor(depth);
        wide.pixelSizeX = 2;
        EXPECT_TRUE(nearImage(render(s, source, RenderPath::Smart, nullptr, {1, 1}, {2, 1}),
                              referenceImage(s, source.view(), wide, 11, 7, depth),
                              toleranceFor(depth)));
    }
}

// 1 x 1, 1 x N, N x 1 and padded rows.
TEST_F(RetrozoomRender, TinyAndPaddedImagesRender)
{
    struct Shape {
        int width, height, padding;
    };
    // The shapes are a single pixel, a single column, a single row, and a 6 x 5 image with padding
    // passed through to noiseImage.
    for (const Shape& shape : {Shape{1, 1, 0}, Shape{1, 6, 0}, Shape{7, 1, 0}, Shape{6, 5, 12}}) {
        for (int depth : {8, 16, 32}) {
            SCOPED_TRACE(::testing::Message() << shape.width << " x " << shape.height << " at "
                                              << depth << " bits");
            const HostImage source =
                noiseImage(shape.width, shape.height, depth, 9, false, shape.padding);
            // s is a copy, so the centre can be changed per shape. For 7 x 1 it becomes 3.5, 0.5.
            for (Settings s : pictureSettings()) {
                s.centreX = shape.width / 2.0;
                s.centreY = shape.height / 2.0;
                const HostImage expected = referenceImage(s, source.view(), frameFor(depth),
                                                          shape.width, shape.height, depth);
                EXPECT_TRUE(nearImage(render(s, source, RenderPath::Smart), expected,
                                      toleranceFor(depth)));
            }
        }
    }
}

// Size 0 and repeat -0.5 leave only the outside colour with its alpha.
TEST_F(RetrozoomRender, NoPictureShowsTheOutsideColour)
{
    for (const RenderSetup& setup : kSetups) {
        SCOPED_TRACE(hostsim::testing::setupName(setup));
        const HostImage source = noiseImage(9, 5, setup.depth, 10, false);
        // The fill arguments run alpha, red, green, blue: alpha 0.5, then 0.25, 0.5, 0.75. These
        // match tiltedSettings' outside colour.
        const double max = fullScale(setup.depth);
        HostImage expected(9, 5, setup.depth);
        expected.fill(storedValue(0.5 * max, setup.depth), storedValue(0.25 * max, setup.depth),
                      storedValue(0.5 * max, setup.depth), storedValue(0.75 * max, setup.depth));
        Settings s = tiltedSettings();
        s.size = 0;
        // sameImage demands an exact match, since the outside colour is stored as-is rather than
        // computed from source pixels.
        EXPECT_TRUE(sameImage(render(s, source, setup.path), expected));
        s = tiltedSettings();
        // configure adds 0.5 to each repeat, so -0.5 reaches the filter as a repeat of 0.
        s.repeatY = -0.5;
        EXPECT_TRUE(sameImage(render(s, source, setup.path), expected));
    }
}

// Non-finite float pixels read as 0; nothing non-finite reaches the output.
TEST_F(RetrozoomRender, FloatRendersStayFinite)
{
    HostImage source = noiseImage(8, 6, 32, 11, false);
    // One pixel receives infinity, NaN, and ±1e39, which lies beyond float range. Together with
    // the extreme falloff set below, this pushes non-finite values through every stage.
    source.setPixel(3, 3, std::numeric_limits<double>::infinity(), std::nan(""), -1e39, 1e39);
    Settings s = tiltedSettings();
    s.centreX = 4;
    s.centreY = 3;
    s.falloff = 1e300;
    const HostImage out = render(s, source, RenderPath::Smart);
    EXPECT_TRUE(hostsim::testing::allFinite(out));
}

// A 13 x 9 frame whose origin 6, 4 lies inside it. The harness applies the tilted controls through
// the lambda.
FrameSetup busyFrame(int depth)
{
    FrameSetup frame;
    frame.width = 13;
    frame.height = 9;
    frame.depth = depth;
    frame.controls = [](HostSimulation& sim) {
        Settings s = tiltedSettings();
        s.centreX = 6;
        s.centreY = 4;
        apply(sim, s);
    };
    return frame;
}

TEST_F(RetrozoomRender, TheOutputIsTheSameForEveryThreadCount)
{
    for (int depth : {8, 16, 32}) {
        SCOPED_TRACE(::testing::Message() << depth << " bits");
        harness.expectSameOutputForEveryThreadCount(busyFrame(depth));
    }
}

TEST_F(RetrozoomRender, SmartAndLegacyPathsAgree)
{
    // Only 8 and 16 bits are compared here; 32 bits is left out.
    for (int depth : {8, 16}) {
        FrameSetup frame = busyFrame(depth);
        harness.expectSmartAndLegacyAgree(frame);
        const HostImage layer = noiseImage(5, 4, depth, 12, false);
        // frame keeps only a pointer, so layer must outlive both calls in this iteration.
        frame.layers[kSelectedLayer] = &layer;
        harness.expectSmartAndLegacyAgree(frame);
    }
}

TEST_F(RetrozoomRender, AbortsStopTheRender)
{
    harness.expectAbortsStopTheRender(busyFrame(8));
    // Nine progress calls, one for each of busyFrame's 9 rows.
    EXPECT_EQ(harness.counted(busyFrame(8), &hostsim::Counters::progressCalls), 9);
}

// The filter allocates nothing; the host's record of the selected layer is the one
// allocation, and its failure leaves the output untouched.
TEST_F(RetrozoomRender, AllocationFailuresAreReported)
{
    FrameSetup frame = busyFrame(8);
    const HostImage layer = noiseImage(5, 4, 8, 12, false);
    frame.layers[kSelectedLayer] = &layer;
    // Adding the layer guarantees at least one allocation, so the failure check below has
    // something to fail.
    EXPECT_GE(harness.counted(frame, &hostsim::Counters::handlesAllocated), 1);
    harness.expectEachAllocationFailureReported(frame);
}

} // namespace
} // namespace quorvane::retrozoomtest
