// Highlight's controls as the host sees them: registration, the enabling rules, the selection
// layer input; the about text, the shipped library, its property list and its debug log name.

#include <set>
#include <string>
#include <vector>

#include "HighlightAEHost.h"
#include "HighlightTestSupport.h"
#include "host/ae/EntryPoint.h"
#include "hostsim/testing/LayerInputProbe.h"
#include "hostsim/testing/PluginFileChecks.h"

namespace quorvane::highlighttest {
namespace {

using hostsim::Registration;
using hostsim::testing::expectAboutStartsWith;
using hostsim::testing::expectEntryPointNamesLogFile;
using hostsim::testing::expectPropertyListFile;
using hostsim::testing::expectShippedRendersAsLinked;
using hostsim::testing::expectSoundParameterList;

// The registered texts as GBK bytes.
namespace gbk {
const char* const view = "\xCF\xD4\xCA\xBE";                          // 显示
const char* const radius = "\xB0\xEB\xBE\xB6";                        // 半径
const char* const amount = "\xCA\xFD\xC1\xBF";                        // 数量
const char* const gamma = "\xD9\xA4\xC2\xEA";                         // 伽玛
const char* const streakCount = "\xCC\xF5\xCE\xC6\xCA\xFD\xC1\xBF";   // 条纹数量
const char* const angle = "\xBD\xC7\xB6\xC8";                         // 角度
const char* const blendMode = "\xBB\xEC\xBA\xCF\xC4\xA3\xCA\xBD";     // 混合模式
// 正常 | 所选素材 | 选择唯一
const char* const viewItems = "\xD5\xFD\xB3\xA3|\xCB\xF9\xD1\xA1\xCB\xD8\xB2\xC4|"
                              "\xD1\xA1\xD4\xF1\xCE\xA8\xD2\xBB";
const char* const selectionLayer = "\xD1\xA1\xD4\xF1\xCD\xBC\xB2\xE3";   // 选择图层
} // namespace gbk

// Google Test builds a fresh fixture for each test, so control values one test sets never reach
// another; clock is declared before harness, so it is constructed first and destroyed last.
class HighlightControls : public ::testing::Test {
protected:
    ControlClockScope clock;
    EffectHarness harness{&EntryPointFunc};
};

// Registration order must match the ids: the entry at index i has id i + 1 (index 0 is id 1, index
// 44 is id 45). Only kView and kSelectionEnable may carry the supervise flag, and no control may
// set UI flags.
TEST_F(HighlightControls, RegistersTheFortyFiveControlsAsTabled)
{
    auto sim = harness.host();
    const std::vector<Registration>& r = sim->registrations();
    ASSERT_EQ(r.size(), 45u);
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].def.id, static_cast<A_long>(i + 1));
        const bool supervised = i + 1 == kView || i + 1 == kSelectionEnable;
        EXPECT_EQ((r[i].def.flags & PF_ParamFlag_SUPERVISE) != 0, supervised) << i + 1;
        EXPECT_EQ(r[i].def.ui_flags, 0) << i + 1;
    }
    EXPECT_EQ(r[0].def.param_type, PF_Param_POPUP);
    EXPECT_EQ(r[0].name, gbk::view);
    EXPECT_EQ(r[0].def.u.pd.num_choices, 3);
    EXPECT_EQ(r[0].def.u.pd.dephault, 1);
    // The popup texts are copied and stripped of spaces because the expected items are written
    // with no spaces around the separators.
    std::string items = r[0].popupTexts;
    std::erase(items, ' ');
    EXPECT_EQ(items, gbk::viewItems);

    // Radius, amount and gamma sit at indices 1 to 3, and these four arrays are read in parallel
    // by k, so they must keep that order. For example, k = 0 checks the radius: default 20, slider
    // 0 to 150, precision 2.
    const char* floats[] = {gbk::radius, gbk::amount, gbk::gamma};
    const double defaults[] = {20, 4, 1};
    const float sliderMax[] = {150, 10, 3};
    const int precision[] = {2, 3, 3};
    for (int k = 0; k < 3; ++k) {
        const PF_ParamDef& d = r[1 + k].def;
        EXPECT_EQ(d.param_type, PF_Param_FLOAT_SLIDER);
        EXPECT_EQ(r[1 + k].name, floats[k]);
        EXPECT_EQ(d.u.fs_d.value, defaults[k]);
        EXPECT_EQ(d.u.fs_d.slider_min, 0);
        EXPECT_EQ(d.u.fs_d.slider_max, sliderMax[k]);
        EXPECT_EQ(d.u.fs_d.valid_min, 0);
        // The valid maximum must lie above 3e38, close to the largest float, so only the slider's
        // range is bounded, not the values the user may type.
        EXPECT_GT(d.u.fs_d.valid_max, 3e38f);
        EXPECT_EQ(d.u.fs_d.precision, precision[k]);
    }
    // Streak count is an integer slider: the slider spans 1 to 20, while typed values are accepted
    // from 1 to 100.
    EXPECT_EQ(r[4].def.param_type, PF_Param_SLIDER);
    EXPECT_EQ(r[4].name, gbk::streakCount);
    EXPECT_EQ(r[4].def.u.sd.dephault, 7);
    EXPECT_EQ(r[4].def.u.sd.slider_min, 1);
    EXPECT_EQ(r[4].def.u.sd.slider_max, 20);
    EXPECT_EQ(r[4].def.u.sd.valid_min, 1);
    EXPECT_EQ(r[4].def.u.sd.valid_max, 100);
    EXPECT_EQ(r[5].def.param_type, PF_Param_ANGLE);
    EXPECT_EQ(r[5].name, gbk::angle);
    EXPECT_EQ(r[5].def.u.ad.dephault, 0);
    EXPECT_EQ(r[6].def.param_type, PF_Param_POPUP);
    EXPECT_EQ(r[6].name, gbk::blendMode);
    EXPECT_EQ(r[6].def.u.pd.num_choices, 23);
    EXPECT_EQ(r[6].def.u.pd.dephault, 3);

    // The shared groups with Highlight's choices: selection on, luminance from 200.
    EXPECT_EQ(r[kSelectionEnable - 1].def.u.bd.dephault, 1);
    EXPECT_EQ(r[kSelectionLayer - 1].name, gbk::selectionLayer);
    EXPECT_EQ(r[kLuminanceStart - 1].def.u.fs_d.dephault, 200);
    EXPECT_EQ(r[kChannelEnable - 1].def.u.bd.dephault, 0);
    EXPECT_EQ(r[kOffsetEnable - 1].def.u.bd.dephault, 0);
    hostsim::expectNothingOutstanding(*sim);
}

