// The checks every effect passes, for glow's chains: each allocation failing, aborts at the
// first, a middle and the last progress report, every host thread count and the plug-in's
// pool, smart against legacy, padded rows.

#include "GlowTestSupport.h"

namespace quorvane::glowtest {
namespace {

using hostsim::testing::ControlClockScope;
using hostsim::testing::EffectHarness;

struct Chain {
    const char* name;
    Controls controls;
};

std::vector<Chain> chains()
{
    std::vector<Chain> list;
    for (int mode : {1, 2, 3, 4}) {
        for (double angle : {0.0, 30.0}) {
            Controls c;
            c.glowMode = mode;
            c.angle = angle;
            c.radius = 3;
            c.direction = -0.3;
            c.selection = true;
            c.channels = true;
            c.offset = true;
            c.hue = 0.2;
            list.push_back({"glow", c});
        }
    }
    Controls selected;
    selected.view = 2;
    list.push_back({"selected parts", selected});
    return list;
}

class GlowHarness : public ::testing::TestWithParam<int> {
protected:
    ControlClockScope clock;
    EffectHarness harness{&EntryPointFunc};
};

TEST_P(GlowHarness, FailuresAbortsThreadsAndPaths)
{
    const int depth = GetParam();
    for (const Chain& chain : chains()) {
        SCOPED_TRACE(::testing::Message() << chain.name << ", mode " << chain.controls.glowMode
                                          << ", angle " << chain.controls.angle);
        FrameSetup frame = frameWith(chain.controls, depth);
        harness.expectEachAllocationFailureReported(frame);
        harness.expectAbortsStopTheRender(frame);
        frame.width = 37;
        frame.height = 23;
        harness.expectSameOutputForEveryThreadCount(frame);
        if (depth != 32)
            harness.expectSmartAndLegacyAgree(frame);
        FrameSetup padded = frame;
        padded.rowPadding = 4 * (depth / 8);
        EXPECT_TRUE(sameImage(harness.renderWith(padded), harness.renderWith(frame)));
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, GlowHarness, ::testing::Values(8, 16, 32));

} // namespace
} // namespace quorvane::glowtest
