// Crystorb end to end through the simulated host: frames against the reference at every
// depth and path, with and without a refraction layer of another size; the source kept where
// the sphere is not; radius and refraction 0; reduced resolution and wide pixels; hostile
// controls and pixels; progress, threads, aborts and memory.

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "CrystorbAEHost.h"
#include "CrystorbTestSupport.h"
#include "host/ae/EntryPoint.h"

namespace quorvane::crystorbtest {
namespace {

// One harness around the linked entry point, shared by every test; each render asks it for a fresh
// simulated host.
const EffectHarness harness(&EntryPointFunc);

// The frame's source at the setup's depth, the look's controls, an optional refraction layer.
HostImage renderLook(const Look& look, const RenderSetup& setup, const HostImage& source,
                     const HostImage* layer = nullptr, FrameSetup frame = {})
{
    // Depth, path and size always come from the setup and the source, overriding anything in
    // frame, so callers set only downsampling, pixel aspect or padding.
    frame.depth = setup.depth;
    frame.path = setup.path;
    frame.width = source.width();
    frame.height = source.height();
    // The look is captured by value, so the control callback does not depend on the caller's Look.
    frame.controls = [look](HostSimulation& sim) { apply(sim, look); };
    if (layer)
        frame.layers[kRefractionLayer] = layer;
    auto sim = harness.host();
    // The output takes the source's size and the setup's depth. It is returned even after a failed
    // render, so the caller's image checks still report.
    HostImage out(source.width(), source.height(), setup.depth);
    EXPECT_EQ(harness.render(*sim, frame, source, out), PF_Err_NONE);
    hostsim::expectNothingOutstanding(*sim);
    return out;
}

struct NamedLook {
    const char* name;
    Look look;
};

std::vector<NamedLook> looks()
{
    // Order matters: looks()[1] and looks()[3] are reused by later tests and by busyFrame.
    std::vector<NamedLook> all;
    all.push_back({"defaults on a small frame", Look{}});

    Look turned;
    turned.direction = 30;
    turned.refraction = 60;
    turned.antiAliasing = 3;
    turned.outside = 2;
    turned.lightTilt = 150;        // from behind: negative highlight bases
    turned.shininess = 3.337;      // under a fractional exponent
    turned.transparencyFresnel = -0.6;
    turned.transparencyCurve = 1.7;
    turned.colourFresnel = 0.5;
    turned.colourCurve = 2;
    turned.materialColour[0] = 0.9;
    turned.materialColour[1] = 0.6;
    turned.materialColour[2] = 0.3;
    turned.lightColour[1] = 0.8;
    turned.lightColour[2] = 0.6;
    turned.backlight = 0.6;
    all.push_back({"turned, mirrored, lit from behind", turned});

    // Negative refraction displaces samples the other way and mode 3 repeats the frame; shininess
    // 0.25 gives a highlight exponent of 25.
    Look repeated;
    repeated.outside = 3;
    repeated.refraction = -80;
    repeated.antiAliasing = 2;
    repeated.direction = 200;
    repeated.diffuse = 1.3;
    repeated.specular = 0.4;
    repeated.shininess = 0.25;
    repeated.transparencyFresnel = 0.8;
    all.push_back({"repeated", repeated});

    // Near the rim N is small, so refraction 120 carries samples off the layer, where mode 4 puts
    // the outside colour.
    Look coloured;
    coloured.outside = 4;
    coloured.refraction = 120;
    coloured.outsideColour[0] = 0.2;
    coloured.outsideColour[1] = 0.4;
    coloured.outsideColour[2] = 0.9;
    coloured.transparency = 0.6;
    coloured.fresnel = 0.3;
    coloured.fresnelCurve = 2.5;
    all.push_back({"outside colour", coloured});

    // Equal radii and strong refraction; anti-aliasing 4 takes 16 samples a pixel, and 25 near the
    // rim.
    Look round;
    round.radiusX = round.radiusY = 170;
    round.refraction = 200;
    round.antiAliasing = 4;
    round.lightDirection = 90;
    round.lightTilt = 60;
    all.push_back({"edge colour, round", round});
    return all;
}

class CrystorbRender : public ::testing::TestWithParam<RenderSetup> {
protected:
    int depth() const { return GetParam().depth; }
    // Held for the whole test, as in every test in this file that renders.
    ControlClockScope clock;
};

// Each look with the source refracted, a smaller layer and a larger one (both centred).
TEST_P(CrystorbRender, MatchesTheReference)
{
    // Layers of 5×4 and 16×9 over the 11×7 source start at (3, 1) and (-2, -1): one lies inside
    // the frame and one overhangs it.
    const HostImage source = noiseImage(11, 7, depth(), 3, false);
    const HostImage small = noiseImage(5, 4, depth(), 4, false);
    const HostImage large = noiseImage(16, 9, depth(), 5, false);
    for (const NamedLook& l : looks()) {
        // A null layer refracts the source itself.
        for (const HostImage* layer : {static_cast<const HostImage*>(nullptr), &small, &large}) {
            SCOPED_TRACE(::testing::Message()
                         << l.name << ", layer " << (layer ? layer->width() : 0));
            const HostImage out = renderLook(l.look, GetParam(), source, layer);
            EXPECT_TRUE(nearImage(out, referenceRender(l.look, source, layer), toleranceOf(depth())));
        }
    }
}

TEST_P(CrystorbRender, PixelsAwayFromTheSphereKeepTheSourceExactly)
{
    const HostImage source = noiseImage(11, 7, depth(), 6, false);
    Look look;
    look.centreX = 3;
    look.centreY = 2;
    look.radiusX = 60;   // about 1.9 and 2.5 pixels
    look.radiusY = 80;
    const HostImage out = renderLook(look, GetParam(), source);
    int kept = 0;
    bool drawn = false;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x) {
            // dx and dy are measured in radii. A pixel is far when it lies beyond twice the
            // radius, more than the one pixel past the rim that anti-aliasing reaches, so it must
            // equal the source exactly.
            const double dx = (x - 3) / (60 * (11 / 640.0 + 7 / 480.0));
            const double dy = (y - 2) / (80 * (11 / 640.0 + 7 / 480.0));
            const bool far = std::hypot(dx, dy) > 2;
            for (int c = 0; c < 4; ++c) {
                if (far) {
                    EXPECT_EQ(out.channel(x, y, c), source.channel(x, y, c)) << x << ", " << y;
                }
                // drawn catches a sphere that draws nothing, which would otherwise pass the exact
                // check with nothing tested.
                drawn = drawn || out.channel(x, y, c) != source.channel(x, y, c);
            }
            kept += far;
        }
    // At least 25 of the 77 pixels must lie far away.
    EXPECT_GE(kept, 25);
    EXPECT_TRUE(drawn);
}

TEST_P(CrystorbRender, ARadiusOfZeroLeavesThePictureUnchanged)
{
    const HostImage source = noiseImage(11, 7, depth(), 7, false);
    // In the reference, each of these radii makes edge NaN (0/0, or a zero ratio times an infinite
    // distance), so every pixel keeps the source.
    for (auto [rx, ry] : {std::pair{0.0, 0.0}, std::pair{0.0, 200.0}, std::pair{200.0, 0.0}}) {
        SCOPED_TRACE(::testing::Message() << "radii " << rx << ", " << ry);
        Look look;
        look.radiusX = rx;
        look.radiusY = ry;
        look.antiAliasing = 3;
        EXPECT_TRUE(sameImage(renderLook(look, GetParam(), source), source));
    }
}

// Without light, refraction or tint, a sphere over the whole frame shows an opaque layer as
// it is: each pixel's single sample lands on the layer pixel's centre.
TEST_P(CrystorbRender, RefractionZeroShowsTheLayerStraightThrough)
{
    const HostImage source = noiseImage(11, 7, depth(), 8, false);
    const HostImage layer = noiseImage(11, 7, depth(), 9, true);
    Look look;
    // Radius 2000 is about 64 pixels, covering the frame. With refraction 0 and K = 1, each sample
    // sits on (j, i) and reads the layer with zero fractional weights.
    look.radiusX = look.radiusY = 2000;
    look.refraction = 0;
    // With no light terms and fresnel 0, op is 1 and the material white, so the colour is the
    // layer's.
    look.diffuse = look.specular = look.backlight = look.fresnel = 0;
    const HostImage out = renderLook(look, GetParam(), source, &layer);
    EXPECT_TRUE(nearImage(out, layer, depth() == 32 ? 1e-6 : 0));
}

// Unlit clear glass over a flat opaque picture: every bilinear read, coverage blend and store
// gives the flat value back.
TEST_P(CrystorbRender, AFlatPictureStaysFlatThroughClearGlass)
{
    const double max = fullScale(depth());
    HostImage flat(11, 7, depth());
    // At integer depths the colours are floored to whole levels, so the flat value can come back
    // exactly.
    flat.fill(max, depth() == 32 ? 0.3 : std::floor(0.3 * max), depth() == 32 ? 0.7 : std::floor(0.7 * max), max);
    Look look;
    look.antiAliasing = 3;
    look.refraction = 45;
    look.diffuse = look.specular = look.backlight = look.fresnel = 0;
    // Mode 4 is left out because it would bring in the outside colour.
    for (int outside : {1, 2, 3}) {
        look.outside = outside;
        EXPECT_TRUE(nearImage(renderLook(look, GetParam(), flat), flat, depth() == 32 ? 1e-6 : 0))
            << "outside mode " << outside;
    }
}

TEST_P(CrystorbRender, ReducedResolutionAndWidePixelsMatchTheReference)
{
    const HostImage source = noiseImage(11, 7, depth(), 10, false);
    const HostImage layer = noiseImage(6, 5, depth(), 11, false);
    // The turned look; the full-resolution centre (10, 7) is (5, 3.5) in the half-resolution
    // render.
    Look look = looks()[1].look;
    look.centreX = 10;
    look.centreY = 7;
    FrameSetup half;
    // {1, 2} here and 0.5 in the Placement describe the same half resolution.
    half.downsampleX = half.downsampleY = {1, 2};
    Placement halfPlace;
    halfPlace.downsampleX = halfPlace.downsampleY = 0.5;
    EXPECT_TRUE(nearImage(renderLook(look, GetParam(), source, &layer, half),
                          referenceRender(look, source, &layer, halfPlace), toleranceOf(depth())));
    FrameSetup wide;
    wide.pixelAspect = {2, 1};
    Placement widePlace;
    widePlace.pixelAspect = 2;
    // Without downsampling the centre is in render pixels again; pixels two wide give the ellipse
    // half as many columns.
    look.centreX = 5;
    look.centreY = 3.5;
    EXPECT_TRUE(nearImage(renderLook(look, GetParam(), source, &layer, wide),
                          referenceRender(look, source, &layer, widePlace), toleranceOf(depth())));
}

// Rows whose samples fill the row's batch several times over (25 a pixel across 40 columns),
// and pixels of 20 x 20 samples that each fill it alone.
TEST_P(CrystorbRender, RowsOfManySamplesMatchTheReference)
{
    Look look = looks()[1].look;
    look.centreX = 20;
    look.centreY = 1.5;
    // On 40×3, s = 40/640 + 3/480 = 0.06875, so radius 300 is about 20.6 pixels and the sphere
    // spans the strip.
    look.radiusX = look.radiusY = 300;
    const HostImage wide = noiseImage(40, 3, depth(), 17, false);
    // 5 and 16 give 25 and 256 samples a pixel.
    for (int antiAliasing : {5, 16}) {
        look.antiAliasing = antiAliasing;
        EXPECT_TRUE(nearImage(renderLook(look, GetParam(), wide),
                              referenceRender(look, wide, nullptr), toleranceOf(depth())))
            << "anti-aliasing " << antiAliasing;
    }
    const HostImage small = noiseImage(5, 3, depth(), 18, false);
    look.centreX = 2.5;
    // 20×20 = 400 samples a pixel on a 5×3 frame.
    look.antiAliasing = 20;
    EXPECT_TRUE(nearImage(renderLook(look, GetParam(), small),
                          referenceRender(look, small, nullptr), toleranceOf(depth())));
}

// Each test of the fixture runs once for every setup in kSetups, named by setupName.
INSTANTIATE_TEST_SUITE_P(Setups, CrystorbRender, ::testing::ValuesIn(kSetups),
                         [](const auto& info) { return setupName(info.param); });

// Columns and rows of the middle row and column that the sphere changes.
std::pair<int, int> extent(const HostImage& out)
{
    // Counts pixels whose first colour channel is nonzero; on the black sources used below, only
    // the sphere makes it so.
    int columns = 0, rows = 0;
    for (int x = 0; x < out.width(); ++x)
        columns += out.channel(x, out.height() / 2, 1) != 0;
    for (int y = 0; y < out.height(); ++y)
        rows += out.channel(out.width() / 2, y, 1) != 0;
    return {columns, rows};
}

// The ellipse keeps its shape in full-resolution pixels: half as many render pixels at half
// resolution, half as many columns with pixels twice as wide.
TEST(CrystorbShape, TheEllipseKeepsItsShapeInFullResolutionPixels)
{
    ControlClockScope clock;
    Look look;
    look.radiusX = 100;   // about 15 and 7.5 pixels
    look.radiusY = 50;
    look.centreX = 20;
    look.centreY = 20;
    look.materialColour[0] = 1;
    // s = 41/640 + 41/480 ≈ 0.149 gives those radii; transparency 0 shows the white material in
    // place of the black source.
    look.transparency = 0;
    HostImage full(41, 41, 8);
    full.fill(255, 0, 0, 0);
    HostImage half(21, 21, 8);
    half.fill(255, 0, 0, 0);
    const auto [fullColumns, fullRows] = extent(renderLook(look, {8, RenderPath::Smart}, full));
    // The extent must be twice as wide as it is tall, within 3 pixels either way.
    EXPECT_GT(fullColumns, 2 * fullRows - 3);
    EXPECT_LT(fullColumns, 2 * fullRows + 3);

    FrameSetup reduced;
    reduced.downsampleX = reduced.downsampleY = {1, 2};
    look.centreX = look.centreY = 21;   // the render centre of the half-resolution frame
    // Each render pixel covers two full-resolution ones, so both counts halve, within 1.5.
    const auto [halfColumns, halfRows] = extent(renderLook(look, {8, RenderPath::Smart}, half, nullptr, reduced));
    EXPECT_NEAR(halfColumns, fullColumns / 2.0, 1.5);
    EXPECT_NEAR(halfRows, fullRows / 2.0, 1.5);

    FrameSetup wide;
    wide.pixelAspect = {2, 1};
    look.centreX = look.centreY = 20;
    const auto [wideColumns, wideRows] = extent(renderLook(look, {8, RenderPath::Smart}, full, nullptr, wide));
    // Pixels twice as wide halve the columns and leave the rows unchanged.
    EXPECT_NEAR(wideColumns, fullColumns / 2.0, 1.5);
    EXPECT_EQ(wideRows, fullRows);
}

// Controls at the ends of their valid ranges and pixels that are not numbers: no crash, no
// NaN or infinity written, and a render in bounds.
TEST(CrystorbHostile, ExtremeControlsAndPixelsGiveFinitePictures)
{
    ControlClockScope clock;
    const double largest = std::numeric_limits<double>::max();
    std::vector<Look> hostile;
    // Each hostile look starts at anti-aliasing 2 and changes one group of controls to an extreme.
    auto add = [&](auto change) {
        Look l;
        l.antiAliasing = 2;
        change(l);
        hostile.push_back(l);
    };
    add([](Look& l) { l.radiusX = l.radiusY = 1e17; });
    add([&](Look& l) { l.radiusX = largest; l.radiusY = 3; });
    add([&](Look& l) { l.refraction = largest; });
    add([&](Look& l) { l.refraction = -1e300; l.outside = 2; });
    add([&](Look& l) { l.refraction = 1e300; l.outside = 3; });
    add([&](Look& l) { l.refraction = 1e300; l.outside = 4; });
    add([&](Look& l) { l.specular = largest; l.diffuse = largest; });
    add([&](Look& l) { l.shininess = largest; });
    add([](Look& l) { l.shininess = 1e-300; l.lightTilt = 170; });
    add([](Look& l) { l.lightTilt = 17400; l.antiAliasing = 1; });   // cosine exactly −0.5
    add([&](Look& l) { l.direction = 1e300; l.lightDirection = -1e300; });
    add([&](Look& l) { l.colourCurve = l.fresnelCurve = l.transparencyCurve = largest; });
    add([](Look& l) { l.antiAliasing = 20; });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (int depth : {8, 16, 32}) {
        HostImage source = noiseImage(9, 6, depth, 12, false);
        HostImage layer = noiseImage(4, 5, depth, 13, false);
        if (depth == 32) {
            // Only the float images get non-numbers and an out-of-range value.
            source.setPixel(4, 3, nan, inf, -inf, 3e38);
            layer.setPixel(2, 2, 1, nan, inf, 0.5);
        }
        for (std::size_t k = 0; k < hostile.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "depth " << depth << ", case " << k);
            const HostImage out = renderLook(hostile[k], {depth, RenderPath::Smart}, source, &layer);
            // Finiteness is the only check; the values themselves are not compared.
            EXPECT_TRUE(allFinite(out));
        }
    }
}

