// Spokewash rendering one 3840 × 2160 frame through the simulated host's smart render at 2 host
// threads, at 8-bit and float, for both modes, strength 0.5 and 1, the origin at the centre
// and above the frame; next to OpenCV's GaussianBlur with sigma 5 on the same frame and depth.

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

constexpr A_long kOriginId = 2;
constexpr A_long kStrengthId = 4;
constexpr A_long kModeId = 9;

// Bright discs on a dark diagonal ramp, opaque: something to streak.
HostImage picture(int depth)
{
    HostImage image(kWidth, kHeight, depth);
    const double max = fullScale(depth);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double v = 0.25 * max * ((x + y) % 512) / 511.0;
            const bool disc = ((x / 240) + (y / 240)) % 3 == 0 &&
                              (x % 240 - 120) * (x % 240 - 120) + (y % 240 - 120) * (y % 240 - 120) < 3600;
            image.setPixel(x, y, max, disc ? max : v, disc ? 0.9 * max : 0.5 * v, disc ? 0.6 * max : v);
        }
    return image;
}

// args: depth, mode, strength × 100, origin (0 centre, 1 above the frame).
void BM_SpokewashFrame(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const HostImage source = picture(depth);
    renderFrames(state, source, kThreads, [&](HostSimulation& sim, FrameRequest&) {
        sim.setInt(sim.indexOfId(kModeId), static_cast<A_long>(state.range(1)));
        sim.setFloat(sim.indexOfId(kStrengthId), state.range(2) / 100.0);
        if (state.range(3))
            sim.setPoint(sim.indexOfId(kOriginId), 0.3 * kWidth, -0.25 * kHeight);
        else
            sim.setPoint(sim.indexOfId(kOriginId), 0.5 * kWidth, 0.5 * kHeight);
    });
}

BENCHMARK(BM_SpokewashFrame)
    ->ArgNames({"depth", "mode", "strength", "outside"})
    ->ArgsProduct({{8, 32}, {1, 2}, {50, 100}, {0, 1}})
    ->Apply(processTiming);

// The peer: a Gaussian blur with sigma 5 of the same frame, four channels, on 2 threads.
void BM_OpenCvGaussianBlur(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const HostImage source = picture(depth);
    const cv::Mat in = openCvView(source);
    cv::Mat out(kHeight, kWidth, in.type());
    cv::setNumThreads(kThreads);
    for (auto _ : state) {
        cv::GaussianBlur(in, out, cv::Size(0, 0), 5);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_OpenCvGaussianBlur)
    ->ArgNames({"depth"})
    ->Args({8})
    ->Args({32})
    ->Apply(processTiming);

} // namespace
} // namespace quorvane