// The parameter list built directly, without the simulated host, must pass the shared soundness
// checks and hold the same 45 entries.
TEST(HighlightParameterList, IsSound)
{
    HighlightParameters parameters;
    expectSoundParameterList(parameters);
    EXPECT_EQ(parameters.size(), 45u);
}

// With the view on 2 or 3 only the view, the angle and the selection group stay enabled; the
// selection controls follow their check box; the channel weights and colour offsets need
// their check box and the normal view.
TEST_F(HighlightControls, EnablingFollowsTheViewAndTheCheckBoxes)
{
    auto sim = harness.host();
    // Each check first asks the effect to update its UI. It then requires every id from 1 to 45 to
    // be disabled exactly when that id is missing from the set.
    auto expectEnabled = [&](const std::set<int>& enabled) {
        ASSERT_EQ(sim->updateParamsUI(), PF_Err_NONE);
        for (int id = 1; id <= 45; ++id)
            EXPECT_EQ(sim->isDisabled(sim->indexOfId(id)), enabled.count(id) == 0)
                << "control " << id;
    };
    // The range is inclusive and adds to an optional starting set; for example, range(8, 32, {1,
    // 6}) gives {1, 6, 8, 9, …, 32}.
    auto range = [](int first, int last, std::set<int> more = {}) {
        for (int id = first; id <= last; ++id)
            more.insert(id);
        return more;
    };
    const std::set<int> own = {1, 2, 3, 4, 5, 6, 7};
    // These ids between 33 and 45 stay enabled in the normal view even with both check boxes off.
    // The remaining ids in that span, 35 to 38 and 42 to 44, are enabled only by the check boxes.
    const std::set<int> frames = {33, 34, 39, 40, 41, 45};
    auto join = [](std::set<int> a, const std::set<int>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    // A new instance: selection on, channels and offsets off.
    expectEnabled(join(join(own, frames), range(8, 32)));

    sim->setInt(sim->indexOfId(kChannelEnable), 1);
    sim->setInt(sim->indexOfId(kOffsetEnable), 1);
    // With both boxes on, every id from 1 to 45 is enabled.
    expectEnabled(join(join(own, frames), range(8, 45)));

    for (int view : {2, 3}) {
        sim->setInt(sim->indexOfId(kView), view);
        expectEnabled(range(8, 32, {1, 6}));
    }
    sim->setInt(sim->indexOfId(kSelectionEnable), 0);
    // The loop above leaves the view on 3, so this checks view 3 with the selection turned off.
    expectEnabled({1, 6, 8, 9, 32});

    sim->setInt(sim->indexOfId(kView), 1);
    sim->setInt(sim->indexOfId(kChannelEnable), 0);
    // Selection is still off and the offset box is still on. Ids 42 to 44 stay enabled while 35 to
    // 38 go off, which shows that the offset box controls 42 to 44 and the channel box controls 35
    // to 38.
    expectEnabled(join(join(own, frames), {8, 9, 32, 42, 43, 44}));
}

// Runs the effect and asks it for its first two layer inputs.
using Probe = hostsim::testing::LayerInputProbe<HighlightAEHost, Deliverable::Highlight>;

TEST_F(HighlightControls, TheOnlyLayerInputIsTheSelectionLayer)
{
    // This uses a separate harness over the probe's entry point, leaving the fixture's harness
    // untouched. Running the effect through it fills Probe::inputs.
    EffectHarness probing(&Probe::entryPoint);
    auto sim = probing.host();
    hostsim::testing::expectOnlyLayerInput(Probe::inputs, sim->indexOfId(kSelectionLayer),
                                           gbk::selectionLayer);
}

TEST_F(HighlightControls, IdentifiesItselfAsHighlight)
{
    // The about text must start with exactly this string, including the double space before the
    // version and the carriage return that ends the first line.
    expectAboutStartsWith(&EntryPointFunc, "QV Highlight  v1.2.7\rOmbrix 'Highlight' - Simulates "
                                           "a highlight bloom on selected picture parts.\n\n");
}

TEST_F(HighlightControls, TheShippedLibraryRendersAsTheLinkedEntryPoint)
{
    FrameSetup frame;
    // The shipped library is compared with the linked entry point on a 16-bit frame.
    frame.depth = 16;
    expectShippedRendersAsLinked(HIGHLIGHT_PLUGIN, harness, frame, 45);
}

TEST(HighlightPropertyList, TheFileBesideTheLibraryDescribesHighlight)
{
    expectPropertyListFile(HIGHLIGHT_PIPL, {{10, "eMNA", "\x0eKWQV Highlight"}});
}

TEST(HighlightDebugLog, TheEntryPointNamesItsLogFile)
{
    expectEntryPointNamesLogFile(&EntryPointFunc, "highlight_ae.log",
                                 "/nonexistent-highlight-home");
}

} // namespace
} // namespace quorvane::highlighttest
