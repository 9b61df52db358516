// Tilefield rendering one 3840 × 2160 frame through the simulated host's smart render with two
// host threads, at 8 bits and float, anti-aliasing 1 and 3, without and with a map (changing
// the tilt, so the plane is rebuilt wherever the map changes); next to OpenCV's bilinear
// perspective warp of the same frame and depth on two threads. CPU time is that of the whole
// process (every thread), the fair measure on a shared machine.

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "hostsim/testing/BenchmarkFrames.h"
#include "hostsim/testing/OpenCvFrames.h"

namespace quorvane {
namespace {

using hostsim::FrameRequest;
using hostsim::HostImage;
using hostsim::HostSimulation;
using namespace hostsim::bench;

constexpr A_long kPlaneId = 11;
constexpr A_long kTiltAxisId = 12;
constexpr A_long kAntiAliasingId = 14;
constexpr A_long kMapLayerId = 16;
constexpr A_long kMapTargetId = 17;

// args: depth, anti-aliasing, whether a map changes the tilt.
void BM_TilefieldFrame(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const HostImage source = rampFrame(depth);
    renderFrames(state, source, kThreads, [&](HostSimulation& sim, FrameRequest& request) {
        sim.setAngle(sim.indexOfId(kPlaneId), 40);
        sim.setAngle(sim.indexOfId(kTiltAxisId), 20);
        sim.setInt(sim.indexOfId(kAntiAliasingId), static_cast<A_long>(state.range(1)));
        sim.setInt(sim.indexOfId(kMapTargetId), 3);
        if (state.range(2))
            request.layers[sim.indexOfId(kMapLayerId)] = source.view();
    });
}

BENCHMARK(BM_TilefieldFrame)
    ->ArgNames({"depth", "aa", "map"})
    ->ArgsProduct({{8, 32}, {1, 3}, {0, 1}})
    ->Apply(processTiming);

// The peer: a bilinear perspective warp of the same frame with a comparable tilt.
void BM_OpenCvWarpPerspective(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const int type = openCvType(depth);
    cv::Mat source(kHeight, kWidth, type);
    cv::randu(source, 0, depth == 8 ? 255 : 1);
    cv::Mat output(kHeight, kWidth, type);
    const cv::Point2f from[4] = {{0, 0}, {kWidth, 0}, {kWidth, kHeight}, {0, kHeight}};
    const cv::Point2f to[4] = {{300, 200}, {kWidth - 300.0f, 0}, {kWidth, kHeight},
                               {0, kHeight - 200.0f}};
    const cv::Mat transform = cv::getPerspectiveTransform(from, to);
    cv::setNumThreads(kThreads);
    for (auto _ : state) {
        cv::warpPerspective(source, output, transform, output.size(), cv::INTER_LINEAR);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_OpenCvWarpPerspective)
    ->ArgNames({"depth"})
    ->Arg(8)
    ->Arg(32)
    ->Apply(processTiming);

} // namespace
} // namespace quorvane
