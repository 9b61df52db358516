#pragma once
// The glow kernels' stores of four computed channels at once, each channel exactly as the
// framework's single-channel rules store it: NaN as 0, limits, then truncation (integer
// channels) or rounding to single precision (float channels).

#include <cstring>
#include <limits>
#include <type_traits>

#include "GlowVectors.h"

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

// integerStore / floatStore of image/ChannelStore.h on four channels.
template <class Channel, int Max>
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
    storeConverted4(out, v);
}

// Integer channels: v + 0.5 limited to [0, Max] and truncated; float channels as floatStore.
template <class Channel, int Max>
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
    storeConverted4(out, v);
}

} // namespace quorvane
