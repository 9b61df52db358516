// Crystorb rendering one 3840 × 2160 frame through the simulated host's smart render on two
// host threads, at 8 bits and float, with the sphere covering about half the frame, at
// anti-aliasing 1 and 3; beside it OpenCV's bilinear remap of the same frame and depth
// through a precomputed map (the sphere's refraction at one sample a pixel), two threads. The
// CPU column is the whole process's time, both threads, which a loaded machine disturbs least.

#include <cmath>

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

constexpr A_long kCentreId = 1;
constexpr A_long kRadiusXId = 3;
constexpr A_long kRadiusYId = 4;
constexpr A_long kAntiAliasingId = 6;
// Reference units of a UHD frame: 3840 / 640 + 2160 / 480 = 10.5 pixels. Radii of 1365 and
// 1018 pixels cover 52 % of the frame.
constexpr double kRadiusX = 130;
constexpr double kRadiusY = 97;

// args: depth, anti-aliasing.
void BM_CrystorbFrame(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const HostImage source = rampFrame(depth);
    renderFrames(state, source, kThreads, [&](HostSimulation& sim, FrameRequest&) {
        sim.setPoint(sim.indexOfId(kCentreId), kWidth / 2.0, kHeight / 2.0);
        sim.setFloat(sim.indexOfId(kRadiusXId), kRadiusX);
        sim.setFloat(sim.indexOfId(kRadiusYId), kRadiusY);
        sim.setInt(sim.indexOfId(kAntiAliasingId), static_cast<A_long>(state.range(1)));
    });
}

BENCHMARK(BM_CrystorbFrame)
    ->ArgNames({"depth", "aa"})
    ->ArgsProduct({{8, 32}, {1, 3}})
    ->Apply(processTiming);

// The peer: every pixel of the frame read bilinearly at a precomputed position (inside the
// ellipse bent as the default refraction bends it, outside unchanged).
void BM_OpenCvRemap(benchmark::State& state)
{
    const int type = openCvType(static_cast<int>(state.range(0)));
    cv::Mat source(kHeight, kWidth, type);
    cv::randu(source, 0, state.range(0) == 8 ? 255 : 1);
    cv::Mat mapX(kHeight, kWidth, CV_32FC1);
    cv::Mat mapY(kHeight, kWidth, CV_32FC1);
    const double scale = kWidth / 640.0 + kHeight / 480.0;
    const double rx = kRadiusX * scale;
    const double ry = kRadiusY * scale;
    const double bend = 4 * scale;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double l = (x - kWidth / 2.0) / rx;
            const double m = (y - kHeight / 2.0) / ry;
            const double w = 1 - l * l - m * m;
            const double n = w > 0 ? std::sqrt(w) : 1;
            mapX.at<float>(y, x) = static_cast<float>(w > 0 ? x - bend / n * l : x);
            mapY.at<float>(y, x) = static_cast<float>(w > 0 ? y - bend / n * m : y);
        }
    cv::Mat output;
    cv::setNumThreads(kThreads);
    for (auto _ : state) {
        cv::remap(source, output, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_OpenCvRemap)
    ->ArgNames({"depth"})
    ->Arg(8)
    ->Arg(32)
    ->Apply(processTiming);

} // namespace
} // namespace quorvane
