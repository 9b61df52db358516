// Highlight rendering one 3840 × 2160 frame through the simulated host's smart render on two
// host threads, at 8 bits and float, for 1, 7 and 20 streaks at radius 20 and 150; the
// streak filter alone; and OpenCV's Gaussian blur with sigma 5 on the same frame and depth.
// The CPU column of the frame and of the blur counts the whole process, every thread.

#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "HighlightFilter.h"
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
constexpr A_long kStreakCountId = 5;

// A diagonal ramp in every channel with sparse bright dots, opaque.
HostImage frame(int depth)
{
    HostImage image(kWidth, kHeight, depth);
    const double max = depth == 8 ? 255.0 : 1.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double v = ((x * 7 + y * 13) % 997 == 0) ? max : max * ((x + y) % 512) / 600.0;
            image.setPixel(x, y, max, v, 0.9 * v, 0.5 * v);
        }
    return image;
}

// args: depth, streak count, radius.
void BM_HighlightFrame(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const HostImage source = frame(depth);
    renderFrames(state, source, kThreads, [&](HostSimulation& sim, FrameRequest&) {
        sim.setInt(sim.indexOfId(kStreakCountId), static_cast<A_long>(state.range(1)));
        sim.setFloat(sim.indexOfId(kRadiusId), static_cast<double>(state.range(2)));
    });
}

BENCHMARK(BM_HighlightFrame)
    ->ArgNames({"depth", "streaks", "radius"})
    ->ArgsProduct({{8, 32}, {1, 7, 20}, {20, 150}})
    ->Apply(processTiming);

// The streak filter alone on a float working image, on the framework's pool. args: streak
// count, angle in degrees, threads (with 1 the CPU time is the whole work's).
void BM_StreakFilter(benchmark::State& state)
{
    std::vector<PixelFloat255> pixels(std::size_t(kWidth) * kHeight);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        for (float& c : pixels[i].channels)
            c = (i % 997 == 0) ? 255.0f : 0.0f;
    class PoolHost : public QuorvaneHost {
    public:
        explicit PoolHost(int threads) : QuorvaneHost("", "", "", 1, 0, 0), threads_(threads) {}
        int threadCount(int* count, int maxThreads) override
        {
            *count = maxThreads > 0 && maxThreads < threads_ ? maxThreads : threads_;
            return noError();
        }

    private:
        int threads_;
    } host(static_cast<int>(state.range(2)));
    for (auto _ : state) {
        HighlightFilter<ImageFloat255> filter(&host);
        filter.image.width = kWidth;
        filter.image.height = kHeight;
        filter.image.pixelBytes = sizeof(PixelFloat255);
        filter.image.rowBytes = kWidth * filter.image.pixelBytes;
        filter.image.data = reinterpret_cast<std::uint8_t*>(pixels.data());
        filter.image.valid = true;
        filter.image.premultiplied = true;
        filter.radius = 20;
        filter.streakCount = static_cast<int>(state.range(0));
        filter.angle = state.range(1) * 3.141592653589793 / 180;
        if (filter.run(1, 3) != 0) {
            state.SkipWithError("filter failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_StreakFilter)
    ->ArgNames({"streaks", "angle", "threads"})
    ->ArgsProduct({{1}, {0, 30, 45, 90}, {1, kThreads}})
    ->Apply(wallTiming);

// OpenCV's Gaussian blur with sigma 5 on a four-channel frame of the depth, two threads.
void BM_OpenCvGaussianBlur(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const HostImage source = frame(depth);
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
    ->Arg(8)
    ->Arg(32)
    ->Apply(processTiming);

} // namespace
} // namespace quorvane
