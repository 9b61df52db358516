// Tilefield end to end through the simulated host: its controls as registered, the map layer
// input, renders at every depth and path against the reference, other layer sizes, pixel
// sizes and tiny frames, and the harness's checks (allocation failures, aborts, threads).

#include <memory>
#include <vector>

#include "TilefieldAEHost.h"
#include "TilefieldTestSupport.h"
#include "hostsim/HostSimulation.h"
#include "hostsim/testing/EffectHarness.h"

// Drives the effect's entry point through a simulated host. apply writes Settings onto the
// controls by their stored ids, scaling the origin to full-resolution layer pixels. tilted and
// frameOf give a 13 × 9 frame with most terms in use. The tests check the registered control list
// and the single layer input. They also check renders at each setup from kSetups against
// referenceMosaic, including map targets, map sizes, downsampling, pixel aspect and tiny frames.
// Harness checks cover allocation failures, aborts, progress reports, thread counts and agreement
// between the smart and legacy paths.
extern "C" PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamDef* params[], PF_LayerDef* output, void* extra);

namespace quorvane::tilefieldtest {
namespace {

using hostsim::FrameRequest;
using hostsim::HostSimulation;
using hostsim::RenderPath;
using hostsim::testing::ControlClockScope;
using hostsim::testing::EffectHarness;
using hostsim::testing::FrameSetup;
using hostsim::testing::kSetups;
using hostsim::testing::RenderSetup;
using hostsim::testing::setupName;

// The stored ids of the controls (13 is not used).
enum ControlId {
    // The ids follow the registration order checked below. kAntiAliasing is pinned to 14, so the
    // ids after it run from 15 to 19.
    kOrigin = 1,
    kDirection,
    kResolution,
    kGridOffsetX,
    kGridOffsetY,
    kRotationOffsetX,
    kRotationOffsetY,
    kAspect,
    kShearAxis,
    kShearStrength,
    kPlane,
    kTiltAxis,
    kAntiAliasing = 14,
    kMapGroup,
    kMapLayer,
    kMapTarget,
    kMapStrength,
    kMapGroupEnd,
};

// Sets every control from the settings; the origin is given in render pixels and set in
// pixels of the full-resolution layer.
void apply(HostSimulation& sim, const Settings& s, double downsampleX = 1, double downsampleY = 1)
{
    // The origin is scaled up to layer pixels; with a downsample factor of 2, a render origin of
    // 6.5 is set as 13.
    sim.setPoint(sim.indexOfId(kOrigin), s.originX * downsampleX, s.originY * downsampleY);
    sim.setAngle(sim.indexOfId(kDirection), s.direction);
    sim.setFloat(sim.indexOfId(kResolution), s.resolution);
    sim.setFloat(sim.indexOfId(kGridOffsetX), s.gridOffsetX);
    sim.setFloat(sim.indexOfId(kGridOffsetY), s.gridOffsetY);
    sim.setFloat(sim.indexOfId(kRotationOffsetX), s.rotationOffsetX);
    sim.setFloat(sim.indexOfId(kRotationOffsetY), s.rotationOffsetY);
    sim.setFloat(sim.indexOfId(kAspect), s.aspect);
    sim.setAngle(sim.indexOfId(kShearAxis), s.shearAxis);
    sim.setFloat(sim.indexOfId(kShearStrength), s.shearStrength);
    sim.setAngle(sim.indexOfId(kPlane), s.plane);
    sim.setAngle(sim.indexOfId(kTiltAxis), s.tiltAxis);
    // The sample count per pixel side goes to the anti-aliasing slider.
    sim.setInt(sim.indexOfId(kAntiAliasing), s.samples);
    sim.setInt(sim.indexOfId(kMapTarget), s.mapTarget);
    sim.setFloat(sim.indexOfId(kMapStrength), s.mapStrength);
}

// Every term in use; angles that 16.16 degrees hold exactly.
Settings tilted()
{
    Settings s;
    s.originX = 6.5;
    s.originY = 3;
    s.direction = 20.5;
    s.resolution = 2.5;
    s.gridOffsetX = 0.25;
    s.rotationOffsetY = 0.75;
    s.aspect = 0.2;
    s.shearAxis = 45;
    s.shearStrength = 0.3;
    s.plane = 35;
    s.tiltAxis = 60;
    s.samples = 3;
    s.mapStrength = 1.25;
    return s;
}

// The controls lambda captures the settings by value, so the frame setup stays valid after the
// caller's Settings are gone.
FrameSetup frameOf(const Settings& s, int depth = 8, RenderPath path = RenderPath::Smart)
{
    FrameSetup frame;
    frame.width = 13;
    frame.height = 9;
    frame.depth = depth;
    frame.path = path;
    frame.controls = [s](HostSimulation& sim) { apply(sim, s); };
    return frame;
}

class TilefieldEffect : public ::testing::Test {
protected:
    // Each test gets its own clock scope and a harness bound to the effect's entry point.
    ControlClockScope clock;
    EffectHarness harness{&EntryPointFunc};
};

TEST_F(TilefieldEffect, TheParameterListIsSound)
{
    const TilefieldParameters parameters;
    hostsim::testing::expectSoundParameterList(parameters);
}

TEST_F(TilefieldEffect, RegistersEighteenControlsWithoutIdThirteen)
{
    auto sim = harness.host();
    const auto& registered = sim->registrations();
    // These are listed in registration order. Because id 13 is absent, the index equals the id
    // minus one up to id 12 and the id minus two after it.
    const std::vector<std::pair<A_long, PF_ParamType>> expected = {
        {1, PF_Param_POINT},        {2, PF_Param_ANGLE},        {3, PF_Param_FLOAT_SLIDER},
        {4, PF_Param_FLOAT_SLIDER}, {5, PF_Param_FLOAT_SLIDER}, {6, PF_Param_FLOAT_SLIDER},
        {7, PF_Param_FLOAT_SLIDER}, {8, PF_Param_FLOAT_SLIDER}, {9, PF_Param_ANGLE},
        {10, PF_Param_FLOAT_SLIDER}, {11, PF_Param_ANGLE},      {12, PF_Param_ANGLE},
        {14, PF_Param_SLIDER},      {15, PF_Param_GROUP_START}, {16, PF_Param_LAYER},
        {17, PF_Param_POPUP},       {18, PF_Param_FLOAT_SLIDER}, {19, PF_Param_GROUP_END}};
    // This is an ASSERT so that the fixed indices read below stay within the list.
    ASSERT_EQ(registered.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(registered[i].def.id, expected[i].first) << i;
        EXPECT_EQ(registered[i].def.param_type, expected[i].second) << i;
    }
    // Index 13 holds id 16, the map layer.
    EXPECT_EQ(registered[13].name, "-> \xC6\xAB\xD2\xC6\xB2\xE3...");   // -> 偏移层...
    EXPECT_EQ(registered[17].name, "");
    // The pop-up's four items: 大小 | 旋转 | 平面 | 轴.
    EXPECT_EQ(registered[15].def.u.pd.num_choices, 4);
    // Index 15 is id 17, the map-target pop-up; its default is the first item.
    EXPECT_EQ(registered[15].def.u.pd.value, 1);
    // Index 12 is id 14, the anti-aliasing slider: one sample by default, at most 999.
    EXPECT_EQ(registered[12].def.u.sd.value, 1);
    EXPECT_EQ(registered[12].def.u.sd.valid_max, 999);

    const TilefieldParameters parameters;
    EXPECT_EQ(parameters.mapGroup.def.key, "\xC6\xAB\xD2\xC6\xD7\xE9");               // 偏移组
    EXPECT_EQ(parameters.mapGroupEnd.def.key, "\xC6\xAB\xD2\xC6\xD7\xE9\xBD\xE1\xCA\xF8");  // 偏移组结束
    EXPECT_EQ(parameters.mapGroupEnd.def.label, "");
}

TEST_F(TilefieldEffect, TheMapLayerIsTheOnlyLayerInput)
{
    TilefieldAEHost host("", "", "", 1, 0, 0);
    // With the map's host index set to 15, input 0 reports that index and its name; there is no
    // input 1, so that query gives −1.
    host.map.hostIndex = 15;
    std::string name;
    EXPECT_EQ(host.layerInput(0, &name), 15);
    EXPECT_EQ(name, "\xC6\xAB\xD2\xC6\xB2\xE3");   // 偏移层
    EXPECT_EQ(host.layerInput(1, &name), -1);
}

// Renders through the host equal the reference at every depth and path: defaults, a tilted
// mosaic, and each map target with a map of the source's size and one smaller.
class TilefieldRenders : public TilefieldEffect, public ::testing::WithParamInterface<RenderSetup> {
protected:
    int depth() const { return GetParam().depth; }

