// Glow's controls as the host sees them: registration, the enabling rules, the selection layer
// input; the shipped library, its property list and its debug log name.

#include <set>
#include <string>
#include <vector>

#include "GlowAEHost.h"
#include "GlowTestSupport.h"
#include "host/ae/EntryPoint.h"
#include "hostsim/testing/LayerInputProbe.h"
#include "hostsim/testing/NothingOutstanding.h"
#include "hostsim/testing/PluginFileChecks.h"

namespace quorvane::glowtest {
namespace {

using hostsim::Registration;
using hostsim::testing::ControlClockScope;
using hostsim::testing::EffectHarness;
using hostsim::testing::expectAboutStartsWith;
using hostsim::testing::expectEntryPointNamesLogFile;
using hostsim::testing::expectPropertyListFile;
using hostsim::testing::expectShippedRendersAsLinked;

// The registered texts as GBK bytes.
namespace gbk {
const char* const view = "\xcf\xd4\xca\xbe";                                  // 显示
const char* const radius = "\xb0\xeb\xbe\xb6";                                // 半径
const char* const amount = "\xca\xfd\xc1\xbf";                                // 数量
const char* const gamma = "\xd9\xa4\xc2\xea";                                 // 伽玛
const char* const direction = "\xb7\xbd\xcf\xf2";                             // 方向
const char* const directionAngle = "\xb7\xbd\xcf\xf2\xbd\xc7\xb6\xc8";        // 方向角度
const char* const glowMode = "\xbb\xd4\xb9\xe2\xc4\xa3\xca\xbd";              // 辉光模式
const char* const blendMode = "\xbb\xec\xba\xcf\xc4\xa3\xca\xbd";             // 混合模式
const char* const selectionLayer = "\xd1\xa1\xd4\xf1\xcd\xbc\xb2\xe3";        // 选择图层
} // namespace gbk

// Fixture for the TEST_F cases: a ControlClockScope held for the whole test, and a harness built
// on the linked entry point.
class GlowControls : public ::testing::Test {
protected:
    ControlClockScope clock;
    EffectHarness harness{&EntryPointFunc};
};

TEST_F(GlowControls, RegistersTheFortySixControls)
{
    auto sim = harness.host();
    const std::vector<Registration>& registered = sim->registrations();
    // Glow's 8 own controls plus the 38 shared ones.
    ASSERT_EQ(registered.size(), 46u);
    for (A_long id = 1; id <= 46; ++id) {
        EXPECT_EQ(registered[id - 1].def.id, id);
        // Each id must sit at the index of the same number, so no gaps or reordering are allowed.
        EXPECT_EQ(sim->indexOfId(id), id);
        // Only the view and the selection check box report their changes.
        const bool supervised = (registered[id - 1].def.flags & PF_ParamFlag_SUPERVISE) != 0;
        EXPECT_EQ(supervised, id == kView || id == kSelectionEnable) << "control " << id;
    }
    struct Own {
        const char* name;
        PF_ParamType type;
        double value;
    };
    // Expected label, kind and default for controls 1 to 8, in id order. Pop-up defaults are
    // 1-based item numbers, so blend mode's 3 is its third item.
    const Own own[] = {{gbk::view, PF_Param_POPUP, 1},
                       {gbk::radius, PF_Param_FLOAT_SLIDER, 5},
                       {gbk::amount, PF_Param_FLOAT_SLIDER, 1},
                       {gbk::gamma, PF_Param_FLOAT_SLIDER, 1},
                       {gbk::direction, PF_Param_FLOAT_SLIDER, 0},
                       {gbk::directionAngle, PF_Param_ANGLE, 0},
                       {gbk::glowMode, PF_Param_POPUP, 1},
                       {gbk::blendMode, PF_Param_POPUP, 3}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i + 1);
        const Registration& r = registered[i];
        EXPECT_EQ(r.name, own[i].name);
        EXPECT_EQ(r.def.param_type, own[i].type);
        // Only pop-ups and float sliders have their defaults checked. The angle is compared by
        // label and kind alone.
        if (own[i].type == PF_Param_POPUP) {
            EXPECT_EQ(r.def.u.pd.dephault, own[i].value);
        }
        if (own[i].type == PF_Param_FLOAT_SLIDER) {
            EXPECT_EQ(r.def.u.fs_d.dephault, own[i].value);
            EXPECT_EQ(r.def.u.fs_d.precision, 3);
        }
    }
    // Item counts: 3 views, 4 glow modes and 23 blend modes.
    EXPECT_EQ(registered[0].def.u.pd.num_choices, 3);
    EXPECT_EQ(registered[6].def.u.pd.num_choices, 4);
    EXPECT_EQ(registered[7].def.u.pd.num_choices, 23);
    EXPECT_EQ(registered[1].def.u.fs_d.slider_max, 100);
    EXPECT_EQ(registered[4].def.u.fs_d.valid_min, -1);
    EXPECT_EQ(registered[4].def.u.fs_d.valid_max, 1);
    // Index 10 holds id 11, the selection layer.
    EXPECT_EQ(registered[10].name, gbk::selectionLayer);
    EXPECT_EQ(registered[10].def.param_type, PF_Param_LAYER);
    hostsim::expectNothingOutstanding(*sim);
}

TEST_F(GlowControls, ParameterListIsSound)
{
    GlowParameters parameters;
    hostsim::testing::expectSoundParameterList(parameters);
}

TEST_F(GlowControls, IdentifiesItselfAsGlow)
{
    expectAboutStartsWith(
        &EntryPointFunc,
        "QV Glow  v1.2.7\rOmbrix 'Glow' - Creates a glow on selected picture parts.\n\n");
}

// The four enabling rules, for every view and check-box combination.
TEST_F(GlowControls, EnablingFollowsTheViewAndTheCheckBoxes)
{
    auto sim = harness.host();
    // 3 views times 8 check-box combinations make 24 cases. Bits 0, 1 and 2 of boxes are the
    // selection, channel and offset boxes, so boxes = 5 turns on selection and offsets.
    for (int view : {1, 2, 3}) {
        for (int boxes = 0; boxes < 8; ++boxes) {
            const bool selection = boxes & 1, channels = boxes & 2, offsets = boxes & 4;
            SCOPED_TRACE(::testing::Message() << "view " << view << ", selection " << selection
                                              << ", channels " << channels << ", offsets " << offsets);
            sim->setInt(sim->indexOfId(kView), view);
            sim->setInt(sim->indexOfId(kSelectionEnable), selection);
            sim->setInt(sim->indexOfId(kChannelEnable), channels);
            sim->setInt(sim->indexOfId(kOffsetEnable), offsets);
            ASSERT_EQ(sim->updateParamsUI(), PF_Err_NONE);
            const bool normal = view == 1;
            for (A_long id = 1; id <= 46; ++id) {
                // Ids 36-39 need the channel box and the normal view, and 43-45 need the offset
                // box and the normal view. Glow's own 2-8 and the listed shared ids need the
                // normal view alone, and 11-32 need the selection box alone. Ids 1, 9, 10 and 33
                // stay enabled in every case.
                bool enabled = true;
                if (id >= 36 && id <= 39)
                    enabled = channels && normal;
                else if (id >= 43 && id <= 45)
                    enabled = offsets && normal;
                else if ((id >= 2 && id <= 8) || id == 34 || id == 35 || id == 40 || id == 41 ||
                         id == 42 || id == 46)
                    enabled = normal;
                else if (id >= 11 && id <= 32)
                    enabled = selection;
                // Checked after every combination, so a rule that holds only after one earlier
                // setting would still fail.
                EXPECT_EQ(sim->isDisabled(sim->indexOfId(id)), !enabled) << "control " << id;
            }
        }
    }
    hostsim::expectNothingOutstanding(*sim);
}

// Runs the effect and asks it for its first two layer inputs.
using Probe = hostsim::testing::LayerInputProbe<GlowAEHost, Deliverable::Glow>;

TEST_F(GlowControls, TheOnlyLayerInputIsTheSelectionLayer)
{
    // Probe records the layer inputs the effect reports. Exactly one must come back, at the
    // selection layer's index and under its GBK name.
    HostSimulation sim(&Probe::entryPoint);
    ASSERT_EQ(sim.setUp(), PF_Err_NONE);
    hostsim::testing::expectOnlyLayerInput(Probe::inputs, sim.indexOfId(kSelectionLayer),
                                           gbk::selectionLayer);
}

// A selection layer without pixels leaves the source to serve as the layer.
TEST_F(GlowControls, AnEmptySelectionLayerMeansTheSource)
{
    const HostImage source = noiseImage(9, 6, 8, 3, false);
    Controls c;
    // Selection is on with a luminance start of 90, so the selection layer can influence the
    // render and the comparisons below are not trivially equal.
    c.selection = true;
    c.luminanceStart = 90;
    auto renderWithLayer = [&](const ImageView* layer) {
        auto sim = harness.host();
        apply(*sim, c);
        HostImage out(9, 6, 8);
        FrameRequest request;
        request.source = source.view();
        request.output = out.view();
        if (layer)
            request.layers[sim->indexOfId(kSelectionLayer)] = *layer;
        EXPECT_EQ(sim->renderFrame(request), PF_Err_NONE);
        return out;
    };
    // A default ImageView has no pixels. Both it and the source itself must give the same output
    // as passing no layer at all.
    const ImageView empty{};
    EXPECT_TRUE(sameImage(renderWithLayer(&empty), renderWithLayer(nullptr)));
    const ImageView self = source.view();
    EXPECT_TRUE(sameImage(renderWithLayer(&self), renderWithLayer(nullptr)));
}

TEST_F(GlowControls, TheShippedLibraryRendersAsTheLinkedEntryPoint)
{
    Controls c;
    // Angular mode at 25 degrees takes the turned path, so the shipped library and the linked
    // entry point are compared on the rotating render.
    c.glowMode = 2;
    c.angle = 25;
    expectShippedRendersAsLinked(GLOW_PLUGIN, harness, frameWith(c, 16, 9, 7), 46);
}

TEST(GlowPropertyList, TheFileBesideTheLibraryDescribesGlow)
{
    // Checks two entries of the property list file beside the library, each by its index and key.
    expectPropertyListFile(GLOW_PIPL, {{1, "name", "\x04\xbb\xd4\xb9\xe2"},   // 辉光
                                       {10, "eMNA", "\x09KWQV Glow"}});
}

TEST(GlowDebugLog, TheEntryPointNamesItsLogFile)
{
    // The log file name must be glow_ae.log, checked with a home directory that does not exist.
    expectEntryPointNamesLogFile(&EntryPointFunc, "glow_ae.log", "/nonexistent-glow-home");
}

} // namespace
} // namespace quorvane::glowtest
