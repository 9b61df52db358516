// Crystorb's controls as the host sees them: registration, the outside colour's enabling,
// the refraction layer input and the whole inputs the pre-render asks for; the shipped
// library, its identity and its property list.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CrystorbAEHost.h"
#include "CrystorbTestSupport.h"
#include "host/ae/EntryPoint.h"
#include "hostsim/testing/LayerInputProbe.h"
#include "hostsim/testing/PluginFileChecks.h"

namespace quorvane::crystorbtest {
namespace {

using hostsim::Registration;
using hostsim::testing::expectAboutStartsWith;
using hostsim::testing::expectEntryPointNamesLogFile;
using hostsim::testing::expectPropertyListFile;
using hostsim::testing::loadShippedLibrary;

// The registered labels and the keys as GBK bytes, by id.
const char* const kLabels[] = {
    "\xD4\xAD\xB5\xE3",                                   // 原点
    "\xB7\xBD\xCF\xF2",                                   // 方向
    "\xB0\xEB\xBE\xB6 x",                                 // 半径 x
    "\xB0\xEB\xBE\xB6 y",                                 // 半径 y
    "\xD5\xDB\xC9\xE4",                                   // 折射
    "\xBF\xB9\xBE\xE2\xB3\xDD",                           // 抗锯齿
    "\xCD\xE2\xB2\xBF \xB2\xC9\xC8\xA1",                  // 外部 采取
    "\xCD\xE2\xB2\xBF\xD1\xD5\xC9\xAB",                   // 外部颜色
    "\xD5\xDB\xC9\xE4\xB2\xE3",                           // 折射层
    "-> \xB5\xC6\xB9\xE2...",                             // -> 灯光...
    "\xB7\xBD\xCF\xF2",                                   // 方向
    "\xC7\xE3\xD0\xB1",                                   // 倾斜
    "\xD1\xD5\xC9\xAB",                                   // 颜色
    "\xC2\xFE\xB7\xB4\xC9\xE4",                           // 漫反射
    "\xB8\xDF\xB9\xE2\xB7\xB4\xC9\xE4",                   // 高光反射
    "\xB9\xE2\xD4\xF3\xB6\xC8",                           // 光泽度
    "\xB1\xB3\xB9\xE2",                                   // 背光
    "\xB7\xC6\xC4\xF9\xB6\xFB",                           // 菲涅尔
    "\xB7\xC6\xC4\xF9\xB6\xFB\xC7\xFA\xCF\xDF",           // 菲涅尔曲线
    "",                                                   // (group end)
    "-> \xB2\xC4\xD6\xCA...",                             // -> 材质...
    "\xD1\xD5\xC9\xAB",                                   // 颜色
    "\xD1\xD5\xC9\xAB\xB7\xC6\xC4\xF9\xB6\xFB",           // 颜色菲涅尔
    "\xD1\xD5\xC9\xAB\xC7\xFA\xCF\xDF",                   // 颜色曲线
    "\xCD\xB8\xC3\xF7\xB6\xC8",                           // 透明度
    "\xCD\xB8\xC3\xF7\xB6\xC8\xB7\xC6\xC4\xF9\xB6\xFB",   // 透明度菲涅尔
    "\xB7\xC6\xC4\xF9\xB6\xFB\xC7\xFA\xCF\xDF",           // 菲涅尔曲线
    "",                                                   // (group end)
};

// Keys that differ from the label.
const std::pair<A_long, const char*> kKeys[] = {
    {10, "\xB5\xC6\xB9\xE2\xD7\xE9"},                                           // 灯光组
    {11, "\xB5\xC6\xB9\xE2\xB7\xBD\xCF\xF2"},                                   // 灯光方向
    {12, "\xB5\xC6\xB9\xE2\xC7\xE3\xD0\xB1"},                                   // 灯光倾斜
    {13, "\xB5\xC6\xB9\xE2\xD1\xD5\xC9\xAB"},                                   // 灯光颜色
    {14, "\xB5\xC6\xB9\xE2\xC2\xFE\xB7\xB4\xC9\xE4"},                           // 灯光漫反射
    {15, "\xB5\xC6\xB9\xE2 \xB8\xDF\xB9\xE2\xB7\xB4\xC9\xE4"},                  // 灯光 高光反射
    {16, "\xB5\xC6\xB9\xE2\xB9\xE2\xD4\xF3\xB6\xC8"},                           // 灯光光泽度
    {17, "\xB5\xC6\xB9\xE2\xB1\xB3\xB9\xE2"},                                   // 灯光背光
    {18, "\xB5\xC6\xB9\xE2 \xB7\xC6\xC4\xF9\xB6\xFB"},                          // 灯光 菲涅尔
    {19, "\xB5\xC6\xB9\xE2 \xB7\xC6\xC4\xF9\xB6\xFB \xC7\xFA\xCF\xDF"},         // 灯光 菲涅尔 曲线
    {20, "\xB5\xC6\xB9\xE2\xD7\xE9\xBD\xE1\xCA\xF8"},                           // 灯光组结束
    {21, "\xB2\xC4\xD6\xCA\xD7\xE9"},                                           // 材质组
    {22, "\xB2\xC4\xD6\xCA\xD1\xD5\xC9\xAB"},                                   // 材质颜色
    {23, "\xB2\xC4\xD6\xCA\xD1\xD5\xC9\xAB\xB7\xC6\xC4\xF9\xB6\xFB"},           // 材质颜色菲涅尔
    {24, "\xB2\xC4\xD6\xCA\xD1\xD5\xC9\xAB\xC7\xFA\xCF\xDF"},                   // 材质颜色曲线
    {25, "\xB2\xC4\xD6\xCA\xCD\xB8\xC3\xF7\xB6\xC8"},                           // 材质透明度
    {26, "\xB2\xC4\xD6\xCA\xCD\xB8\xC3\xF7\xB6\xC8\xB7\xC6\xC4\xF9\xB6\xFB"},   // 材质透明度菲涅尔
    {27, "\xB2\xC4\xD6\xCA\xB7\xC6\xC4\xF9\xB6\xFB\xC7\xFA\xCF\xDF"},           // 材质菲涅尔曲线
    {28, "\xB2\xC4\xD6\xCA\xD7\xE9\xBD\xE1\xCA\xF8"},                           // 材质组结束
};

// The host's parameter type for each control, in id order: index i is control i + 1, as in
// kLabels, so the group starts at indices 9 and 20 and the group ends at 19 and 27 line up with
// the two empty labels.
const PF_ParamType kKinds[] = {
    PF_Param_POINT,        PF_Param_ANGLE,        PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER,
    PF_Param_FLOAT_SLIDER, PF_Param_SLIDER,       PF_Param_POPUP,        PF_Param_COLOR,
    PF_Param_LAYER,        PF_Param_GROUP_START,  PF_Param_ANGLE,        PF_Param_ANGLE,
    PF_Param_COLOR,        PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER,
    PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER, PF_Param_GROUP_END,
    PF_Param_GROUP_START,  PF_Param_COLOR,        PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER,
    PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER, PF_Param_FLOAT_SLIDER, PF_Param_GROUP_END,
};

// 边框颜色 | 镜像 | 重复图片 | 外部颜色
const char* const kOutsideItems =
    "\xB1\xDF\xBF\xF2\xD1\xD5\xC9\xAB| \xBE\xB5\xCF\xF1| \xD6\xD8\xB8\xB4\xCD\xBC\xC6\xAC| "
    "\xCD\xE2\xB2\xBF\xD1\xD5\xC9\xAB";

// Members are built in declaration order, so the clock scope exists before the harness and
// outlives it; each test gets a fresh pair.
class CrystorbControls : public ::testing::Test {
protected:
    ControlClockScope clock;
    // The harness wraps the statically linked entry point, and harness.host() hands back a
    // simulation already set up on it.
    EffectHarness harness{&EntryPointFunc};
};

// Control i must carry id i + 1, so ids run 1 to 28 with no gaps. The kind and label come from the
// tables above, and no UI flags may be set.
TEST_F(CrystorbControls, RegistersTheTwentyEightControlsInOrder)
{
    auto sim = harness.host();
    const std::vector<Registration>& registered = sim->registrations();
    ASSERT_EQ(registered.size(), 28u);
    for (std::size_t i = 0; i < registered.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "control " << i + 1);
        EXPECT_EQ(registered[i].def.id, static_cast<A_long>(i + 1));
        EXPECT_EQ(registered[i].def.param_type, kKinds[i]);
        EXPECT_EQ(registered[i].name, kLabels[i]);
        EXPECT_EQ(registered[i].def.ui_flags, 0);
    }
    // One more than the 28 registrations, so the parameter count includes a slot the effect does
    // not register itself.
    EXPECT_EQ(sim->parameterCount(), 29);
    // Values a user sees first.
    EXPECT_EQ(registered[1].def.u.ad.value, 0);
    EXPECT_EQ(registered[10].def.u.ad.value, 340 << 16);
    EXPECT_EQ(registered[11].def.u.ad.value, 25 << 16);
    EXPECT_EQ(registered[2].def.u.fs_d.value, 35);
    EXPECT_EQ(registered[3].def.u.fs_d.value, 50);
    EXPECT_EQ(registered[4].def.u.fs_d.slider_min, -300);
    // The anti-aliasing slider defaults to 1 and stops at 5 on the slider, but typed values go up
    // to 20, the largest side a SampleBatch holds.
    EXPECT_EQ(registered[5].def.u.sd.value, 1);
    EXPECT_EQ(registered[5].def.u.sd.slider_max, 5);
    EXPECT_EQ(registered[5].def.u.sd.valid_max, 20);
    // The outside mode starts on item 1 of 4; item 4 is the outside colour, the mode the fold
    // tests give as 4.
    EXPECT_EQ(registered[6].def.u.pd.value, 1);
    EXPECT_EQ(registered[6].def.u.pd.num_choices, 4);
    // The expected value is 0.7 rounded to float. The double 0.7 differs from it in its low bits
    // and would fail this exact comparison.
    EXPECT_EQ(registered[17].def.u.fs_d.value, static_cast<float>(0.7));
    EXPECT_EQ(registered[25].def.u.fs_d.valid_min, -1);
    EXPECT_EQ(registered[26].def.u.fs_d.precision, 2);
    // Indices 7, 12 and 21 are controls 8, 13 and 22, the three colour controls, and each starts
    // white.
    for (std::size_t colour : {7u, 12u, 21u}) {
        EXPECT_EQ(registered[colour].def.u.cd.value.red, 255);
        EXPECT_EQ(registered[colour].def.u.cd.value.green, 255);
        EXPECT_EQ(registered[colour].def.u.cd.value.blue, 255);
    }
    // The popup text is copied into strings because EXPECT_EQ on two const char* would compare
    // pointers, not bytes.
    std::string items = registered[6].popupTexts;
    std::string expected = kOutsideItems;
    EXPECT_EQ(items, expected);
    hostsim::expectNothingOutstanding(*sim);
}

// Items 1, 2, 3, 4, 1 disable the colour, enable it on item 4 and disable it again on the way
// back. This checks both directions of the switch, not only the first state.
TEST_F(CrystorbControls, TheOutsideColourIsEnabledOnlyForItsItem)
{
    auto sim = harness.host();
    for (int item : {1, 2, 3, 4, 1}) {
        sim->setInt(sim->indexOfId(kOutside), item);
        ASSERT_EQ(sim->updateParamsUI(), PF_Err_NONE);
        // All 28 controls are checked after each UI update, so a control wrongly disabled or
        // enabled anywhere fails, not just the colour's.
        for (A_long id = 1; id <= 28; ++id)
            EXPECT_EQ(sim->isDisabled(sim->indexOfId(id)), id == kOutsideColour && item != 4)
                << "item " << item << ", control " << id;
    }
    hostsim::expectNothingOutstanding(*sim);
}

// Runs the effect and asks it for its first two layer inputs.
using Probe = hostsim::testing::LayerInputProbe<CrystorbAEHost, Deliverable::Crystorb>;

// The probe runs its own harness, so the layer inputs it records come from a fresh set-up and not
// from the fixture's.
TEST_F(CrystorbControls, TheRefractionLayerIsTheOnlyInputAndBothAreTakenWhole)
{
    EffectHarness probing(&Probe::entryPoint);
    auto sim = probing.host();
    hostsim::testing::expectOnlyLayerInput(Probe::inputs, sim->indexOfId(kRefractionLayer),
                                           kLabels[kRefractionLayer - 1]);

    // A request for part of the frame checks out the whole source and the whole layer.
    const HostImage source = noiseImage(12, 8, 8, 2, true);
    // The layer is 6 x 4 against a 12 x 8 frame, so a whole-layer check-out cannot be mistaken for
    // a frame-sized one.
    const HostImage layer = noiseImage(6, 4, 8, 3, true);
    HostImage output(12, 8, 8);
    FrameRequest request;
    request.source = source.view();
    request.output = output.view();
    request.layers[sim->indexOfId(kRefractionLayer)] = layer.view();
    // The request covers only the 3 x 3 region from (2, 3) to (5, 6), yet both check-outs must
    // still ask for their full extents.
    request.outputRequest = PF_LRect{2, 3, 5, 6};
    ASSERT_EQ(sim->renderFrame(request), PF_Err_NONE);
    std::vector<A_long> ids;
    for (const hostsim::LayerCheckoutRecord& r : sim->layerCheckouts()) {
        ids.push_back(r.checkoutId);
        SCOPED_TRACE(::testing::Message() << "check-out " << r.checkoutId);
        // Id 0 must ask for the full 12 x 8 source. Id 9 matches the refraction layer's place in
        // kLabels and must ask for the full 6 x 4 layer.
        if (r.checkoutId == 0) {
            EXPECT_EQ(r.request.left, 0);
            EXPECT_EQ(r.request.top, 0);
            EXPECT_EQ(r.request.right, 12);
            EXPECT_EQ(r.request.bottom, 8);
        }
        if (r.checkoutId == 9) {
            EXPECT_EQ(r.request.left, 0);
            EXPECT_EQ(r.request.top, 0);
            EXPECT_EQ(r.request.right, 6);
            EXPECT_EQ(r.request.bottom, 4);
        }
    }
    // The exact sequence is compared, so adding, dropping or reordering any check-out fails,
    // including the two ids whose extents are not checked.
    EXPECT_EQ(ids, (std::vector<A_long>{9999, 0, 10009, 9}));
}

// The built plugin file is loaded from disk, so this covers what ships and not only the code
// linked into the test.
TEST_F(CrystorbControls, TheShippedLibraryRegistersTheKeysAndRendersAsTheLinkedEntryPoint)
{
    std::unique_ptr<hostsim::PluginLibrary> library;
    ASSERT_NO_FATAL_FAILURE(loadShippedLibrary(CRYSTORB_PLUGIN, &library));
    ASSERT_TRUE(library->describesControls());
    // Every control but the two group ends, which have no short name.
    std::map<A_long, std::string> keys;
    for (const hostsim::ControlDescription& d : library->describeControls())
        keys[d.id] = d.key;
    // 26 is the 28 controls minus the two group ends. Because map operator[] inserts an empty key
    // for a missing id, the lookups below run only after this size check.
    ASSERT_EQ(keys.size(), 26u);
    for (A_long id = 1; id <= 9; ++id)
        EXPECT_EQ(keys[id], kLabels[id - 1]) << "control " << id;
    // Ids 20 and 28 are the group ends, which have no key; indexing them would only insert empty
    // entries.
    for (const auto& [id, key] : kKeys) {
        if (id != 20 && id != 28) {
            EXPECT_EQ(keys[id], key) << "control " << id;
        }
    }
    // The two Fresnel curves share a label and are told apart by their keys.
    EXPECT_NE(keys[19], keys[27]);

    // The loaded and the linked entry points render the same 9 x 7 16-bit noise with identical
    // settings, and their outputs must match exactly.
    HostSimulation loaded(library->entryPoint());
    ASSERT_EQ(loaded.setUp(), PF_Err_NONE);
    auto linked = harness.host();
    const HostImage source = noiseImage(9, 7, 16, 4, false);
    HostImage fromLoaded(9, 7, 16);
    HostImage fromLinked(9, 7, 16);
    // The frame width is set to 9 to match the images; the rest of the set-up is the default look
    // on the smart render path at 16 bits.
    FrameSetup frame = frameOf(Look{}, {16, RenderPath::Smart});
    frame.width = 9;
    ASSERT_EQ(harness.render(loaded, frame, source, fromLoaded), PF_Err_NONE);
    ASSERT_EQ(harness.render(*linked, frame, source, fromLinked), PF_Err_NONE);
    EXPECT_TRUE(sameImage(fromLoaded, fromLinked));
}

TEST_F(CrystorbControls, IdentifiesItselfAsCrystorb)
{
    // Only the start of the about text is checked: the name line, a carriage return, then the
    // description ending in a blank line.
    expectAboutStartsWith(
        &EntryPointFunc,
        "QV Crystorb  v1.2.7\rOmbrix 'Crystorb' - Generates a crystorb with lighting.\n\n");
}

TEST(CrystorbPropertyList, TheFileBesideTheLibraryDescribesCrystorb)
{
    // Each property string starts with its length byte: \x08 is 8, the length of "Crystorb", and
    // \x0d is 13, the length of "KWQV Crystorb".
    expectPropertyListFile(CRYSTORB_PIPL, {{1, "name", "\x08" "Crystorb"},
                                           {10, "eMNA", "\x0d" "KWQV Crystorb"}});
}

TEST(CrystorbDebugLog, TheEntryPointNamesItsLogFile)
{
    // The log file is checked by name only, with a home directory path that does not exist.
    expectEntryPointNamesLogFile(&EntryPointFunc, "crystorb_ae.log",
                                 "/nonexistent-crystorb-home");
}

} // namespace
} // namespace quorvane::crystorbtest
