#pragma once
// The glow kernels' stores of four computed channels at once, each channel exactly as the
// framework's single-channel rules store it: NaN as 0, limits, then truncation (integer
// channels) or rounding to single precision (float channels).

#include <cstring>
#include <limits>
#include <type_traits>

#include "GlowVectors.h"

#if QUORVANE_GLOW_WIDE
#include <immintrin.h>
#endif

namespace quorvane {

// limit() of image/ChannelStore.h on four values in place: NaN becomes 0, then held to
// [lo, hi].
inline void limit4(Channels4d& v, double lo, double hi)
{
    const Channels4d zero = {0, 0, 0, 0};
    const Channels4d low = {lo, lo, lo, lo};
    const Channels4d high = {hi, hi, hi, hi};
    v = v == v ? v : zero;
    v = v < low ? low : (v > high ? high : v);
}

// Four values already limited to the channel's range, truncated toward zero (integer
// channels) or rounded to single precision (float channels), stored at `out`.
template <class Channel>
inline void storeConverted4(Channel* out, const Channels4d& v)
{
    if constexpr (std::is_integral_v<Channel>) {
        typedef Channel Stored __attribute__((vector_size(4 * sizeof(Channel))));
        const Stored s = __builtin_convertvector(__builtin_convertvector(v, Channels4i), Stored);
        std::memcpy(out, &s, sizeof s);
    } else {
        const Channels4f s = __builtin_convertvector(v, Channels4f);
        std::memcpy(out, &s, sizeof s);
    }
}

// The four channels' conversions in and out of doubles: portable in the baseline build; in the
// AVX2 build with the instructions made for them (exact widening loads, truncating conversion
// and packs of values already within the channel's range: the same results).
template <class Channel, bool Wide>
struct ChannelIo {
    static void load(const Channel* c, Channels4d& out) { loadChannels(c, out); }
    static void load(const Channel* c, Channels4f& out) { loadChannels(c, out); }
    static void store(Channel* out, const Channels4d& v) { storeConverted4(out, v); }
};

#if QUORVANE_GLOW_WIDE
template <class Channel>
struct ChannelIo<Channel, true> {
    __attribute__((target("avx2"))) static void load(const Channel* c, Channels4d& out)
    {
        if constexpr (std::is_same_v<Channel, float>) {
            out = reinterpret_cast<Channels4d>(_mm256_cvtps_pd(_mm_loadu_ps(c)));
        } else if constexpr (sizeof(Channel) == 1) {
            int bytes;
            std::memcpy(&bytes, c, sizeof bytes);
            const __m128i wide = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes));
            out = reinterpret_cast<Channels4d>(_mm256_cvtepi32_pd(wide));
        } else {
            const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
            out = reinterpret_cast<Channels4d>(_mm256_cvtepi32_pd(_mm_cvtepu16_epi32(words)));
        }
    }

    __attribute__((target("avx2"))) static void load(const Channel* c, Channels4f& out)
    {
        if constexpr (std::is_same_v<Channel, float>) {
            out = reinterpret_cast<Channels4f>(_mm_loadu_ps(c));
        } else if constexpr (sizeof(Channel) == 1) {
            int bytes;
            std::memcpy(&bytes, c, sizeof bytes);
            out = reinterpret_cast<Channels4f>(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes))));
        } else {
            const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
            out = reinterpret_cast<Channels4f>(_mm_cvtepi32_ps(_mm_cvtepu16_epi32(words)));
        }
    }

    __attribute__((target("avx2"))) static void store(Channel* out, const Channels4d& v)
    {
        const __m256d d = reinterpret_cast<__m256d>(v);
        if constexpr (std::is_same_v<Channel, float>) {
            _mm_storeu_ps(out, _mm256_cvtpd_ps(d));
        } else {
            const __m128i whole = _mm256_cvttpd_epi32(d);
            const __m128i words = _mm_packus_epi32(whole, whole);
            if constexpr (sizeof(Channel) == 1) {
                const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
                std::memcpy(out, &bytes, sizeof bytes);
            } else {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), words);
            }
        }
    }
};
#endif

// integerStore / floatStore of image/ChannelStore.h on four channels.
template <class Channel, int Max, bool Wide = false>
inline void storeTruncated4(Channel* out, const Channels4d& value)
{
    Channels4d v = value;
    if constexpr (std::is_integral_v<Channel>) {
        constexpr double residue = Max * 0.00000095367431640625;
        limit4(v, 0, Max);
        v += Channels4d{residue, residue, residue, residue};
    } else {
        constexpr double largest = std::numeric_limits<float>::max();
        limit4(v, -largest, largest);
    }
    ChannelIo<Channel, Wide>::store(out, v);
}

// Integer channels: v + 0.5 limited to [0, Max] and truncated; float channels as floatStore.
template <class Channel, int Max, bool Wide = false>
inline void storeRounded4(Channel* out, const Channels4d& value)
{
    Channels4d v = value;
    if constexpr (std::is_integral_v<Channel>) {
        v += Channels4d{0.5, 0.5, 0.5, 0.5};
        limit4(v, 0, Max);
    } else {
        constexpr double largest = std::numeric_limits<float>::max();
        limit4(v, -largest, largest);
    }
    ChannelIo<Channel, Wide>::store(out, v);
}

} // namespace quorvane
