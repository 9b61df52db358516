#pragma once
// The per-step arithmetic of a streak line and the per-pixel mean of a direction, on four
// channels at once. Every channel goes through the same operations in the same order as when
// written out one channel at a time (widen to double, multiply, add, round to float), so the
// results are the same to the bit; the vector form only does two channels per instruction.

#include <type_traits>

#include "image/Pixel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvane {

// Pixels whose four float channels lie in the order of `Channels` (alpha, red, green, blue),
// which is what the vector form loads and stores as a block.
template <class Pixel>
inline constexpr bool kChannelsInOrder =
    std::is_same_v<typename Pixel::channel_type, float> &&
    Pixel::layout_type::alpha == 0 && Pixel::layout_type::red == 1 && Pixel::layout_type::green == 2 &&
    Pixel::layout_type::blue == 3;

#if defined(__SSE2__)

// Alpha and red in `low`, green and blue in `high`.
struct ChannelPairs {
    __m128d low;
    __m128d high;
};

inline ChannelPairs loadPairs(const Channels& c)
{
    return {_mm_loadu_pd(&c.a), _mm_loadu_pd(&c.g)};
}

inline void storePairs(Channels& c, ChannelPairs v)
{
    _mm_storeu_pd(&c.a, v.low);
    _mm_storeu_pd(&c.g, v.high);
}

inline ChannelPairs widenFloats(const float* f)
{
    const __m128 v = _mm_loadu_ps(f);
    return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
}

inline void storeFloats(float* f, ChannelPairs v)
{
    _mm_storeu_ps(f, _mm_movelh_ps(_mm_cvtpd_ps(v.low), _mm_cvtpd_ps(v.high)));
}

#endif

// running += p × (1 − f), then running += q × f, channel by channel.
template <class Pixel>
inline void takeInPixels(Channels& running, const Pixel& p, const Pixel& q, double f)
{
    const double g = 1 - f;
#if defined(__SSE2__)
    if constexpr (kChannelsInOrder<Pixel>) {
        ChannelPairs r = loadPairs(running);
        const ChannelPairs pv = widenFloats(p.channels);
        const ChannelPairs qv = widenFloats(q.channels);
        const __m128d gv = _mm_set1_pd(g);
        const __m128d fv = _mm_set1_pd(f);
        r.low = _mm_add_pd(r.low, _mm_mul_pd(pv.low, gv));
        r.high = _mm_add_pd(r.high, _mm_mul_pd(pv.high, gv));
        r.low = _mm_add_pd(r.low, _mm_mul_pd(qv.low, fv));
        r.high = _mm_add_pd(r.high, _mm_mul_pd(qv.high, fv));
        storePairs(running, r);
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
inline void depositShare(AccumulationPixel& d, const Channels& running, double share, double w)
{
    const double k = share * w;
#if defined(__SSE2__)
    if constexpr (kChannelsInOrder<AccumulationPixel>) {
        const ChannelPairs r = loadPairs(running);
        ChannelPairs v = widenFloats(d.channels);
        const __m128d kv = _mm_set1_pd(k);
        v.low = _mm_add_pd(v.low, _mm_mul_pd(r.low, kv));
        v.high = _mm_add_pd(v.high, _mm_mul_pd(r.high, kv));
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

inline void decayRunning(Channels& running, double d)
{
#if defined(__SSE2__)
    ChannelPairs r = loadPairs(running);
    const __m128d dv = _mm_set1_pd(d);
    r.low = _mm_mul_pd(r.low, dv);
    r.high = _mm_mul_pd(r.high, dv);
    storePairs(running, r);
#else
    running.a *= d;
    running.r *= d;
    running.g *= d;
    running.b *= d;
#endif
}

// Each channel of `total` += deposit × factor, in double, stored as float.
template <class Pixel, class AccumulationPixel>
inline void addScaled(Pixel& total, const AccumulationPixel& d, double factor)
{
#if defined(__SSE2__)
    if constexpr (kChannelsInOrder<Pixel> && kChannelsInOrder<AccumulationPixel>) {
        ChannelPairs t = widenFloats(total.channels);
        const ChannelPairs v = widenFloats(d.channels);
        const __m128d fv = _mm_set1_pd(factor);
        t.low = _mm_add_pd(t.low, _mm_mul_pd(v.low, fv));
        t.high = _mm_add_pd(t.high, _mm_mul_pd(v.high, fv));
        storeFloats(total.channels, t);
        return;
    }
#endif
    for (int c = 0; c < 4; ++c)
        total.channels[c] = static_cast<float>(
            static_cast<double>(total.channels[c]) + d.channels[c] * factor);
}

} // namespace quorvane
