// Glow rendering one 3840 × 2160 frame through the simulated host's smart render at 2 host
// threads, 8-bit and float, for each glow mode at radius 5, 50 and 200, straight and turned by
// 30 degrees; beside it OpenCV's Gaussian blur with sigma 5 of the same frame at the same
// depth on 2 threads. CPU time is that of the whole process (every thread), the figure that
// stays meaningful on a busy machine.

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

#include "GlowAngularFilter.h"
#include "GlowFilter.h"
#include "host/QuorvaneHost.h"
#include "hostsim/testing/BenchmarkFrames.h"
#include "hostsim/testing/OpenCvFrames.h"

namespace quorvane {
namespace {

using hostsim::FrameRequest;
using hostsim::HostImage;
using hostsim::HostSimulation;
using namespace hostsim::bench;

constexpr A_long kRadiusId = 2;
constexpr A_long kDirectionAngleId = 6;
constexpr A_long kGlowModeId = 7;

// args: depth, glow mode, radius, angle in degrees.
void BM_GlowFrame(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const HostImage source = rampFrame(depth);
    renderFrames(state, source, kThreads, [&](HostSimulation& sim, FrameRequest&) {
        sim.setInt(sim.indexOfId(kGlowModeId), static_cast<A_long>(state.range(1)));
        sim.setFloat(sim.indexOfId(kRadiusId), static_cast<double>(state.range(2)));
        sim.setAngle(sim.indexOfId(kDirectionAngleId), static_cast<double>(state.range(3)));
    });
}

BENCHMARK(BM_GlowFrame)
    ->ArgNames({"depth", "mode", "radius", "angle"})
    ->ArgsProduct({{8, 32}, {1, 2, 3, 4}, {5, 50, 200}, {0, 30}})
    ->Apply(processTiming);

// One spreading kernel alone on one thread (the framework host's serial loop), 8-bit or
// float: where the time of modes 1 and 2 goes. args: depth, mode (1 standard, 2 angular).
template <class Array>
void runKernel(benchmark::State& state, int mode)
{
    QuorvaneHost host("", "", "", 1, 0, 0);
    using Pixel = typename Array::pixel_type;
    std::vector<Pixel> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    std::vector<Pixel> spare(pixels.size());
    auto wrap = [](std::vector<Pixel>& p) {
        Array a;
        a.width = kWidth;
        a.height = kHeight;
        a.pixelBytes = sizeof(Pixel);
        a.rowBytes = kWidth * a.pixelBytes;
        a.data = reinterpret_cast<std::uint8_t*>(p.data());
        a.valid = true;
        a.premultiplied = true;
        return a;
    };
    for (std::size_t k = 0; k < pixels.size(); ++k)
        for (int ch = 0; ch < 4; ++ch)
            pixels[k].channels[ch] = static_cast<typename Pixel::channel_type>(
                Array::MAX * static_cast<double>((k * (ch + 3)) % 256) / 255);
    for (auto _ : state) {
        int result = 0;
        if (mode == 1) {
            GlowFilter<Array> filter(&host);
            filter.source = wrap(pixels);
            filter.intermediate = wrap(spare);
            filter.radiusX = filter.radiusY = 5;
            result = filter.run(0, 1);
        } else {
            GlowAngularFilter<Array> filter(&host);
            filter.image = wrap(pixels);
            filter.radiusX = filter.radiusY = 5;
            result = filter.run(0, 1);
        }
        if (result != 0) {
            state.SkipWithError("kernel failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}

void BM_GlowKernel(benchmark::State& state)
{
    if (state.range(0) == 8)
        runKernel<Image8>(state, static_cast<int>(state.range(1)));
    else
        runKernel<ImageFloat>(state, static_cast<int>(state.range(1)));
}

BENCHMARK(BM_GlowKernel)
    ->ArgNames({"depth", "mode"})
    ->ArgsProduct({{8, 32}, {1, 2}})
    ->Apply(processTiming);

// The peer: a Gaussian blur with sigma 5 of the same frame (four channels, 8-bit or float).
void BM_OpenCvGaussianBlur(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    cv::setNumThreads(kThreads);
    const HostImage frame = rampFrame(depth);
    const cv::Mat source = openCvView(frame);
    cv::Mat output;
    for (auto _ : state) {
        cv::GaussianBlur(source, output, cv::Size(0, 0), 5);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_OpenCvGaussianBlur)
    ->ArgNames({"depth"})
    ->Arg(8)
    ->Arg(32)
    ->Apply(processTiming);

} // namespace
} // namespace quorvane
