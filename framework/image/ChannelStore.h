#pragma once
// The three rules every effect relies on where computed doubles meet stored pixels: a limit
// that never lets NaN through, the integer store of a computed 8/16-bit value, and the float
// store that never writes NaN or infinity. Also the read of a float sample, which drops
// non-finite channels so one bad input pixel cannot spread through a render.

#include <cmath>
#include <limits>
#include <type_traits>

#include "image/Pixel.h"

namespace quorvane {

// v held to [lo, hi]; NaN becomes 0 held to [lo, hi]. Use before every integer conversion or
// table index (two plain comparisons let NaN through).
inline double limit(double v, double lo, double hi)
{
    if (std::isnan(v))
        v = 0;
    return v < lo ? lo : v > hi ? hi : v;
}

// The integer store of a computed 8/16-bit value: limited to [0, Max] with NaN as 0, then
// Max × 2^-20 added and truncated, so a rounding residue just below a whole number lands on it.
template <class Channel, int Max>
inline Channel integerStore(double v)
{
    static_assert(std::is_integral_v<Channel>);
    return static_cast<Channel>(limit(v, 0, Max) + Max * 0.00000095367431640625);
}

// The float store: NaN becomes 0, anything beyond the largest float is held to it.
inline float floatStore(double v)
{
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(limit(v, -largest, largest));
}

// The store of a computed value into a channel of `Pixel`: integerStore for integer
// channels, floatStore for float channels.
template <class Pixel>
inline typename Pixel::channel_type storeChannel(double v)
{
    using Channel = typename Pixel::channel_type;
    if constexpr (std::is_integral_v<Channel>)
        return integerStore<Channel, Pixel::MAX>(v);
    else
        return floatStore(v);
}

// Stores four computed channels through storeChannel.
template <class Pixel>
inline void storeChannels(Pixel& p, const Channels& c)
{
    p.alpha() = storeChannel<Pixel>(c.a);
    p.red() = storeChannel<Pixel>(c.r);
    p.green() = storeChannel<Pixel>(c.g);
    p.blue() = storeChannel<Pixel>(c.b);
}

// A float channel of a source or layer as a number: NaN and ±infinity read as 0.
inline double finiteChannel(double v) { return std::isfinite(v) ? v : 0.0; }

// The four channels of a source or layer pixel; for float pixels each non-finite channel
// reads as 0 (the others stay).
template <class Pixel>
inline Channels readSample(const Pixel& p)
{
    Channels c = readChannels(p);
    if constexpr (!Pixel::isInteger) {
        c.a = finiteChannel(c.a);
        c.r = finiteChannel(c.r);
        c.g = finiteChannel(c.g);
        c.b = finiteChannel(c.b);
    }
    return c;
}

} // namespace quorvane