    // Renders the source once through a fresh host and returns the output. Any error, and anything
    // the host still holds afterwards, fails the test.
    HostImage render(const Settings& s, const HostImage& source, const HostImage* map = nullptr,
                     PF_RationalScale downsample = {1, 1}, PF_RationalScale aspect = {1, 1})
    {
        auto sim = harness.host();
        // The factor is den / num, so a downsample of {1, 2} scales the origin by 2.
        apply(*sim, s, static_cast<double>(downsample.den) / downsample.num,
              static_cast<double>(downsample.den) / downsample.num);
        // The output has the source's size and depth, as the reference assumes.
        HostImage output(source.width(), source.height(), depth());
        FrameRequest request;
        request.source = source.view();
        request.output = output.view();
        // The map goes in under the index the host gave to control id 16.
        if (map)
            request.layers[sim->indexOfId(kMapLayer)] = map->view();
        request.path = GetParam().path;
        request.downsampleX = downsample;
        request.downsampleY = downsample;
        request.pixelAspect = aspect;
        EXPECT_EQ(sim->renderFrame(request), PF_Err_NONE);
        hostsim::expectNothingOutstanding(*sim);
        return output;
    }
};

TEST_P(TilefieldRenders, DefaultsGiveCellsOfFifteenRoundTheCentre)
{
    // No controls are set, so the host's defaults are compared with default Settings centred on
    // the frame.
    const HostImage source = noiseImage(37, 23, depth(), 31, false);
    auto sim = harness.host();
    HostImage output(37, 23, depth());
    FrameRequest request;
    request.source = source.view();
    request.output = output.view();
    request.path = GetParam().path;
    ASSERT_EQ(sim->renderFrame(request), PF_Err_NONE);
    Settings s;
    s.originX = 18.5;
    // 18.5 and 11.5 are half of 37 and 23, the frame's centre.
    s.originY = 11.5;
    EXPECT_TRUE(matchesReference(output, referenceMosaic(s, source)));
}

TEST_P(TilefieldRenders, MatchTheReference)
{
    const HostImage source = noiseImage(13, 9, depth(), 33, false, 8);
    EXPECT_TRUE(matchesReference(render(tilted(), source), referenceMosaic(tilted(), source)));
}

TEST_P(TilefieldRenders, EachMapTargetAndMapSizeMatchTheReference)
{
    const HostImage source = noiseImage(13, 9, depth(), 35, false);
    const HostImage sameSize = noiseImage(13, 9, depth(), 36, true);
    const HostImage smaller = noiseImage(6, 5, depth(), 37, false);
    Settings s = tilted();
    // In the reference, target 1 divides the resolution, 2 turns the direction, 3 turns the plane
    // and 4 turns the tilt axis.
    for (int target = 1; target <= 4; ++target)
        for (const HostImage* map : {&sameSize, &smaller}) {
            SCOPED_TRACE(::testing::Message() << "target " << target << ", map " << map->width());
            s.mapTarget = target;
            // The host lays a layer of another size centred on the source.
            const MapPlacement placement{map, (source.width() - map->width()) / 2,
                                         (source.height() - map->height()) / 2};
            EXPECT_TRUE(matchesReference(render(s, source, map),
                                         referenceMosaic(s, source, placement)));
        }
}

// Downsampled by 2 a rendered pixel is two of the full-resolution layer each way and the
// origin half as far in rendered pixels; with a pixel aspect of 2 the pixels are twice as wide.
TEST_P(TilefieldRenders, PixelSizesFollowDownsampleAndPixelAspect)
{
    const HostImage source = noiseImage(13, 9, depth(), 39, false);
    Settings s = tilted();
    s.pixelSizeX = 2;
    s.pixelSizeY = 2;
    // The render passes a factor of 2, so apply doubles the origin in layer pixels. The reference
    // keeps the render-pixel origin with pixel size 2.
    EXPECT_TRUE(matchesReference(render(s, source, nullptr, {1, 2}), referenceMosaic(s, source)));
    s.pixelSizeX = 2;
    s.pixelSizeY = 1;
    // A pixel aspect of {2, 1} corresponds to pixelSizeX 2 in the reference, with no downsampling.
    EXPECT_TRUE(
        matchesReference(render(s, source, nullptr, {1, 1}, {2, 1}), referenceMosaic(s, source)));
}

TEST_P(TilefieldRenders, TinyFrames)
{
    Settings s = tilted();
    // The reference inverts this value, so it gives a resolution factor of 2.5.
    s.resolution = 0.4;
    for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {2, 1}}) {
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        const HostImage source = noiseImage(w, h, depth(), 41, false);
        // The origin stays at the frame's centre; a 1 × 9 frame gives (0.5, 4.5).
        s.originX = w / 2.0;
        s.originY = h / 2.0;
        EXPECT_TRUE(matchesReference(render(s, source), referenceMosaic(s, source)));
    }
}

