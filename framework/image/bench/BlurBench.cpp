// The three box-filter blurs on a 3840 × 2160 frame at every depth, radii 5, 50 and 200 and
// gamma off and on, on a host of two threads, beside OpenCV's box filter (k = 2r + 1) on the
// same frame, depth and thread count, and the copy floor: a memcpy of the same bytes. Each blur
// reads as a multiple of its peer from one run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "host/QuorvaneHost.h"
#include "image/blur/AbberationBlurFilter.h"
#include "image/blur/MaskedQuadsoftFilter.h"
#include "image/blur/QuadsoftFilter.h"

namespace quorvane {
namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kThreads = 2;

class BenchHost : public QuorvaneHost {
public:
    BenchHost() : QuorvaneHost("Blur benchmark", "Quorvane", "", 1, 0, 0) {}
    int threadCount(int* count, int) override
    {
        *count = kThreads;
        return noError();
    }
};

// A frame that owns its pixels: a smooth picture with noise, mostly opaque.
template <class Array>
struct Frame {
    using Pixel = typename Array::pixel_type;
    std::vector<Pixel> pixels;
    Array array;

    explicit Frame(bool fill)
        : pixels(static_cast<std::size_t>(kWidth) * kHeight)
    {
        array.width = kWidth;
        array.height = kHeight;
        array.pixelBytes = sizeof(Pixel);
        array.rowBytes = kWidth * static_cast<int>(sizeof(Pixel));
        array.data = reinterpret_cast<std::uint8_t*>(pixels.data());
        array.valid = true;
        if (!fill)
            return;
        std::mt19937 random(1);
        std::uniform_real_distribution<double> noise(0, 0.1);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                Pixel& p = pixels[static_cast<std::size_t>(y) * kWidth + x];
                const double u = static_cast<double>(x) / kWidth, v = static_cast<double>(y) / kHeight;
                auto level = [](double t) {
                    return static_cast<typename Array::channel_type>(t * Array::MAX);
                };
                p.alpha() = level(x % 97 == 0 ? 0.5 : 1.0);
                p.red() = level(0.9 * u + noise(random));
                p.green() = level(0.9 * v + noise(random));
                p.blue() = level(0.45 * (u + v) + noise(random));
            }
        }
    }
    std::size_t bytes() const { return pixels.size() * sizeof(Pixel); }

    cv::Mat view()
    {
        constexpr int type = sizeof(typename Array::channel_type) == 1   ? CV_8UC4
                             : sizeof(typename Array::channel_type) == 2 ? CV_16UC4
                                                                         : CV_32FC4;
        return cv::Mat(kHeight, kWidth, type, pixels.data());
    }
};

template <class Array>
void copyFloor(benchmark::State& state)
{
    Frame<Array> source(true), destination(false);
    for (auto _ : state) {
        std::memcpy(destination.pixels.data(), source.pixels.data(), source.bytes());
        benchmark::DoNotOptimize(destination.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.bytes()));
}

// The peer: OpenCV's box filter of the same window (k = 2r + 1), clamped edges as ours default.
template <class Array>
void peerBlur(benchmark::State& state)
{
    cv::setNumThreads(kThreads);
    Frame<Array> source(true), destination(false);
    cv::Mat in = source.view();
    cv::Mat out = destination.view();
    const int k = 2 * static_cast<int>(state.range(0)) + 1;
    for (auto _ : state) {
        cv::blur(in, out, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
}

// args: radius, gamma. Float samples take the formulas, as Quadsoft renders them.
template <class Array>
void quadsoft(benchmark::State& state)
{
    BenchHost host;
    Frame<Array> source(true), destination(false);
    for (auto _ : state) {
        QuadsoftFilter<Array, Array::pixel_type::isInteger ? 0 : 1> filter(&host);
        filter.source = source.array;
        filter.destination = destination.array;
        filter.radiusX = filter.radiusY = static_cast<double>(state.range(0));
        filter.gamma = state.range(1) != 0;
        if (filter.run(0, 1) != 0)
            state.SkipWithError("blur failed");
    }
}

// The map is the frame itself, read through its red channel: radii from 0 at the left to the
// full radius at the right.
template <class Array>
void masked(benchmark::State& state)
{
    BenchHost host;
    Frame<Array> source(true), destination(false);
    for (auto _ : state) {
        MaskedQuadsoftFilter<Array> filter(&host);
        filter.source = source.array;
        filter.destination = destination.array;
        filter.map = source.array;
        filter.radiusX = filter.radiusY = static_cast<double>(state.range(0));
        filter.mapChannel = MapRed;
        filter.gamma = state.range(1) != 0;
        if (filter.run(0, 1) != 0)
            state.SkipWithError("blur failed");
    }
}

template <class Array>
void aberration(benchmark::State& state)
{
    BenchHost host;
    Frame<Array> source(true), destination(false);
    for (auto _ : state) {
        AbberationBlurFilter<Array> filter(&host);
        filter.source = source.array;
        filter.destination = destination.array;
        filter.radiusX = filter.radiusY = static_cast<double>(state.range(0));
        filter.gamma = state.range(1) != 0;
        if (filter.run(0, 1) != 0)
            state.SkipWithError("blur failed");
    }
}

void timing(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

// Peer and blurs interleaved per radius, so that each ratio comes from neighbouring runs.
#define QUORVANE_BLUR_BENCH(filter, array) \
    BENCHMARK(filter<array>)->Name(#filter "/" #array)->ArgNames({"r", "gamma"})->ArgsProduct({{5, 50, 200}, {0, 1}})->Apply(timing)
#define QUORVANE_PEER_BENCH(array) \
    BENCHMARK(peerBlur<array>)->Name("cvBlur/" #array)->ArgNames({"r"})->Arg(5)->Arg(50)->Arg(200)->Apply(timing)

BENCHMARK(copyFloor<Image8>)->Name("copyFloor/Image8")->Apply(timing);
BENCHMARK(copyFloor<Image16>)->Name("copyFloor/Image16")->Apply(timing);
BENCHMARK(copyFloor<ImageFloat>)->Name("copyFloor/ImageFloat")->Apply(timing);
QUORVANE_PEER_BENCH(Image8);
QUORVANE_BLUR_BENCH(quadsoft, Image8);
QUORVANE_PEER_BENCH(Image16);
QUORVANE_BLUR_BENCH(quadsoft, Image16);
QUORVANE_PEER_BENCH(ImageFloat);
QUORVANE_BLUR_BENCH(quadsoft, ImageFloat);
QUORVANE_BLUR_BENCH(masked, Image8);
QUORVANE_BLUR_BENCH(masked, Image16);
QUORVANE_BLUR_BENCH(masked, ImageFloat);
QUORVANE_BLUR_BENCH(aberration, Image8);
QUORVANE_BLUR_BENCH(aberration, Image16);
QUORVANE_BLUR_BENCH(aberration, ImageFloat);

} // namespace
} // namespace quorvane
