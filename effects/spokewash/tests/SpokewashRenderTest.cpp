// Spokewash end to end through the simulated host: the controls as registered and greyed out,
// the selection layer input, renders against the pipeline run directly, views, tiny and
// hostile frames, and the checks every effect passes (allocation failures, aborts, threads,
// smart and legacy paths).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SpokewashAEHost.h"
#include "host/ae/EntryPoint.h"
#include "hostsim/testing/PluginFileChecks.h"
#include "hostsim/testing/EffectHarness.h"
#include "image/tests/ImageTestSupport.h"
#include "threads/DebugLog.h"

// Declared here so that each harness can drive the entry point linked into this test binary.
extern "C" PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamDef* params[], PF_LayerDef* output, void* extra);

namespace quorvane::spokewashtest {
namespace {

using hostsim::HostImage;
using hostsim::HostSimulation;
using hostsim::RenderPath;
using hostsim::testing::allFinite;
using hostsim::testing::ControlClockScope;
using hostsim::testing::EffectHarness;
using hostsim::testing::FrameSetup;
using hostsim::testing::fullScale;
using hostsim::testing::kSetups;
using hostsim::testing::nearImage;
using hostsim::testing::noiseImage;
using hostsim::testing::RenderSetup;
using hostsim::testing::sameImage;

// Host ids of the controls. Gamma correction has id 55 but is registered ninth, and ids left
// unnamed here (such as 20, 22–40, 45, 46 and 52) are never set by these tests.
enum Id {
    kView = 1, kOrigin, kBrightness, kStrength, kStart, kResistance, kContrast, kGamma,
    kMode = 9, kInvert, kBlend, kLightGroup, kLowColour, kHighColour, kBalance, kLightGroupEnd,
    kSelectionGroup = 17, kSelectionEnable, kSelectionLayer, kLuminanceStart = 21,
    kSelectionGroupEnd = 41, kChannelGroup = 42, kChannelEnable, kChannelRed, kChannelAlpha = 47,
    kChannelGroupEnd = 48, kOffsetGroup = 49, kOffsetEnable, kOffsetHue, kOffsetLuminance = 53,
    kOffsetGroupEnd = 54, kGammaCorrection = 55,
};

// Values of the controls a test sets, as the user sets them.
struct Controls {
    int view = 1;
    double originX = 5.25;
    double originY = 3.5;
    double brightness = 1;
    double strength = 0.5;
    double start = 0.5;
    double resistance = 0.2;
    double contrast = 0;
    double gamma = 1;
    bool gammaCorrection = true;
    int mode = 1;
    bool invert = false;
    // Blend 23 is the one the tiny-frame test treats as the replace blend.
    int blend = 23;
    double low[3] = {1, 1, 1};
    double high[3] = {1, 1, 1};
    double balance = 0;
    bool selection = false;
    double luminanceStart = 0;
    bool channels = false;
    double red = 1;
    double alpha = 1;
    bool offset = false;
    double hue = 0;
    double luminance = 0;
};

// Each control is looked up by its id, so a change in registration order does not move values to
// the wrong control. The green and blue weights are left at their host defaults.
void apply(HostSimulation& sim, const Controls& c)
{
    sim.setInt(sim.indexOfId(kView), c.view);
    sim.setPoint(sim.indexOfId(kOrigin), c.originX, c.originY);
    sim.setFloat(sim.indexOfId(kBrightness), c.brightness);
    sim.setFloat(sim.indexOfId(kStrength), c.strength);
    sim.setFloat(sim.indexOfId(kStart), c.start);
    sim.setFloat(sim.indexOfId(kResistance), c.resistance);
    sim.setFloat(sim.indexOfId(kContrast), c.contrast);
    sim.setFloat(sim.indexOfId(kGamma), c.gamma);
    sim.setInt(sim.indexOfId(kGammaCorrection), c.gammaCorrection);
    sim.setInt(sim.indexOfId(kMode), c.mode);
    sim.setInt(sim.indexOfId(kInvert), c.invert);
    sim.setInt(sim.indexOfId(kBlend), c.blend);
    sim.setColor(sim.indexOfId(kLowColour), c.low[0], c.low[1], c.low[2]);
    sim.setColor(sim.indexOfId(kHighColour), c.high[0], c.high[1], c.high[2]);
    sim.setFloat(sim.indexOfId(kBalance), c.balance);
    sim.setInt(sim.indexOfId(kSelectionEnable), c.selection);
    sim.setFloat(sim.indexOfId(kLuminanceStart), c.luminanceStart);
    sim.setInt(sim.indexOfId(kChannelEnable), c.channels);
    sim.setFloat(sim.indexOfId(kChannelRed), c.red);
    sim.setFloat(sim.indexOfId(kChannelAlpha), c.alpha);
    sim.setInt(sim.indexOfId(kOffsetEnable), c.offset);
    sim.setFloat(sim.indexOfId(kOffsetHue), c.hue);
    sim.setFloat(sim.indexOfId(kOffsetLuminance), c.luminance);
}

// The image is described as its own full frame, with no sub-region. The description points into
// the image's pixels without copying them, so the image must outlive it.
ImageInfo describe(const HostImage& image)
{
    ImageInfo info;
    info.data = image.view().data;
    info.width = info.fullWidth = image.width();
    info.height = info.fullHeight = image.height();
    info.rowBytes = image.rowBytes();
    info.depth = image.depth();
    info.valid = true;
    return info;
}

// The pipeline run directly on the same pixels with the controls' values.
void runDirectly(const Controls& c, const HostImage& source, HostImage& output)
{
    // A generic lambda gives one body for the three pixel types, which are chosen by depth below.
    auto run = [&]<class Array>() {
        using Mult = typename SpokewashImages<Array>::Mult;
        testing::RecordingHost host(1);
        SpokewashEffect<Array, Mult> effect(&host);
        // The direct run has no separate layer, so the source also serves as the selection input.
        effect.source = effect.selection = Array(describe(source));
        effect.output = Array(describe(output));
        effect.strength = c.strength;
        effect.start = c.start;
        // The radius is the resistance times half the frame's diagonal. For the default 11 × 7
        // frame this is sqrt(121 + 49) ≈ 13.04, halved to 6.52, times 0.2 ≈ 1.30 pixels.
        effect.resistanceRadius =
            c.resistance * std::sqrt(double(source.width()) * source.width() +
                                     double(source.height()) * source.height()) * 0.5;
        effect.invertGradient = c.invert;
        effect.mode = c.mode;
        effect.view = c.view;
        effect.originX = c.originX;
        effect.originY = c.originY;
        HslSelectionParams& p = effect.selectionParams;
        // View 3 shows only the selection.
        p.selectionOnly = c.view == 3;
        p.enabled = c.selection;
        // The control is on a 0–255 scale, and the selection parameters take 0–1.
        p.lumStart = c.luminanceStart / 255;
        CompositeSettings& s = effect.composite;
        s.brightness = c.brightness;
        s.colourBalance = c.balance;
        for (int i = 0; i < 3; ++i) {
            s.lowColour[i] = static_cast<float>(c.low[i]);
            s.highColour[i] = static_cast<float>(c.high[i]);
        }
        s.contrast = c.contrast;
        // The control is the gamma, and the composite takes its inverse; gamma 0 becomes
        // +infinity.
        s.inverseGamma = 1 / c.gamma;
        s.gammaCorrection = c.gammaCorrection;
        s.channelsEnabled = c.channels;
        s.redWeight = c.red;
        s.alphaWeight = c.alpha;
        s.offsetEnabled = c.offset;
        s.offsetHue = c.hue;
        s.offsetLuminance = c.luminance;
        s.blendMode = c.blend;
        // ASSERT_EQ here returns only from the lambda, but the failure is still recorded for the
        // test.
        ASSERT_EQ(effect.run(0, 1), 0);
    };
    // Depths other than 8 and 16 are treated as float.
    switch (source.depth()) {
    case 8: run.template operator()<Image8>(); break;
    case 16: run.template operator()<Image16>(); break;
    default: run.template operator()<ImageFloat>(); break;
    }
}

class SpokewashRender : public ::testing::TestWithParam<RenderSetup> {
protected:
    ControlClockScope clock;
    EffectHarness harness{&EntryPointFunc};

