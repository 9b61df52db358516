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
constexpr A_long kRadiusId = 2;
constexpr A_long kDirectionAngleId = 6;
constexpr A_long kGlowModeId = 7;

// A diagonal ramp in every channel, opaque.
HostImage ramp(int depth)
{
    HostImage image(kWidth, kHeight, depth);
    const double max = depth == 8 ? 255.0 : depth == 16 ? 32768.0 : 1.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double v = max * ((x + y) % 512) / 511.0;
            image.setPixel(x, y, max, v, max - v, 0.5 * v);
        }
    return image;
}

// args: depth, glow mode, radius, angle in degrees.
void BM_GlowFrame(benchmark::State& state)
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
    sim.setInt(sim.indexOfId(kGlowModeId), static_cast<A_long>(state.range(1)));
    sim.setFloat(sim.indexOfId(kRadiusId), static_cast<double>(state.range(2)));
    sim.setAngle(sim.indexOfId(kDirectionAngleId), static_cast<double>(state.range(3)));
    hostsim::FrameRequest request;
    request.source = source.view();
    request.output = output.view();
    for (auto _ : state) {
        if (sim.renderFrame(request) != PF_Err_NONE) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_GlowFrame)
    ->ArgNames({"depth", "mode", "radius", "angle"})
    ->ArgsProduct({{8, 32}, {1, 2, 3, 4}, {5, 50, 200}, {0, 30}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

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
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The peer: a Gaussian blur with sigma 5 of the same frame (four channels, 8-bit or float).
void BM_OpenCvGaussianBlur(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    cv::setNumThreads(kThreads);
    const int type = depth == 8 ? CV_8UC4 : CV_32FC4;
    cv::Mat source(kHeight, kWidth, type);
    const double max = depth == 8 ? 255.0 : 1.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double v = max * ((x + y) % 512) / 511.0;
            const cv::Scalar pixel(max, v, max - v, 0.5 * v);
            if (depth == 8)
                source.at<cv::Vec4b>(y, x) = cv::Vec4b(cv::saturate_cast<uchar>(pixel[0]),
                                                       cv::saturate_cast<uchar>(pixel[1]),
                                                       cv::saturate_cast<uchar>(pixel[2]),
                                                       cv::saturate_cast<uchar>(pixel[3]));
            else
                source.at<cv::Vec4f>(y, x) = cv::Vec4f(static_cast<float>(pixel[0]),
                                                       static_cast<float>(pixel[1]),
                                                       static_cast<float>(pixel[2]),
                                                       static_cast<float>(pixel[3]));
        }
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
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
} // namespace quorvane
