// Quadsoft rendering one 3840 × 2160 frame through the simulated host's smart render, at each
// depth, for each blur at radius 50: what a user waits for, host round trips included.

#include <benchmark/benchmark.h>

#include "hostsim/testing/BenchmarkFrames.h"

namespace quorvane {
namespace {

using hostsim::FrameRequest;
using hostsim::HostImage;
using hostsim::HostSimulation;
using namespace hostsim::bench;

constexpr A_long kRadiusId = 1;
constexpr A_long kModeId = 6;
constexpr A_long kMapLayerId = 9;
constexpr A_long kFocusId = 11;

// args: depth, mode (1 plain or masked, 2 aberrated), whether a map is set.
void BM_QuadsoftFrame(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const HostImage source = rampFrame(depth);
    // The host's default of one thread.
    renderFrames(state, source, 1, [&](HostSimulation& sim, FrameRequest& request) {
        sim.setFloat(sim.indexOfId(kRadiusId), 50);
        sim.setInt(sim.indexOfId(kModeId), static_cast<A_long>(state.range(1)));
        sim.setFloat(sim.indexOfId(kFocusId), 100);
        if (state.range(2))
            request.layers[sim.indexOfId(kMapLayerId)] = source.view();
    });
}

BENCHMARK(BM_QuadsoftFrame)
    ->ArgNames({"depth", "mode", "map"})
    ->ArgsProduct({{8, 16, 32}, {1}, {0, 1}})
    ->ArgsProduct({{8, 16, 32}, {2}, {1}})
    ->Apply(wallTiming);

} // namespace
} // namespace quorvane
