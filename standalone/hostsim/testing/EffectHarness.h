#pragma once
// The checks every effect passes, driven through the simulated host from the effect's entry
// point and a way to set its controls:
//   - its parameter list is sound (unique IDs and short names, defaults and slider ranges
//     inside the valid ranges, groups balanced, pop-up defaults that exist);
//   - every allocation failing in turn gives 4 with nothing outstanding;
//   - an abort at the first, a middle and the last progress report gives 517;
//   - the output is identical for 1, 2 and 16 host threads and the plug-in's own pool;
//   - smart and legacy paths give the same picture at 8 and 16 bits.
// Typical use:
//     EffectHarness harness(&EntryPointFunc);
//     FrameSetup frame;                       // 11 x 7 noise at 8 bits, smart path
//     frame.controls = [](HostSimulation& sim) { sim.setFloat(sim.indexOfId(2), 12); };
//     harness.expectSameOutputForEveryThreadCount(frame);

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "host/ae/AeInterface.h"
#include "host/ae/ControlChangeClock.h"
#include "hostsim/HostSimulation.h"
#include "hostsim/testing/ImageFixtures.h"
#include "hostsim/testing/NothingOutstanding.h"
#include "parameters/ParameterDef.h"
#include "parameters/ParameterList.h"

namespace quorvane::hostsim::testing {

// One frame to render: the source's size and picture, the depth and path, the controls, and
// the images of layer controls (by stored control id).
struct FrameSetup {
    int width = 11;
    int height = 7;
    int depth = 8;
    RenderPath path = RenderPath::Smart;
    std::uint32_t seed = 1;
    bool opaque = false;
    int rowPadding = 0;
    std::function<void(HostSimulation&)> controls;   // after set-up; may be empty
    std::map<A_long, const HostImage*> layers;         // by stored control id
    PF_RationalScale downsampleX{1, 1};
    PF_RationalScale downsampleY{1, 1};
    PF_RationalScale pixelAspect{1, 1};
};

// Keeps the control-change clock far from any earlier change for the life of a test, so
// layer controls are read as the host reports them.
class ControlClockScope {
public:
    ControlClockScope()
    {
        now() += 1000000;
        setControlChangeClock(&ControlClockScope::clock);
    }
    ~ControlClockScope() { setControlChangeClock(nullptr); }
    ControlClockScope(const ControlClockScope&) = delete;
    ControlClockScope& operator=(const ControlClockScope&) = delete;

    // Lets `milliseconds` pass on the clock (for the rules that depend on time since a change).
    void advance(std::int64_t milliseconds) { now() += milliseconds; }

private:
    static std::int64_t& now()
    {
        static std::int64_t value = 0;
        return value;
    }
    static std::int64_t clock() { return now(); }
};

class EffectHarness {
public:
    explicit EffectHarness(PF_EntryPointFunc entry) : entry_(entry) {}

    // A simulation after global, parameter and sequence set-up.
    std::unique_ptr<HostSimulation> host(int hostThreads = 1) const
    {
        HostConfig config;
        config.hostThreads = hostThreads;
        auto sim = std::make_unique<HostSimulation>(entry_, config);
        EXPECT_EQ(sim->setUp(), PF_Err_NONE);
        return sim;
    }

    HostImage source(const FrameSetup& frame) const
    {
        return noiseImage(frame.width, frame.height, frame.depth, frame.seed, frame.opaque,
                          frame.rowPadding);
    }

    // Sets the frame's controls and renders it; the output is the frame's size and depth.
    PF_Err render(HostSimulation& sim, const FrameSetup& frame, const HostImage& source,
                  HostImage& output) const
    {
        if (frame.controls)
            frame.controls(sim);
        FrameRequest request;
        request.source = source.view();
        request.output = output.view();
        for (const auto& [id, image] : frame.layers)
            request.layers[sim.indexOfId(id)] = image->view();
        request.path = frame.path;
        request.downsampleX = frame.downsampleX;
        request.downsampleY = frame.downsampleY;
        request.pixelAspect = frame.pixelAspect;
        return sim.renderFrame(request);
    }

    // Renders the frame on a fresh host with `hostThreads` threads (0: the plug-in's pool).
    HostImage renderWith(const FrameSetup& frame, int hostThreads = 1,
                         PF_Err expected = PF_Err_NONE) const
    {
        auto sim = host(hostThreads);
        const HostImage in = source(frame);
        HostImage out(frame.width, frame.height, frame.depth);
        EXPECT_EQ(render(*sim, frame, in, out), expected);
        expectNothingOutstanding(*sim);
        return out;
    }

    void expectSameOutputForEveryThreadCount(const FrameSetup& frame) const
    {
        const HostImage one = renderWith(frame, 1);
        for (int threads : {2, 16, 0}) {
            SCOPED_TRACE(::testing::Message() << threads << " host threads");
            EXPECT_TRUE(sameImage(renderWith(frame, threads), one));
        }
    }

    // Smart and legacy paths agree (8 and 16 bits; the legacy path has no float).
    void expectSmartAndLegacyAgree(FrameSetup frame) const
    {
        frame.path = RenderPath::Smart;
        const HostImage smart = renderWith(frame);
        frame.path = RenderPath::Legacy;
        EXPECT_TRUE(sameImage(renderWith(frame), smart));
    }

