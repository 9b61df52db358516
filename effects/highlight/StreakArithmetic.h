#pragma once
// The per-step arithmetic of a streak line and the per-pixel mean of a direction, on the four
// channels at once. Every channel goes through the same operations in the same order as when
// written out one channel at a time (widen to double, multiply, add, round to float), so the
// results are the same to the bit whatever the width of the vectors the compiler uses for
// them: two lanes of SSE2 in plain code, four of AVX in code built for it.

#include <cstring>
#include <type_traits>

#include "image/Pixel.h"

namespace quorvane {

// Pixels whose four float channels lie in the order of `Channels` (alpha, red, green, blue),
// which the vector form loads and stores as a block.
template <class Pixel>
inline constexpr bool kChannelsInOrder =
    std::is_same_v<typename Pixel::channel_type, float> && Pixel::layout_type::alpha == 0 &&
    Pixel::layout_type::red == 1 && Pixel::layout_type::green == 2 &&
    Pixel::layout_type::blue == 3;

#if defined(__GNUC__)

typedef double ChannelVector __attribute__((vector_size(32)));
typedef float FloatChannels __attribute__((vector_size(16)));

// Loads and stores through references: no vector is ever passed or returned by value, which
// would make the plain code's calling convention differ from the AVX code's.
[[gnu::always_inline]] inline void loadVector(ChannelVector& v, const Channels& c)
{
    static_assert(sizeof(Channels) == sizeof(ChannelVector));
    std::memcpy(&v, &c, sizeof v);
}

[[gnu::always_inline]] inline void storeVector(Channels& c, const ChannelVector& v)
{
    std::memcpy(static_cast<void*>(&c), &v, sizeof v);
}

[[gnu::always_inline]] inline void widenFloats(ChannelVector& v, const float* f)
{
    FloatChannels narrow;
    std::memcpy(&narrow, f, sizeof narrow);
    v = __builtin_convertvector(narrow, ChannelVector);
}

[[gnu::always_inline]] inline void storeFloats(float* f, const ChannelVector& v)
{
    const FloatChannels narrow = __builtin_convertvector(v, FloatChannels);
    std::memcpy(f, &narrow, sizeof narrow);
}

#define QUORVANE_CHANNEL_VECTORS 1
#endif

// The processors whose code can be built for AVX beside the plain code, chosen at run time.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUORVANE_STREAK_AVX 1
#define QUORVANE_TARGET_AVX [[gnu::target("avx")]]
inline bool processorHasAvx() { return __builtin_cpu_supports("avx"); }
#else
#define QUORVANE_TARGET_AVX
inline bool processorHasAvx() { return false; }
#endif

// running += p × (1 − f), then running += q × f, channel by channel.
template <class Pixel>
[[gnu::always_inline]] inline void takeInPixels(Channels& running, const Pixel& p,
                                                const Pixel& q, double f)
{
    const double g = 1 - f;
#if defined(QUORVANE_CHANNEL_VECTORS)
    if constexpr (kChannelsInOrder<Pixel>) {
        ChannelVector r, pv, qv;
        loadVector(r, running);
        widenFloats(pv, p.channels);
        widenFloats(qv, q.channels);
        r = r + pv * g;
        r = r + qv * f;
        storeVector(running, r);
        return;
    }
#endif
    running.a += p.alpha() * g;
    running.r += p.red() * g;
    running.g += p.green() * g;
    running.b += p.blue() * g;
    running.a += q.alpha() * f;
    running.r += q.red() * f;
    running.g += q.green() * f;
    running.b += q.blue() * f;
}

// Each channel of `d` += running × (share × w), in double, stored as float; the weight
// (channel 4) += share in single precision.
template <class AccumulationPixel>
[[gnu::always_inline]] inline void depositShare(AccumulationPixel& d, const Channels& running,
                                                double share, double w)
{
    const double k = share * w;
#if defined(QUORVANE_CHANNEL_VECTORS)
    if constexpr (kChannelsInOrder<AccumulationPixel>) {
        ChannelVector v, r;
        widenFloats(v, d.channels);
        loadVector(r, running);
        v = v + r * k;
        storeFloats(d.channels, v);
        d.channels[4] = d.channels[4] + static_cast<float>(share);
        return;
    }
#endif
    d.alpha() = static_cast<float>(d.alpha() + running.a * k);
    d.red() = static_cast<float>(d.red() + running.r * k);
    d.green() = static_cast<float>(d.green() + running.g * k);
    d.blue() = static_cast<float>(d.blue() + running.b * k);
    d.channels[4] = d.channels[4] + static_cast<float>(share);
}

[[gnu::always_inline]] inline void decayRunning(Channels& running, double d)
{
#if defined(QUORVANE_CHANNEL_VECTORS)
    ChannelVector r;
    loadVector(r, running);
    r = r * d;
    storeVector(running, r);
#else
    running.a *= d;
    running.r *= d;
    running.g *= d;
    running.b *= d;
#endif
}

// Each channel of `total` += deposit × factor, in double, stored as float.
template <class Pixel, class AccumulationPixel>
[[gnu::always_inline]] inline void addScaled(Pixel& total, const AccumulationPixel& d,
                                             double factor)
{
#if defined(QUORVANE_CHANNEL_VECTORS)
    if constexpr (kChannelsInOrder<Pixel> && kChannelsInOrder<AccumulationPixel>) {
        ChannelVector t, v;
        widenFloats(t, total.channels);
        widenFloats(v, d.channels);
        t = t + v * factor;
        storeFloats(total.channels, t);
        return;
    }
#endif
    for (int c = 0; c < 4; ++c)
        total.channels[c] = static_cast<float>(
            static_cast<double>(total.channels[c]) + d.channels[c] * factor);
}

// Each channel of `total` = 0 + deposit × factor, in double, stored as float: what
// addScaled gives on a cleared `total`, also for a product of −0.
template <class Pixel, class AccumulationPixel>
[[gnu::always_inline]] inline void addScaledToZero(Pixel& total, const AccumulationPixel& d,
                                                   double factor)
{
#if defined(QUORVANE_CHANNEL_VECTORS)
    if constexpr (kChannelsInOrder<Pixel> && kChannelsInOrder<AccumulationPixel>) {
        const ChannelVector zero = {0.0, 0.0, 0.0, 0.0};
        ChannelVector t, v;
        widenFloats(v, d.channels);
        t = zero + v * factor;
        storeFloats(total.channels, t);
        return;
    }
#endif
    for (int c = 0; c < 4; ++c)
        total.channels[c] = static_cast<float>(0.0 + d.channels[c] * factor);
}

} // namespace quorvane
