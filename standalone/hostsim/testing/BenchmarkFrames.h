#pragma once
// What every effect benchmark shares: the 3840 x 2160 frame, the plug-in rendering it through
// the simulated host once per iteration, and the timing set-up. Each benchmark keeps only its
// effect's controls (and, in OpenCvFrames.h, its peer's call).

#include <benchmark/benchmark.h>

#include "host/ae/AeInterface.h"
#include "hostsim/HostImage.h"
#include "hostsim/HostSimulation.h"

// The plug-in the benchmark links.
extern "C" PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamDef* params[], PF_LayerDef* output, void* extra);

namespace quorvane::hostsim::bench {

inline constexpr int kWidth = 3840;
inline constexpr int kHeight = 2160;
inline constexpr int kThreads = 2;

inline double fullScale(int depth) { return depth == 8 ? 255.0 : depth == 16 ? 32768.0 : 1.0; }

// A diagonal ramp in every channel, opaque.
inline HostImage rampFrame(int depth)
{
    HostImage image(kWidth, kHeight, depth);
    const double max = fullScale(depth);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double v = max * ((x + y) % 512) / 511.0;
            image.setPixel(x, y, max, v, max - v, 0.5 * v);
        }
    return image;
}

// Sets the plug-in up on a host with `hostThreads` threads, lets `configure(sim, request)` set
// its controls and layers, then renders `source` into a frame of its size and depth once per
// iteration. The benchmark's first argument is meant to be the depth the source was made at.
template <class Configure>
void renderFrames(benchmark::State& state, const HostImage& source, int hostThreads,
                  Configure configure)
{
    HostImage output(source.width(), source.height(), source.depth());
    HostConfig config;
    config.hostThreads = hostThreads;
    HostSimulation sim(&EntryPointFunc, config);
    if (sim.setUp() != PF_Err_NONE) {
        state.SkipWithError("set-up failed");
        return;
    }
    FrameRequest request;
    request.source = source.view();
    request.output = output.view();
    configure(sim, request);
    for (auto _ : state) {
        if (sim.renderFrame(request) != PF_Err_NONE) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}

// Milliseconds of wall time, beside the CPU time of the whole process (every thread): the
// figure that stays meaningful on a busy machine.
inline void processTiming(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

// Milliseconds of wall time, beside the CPU time of the benchmark's own thread.
inline void wallTiming(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace quorvane::hostsim::bench