    // Each allocation of an undisturbed frame failing in turn gives 4 with nothing outstanding;
    // with `outputUntouched` the output keeps what it held before.
    void expectEachAllocationFailureReported(const FrameSetup& frame, bool outputUntouched = true) const
    {
        const long allocations = counted(frame, &Counters::handlesAllocated);
        for (long k = 1; k <= allocations; ++k) {
            SCOPED_TRACE(::testing::Message() << "allocation " << k << " of " << allocations);
            auto sim = host();
            const HostImage in = source(frame);
            HostImage out(frame.width, frame.height, frame.depth);
            mark(out);
            sim->failAllocation(k);
            EXPECT_EQ(render(*sim, frame, in, out), PF_Err_OUT_OF_MEMORY);
            expectNothingOutstanding(*sim);
            if (outputUntouched) {
                HostImage marked(frame.width, frame.height, frame.depth);
                mark(marked);
                EXPECT_TRUE(sameImage(out, marked));
            }
        }
    }

    // Refusing the first, a middle and the last progress report gives 517 with nothing
    // outstanding, and no report follows the refusal on the calling thread.
    void expectAbortsStopTheRender(const FrameSetup& frame) const
    {
        const long reports = counted(frame, &Counters::progressCalls);
        ASSERT_GE(reports, 1);
        for (long k : {1L, (reports + 1) / 2, reports}) {
            SCOPED_TRACE(::testing::Message() << "refused report " << k << " of " << reports);
            auto sim = host();
            const HostImage in = source(frame);
            HostImage out(frame.width, frame.height, frame.depth);
            sim->abortProgressAt(k);
            EXPECT_EQ(render(*sim, frame, in, out), PF_Interrupt_CANCEL);
            expectNothingOutstanding(*sim);
        }
    }

    // How many of `count` an undisturbed frame makes (progress reports, allocations, ...).
    long counted(const FrameSetup& frame, long Counters::*count) const
    {
        auto sim = host();
        const HostImage in = source(frame);
        HostImage out(frame.width, frame.height, frame.depth);
        sim->resetCounters();
        EXPECT_EQ(render(*sim, frame, in, out), PF_Err_NONE);
        return sim->counters().*count;
    }

private:
    static void mark(HostImage& image)
    {
        const double max = fullScale(image.depth());
        image.fill(0.25 * max, 0.125 * max, 0.5 * max, 0.75 * max);
    }

    PF_EntryPointFunc entry_;
};

// The definition checks that hold for every effect's parameter list: unique IDs and short
// names (lower-case ASCII words joined by underscores), defaults inside the valid range, the
// slider range inside the valid range, groups balanced, pop-up defaults that exist. The
// colour's alpha slider, a control of its own, is counted with its ID.
inline void expectSoundParameterList(const xParameterList& list)
{
    std::set<int> ids;
    std::set<std::string> shortNames;
    int openGroups = 0;
    for (const xParameterBase* parameter : list) {
        const xParameterDef& def = parameter->definition();
        SCOPED_TRACE(::testing::Message() << "control " << def.id << " (" << def.shortName << ")");
        EXPECT_TRUE(ids.insert(def.id).second) << "ID used twice";
        if (const auto* colour = dynamic_cast<const xRGBADef*>(&def); colour && colour->alphaId > 0) {
            EXPECT_TRUE(ids.insert(colour->alphaId).second) << "alpha ID used twice";
        }
        const bool groupEnd = dynamic_cast<const xGroupEndDef*>(&def) != nullptr;
        if (!groupEnd && !def.hidden) {
            EXPECT_FALSE(def.shortName.empty()) << "no short name";
            EXPECT_TRUE(shortNames.insert(def.shortName).second) << "short name used twice";
            for (char c : def.shortName)
                EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
                    << "short name " << def.shortName;
        }
        auto checkRanges = [](auto& d) {
            EXPECT_LE(d.validMin, d.defaultValue);
            EXPECT_GE(d.validMax, d.defaultValue);
            EXPECT_LE(d.validMin, d.sliderMin);
            EXPECT_GE(d.validMax, d.sliderMax);
            EXPECT_LE(d.sliderMin, d.sliderMax);
        };
        if (const auto* f = dynamic_cast<const xFloatDef*>(&def))
            checkRanges(*f);
        if (const auto* a = dynamic_cast<const xAngleDef*>(&def))
            checkRanges(*a);
        if (const auto* i = dynamic_cast<const xIntSliderDef*>(&def))
            checkRanges(*i);
        if (const auto* choice = dynamic_cast<const xChoiceDef*>(&def)) {
            EXPECT_GE(choice->defaultValue, 1);
            EXPECT_LE(choice->defaultValue, static_cast<int>(choice->items.size()));
        }
        if (dynamic_cast<const xGroupDef*>(&def))
            ++openGroups;
        if (groupEnd) {
            EXPECT_GT(openGroups, 0) << "a group end without its group";
            --openGroups;
        }
    }
    EXPECT_EQ(openGroups, 0) << "groups left open";
}

} // namespace quorvane::hostsim::testing