INSTANTIATE_TEST_SUITE_P(Setups, TilefieldRenders, ::testing::ValuesIn(kSetups),
                         [](const ::testing::TestParamInfo<RenderSetup>& info) {
                             return setupName(info.param);
                         });

// The harness's checks, without and with the map.
class TilefieldHarness : public TilefieldEffect, public ::testing::WithParamInterface<RenderSetup> {
protected:
    std::vector<FrameSetup> frames()
    {
        // Both setups share the tilted settings. The map setup also targets the plane and supplies
        // the 7 × 5 map layer.
        FrameSetup plain = frameOf(tilted(), GetParam().depth, GetParam().path);
        FrameSetup withMap = plain;
        Settings s = tilted();
        s.mapTarget = 3;
        withMap.controls = [s](HostSimulation& sim) { apply(sim, s); };
        // This stores a pointer to the fixture's member, so the returned setups are only usable
        // while the fixture exists.
        withMap.layers[kMapLayer] = &map;
        return {plain, withMap};
    }
    // This is built from GetParam, so the map has the depth of the setup under test.
    HostImage map = noiseImage(7, 5, GetParam().depth, 43, false);
};

TEST_P(TilefieldHarness, AllocationFailuresAndAborts)
{
    for (const FrameSetup& frame : frames()) {
        harness.expectEachAllocationFailureReported(frame);
        harness.expectAbortsStopTheRender(frame);
    }
}