    // The controls are captured by value, so the callback stays valid after the caller's Controls
    // is gone. The default frame is 11 × 7.
    FrameSetup frame(const Controls& c, int width = 11, int height = 7) const
    {
        FrameSetup f;
        f.width = width;
        f.height = height;
        f.depth = GetParam().depth;
        f.path = GetParam().path;
        f.controls = [c](HostSimulation& sim) { apply(sim, c); };
        return f;
    }
};

struct Setting {
    const char* name;
    std::function<void(Controls&)> change;
};

// Each entry changes only what it names, starting from the Controls defaults.
const Setting kSettings[] = {
    {"defaults", [](Controls&) {}},
    {"colourSplit", [](Controls& c) { c.mode = 2; c.strength = 1; }},
    {"inverted", [](Controls& c) { c.mode = 2; c.invert = true; c.start = 0; }},
    {"outward", [](Controls& c) { c.start = -0.5; c.resistance = 0; c.gammaCorrection = false; }},
    {"originAbove", [](Controls& c) { c.originX = 3.75; c.originY = -6.5; c.strength = 0.8; }},
    {"originRightBelow", [](Controls& c) { c.originX = 14.5; c.originY = 9.25; c.mode = 2; }},
    {"strengthZero", [](Controls& c) { c.strength = 0; }},
    {"lights", [](Controls& c) {
         c.low[0] = 0.25; c.high[2] = 0.5; c.balance = 0.25; c.contrast = 0.5; c.gamma = 2.2;
         c.brightness = 2.5; }},
    {"channelsAndOffset", [](Controls& c) {
         c.channels = true; c.red = 0.5; c.alpha = 0.75; c.offset = true; c.hue = 0.25;
         c.luminance = -0.25; c.brightness = 3; }},
    {"screen", [](Controls& c) { c.blend = 3; }},
    {"selected", [](Controls& c) { c.selection = true; c.luminanceStart = 100; c.blend = 1; }},
    {"viewSelected", [](Controls& c) { c.view = 2; c.selection = true; c.luminanceStart = 80; }},
    {"viewSelection", [](Controls& c) { c.view = 3; c.selection = true; c.luminanceStart = 80; }},
};

TEST_P(SpokewashRender, RendersAsThePipelineRunDirectly)
{
    for (const Setting& setting : kSettings) {
        SCOPED_TRACE(setting.name);
        Controls c;
        setting.change(c);
        const FrameSetup f = frame(c);
        const HostImage out = harness.renderWith(f);
        const HostImage source = harness.source(f);
        HostImage expected(f.width, f.height, f.depth);
        runDirectly(c, source, expected);
        // The host render must match the direct run exactly at every depth; at float depth it must
        // also contain no NaN or infinity.
        EXPECT_TRUE(sameImage(out, expected));
        if (f.depth == 32) {
            EXPECT_TRUE(allFinite(out));
        }
    }
}

// Strength 0 runs neither the move nor a kernel: the selection stage, the linear light and
// the composite report a row each, and with gamma 1 and no correction an opaque picture
// comes back within the table's quantisation.
TEST_P(SpokewashRender, StrengthZeroCompositesThePictureItself)
{
    Controls c;
    c.strength = 0;
    c.originX = 3.9;
    c.originY = 2.2;
    FrameSetup f = frame(c);
    f.opaque = true;
    // With strength 0, exactly three stages report one progress call per row.
    EXPECT_EQ(harness.counted(f, &hostsim::Counters::progressCalls), 3 * f.height);
    c.gammaCorrection = false;
    f = frame(c);
    f.opaque = true;
    // The allowed difference is one level at integer depths and 1e-6 at float depth, to absorb the
    // gamma table's quantisation.
    const double unit = GetParam().depth == 32 ? 1e-6 : 1;
    EXPECT_TRUE(nearImage(harness.renderWith(f), harness.source(f), unit));
}

TEST_P(SpokewashRender, ViewsOfTheSelectionAreOpaque)
{
    for (int view : {2, 3}) {
        Controls c;
        c.view = view;
        const HostImage out = harness.renderWith(frame(c));
        const double max = fullScale(GetParam().depth);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                // Channel 0 must be at full scale for every pixel in both selection views. View 3
                // also expects channel 1 at full scale, since no range is chosen.
                EXPECT_EQ(out.channel(x, y, 0), max);
                if (view == 3) {   // no range chosen: everything shows as selected
                    EXPECT_EQ(out.channel(x, y, 1), max);
                }
            }
    }
}

TEST_P(SpokewashRender, SameOutputForEveryThreadCount)
{
    for (int mode : {1, 2}) {
        Controls c;
        c.mode = mode;
        c.originX = -4.5;
        // One origin lies left of the 23 × 17 frame and one lies beyond its right edge, so rays
        // run in both directions across any split between threads.
        harness.expectSameOutputForEveryThreadCount(frame(c, 23, 17));
        c.originX = 11.75;
        harness.expectSameOutputForEveryThreadCount(frame(c, 23, 17));
    }
}

TEST_P(SpokewashRender, FailuresReturnTheirCodeAndEveryBuffer)
{
    for (int mode : {1, 2}) {
        Controls c;
        c.mode = mode;
        // Both modes, and view 2, exercise different buffers, so each is checked for every
        // allocation failure and for aborts.
        harness.expectEachAllocationFailureReported(frame(c));
        harness.expectAbortsStopTheRender(frame(c));
    }
    Controls selected;
    selected.view = 2;
    harness.expectEachAllocationFailureReported(frame(selected));
    harness.expectAbortsStopTheRender(frame(selected));
}

// 1 × 1, one row, one column, padded rows: no crash, nothing outstanding; a single pixel has no
// rays and comes out transparent with the replace blend.
TEST_P(SpokewashRender, TinyAndPaddedFrames)
{
    for (int mode : {1, 2}) {
        Controls c;
        c.mode = mode;
        c.originX = 0.5;
        c.originY = 0.5;
        const HostImage one = harness.renderWith(frame(c, 1, 1));
        // The 1 × 1 frame must come out with every channel at 0.
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_EQ(one.channel(0, 0, ch), 0);
        for (auto [w, h] : {std::pair{1, 9}, std::pair{13, 1}}) {
            c.originX = 0.25 * w;
            c.originY = 0.75 * h;
            const HostImage out = harness.renderWith(frame(c, w, h));
            if (GetParam().depth == 32) {
                EXPECT_TRUE(allFinite(out));
            }
        }
        FrameSetup padded = frame(c, 9, 6);
        // The padding scales with depth: 8, 16 and 32 bytes for depths 8, 16 and 32.
        padded.rowPadding = 8 * (GetParam().depth / 8);
        harness.renderWith(padded);
    }
}

// A selection layer of another size and position, downsampling and a pixel aspect of 2.
TEST_P(SpokewashRender, LayersResolutionsAndPixelAspect)
{
    Controls c;
    c.selection = true;
    c.luminanceStart = 60;
    // The 7 × 12 layer differs from the 11 × 7 frame in size, and it must change the render
    // compared with having no layer.
    const HostImage layer = noiseImage(7, 12, GetParam().depth, 9, false);
    FrameSetup f = frame(c);
    f.layers[kSelectionLayer] = &layer;
    const HostImage withLayer = harness.renderWith(f);
    EXPECT_FALSE(sameImage(withLayer, harness.renderWith(frame(c))));
    // Half resolution on both axes.
    f.downsampleX = f.downsampleY = {1, 2};
    harness.renderWith(f);
    f.downsampleX = f.downsampleY = {1, 1};
    f.pixelAspect = {2, 1};
    harness.renderWith(f);
}

TEST_P(SpokewashRender, HostileValuesGiveAFinitePicture)
{
    // Close to DBL_MAX, so that products and sums of control values can overflow.
    const double huge = 1.7e308;
    const std::function<void(Controls&)> changes[] = {
        [](Controls& c) { c.brightness = 1e307; },
        [huge](Controls& c) { c.brightness = huge; c.offset = true; c.contrast = huge; },
        [](Controls& c) { c.gamma = 0; c.brightness = 4; },
        [](Controls& c) { c.gamma = 0.01; c.mode = 2; c.brightness = 50; },
        [huge](Controls& c) { c.resistance = huge; c.strength = 9999; c.start = -9999; },
        [huge](Controls& c) { c.channels = true; c.red = huge; c.alpha = huge; },
        [](Controls& c) { c.originX = -30000; c.originY = 30000; c.strength = 9999; },
    };
    for (const auto& change : changes) {
        Controls c;
        change(c);
        const HostImage out = harness.renderWith(frame(c));
        EXPECT_TRUE(allFinite(out));
    }
}

// One instantiation for each entry in kSetups, named by its setup.
INSTANTIATE_TEST_SUITE_P(Setups, SpokewashRender, ::testing::ValuesIn(kSetups),
                         [](const auto& info) { return hostsim::testing::setupName(info.param); });

TEST(SpokewashPaths, SmartAndLegacyAgree)
{
    ControlClockScope clock;
    EffectHarness harness(&EntryPointFunc);
    // Only depths 8 and 16 are compared between the smart and legacy paths.
    for (int depth : {8, 16}) {
        FrameSetup f;
        f.depth = depth;
        f.controls = [](HostSimulation& sim) {
            Controls c;
            c.mode = 2;
            apply(sim, c);
        };
        harness.expectSmartAndLegacyAgree(f);
    }
}

TEST(SpokewashControls, RegisteredInTheirOrderWithTheirFlags)
{
    ControlClockScope clock;
    EffectHarness harness(&EntryPointFunc);
    auto sim = harness.host();
    const auto& registered = sim->registrations();
    // 55 registrations are expected, one for each id from 1 to 55.
    ASSERT_EQ(registered.size(), 55u);
    for (std::size_t i = 0; i < registered.size(); ++i) {
        // Place i holds id i + 1 for the first eight places, place 8 holds id 55, and every later
        // place i holds id i.
        const A_long expectedId = i < 8 ? A_long(i + 1) : i == 8 ? 55 : A_long(i);
        EXPECT_EQ(registered[i].def.id, expectedId) << i;
        // Only the view and the selection check box are supervised, because changing them regreys
        // other controls.
        const bool supervised = expectedId == kView || expectedId == kSelectionEnable;
        EXPECT_EQ((registered[i].def.flags & PF_ParamFlag_SUPERVISE) != 0, supervised) << expectedId;
    }
    // Places 13 and 14 are the low and high colours, and places 12 and 16 open and close the light
    // group.
    EXPECT_EQ(registered[1].def.param_type, PF_Param_POINT);
    EXPECT_EQ(registered[13].def.param_type, PF_Param_COLOR);
    EXPECT_EQ(registered[14].def.param_type, PF_Param_COLOR);
    EXPECT_EQ(registered[12].def.param_type, PF_Param_GROUP_START);
    EXPECT_EQ(registered[16].def.param_type, PF_Param_GROUP_END);

    SpokewashAEHost object = makeDeliverable<SpokewashAEHost, Deliverable::Spokewash>();
    hostsim::testing::expectSoundParameterList(*object.parameters());
    std::string name;
    // Asking for layer input 1 must return −1 and leave the name empty.
    EXPECT_EQ(object.layerInput(1, &name), -1);
    EXPECT_TRUE(name.empty());
}

TEST(SpokewashControls, EnablingFollowsTheViewModeAndCheckBoxes)
{
    ControlClockScope clock;
    EffectHarness harness(&EntryPointFunc);
    auto sim = harness.host();
    auto disabled = [&](A_long id) { return sim->isDisabled(sim->indexOfId(id)); };
    auto update = [&](int view, int mode, bool selection, bool channels, bool offset) {
        sim->setInt(sim->indexOfId(kView), view);
        sim->setInt(sim->indexOfId(kMode), mode);
        sim->setInt(sim->indexOfId(kSelectionEnable), selection);
        sim->setInt(sim->indexOfId(kChannelEnable), channels);
        sim->setInt(sim->indexOfId(kOffsetEnable), offset);
        ASSERT_EQ(sim->updateParamsUI(), PF_Err_NONE);
    };
    update(1, 1, false, false, false);
    // In mode 1 with every check box off, invert and the controls behind each check box are greyed
    // out, while the origin and the check boxes themselves stay available.
    EXPECT_TRUE(disabled(kInvert));
    EXPECT_TRUE(disabled(kChannelRed));
    EXPECT_TRUE(disabled(kOffsetHue));
    EXPECT_TRUE(disabled(kSelectionLayer));
    EXPECT_FALSE(disabled(kOrigin));
    EXPECT_FALSE(disabled(kChannelEnable));
    update(1, 2, true, true, true);
    EXPECT_FALSE(disabled(kInvert));
    EXPECT_FALSE(disabled(kChannelRed));
    EXPECT_FALSE(disabled(kOffsetHue));
    EXPECT_FALSE(disabled(kSelectionLayer));
    EXPECT_FALSE(disabled(kLuminanceStart));
    for (int view : {2, 3}) {
        update(view, 2, true, true, true);
        // In views 2 and 3 only ids 17 to 41, the selection group, stay available. The view, id 1,
        // lies outside the loop and is checked separately.
        for (A_long id = 2; id <= 55; ++id) {
            const bool selectionGroup = id >= kSelectionGroup && id <= kSelectionGroupEnd;
            EXPECT_EQ(disabled(id), !selectionGroup) << "control " << id << " view " << view;
        }
        EXPECT_FALSE(disabled(kView));
    }
    // With selection off in view 2, the group and its check box stay available, but the layer is
    // greyed out.
    update(2, 1, false, false, false);
    for (A_long id : {kSelectionGroup, kSelectionEnable, kSelectionGroupEnd})
        EXPECT_FALSE(disabled(id)) << id;
    EXPECT_TRUE(disabled(kSelectionLayer));
}

// The one object keeps its host indices: a second host session sees the same controls and
// the selection layer still reaches the render.
TEST(SpokewashControls, TheObjectOutlivesEachCommand)
{
    ControlClockScope clock;
    EffectHarness harness(&EntryPointFunc);
    for (int session = 0; session < 2; ++session) {
        auto sim = harness.host();
        // The selection layer's host index is expected to be 20 in both sessions, one more than
        // its place in the registrations.
        EXPECT_EQ(sim->indexOfId(kSelectionLayer), 20);
        Controls c;
        c.selection = true;
        c.luminanceStart = 120;
        FrameSetup f;
        f.controls = [c](HostSimulation& s) { apply(s, c); };
        const HostImage layer = noiseImage(11, 7, 8, 4, true);
        f.layers[kSelectionLayer] = &layer;
        const HostImage source = harness.source(f);
        HostImage out(11, 7, 8);
        EXPECT_EQ(harness.render(*sim, f, source, out), PF_Err_NONE);
        ASSERT_FALSE(sim->layerCheckouts().empty());
        // The last layer checked out during the render must be the one at that same index.
        EXPECT_EQ(sim->layerCheckouts().back().index, 20);
    }
}

TEST(SpokewashLibrary, TheShippedLibraryRendersAsTheLinkedEntryPoint)
{
    ControlClockScope clock;
    EffectHarness linked(&EntryPointFunc);
    FrameSetup f;
    f.controls = [](HostSimulation& sim) { apply(sim, Controls{}); };
    // SPOKEWASH_PLUGIN names the built library that the harness loads and compares with the linked
    // entry point.
    hostsim::testing::expectShippedRendersAsLinked(SPOKEWASH_PLUGIN, linked, f);
}

// The log lines of one plain render on one thread, in order, with their depths.
TEST(SpokewashDebugLog, TheRenderWritesItsLinesExactly)
{
    const std::string path = DebugLog::process().path();
    ASSERT_NO_FATAL_FAILURE(hostsim::testing::expectLogPathEndsWith(path, "spokewash_ae.log"));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The log's folders are removed at the end only if the file did not exist before this test.
    const bool existed = std::filesystem::exists(path);
    { std::ofstream create(path, std::ios::app); }
    // The size before the render marks where this render's lines start, so earlier log content is
    // ignored.
    const auto before = std::filesystem::file_size(path);

    ControlClockScope clock;
    EffectHarness harness(&EntryPointFunc);
    FrameSetup f;
    f.controls = [](HostSimulation& sim) { apply(sim, Controls{}); };
    // A single thread, so the four chunks appear in order, each with threadID 0.
    harness.renderWith(f, 1);

    std::ifstream in(path);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    text = text.substr(before);
    const std::string expected =
        "SpokewashEffect<C_Image, C_ImageMult>::render()\n"
        "    SpokewashFilter<C_Image, C_ImageSelection>::render()\n"
        "        SpokewashFilter<C_Image, C_ImageSelection>::render_chunk(thread_index(0), "
        "thread_iterations(4), threadID(0))\n"
        "        SpokewashFilter<C_Image, C_ImageSelection>::render_chunk(thread_index(1), "
        "thread_iterations(4), threadID(0))\n"
        "        SpokewashFilter<C_Image, C_ImageSelection>::render_chunk(thread_index(2), "
        "thread_iterations(4), threadID(0))\n"
        "        SpokewashFilter<C_Image, C_ImageSelection>::render_chunk(thread_index(3), "
        "thread_iterations(4), threadID(0))\n";
    EXPECT_EQ(text, expected);
    // This removes the folder two levels above the log file.
    if (!existed)
        std::filesystem::remove_all(std::filesystem::path(path).parent_path().parent_path());
}

} // namespace
} // namespace quorvane::spokewashtest

// The log lives under HOME: a folder of this run's own, so the test can switch it on. The
// kernels' tests reach the log before any command, so it is named here as the entry point
// names it.
static const bool kLogHome = [] {
    // Runs at static initialisation, before any test: each process gets its own HOME under the
    // temporary directory, named with the process id, and setenv overwrites any HOME already set.
    const std::string home = std::filesystem::temp_directory_path() /
                             ("spokewash-log-" + std::to_string(::getpid()));
    setenv("HOME", home.c_str(), 1);
    // The log file name is set here because the kernel tests write to the log before any command
    // has set it.
    quorvane::DebugLog::setProcessFileName(
        quorvane::identityOf(quorvane::Deliverable::Spokewash).logFileName);
    return true;
}();
