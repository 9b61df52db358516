// Quadsoft's controls as the host sees them: registration, the enabling rules, the map layer
// input; the shipped library, its property list and its debug log name.

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "QuadsoftAEHost.h"
#include "QuadsoftTestSupport.h"
#include "host/ae/EntryPoint.h"
#include "hostsim/testing/LayerInputProbe.h"
#include "hostsim/testing/PluginFileChecks.h"

namespace quorvane::quadsofttest {
namespace {

using hostsim::Registration;
using hostsim::testing::expectAboutStartsWith;
using hostsim::testing::expectEntryPointNamesLogFile;
using hostsim::testing::expectPropertyListFile;
using hostsim::testing::expectSameRegistrations;
using hostsim::testing::loadShippedLibrary;

// The registered texts as GBK bytes.
namespace gbk {
const char* const radius = "\xB0\xEB\xBE\xB6";                               // 半径
const char* const aspect = "\xB3\xA4\xBF\xED";                               // 长宽
const char* const gamma = "\xD9\xA4\xC2\xED\xD0\xA3\xD5\xFD";               // 伽马校正
const char* const edgeX = "\xCD\xE2\xB2\xBF x \xB2\xC9\xC8\xA1";             // 外部 x 采取
const char* const edgeY = "\xCD\xE2\xB2\xBF y \xB2\xC9\xC8\xA1";             // 外部 y 采取
const char* const mode = "\xC4\xA3\xCA\xBD";                                 // 模式
const char* const invertX = "\xB7\xB4\xCF\xE0\xBD\xA5\xB1\xE4 x";           // 反相渐变 x
const char* const invertY = "\xB7\xB4\xCF\xE0\xBD\xA5\xB1\xE4 y";           // 反相渐变 y
const char* const mapLayer = "\xC6\xAB\xD2\xC6\xB5\xC4\xCD\xBC\xB2\xE3";    // 偏移的图层
const char* const mapChannel = "\xC6\xAB\xD2\xC6\xB5\xC4\xCD\xA8\xB5\xC0";  // 偏移的通道
const char* const focus = "\xBE\xDB\xBD\xB9";                                // 聚焦
// 边框颜色 | 镜像的图像 | 重复的图像
const char* const edgeItems = "\xB1\xDF\xBF\xF2\xD1\xD5\xC9\xAB| \xBE\xB5\xCF\xF1\xB5\xC4\xCD\xBC"
                              "\xCF\xF1| \xD6\xD8\xB8\xB4\xB5\xC4\xCD\xBC\xCF\xF1";
const char* const modeItems = "\xD5\xFD\xB3\xA3| \xC0\xA9\xD5\xB9";         // 正常 | 扩展
// 亮度 | alpha 通道 | 红色通道 | 绿色通道 | 蓝色通道
const char* const channelItems = "\xC1\xC1\xB6\xC8| alpha \xCD\xA8\xB5\xC0| \xBA\xEC\xC9\xAB\xCD\xA8"
                                 "\xB5\xC0| \xC2\xCC\xC9\xAB\xCD\xA8\xB5\xC0| \xC0\xB6\xC9\xAB\xCD"
                                 "\xA8\xB5\xC0";
} // namespace gbk

// One row per registered control, checked field by field by expectRegistered; the fields a
// control's type does not read keep their zero or empty defaults.
struct Expected {
    A_long id;
    PF_ParamType type;
    const char* name;
    // Float sliders: default, slider range, valid range. Check boxes and pop-ups: the default.
    double value;
    // Only float sliders read these four bounds; every other row leaves them at 0.
    float sliderMin = 0, sliderMax = 0, validMin = 0, validMax = 0;
    // Pop-up rows set the whole item text and the choice count; the text is compared as one string
    // with the host's recorded pop-up texts, separators included.
    const char* items = "";
    int choices = 0;
};

// The radius slider's valid range has no upper bound, so its valid maximum is positive infinity
// rather than a finite number.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Rows must stay in registration order with ids 1 to 11, because the test pairs the i-th
// registration with the i-th row.
const Expected kControls[] = {
    {1, PF_Param_FLOAT_SLIDER, gbk::radius, 5, 0, 100, 0, kInfinity},
    {2, PF_Param_FLOAT_SLIDER, gbk::aspect, 0, -1, 1, -1, 1},
    {3, PF_Param_CHECKBOX, gbk::gamma, 1},
    {4, PF_Param_POPUP, gbk::edgeX, 1, 0, 0, 0, 0, gbk::edgeItems, 3},
    {5, PF_Param_POPUP, gbk::edgeY, 1, 0, 0, 0, 0, gbk::edgeItems, 3},
    {6, PF_Param_POPUP, gbk::mode, 1, 0, 0, 0, 0, gbk::modeItems, 2},
    {7, PF_Param_CHECKBOX, gbk::invertX, 0},
    {8, PF_Param_CHECKBOX, gbk::invertY, 0},
    {9, PF_Param_LAYER, gbk::mapLayer, 0},
    {10, PF_Param_POPUP, gbk::mapChannel, 1, 0, 0, 0, 0, gbk::channelItems, 5},
    {11, PF_Param_FLOAT_SLIDER, gbk::focus, 0, 0, 255, -9999, 9999},
};

// The trace names the control id, so a mismatch reports which row failed. The id, type, name and
// flags checks run first for every control; the switch then checks only the union member that
// matches the control's type.
void expectRegistered(const Registration& r, const Expected& e)
{
    SCOPED_TRACE(::testing::Message() << "control " << e.id);
    EXPECT_EQ(r.def.id, e.id);
    EXPECT_EQ(r.def.param_type, e.type);
    EXPECT_EQ(r.name, e.name);
    // Animatable, not supervised, enabled; startCollapsed stays at its default.
    EXPECT_EQ(r.def.flags, PF_ParamFlag_COLLAPSE_TWIRLY);
    // No control sets any UI flag.
    EXPECT_EQ(r.def.ui_flags, 0);
    switch (e.type) {
    case PF_Param_FLOAT_SLIDER:
        // The slider's value is compared with the double as it stands, while its default is a
        // float and is compared after the same narrowing; radius 5, for example, is exact in both.
        EXPECT_EQ(r.def.u.fs_d.value, e.value);
        EXPECT_EQ(r.def.u.fs_d.dephault, static_cast<float>(e.value));
        EXPECT_EQ(r.def.u.fs_d.slider_min, e.sliderMin);
        EXPECT_EQ(r.def.u.fs_d.slider_max, e.sliderMax);
        EXPECT_EQ(r.def.u.fs_d.valid_min, e.validMin);
        EXPECT_EQ(r.def.u.fs_d.valid_max, e.validMax);
        // Every float slider shows three decimals, so one precision check covers the radius,
        // aspect and focus rows.
        EXPECT_EQ(r.def.u.fs_d.precision, 3);
        EXPECT_EQ(r.def.u.fs_d.display_flags, 0);
        break;
    case PF_Param_CHECKBOX:
        // Check box and pop-up defaults are held as doubles in the table and truncated to int, so
        // 1 means on or the first item.
        EXPECT_EQ(r.def.u.bd.value, static_cast<int>(e.value));
        EXPECT_EQ(r.def.u.bd.dephault, static_cast<int>(e.value));
        break;
    case PF_Param_POPUP:
        EXPECT_EQ(r.def.u.pd.value, static_cast<int>(e.value));
        EXPECT_EQ(r.def.u.pd.dephault, static_cast<int>(e.value));
        EXPECT_EQ(r.def.u.pd.num_choices, e.choices);
        EXPECT_EQ(r.popupTexts, e.items);
        break;
    case PF_Param_LAYER:
        // The map layer starts with no layer chosen, which is why the map controls start greyed
        // out in the tests below.
        EXPECT_EQ(r.def.u.ld.dephault, PF_LayerDefault_NONE);
        break;
    default:
        // A control type the table does not cover fails the test here instead of passing
        // unchecked.
        ADD_FAILURE() << "unexpected kind";
    }
}

using QuadsoftControls = QuadsoftFixture;

TEST_F(QuadsoftControls, RegistersTheElevenControlsAsTabled)
{
    auto sim = setUpHost();
    const std::vector<Registration>& registered = sim->registrations();
    // ASSERT rather than EXPECT, so a wrong count stops the test before the loop indexes past the
    // end of kControls.
    ASSERT_EQ(registered.size(), std::size(kControls));
    for (std::size_t i = 0; i < registered.size(); ++i)
        expectRegistered(registered[i], kControls[i]);
    // The effect's layer comes first: host index n is the n-th control.
    EXPECT_EQ(sim->parameterCount(), 12);
    for (A_long id = 1; id <= 11; ++id)
        EXPECT_EQ(sim->indexOfId(id), id);
    expectNothingOutstanding(*sim);
}

TEST_F(QuadsoftControls, IdentifiesItselfAsQuadsoft)
{
    // The title ends in a blank, so two stand before the version.
    expectAboutStartsWith(
        &EntryPointFunc,
        "QV Quadsoft  v1.2.7\rOmbrix 'Quadsoft' - Creates a simple or abberated quadsoft.\n\n");
}

// The inversion check boxes belong to the extended mode; channel and focus need a map.
// Radius, aspect, gamma, edges, mode and the map layer itself are never greyed out.
TEST_F(QuadsoftControls, InversionIsEnabledOnlyInTheExtendedMode)
{
    auto sim = setUpHost();
    // Every id from 1 to 11 not in the list must be disabled, so each list names exactly the
    // controls expected to be enabled.
    auto expectEnabled = [&](std::initializer_list<ControlId> enabled) {
        for (A_long id = 1; id <= 11; ++id) {
            const bool on = std::find(enabled.begin(), enabled.end(), id) != enabled.end();
            EXPECT_EQ(sim->isDisabled(indexOf(*sim, static_cast<ControlId>(id))), !on)
                << "control " << id;
        }
    };
    // The disabled state is only read back after updateParamsUI, so each mode change is followed
    // by another call. No map is set here, so channel and focus stay greyed out in all three
    // checks.
    ASSERT_EQ(sim->updateParamsUI(), PF_Err_NONE);
    expectEnabled({kRadius, kAspect, kGamma, kEdgeX, kEdgeY, kMode, kMapLayer});
    sim->setInt(indexOf(*sim, kMode), 2);
    ASSERT_EQ(sim->updateParamsUI(), PF_Err_NONE);
    expectEnabled({kRadius, kAspect, kGamma, kEdgeX, kEdgeY, kMode, kInvertX, kInvertY, kMapLayer});
    // Going back to mode 1 must grey the inversion boxes out again, so their enabled state is not
    // kept from the extended mode.
    sim->setInt(indexOf(*sim, kMode), 1);
    ASSERT_EQ(sim->updateParamsUI(), PF_Err_NONE);
    expectEnabled({kRadius, kAspect, kGamma, kEdgeX, kEdgeY, kMode, kMapLayer});
    expectNothingOutstanding(*sim);
}

// Channel and focus follow the map layer; for 300 ms after a control change the host's
// answer is not trusted and they stay greyed out.
TEST_F(QuadsoftControls, MapChannelAndFocusFollowTheMapLayer)
{
    auto sim = setUpHost();
    const PF_ParamIndex layer = indexOf(*sim, kMapLayer);
    // Calls updateParamsUI itself, requires focus to match the channel's state and the layer
    // control to stay enabled, and returns whether the map controls are on.
    auto mapControlsEnabled = [&]() {
        EXPECT_EQ(sim->updateParamsUI(), PF_Err_NONE);
        const bool channel = !sim->isDisabled(indexOf(*sim, kMapChannel));
        EXPECT_EQ(!sim->isDisabled(indexOf(*sim, kFocus)), channel);
        EXPECT_FALSE(sim->isDisabled(layer));
        return channel;
    };
    EXPECT_FALSE(mapControlsEnabled());
    const HostImage map = noiseImage(4, 3, 8, 1, true);
    sim->setLayerImage(layer, map.view());
    EXPECT_TRUE(mapControlsEnabled());

    // A user change to the layer starts the 300 ms window, even though a map is still set.
    ASSERT_EQ(sim->userChangedParam(layer), PF_Err_NONE);
    EXPECT_FALSE(mapControlsEnabled());
    // At exactly 300 ms the controls are still greyed out, and at 301 ms they come on, so the
    // window's end is exclusive.
    clock_.advance(300);
    EXPECT_FALSE(mapControlsEnabled());
    clock_.advance(1);
    EXPECT_TRUE(mapControlsEnabled());

    // An empty view clears the map, and the controls must grey out again without any user change.
    sim->setLayerImage(layer, ImageView{});
    EXPECT_FALSE(mapControlsEnabled());
    expectNothingOutstanding(*sim);
}

TEST_F(QuadsoftControls, HostsBeforeSmartRenderingNeverEnableTheMapControls)
{
    // A host reporting spec version 12.4 keeps both map controls disabled even with a map set and
    // no user change pending.
    HostConfig config;
    config.specVersion = {12, 4};
    auto sim = setUpHost(config);
    const HostImage map = noiseImage(4, 3, 8, 1, true);
    sim->setLayerImage(indexOf(*sim, kMapLayer), map.view());
    ASSERT_EQ(sim->updateParamsUI(), PF_Err_NONE);
    EXPECT_TRUE(sim->isDisabled(indexOf(*sim, kMapChannel)));
    EXPECT_TRUE(sim->isDisabled(indexOf(*sim, kFocus)));
}

// Runs the effect and asks it for its first two layer inputs.
using Probe = hostsim::testing::LayerInputProbe<QuadsoftAEHost, Deliverable::Quadsoft>;

TEST_F(QuadsoftControls, TheOnlyLayerInputIsTheMapLayer)
{
    // Runs through the probe's entry point, which records the layer inputs the effect declares in
    // Probe::inputs.
    auto sim = setUpHost({}, &Probe::entryPoint);
    hostsim::testing::expectOnlyLayerInput(Probe::inputs, indexOf(*sim, kMapLayer), gbk::mapLayer);

    // The pre-render probes that layer and checks it out, and nothing else.
    const HostImage source = noiseImage(8, 6, 8, 2, true);
    const HostImage map = noiseImage(4, 4, 8, 3, true);
    HostImage output(8, 6, 8);
    ASSERT_EQ(render(*sim, RenderPath::Smart, source, output, &map), PF_Err_NONE);
    std::vector<A_long> ids;
    for (const hostsim::LayerCheckoutRecord& r : sim->layerCheckouts())
        ids.push_back(r.checkoutId);
    // The checkout ids are compared as a whole sequence, so an extra checkout, a missing one or a
    // change of order fails.
    EXPECT_EQ(ids, (std::vector<A_long>{0, 10009, 9}));
}

TEST_F(QuadsoftControls, TheShippedLibraryRegistersAndRendersAsTheLinkedEntryPoint)
{
    std::unique_ptr<hostsim::PluginLibrary> library;
    // A failed load is a fatal failure, and ASSERT_NO_FATAL_FAILURE stops the test before library
    // is dereferenced.
    ASSERT_NO_FATAL_FAILURE(loadShippedLibrary(QUADSOFT_PLUGIN, &library));
    auto loaded = setUpHost({}, library->entryPoint());
    auto linked = setUpHost();
    ASSERT_NO_FATAL_FAILURE(expectSameRegistrations(*loaded, *linked, true));
    ASSERT_TRUE(library->describesControls());
    const std::vector<hostsim::ControlDescription> described = library->describeControls();
    // The library must describe the same 11 controls, with ids 1 to 11 in order.
    ASSERT_EQ(described.size(), 11u);
    for (std::size_t i = 0; i < described.size(); ++i)
        EXPECT_EQ(described[i].id, static_cast<A_long>(i + 1));

    // The map is 16-bit and smaller than the 9 × 7 source, and mode 2 is set on both hosts, so the
    // aberrated blur with a map is compared bit for bit.
    const HostImage source = noiseImage(9, 7, 16, 4, false);
    const HostImage map = noiseImage(5, 3, 16, 5, false);
    HostImage fromLoaded(9, 7, 16);
    HostImage fromLinked(9, 7, 16);
    for (HostSimulation* sim : {loaded.get(), linked.get()})
        sim->setInt(indexOf(*sim, kMode), 2);
    ASSERT_EQ(render(*loaded, RenderPath::Smart, source, fromLoaded, &map), PF_Err_NONE);
    ASSERT_EQ(render(*linked, RenderPath::Smart, source, fromLinked, &map), PF_Err_NONE);
    EXPECT_TRUE(sameImage(fromLoaded, fromLinked));
    expectNothingOutstanding(*loaded);
}

TEST(QuadsoftPropertyList, TheFileBesideTheLibraryDescribesQuadsoft)
{
    // The leading byte of each name equals the length of the text that follows it: 8 for
    // "Quadsoft" and 13 for "KWQV Quadsoft".
    expectPropertyListFile(QUADSOFT_PIPL,
                           {{0, "kind", "TKFe"},   // 'eFKT' as a little-endian number
                            {1, "name", "\x08Quadsoft"},
                            {10, "eMNA", "\x0dKWQV Quadsoft"}});
}

TEST(QuadsoftDebugLog, TheEntryPointNamesItsLogFile)
{
    expectEntryPointNamesLogFile(&EntryPointFunc, "quadsoft_ae.log",
                                 "/nonexistent-quadsoft-home");
}

} // namespace
} // namespace quorvane::quadsofttest