// The splat reports rows 0 … H − 1 and the resolve rows H … 2H − 1, all out of 2H; a refused
// report is the last one made.
TEST_P(TilefieldHarness, ProgressCountsTwoPassesAndStopsAtARefusal)
{
    for (const FrameSetup& frame : frames()) {
        auto sim = harness.host();
        std::vector<std::pair<A_long, A_long>> reports;
        sim->setProgressObserver([&](A_long done, A_long total) { reports.push_back({done, total}); });
        const HostImage source = harness.source(frame);
        HostImage output(frame.width, frame.height, frame.depth);
        ASSERT_EQ(harness.render(*sim, frame, source, output), PF_Err_NONE);
        // For the 9-row frames, 18 reports are expected, numbered 0 to 17 and each out of 18.
        const int H = frame.height;
        ASSERT_EQ(reports.size(), 2u * H);
        for (int k = 0; k < 2 * H; ++k) {
            EXPECT_EQ(reports[k].first, k) << k;
            EXPECT_EQ(reports[k].second, 2 * H) << k;
        }
        // These are refusals at the 1st, 5th, 12th and 17th call; each lies within the 18 calls a
        // 9-row render makes.
        for (long k : {1L, 5L, 12L, 17L}) {
            auto refusing = harness.host();
            // The counters are reset so progressCalls counts only this render's calls.
            refusing->resetCounters();
            refusing->abortProgressAt(k);
            HostImage out(frame.width, frame.height, frame.depth);
            EXPECT_EQ(harness.render(*refusing, frame, source, out), PF_Interrupt_CANCEL);
            // No further report follows the refused one, so the call count equals k.
            EXPECT_EQ(refusing->counters().progressCalls, k);
            hostsim::expectNothingOutstanding(*refusing);
        }
    }
}

TEST_P(TilefieldHarness, TheSameOutputForEveryThreadCount)
{
    // The loop copies each setup, so the larger 23 × 41 size applies only to this check.
    for (FrameSetup frame : frames()) {
        frame.width = 23;
        frame.height = 41;
        harness.expectSameOutputForEveryThreadCount(frame);
    }
}

TEST_F(TilefieldEffect, SmartAndLegacyAgree)
{
    // Only the 8- and 16-bit depths are compared here.
    for (int depth : {8, 16}) {
        SCOPED_TRACE(::testing::Message() << depth << " bits");
        // The map is declared inside the loop so it outlives both comparisons that point to it.
        const HostImage map = noiseImage(7, 5, depth, 43, false);
        FrameSetup frame = frameOf(tilted(), depth);
        harness.expectSmartAndLegacyAgree(frame);
        Settings s = tilted();
        // Target 4 drives the tilt axis from the map.
        s.mapTarget = 4;
        frame.controls = [s](HostSimulation& sim) { apply(sim, s); };
        frame.layers[kMapLayer] = &map;
        harness.expectSmartAndLegacyAgree(frame);
    }
}

INSTANTIATE_TEST_SUITE_P(Setups, TilefieldHarness, ::testing::ValuesIn(kSetups),
                         [](const ::testing::TestParamInfo<RenderSetup>& info) {
                             return setupName(info.param);
                         });

} // namespace
} // namespace quorvane::tilefieldtest
