// Tilefield rendering one 3840 × 2160 frame through the simulated host's smart render with two
// host threads, at 8 bits and float, anti-aliasing 1 and 3, without and with a map (changing
// the tilt, so the plane is rebuilt wherever the map changes); next to OpenCV's bilinear
// perspective warp of the same frame and depth on two threads. CPU time is that of the whole
// process (every thread), the fair measure on a shared machine.

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "host/ae/AeInterface.h"
#include "hostsim/HostSimulation.h"

extern "C" PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamDef* params[], PF_LayerDef* output, void* extra);

namespace quorvane {
namespace {

using hostsim::HostImage;
using hostsim::HostSimulation;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kThreads = 2;
constexpr A_long kPlaneId = 11;
constexpr A_long kTiltAxisId = 12;
constexpr A_long kAntiAliasingId = 14;
constexpr A_long kMapLayerId = 16;
constexpr A_long kMapTargetId = 17;

// A diagonal ramp in every channel, opaque.
HostImage ramp(int depth)
{
    HostImage image(kWidth, kHeight, depth);
    const double max = depth == 8 ? 255.0 : 1.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double v = max * ((x + y) % 512) / 511.0;
            image.setPixel(x, y, max, v, max - v, 0.5 * v);
        }
    return image;
}

// args: depth, anti-aliasing, whether a map changes the tilt.
void BM_TilefieldFrame(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const HostImage source = ramp(depth);
    HostImage output(kWidth, kHeight, depth);
    hostsim::HostConfig config;
    config.hostThreads = kThreads;
    HostSimulation sim(&EntryPointFunc, config);
    if (sim.setUp() != PF_Err_NONE) {
        state.SkipWithError("set-up failed");
        return;
    }
    sim.setAngle(sim.indexOfId(kPlaneId), 40);
    sim.setAngle(sim.indexOfId(kTiltAxisId), 20);
    sim.setInt(sim.indexOfId(kAntiAliasingId), static_cast<A_long>(state.range(1)));
    sim.setInt(sim.indexOfId(kMapTargetId), 3);
    hostsim::FrameRequest request;
    request.source = source.view();
    request.output = output.view();
    if (state.range(2))
        request.layers[sim.indexOfId(kMapLayerId)] = source.view();
    for (auto _ : state) {
        if (sim.renderFrame(request) != PF_Err_NONE) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_TilefieldFrame)
    ->ArgNames({"depth", "aa", "map"})
    ->ArgsProduct({{8, 32}, {1, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The peer: a bilinear perspective warp of the same frame with a comparable tilt.
void BM_OpenCvWarpPerspective(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const int type = depth == 8 ? CV_8UC4 : CV_32FC4;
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
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
} // namespace quorvane
