// Quadsoft through the checks every effect passes (the effect harness): a sound parameter
// list, each allocation failing in turn, aborts at the first, a middle and the last progress
// report, the same picture for every thread count and on both render paths. On top, what
// Quadsoft's blurs promise: no report follows a refusal, and the output stays untouched when
// memory runs out.

#include "QuadsoftParameters.h"
#include "QuadsoftTestSupport.h"

namespace quorvane::quadsofttest {
namespace {

using hostsim::testing::EffectHarness;
using hostsim::testing::FrameSetup;

// The three blurs: plain, map-modulated, aberrated with a map.
struct Blur {
    const char* name;
    int mode;
    bool withMap;
};

const Blur kBlurs[] = {{"plain", 1, false}, {"masked", 1, true}, {"aberrated", 2, true}};

TEST(QuadsoftHarness, TheParameterListIsSound)
{
    const QuadsoftParameters parameters;
    hostsim::testing::expectSoundParameterList(parameters);
}

class QuadsoftFailures : public QuadsoftFixture, public ::testing::WithParamInterface<RenderSetup> {
protected:
    QuadsoftFailures() : map(noiseImage(6, 4, GetParam().depth, 67, false)) {}

    // A 10 × 7 frame of the blur at the setup's depth and path.
    FrameSetup frame(const Blur& blur) const
    {
        FrameSetup f;
        f.width = 10;
        f.height = 7;
        f.depth = GetParam().depth;
        f.path = GetParam().path;
        f.seed = 61;
        f.controls = [mode = blur.mode](HostSimulation& sim) {
            Controls c;
            c.radius = 2.5;
            c.mode = mode;
            c.focus = 40;
            apply(sim, c);
        };
        if (blur.withMap)
            f.layers[kMapLayer] = &map;
        return f;
    }

    const EffectHarness harness{&EntryPointFunc};
    HostImage map;
};

TEST_P(QuadsoftFailures, EachAllocationFailureIsReportedWithTheOutputUntouched)
{
    for (const Blur& blur : kBlurs) {
        SCOPED_TRACE(blur.name);
        harness.expectEachAllocationFailureReported(frame(blur));
    }
}

// Refusing the k-th progress report stops the frame there with the host's 517, for the first,
// a middle and the last report, and no report follows the refusal.
TEST_P(QuadsoftFailures, AnAbortStopsAtTheRefusedProgressReport)
{
    for (const Blur& blur : kBlurs) {
        SCOPED_TRACE(blur.name);
        const FrameSetup f = frame(blur);
        harness.expectAbortsStopTheRender(f);
        const long reports = harness.counted(f, &hostsim::Counters::progressCalls);
        // At least one report per output row.
        ASSERT_GE(reports, f.height);
        for (long k : {1L, reports / 2, reports}) {
            SCOPED_TRACE(::testing::Message() << "refused report " << k << " of " << reports);
            auto sim = harness.host();
            const HostImage in = harness.source(f);
            HostImage out(f.width, f.height, f.depth);
            sim->resetCounters();
            sim->abortProgressAt(k);
            EXPECT_EQ(harness.render(*sim, f, in, out), PF_Interrupt_CANCEL);
            EXPECT_EQ(sim->counters().progressCalls, k);
        }
    }
}

TEST_P(QuadsoftFailures, EveryThreadCountGivesThePicture)
{
    for (const Blur& blur : kBlurs) {
        SCOPED_TRACE(blur.name);
        harness.expectSameOutputForEveryThreadCount(frame(blur));
    }
}

INSTANTIATE_TEST_SUITE_P(Setups, QuadsoftFailures, ::testing::ValuesIn(kSetups),
                         [](const ::testing::TestParamInfo<RenderSetup>& info) {
                             return setupName(info.param);
                         });

class QuadsoftHarnessPaths : public QuadsoftFixture, public ::testing::WithParamInterface<int> {};

// The legacy render and the smart render give the same picture, maps smaller and larger than
// the source centred alike.
TEST_P(QuadsoftHarnessPaths, SmartAndLegacyAgree)
{
    const EffectHarness harness(&EntryPointFunc);
    const HostImage smaller = noiseImage(6, 5, GetParam(), 43, false);
    const HostImage larger = noiseImage(16, 12, GetParam(), 47, false);
    struct Run {
        int mode;
        const HostImage* map;
    };
    for (const Run& run : {Run{1, nullptr}, Run{1, &smaller}, Run{1, &larger}, Run{2, &smaller},
                           Run{2, &larger}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << run.mode << ", map "
                                          << (run.map ? run.map->width() : 0));
        FrameSetup f;
        f.width = 13;
        f.height = 9;
        f.depth = GetParam();
        f.seed = 41;
        f.controls = [mode = run.mode](HostSimulation& sim) {
            Controls c;
            c.radius = 3.25;
            c.mode = mode;
            c.focus = 120;
            c.mapChannel = 3;
            apply(sim, c);
        };
        if (run.map)
            f.layers[kMapLayer] = run.map;
        harness.expectSmartAndLegacyAgree(f);
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, QuadsoftHarnessPaths, ::testing::Values(8, 16));

} // namespace
} // namespace quorvane::quadsofttest
