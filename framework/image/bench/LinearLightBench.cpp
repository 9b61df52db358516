// The linear-light curves on 2^22 values each (8-bit codes and float channels to 1.0 for the
// decode, linear means to 255 for the encode): std::pow, the own power one value at a time, and
// the runs of the plain and the AVX2 build. Time per value = time / 2^22.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/blur/LinearLight.h"

namespace quorvane {
namespace {

constexpr std::size_t kValues = std::size_t(1) << 22;

// Channel values: 8-bit codes and values to 255 in equal parts, all above the linear branch
// most of the time (as in a picture).
const std::vector<double>& inputs()
{
    static const std::vector<double> values = [] {
        std::vector<double> v(kValues);
        std::uint64_t state = 12345;
        for (std::size_t i = 0; i < kValues; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            const double unit = static_cast<double>(state >> 11) * 0x1p-53;
            v[i] = i % 2 ? std::floor(unit * 256) : unit * 255;
        }
        return v;
    }();
    return values;
}

double stdDecode(double channel)
{
    const double v = channel / 255;
    if (v <= 0.081)
        return v * 0.2222222222222222 * 255;
    return std::pow((v + 0.099) * 0.9099181073703367, 2.2222222222222223) * 255;
}

double stdEncode(double channel)
{
    const double v = channel / 255;
    if (v < 0.018)
        return 4.5 * v * 255;
    return (1.099 * std::pow(v, 0.45) - 0.099) * 255;
}

template <double (*Curve)(double)>
void oneAtATime(benchmark::State& state)
{
    const std::vector<double>& in = inputs();
    std::vector<double> out(kValues);
    for (auto _ : state) {
        for (std::size_t i = 0; i < kValues; ++i)
            out[i] = Curve(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}

template <void (*Run)(double*, std::size_t), bool Avx2 = false>
void inRuns(benchmark::State& state)
{
    if (Avx2 && !processorHasAvx2()) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    const std::vector<double>& in = inputs();
    std::vector<double> out(kValues);
    for (auto _ : state) {
        // Runs of a row of a 4K frame's channels at a time, as a blur applies them to a strip
        // of its own.
        constexpr std::size_t kRow = 3840 * 3;
        for (std::size_t i = 0; i < kValues; i += kRow) {
            const std::size_t n = std::min(kRow, kValues - i);
            std::copy(in.begin() + i, in.begin() + i + n, out.begin() + i);
            Run(out.data() + i, n);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}

BENCHMARK(oneAtATime<stdDecode>)->Name("decode/stdPow")->Unit(benchmark::kMillisecond);
BENCHMARK(oneAtATime<decodeLinear<255>>)->Name("decode/ownScalar")->Unit(benchmark::kMillisecond);
BENCHMARK(inRuns<applyLinearRunPlain<255, LinearCurve::Decode>>)->Name("decode/runPlain")->Unit(benchmark::kMillisecond);
BENCHMARK(inRuns<applyLinearRunAvx2<255, LinearCurve::Decode>, true>)->Name("decode/runAvx2")->Unit(benchmark::kMillisecond);
BENCHMARK(oneAtATime<stdEncode>)->Name("encode/stdPow")->Unit(benchmark::kMillisecond);
BENCHMARK(oneAtATime<encodeLinear<255>>)->Name("encode/ownScalar")->Unit(benchmark::kMillisecond);
BENCHMARK(inRuns<applyLinearRunPlain<255, LinearCurve::Encode>>)->Name("encode/runPlain")->Unit(benchmark::kMillisecond);
BENCHMARK(inRuns<applyLinearRunAvx2<255, LinearCurve::Encode>, true>)->Name("encode/runAvx2")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorvane
