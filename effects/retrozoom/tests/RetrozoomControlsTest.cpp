// Retrozoom's controls as the host sees them: registration, the selected layer as the only
// layer input, the inputs it needs whole; the shipped library, its property list and its
// debug log name.

#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "RetrozoomAEHost.h"
#include "RetrozoomTestSupport.h"
#include "host/ae/EntryPoint.h"
#include "hostsim/testing/LayerInputProbe.h"
#include "hostsim/testing/NothingOutstanding.h"
#include "hostsim/testing/PluginFileChecks.h"

namespace quorvane::retrozoomtest {
namespace {

using hostsim::Registration;
using hostsim::testing::ControlClockScope;
using hostsim::testing::EffectHarness;
using hostsim::testing::expectAboutStartsWith;
using hostsim::testing::expectEntryPointNamesLogFile;
using hostsim::testing::expectPropertyListFile;
using hostsim::testing::expectSameRegistrations;
using hostsim::testing::loadShippedLibrary;

// The registered texts as GBK bytes.
namespace gbk {
// Each byte string is compared exactly with the registered name, so a label changed in
// RetrozoomParameters.cpp needs its bytes changed here too.
const char* const selectedLayer = "\xD1\xA1\xD4\xF1\xCD\xBC\xB2\xE3";                 // 选择图层
const char* const origin = "\xD4\xAD\xB5\xE3";                                        // 原点
const char* const direction = "\xB7\xBD\xCF\xF2";                                     // 方向
const char* const size = "\xB4\xF3\xD0\xA1";                                          // 大小
const char* const repeatX = "\xD6\xD8\xB8\xB4 x";                                     // 重复 x
const char* const repeatY = "\xD6\xD8\xB8\xB4 y";                                     // 重复 y
const char* const originOffsetX = "\xD4\xAD\xB5\xE3\xC6\xAB\xD2\xC6 x";               // 原点偏移 x
const char* const originOffsetY = "\xD4\xAD\xB5\xE3\xC6\xAB\xD2\xC6 y";               // 原点偏移 y
const char* const rotationOffsetX = "\xD0\xFD\xD7\xAA\xC6\xAB\xD2\xC6 x";             // 旋转偏移 x
const char* const rotationOffsetY = "\xD0\xFD\xD7\xAA\xC6\xAB\xD2\xC6 y";             // 旋转偏移 y
const char* const aspect = "\xB3\xA4\xBF\xED";                                        // 长宽
const char* const shearAxis = "\xC5\xA4\xC7\xFA \xD6\xE1";                            // 扭曲 轴
const char* const shearStrength = "\xC5\xA4\xC7\xFA\xC7\xBF\xB6\xC8";                 // 扭曲强度
const char* const plane = "\xC6\xBD\xC3\xE6";                                         // 平面
const char* const zAxis = "z \xD6\xE1";                                               // z 轴
const char* const falloff = "\xBE\xE0\xC0\xEB\xCB\xA5\xBC\xF5";                       // 距离衰减
const char* const falloffCurve = "\xCB\xA5\xBC\xF5\xC7\xFA\xCF\xDF";                  // 衰减曲线
const char* const outsideX = "\xCD\xE2\xB2\xBF x \xB2\xC9\xC8\xA1";                   // 外部 x 采取
const char* const outsideY = "\xCD\xE2\xB2\xBF y \xB2\xC9\xC8\xA1";                   // 外部 y 采取
const char* const outsideColour = "\xCD\xE2\xB2\xBF\xD1\xD5\xC9\xAB";                 // 外部颜色
const char* const outsideAlpha = "\xCD\xE2\xB2\xBF\xD1\xD5\xC9\xAB(alpha)";           // 外部颜色(alpha)
const char* const antiAliasing = "\xBF\xB9\xBE\xE2\xB3\xDD";                          // 抗锯齿
// 边框颜色 | 镜像的图像 | 重复的图像
const char* const outsideItems = "\xB1\xDF\xBF\xF2\xD1\xD5\xC9\xAB| \xBE\xB5\xCF\xF1\xB5\xC4\xCD"
                                 "\xBC\xCF\xF1| \xD6\xD8\xB8\xB4\xB5\xC4\xCD\xBC\xCF\xF1";
} // namespace gbk

// The ±kLargest valid bounds of the parameter code are expected to arrive as ± float infinity.
constexpr float kInf = std::numeric_limits<float>::infinity();

// One row per registered host control, in registration order.
struct Expected {
    A_long id;
    PF_ParamType type;
    const char* name;
    // Float sliders: default, slider range, valid range. Angles and pop-ups: the default.
    double value = 0;
    // Left at 0 for control kinds that do not compare them.
    float sliderMin = 0, sliderMax = 0, validMin = 0, validMax = 0;
};

// There are 22 rows although RetrozoomParameters appends 21 controls, because the colour also
// registers its alpha slider as id 22.
const Expected kControls[] = {
    {1, PF_Param_LAYER, gbk::selectedLayer},
    {2, PF_Param_POINT, gbk::origin},
    {3, PF_Param_ANGLE, gbk::direction, 0},
    {4, PF_Param_FLOAT_SLIDER, gbk::size, 0.75, 0, 5, -kInf, kInf},
    {5, PF_Param_FLOAT_SLIDER, gbk::repeatX, 5, -0.5, 5, -0.5, kInf},
    {6, PF_Param_FLOAT_SLIDER, gbk::repeatY, 5, -0.5, 5, -0.5, kInf},
    {7, PF_Param_FLOAT_SLIDER, gbk::originOffsetX, 0, -5, 5, -kInf, kInf},
    {8, PF_Param_FLOAT_SLIDER, gbk::originOffsetY, 0, -5, 5, -kInf, kInf},
    {9, PF_Param_FLOAT_SLIDER, gbk::rotationOffsetX, 0, -5, 5, -kInf, kInf},
    {10, PF_Param_FLOAT_SLIDER, gbk::rotationOffsetY, 0, -5, 5, -kInf, kInf},
    {11, PF_Param_FLOAT_SLIDER, gbk::aspect, 0, -1, 1, -1, 1},
    {12, PF_Param_ANGLE, gbk::shearAxis, 0},
    {13, PF_Param_FLOAT_SLIDER, gbk::shearStrength, 0, -10, 10, -kInf, kInf},
    {14, PF_Param_ANGLE, gbk::plane, 0},
    {15, PF_Param_ANGLE, gbk::zAxis, 0},
    {16, PF_Param_FLOAT_SLIDER, gbk::falloff, 0.2, 0, 2, 0, kInf},
    {17, PF_Param_FLOAT_SLIDER, gbk::falloffCurve, 1.5, 0, 3, 0, kInf},
    {19, PF_Param_POPUP, gbk::outsideX, 3},
    {20, PF_Param_POPUP, gbk::outsideY, 3},
    {21, PF_Param_COLOR, gbk::outsideColour},
    {22, PF_Param_FLOAT_SLIDER, gbk::outsideAlpha, 1, 0, 1, 0, 1},
    {23, PF_Param_SLIDER, gbk::antiAliasing, 1},
};

// Checks one registration against its row: first the fields every kind shares, then the fields of
// its kind. An unexpected kind fails the test.
void expectRegistered(const Registration& r, const Expected& e)
{
    // Tags every failure below with the control id, so a mismatch in the loop names its row.
    SCOPED_TRACE(::testing::Message() << "control " << e.id);
    EXPECT_EQ(r.def.id, e.id);
    EXPECT_EQ(r.def.param_type, e.type);
    EXPECT_EQ(r.name, e.name);
    // Animatable, not supervised, enabled.
    EXPECT_EQ(r.def.flags, PF_ParamFlag_COLLAPSE_TWIRLY);
    EXPECT_EQ(r.def.ui_flags, 0);
    switch (e.type) {
    case PF_Param_FLOAT_SLIDER:
        // The double default is narrowed to float before comparing, so 0.75 and 0.2 match the
        // float values the host field holds.
        EXPECT_EQ(r.def.u.fs_d.value, static_cast<float>(e.value));
        EXPECT_EQ(r.def.u.fs_d.dephault, static_cast<float>(e.value));
        EXPECT_EQ(r.def.u.fs_d.slider_min, e.sliderMin);
        EXPECT_EQ(r.def.u.fs_d.slider_max, e.sliderMax);
        EXPECT_EQ(r.def.u.fs_d.valid_min, e.validMin);
        EXPECT_EQ(r.def.u.fs_d.valid_max, e.validMax);
        EXPECT_EQ(r.def.u.fs_d.precision, 3);
        break;
    case PF_Param_ANGLE:
        // Angles check only the default 0; their ranges are not compared.
        EXPECT_EQ(r.def.u.ad.value, 0);
        EXPECT_EQ(r.def.u.ad.dephault, 0);
        break;
    case PF_Param_POPUP:
        // 3 is the third item, the repeating mode, and it is also the count of items.
        EXPECT_EQ(r.def.u.pd.value, 3);
        EXPECT_EQ(r.def.u.pd.dephault, 3);
        EXPECT_EQ(r.def.u.pd.num_choices, 3);
        // The items arrive joined in one string and are matched byte for byte against
        // gbk::outsideItems.
        EXPECT_EQ(r.popupTexts, gbk::outsideItems);
        break;
    case PF_Param_LAYER:
        EXPECT_EQ(r.def.u.ld.dephault, PF_LayerDefault_NONE);
        break;
    case PF_Param_POINT:
        // The 0.5 default is checked as 50 in 16.16 fixed point; only x_value is checked for the
        // current value.
        EXPECT_EQ(r.def.u.td.x_dephault, 50 << 16);
        EXPECT_EQ(r.def.u.td.y_dephault, 50 << 16);
        EXPECT_EQ(r.def.u.td.x_value, 50 << 16);
        EXPECT_FALSE(r.def.u.td.restrict_bounds);
        break;
    case PF_Param_COLOR:
        // The default is opaque black: alpha 255, colour channels 0.
        EXPECT_EQ(r.def.u.cd.dephault.alpha, 255);
        EXPECT_EQ(r.def.u.cd.dephault.red, 0);
        EXPECT_EQ(r.def.u.cd.dephault.green, 0);
        EXPECT_EQ(r.def.u.cd.dephault.blue, 0);
        break;
    case PF_Param_SLIDER:
        EXPECT_EQ(r.def.u.sd.value, 1);
        EXPECT_EQ(r.def.u.sd.dephault, 1);
        EXPECT_EQ(r.def.u.sd.slider_min, 1);
        EXPECT_EQ(r.def.u.sd.slider_max, 5);
        EXPECT_EQ(r.def.u.sd.valid_min, 1);
        // The valid maximum 999 lets typed values go far past the slider's 5.
        EXPECT_EQ(r.def.u.sd.valid_max, 999);
        break;
    default:
        ADD_FAILURE() << "unexpected kind";
    }
}

class RetrozoomControls : public ::testing::Test {
protected:
    ControlClockScope clock;
    EffectHarness harness{&EntryPointFunc};
};

TEST_F(RetrozoomControls, RegistersTheControlsAsTabled)
{
    auto sim = harness.host();
    const std::vector<Registration>& registered = sim->registrations();
    // The counts must match first, so the per-row loop never reads past kControls.
    ASSERT_EQ(registered.size(), std::size(kControls));
    for (std::size_t i = 0; i < registered.size(); ++i)
        expectRegistered(registered[i], kControls[i]);
    // ID 18 is not used: the outside pop-ups and what follows sit one index below their IDs.
    EXPECT_EQ(sim->parameterCount(), 23);
    // parameterCount 23 is the 22 registered controls plus index 0, so ids up to 17 sit at their
    // own index and ids from 19 on sit one lower.
    EXPECT_EQ(sim->indexOfId(17), 17);
    EXPECT_EQ(sim->indexOfId(19), 18);
    EXPECT_EQ(sim->indexOfId(22), 21);
    EXPECT_EQ(sim->indexOfId(23), 22);
    // Ends the check by requiring that the simulation is left with nothing outstanding.
    hostsim::expectNothingOutstanding(*sim);
}

TEST_F(RetrozoomControls, TheParameterListIsSound)
{
    // Builds the host object directly, without the entry point, and checks its parameter list on
    // its own.
    RetrozoomAEHost object = makeDeliverable<RetrozoomAEHost, Deliverable::Retrozoom>();
    hostsim::testing::expectSoundParameterList(*object.parameters());
}

TEST_F(RetrozoomControls, IdentifiesItselfAsRetrozoom)
{
    // Only the start of the about text is compared.
    expectAboutStartsWith(&EntryPointFunc,
                          "QV Retrozoom  v1.2.7\rOmbrix 'Retrozoom' aka Zoom Rotator\n\n");
}

// No control is ever greyed out, with or without a selected layer.
TEST_F(RetrozoomControls, NoControlIsEverDisabled)
{
    auto sim = harness.host();
    const HostImage layer = noiseImage(4, 3, 8, 1, true);
    // Runs the UI update once without a layer and once with one set. Each time it checks every
    // control index from 1 up.
    for (bool withLayer : {false, true}) {
        if (withLayer)
            sim->setLayerImage(sim->indexOfId(kSelectedLayer), layer.view());
        ASSERT_EQ(sim->updateParamsUI(), PF_Err_NONE);
        for (PF_ParamIndex index = 1; index < sim->parameterCount(); ++index)
            EXPECT_FALSE(sim->isDisabled(index)) << "index " << index;
    }
    // Neither update may ask the host to change any control's UI.
    EXPECT_TRUE(sim->uiUpdates().empty());
}

// Runs the effect and asks it for its first two layer inputs.
using Probe = hostsim::testing::LayerInputProbe<RetrozoomAEHost, Deliverable::Retrozoom>;

TEST_F(RetrozoomControls, TheOnlyLayerInputIsTheSelectedLayer)
{
    // Probe's entry point records the layer inputs the effect reports, and the selected layer's
    // index and label must be the only one.
    HostSimulation sim(&Probe::entryPoint);
    ASSERT_EQ(sim.setUp(), PF_Err_NONE);
    hostsim::testing::expectOnlyLayerInput(Probe::inputs, sim.indexOfId(kSelectedLayer),
                                           gbk::selectedLayer);
}

// Asked for part of the output, the effect still needs the whole source and the whole
// selected layer: the source is probed (9999) and then checked out whole (0); the layer is
// probed (10001) and checked out whole (1).
TEST_F(RetrozoomControls, TheSourceAndTheSelectedLayerAreNeededWhole)
{
    auto sim = harness.host();
    const HostImage source = noiseImage(10, 8, 8, 2, true);
    const HostImage layer = noiseImage(6, 4, 8, 3, true);
    HostImage output(10, 8, 8);
    FrameRequest request;
    request.source = source.view();
    request.output = output.view();
    request.layers[sim->indexOfId(kSelectedLayer)] = layer.view();
    // The request covers a small part of the 10 × 8 output, so a whole-size checkout shows that
    // inputRect widened it.
    request.outputRequest = PF_LRect{2, 3, 5, 6};
    ASSERT_EQ(sim->renderFrame(request), PF_Err_NONE);
    std::vector<A_long> ids;
    for (const hostsim::LayerCheckoutRecord& r : sim->layerCheckouts())
        ids.push_back(r.checkoutId);
    // Each input is checked out twice, probe first and then the real fetch: first the source, then
    // the layer.
    ASSERT_EQ(ids, (std::vector<A_long>{9999, 0, 10001, 1}));
    const PF_LRect whole{0, 0, 10, 8};
    // Entry 1 is the source's real checkout, and it must span the whole 10 × 8 source.
    const PF_LRect& sourceRequest = sim->layerCheckouts()[1].request;
    EXPECT_EQ(sourceRequest.left, whole.left);
    EXPECT_EQ(sourceRequest.top, whole.top);
    EXPECT_EQ(sourceRequest.right, whole.right);
    EXPECT_EQ(sourceRequest.bottom, whole.bottom);
    // Entry 3 is the layer's real checkout, and it must cover the layer's whole 6 × 4 extent.
    const PF_LRect& layerRequest = sim->layerCheckouts()[3].request;
    EXPECT_EQ(layerRequest.left, 0);
    EXPECT_EQ(layerRequest.top, 0);
    EXPECT_EQ(layerRequest.right, 6);
    EXPECT_EQ(layerRequest.bottom, 4);
    hostsim::expectNothingOutstanding(*sim);
}

// Compares the built library file with the entry point linked into the test. They must give the
// same registrations and control descriptions, and the same pixels.
TEST_F(RetrozoomControls, TheShippedLibraryRegistersAndRendersAsTheLinkedEntryPoint)
{
    std::unique_ptr<hostsim::PluginLibrary> library;
    ASSERT_NO_FATAL_FAILURE(loadShippedLibrary(RETROZOOM_PLUGIN, &library));
    HostSimulation loaded(library->entryPoint());
    HostSimulation linked(&EntryPointFunc);
    ASSERT_EQ(loaded.setUp(), PF_Err_NONE);
    ASSERT_EQ(linked.setUp(), PF_Err_NONE);
    ASSERT_NO_FATAL_FAILURE(expectSameRegistrations(loaded, linked));
    ASSERT_TRUE(library->describesControls());
    const std::vector<hostsim::ControlDescription> described = library->describeControls();
    // There are 22 descriptions, as in kControls. Id 19 sits at position 17 because id 18 is
    // absent, and id 22 sits at position 20.
    ASSERT_EQ(described.size(), 22u);
    EXPECT_EQ(described[17].id, 19);
    EXPECT_EQ(described[20].id, 22);
    // The alpha slider carries the colour's short name with _alpha added, though the parameter
    // code names only the colour.
    EXPECT_EQ(described[20].shortName, "outside_colour_alpha");

    // A 9 × 7 16-bit frame, rendered by both with the tilted settings so the tilted plane is
    // exercised.
    const HostImage source = noiseImage(9, 7, 16, 4, false);
    HostImage fromLoaded(9, 7, 16);
    HostImage fromLinked(9, 7, 16);
    for (HostSimulation* sim : {&loaded, &linked})
        apply(*sim, tiltedSettings());
    FrameRequest request;
    request.source = source.view();
    request.output = fromLoaded.view();
    ASSERT_EQ(loaded.renderFrame(request), PF_Err_NONE);
    request.output = fromLinked.view();
    ASSERT_EQ(linked.renderFrame(request), PF_Err_NONE);
    // The two outputs must match pixel for pixel.
    EXPECT_TRUE(sameImage(fromLoaded, fromLinked));
}

TEST(RetrozoomPropertyList, TheFileBesideTheLibraryDescribesRetrozoom)
{
    // Each text starts with its length byte: 0x09 for the nine letters of Retrozoom and 0x0e for
    // the fourteen characters of the match name.
    expectPropertyListFile(RETROZOOM_PIPL, {{1, "name", "\x09Retrozoom"},
                                            {10, "eMNA", "\x0eKWQV Retrozoom"}});
}

TEST(RetrozoomDebugLog, TheEntryPointNamesItsLogFile)
{
    expectEntryPointNamesLogFile(&EntryPointFunc, "retrozoom_ae.log",
                                 "/nonexistent-retrozoom-home");
}

} // namespace
} // namespace quorvane::retrozoomtest