// One NaN or infinite channel of a float source reads as 0.
TEST(CrystorbHostile, ChannelsThatAreNotNumbersRenderAsZero)
{
    ControlClockScope clock;
    // Both images come from the same seed and differ only at (5, 3), which the default sphere
    // covers.
    HostImage poisoned = noiseImage(11, 7, 32, 14, false);
    HostImage zeroed = noiseImage(11, 7, 32, 14, false);
    // NaN and then infinity, in the alpha and one colour, must render exactly as zeros do.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        poisoned.setPixel(5, 3, bad, 0.5, bad, 0.25);
        zeroed.setPixel(5, 3, 0, 0.5, 0, 0.25);
        Look look;
        look.antiAliasing = 2;
        EXPECT_TRUE(sameImage(renderLook(look, {32, RenderPath::Smart}, poisoned),
                              renderLook(look, {32, RenderPath::Smart}, zeroed)));
    }
}

TEST(CrystorbProgress, EachRowReportsOnceOutOfTheHeight)
{
    ControlClockScope clock;
    // A host of its own, so that the progress observer is attached before the render.
    auto sim = harness.host();
    std::multiset<A_long> done;
    std::set<A_long> totals;
    sim->setProgressObserver([&](A_long d, A_long t) {
        done.insert(d);
        totals.insert(t);
    });
    const HostImage source = noiseImage(5, 9, 8, 15, false);
    HostImage out(5, 9, 8);
    FrameSetup frame = frameOf(Look{});
    ASSERT_EQ(harness.render(*sim, frame, source, out), PF_Err_NONE);
    // A multiset, so a row reported twice fails: rows 0 to 8 once each, always out of 9.
    EXPECT_EQ(done, (std::multiset<A_long>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(totals, std::set<A_long>{9});
}

// The harness's checks on a frame with a refraction layer, anti-aliasing and the outside
// colour.
FrameSetup busyFrame(int depth = 8, RenderPath path = RenderPath::Smart)
{
    // Static, so the layers outlive the returned frame, which keeps only a pointer; there is one
    // per depth.
    static const HostImage layer8 = noiseImage(7, 5, 8, 16, false);
    static const HostImage layer16 = noiseImage(7, 5, 16, 16, false);
    static const HostImage layer32 = noiseImage(7, 5, 32, 16, false);
    // The outside-colour look with 9 samples a pixel, on a 13×9 frame over a 7×5 layer.
    Look look = looks()[3].look;
    look.antiAliasing = 3;
    FrameSetup frame = frameOf(look, {depth, path});
    frame.width = 13;
    frame.height = 9;
    frame.layers[kRefractionLayer] = depth == 8 ? &layer8 : depth == 16 ? &layer16 : &layer32;
    return frame;
}

TEST(CrystorbHarness, TheSameOutputForEveryThreadCount)
{
    ControlClockScope clock;
    for (int depth : {8, 16, 32})
        harness.expectSameOutputForEveryThreadCount(busyFrame(depth));
}

TEST(CrystorbHarness, SmartAndLegacyPathsAgree)
{
    ControlClockScope clock;
    for (int depth : {8, 16}) {
        harness.expectSmartAndLegacyAgree(busyFrame(depth));
        harness.expectSmartAndLegacyAgree(frameOf(Look{}, {depth, RenderPath::Smart}));
    }
}

TEST(CrystorbHarness, FailuresAndAbortsComeBackWithNothingOutstanding)
{
    ControlClockScope clock;
    for (RenderPath path : {RenderPath::Smart, RenderPath::Legacy}) {
        // Both paths at 8 bits: every allocation failure must be reported, and aborts must stop
        // the render.
        harness.expectEachAllocationFailureReported(busyFrame(8, path));
        harness.expectAbortsStopTheRender(busyFrame(8, path));
    }
}

TEST(CrystorbHarness, TinyAndPaddedImages)
{
    ControlClockScope clock;
    struct Size {
        int width, height, padding;
    };
    // Single pixels, single rows and columns, and rows padded past their width.
    for (const Size& size : {Size{1, 1, 0}, Size{1, 9, 0}, Size{9, 1, 0}, Size{2, 2, 16}, Size{12, 7, 8}}) {
        for (const RenderSetup& setup : kSetups) {
            SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height << " "
                                              << setupName(setup));
            Look look;
            look.centreX = size.width / 2.0;
            look.centreY = size.height / 2.0;
            // Even on a 1×1 frame, s ≈ 0.0036 makes radius 5000 about 18 pixels, so the sphere
            // covers every frame here.
            look.radiusX = look.radiusY = 5000;
            look.antiAliasing = 2;
            FrameSetup frame = frameOf(look, setup);
            frame.width = size.width;
            frame.height = size.height;
            // Padding scales by depth / 8: a padding of 16 becomes 16, 32 and 64 at 8, 16 and 32
            // bits.
            frame.rowPadding = size.padding * (setup.depth / 8);
            // The reference reads the same source that the harness feeds the effect.
            const HostImage source = harness.source(frame);
            const HostImage out = harness.renderWith(frame);
            EXPECT_TRUE(allFinite(out));
            EXPECT_TRUE(nearImage(out, referenceRender(look, source, nullptr), toleranceOf(setup.depth)));
        }
    }
}

TEST(CrystorbHarness, TheParameterListIsSound)
{
    // Checks the declared parameter list alone; nothing renders, so there is no clock scope.
    CrystorbAEHost object = makeDeliverable<CrystorbAEHost, Deliverable::Crystorb>();
    hostsim::testing::expectSoundParameterList(*object.parameters());
}

} // namespace
} // namespace quorvane::crystorbtest
