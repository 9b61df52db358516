#pragma once
// Four double channels (a, r, g, b) as vectors. Every operation works lane by lane in the order
// written, so results equal the same expression written per channel. ChannelLanes holds them as
// two SSE2 pairs, for the baseline build; ChannelQuad as one vector of four, for builds whose
// registers hold four doubles (the baseline build would keep it in memory). Kernels written for
// either through loadLanes, storeLanes, lanesOf and the operators give the same bits.
//
// ChannelQuad values are handed between functions by reference only: passed by value, the
// baseline build would pass the four doubles differently from a wide build.

#include <cstring>
#include <type_traits>

namespace quorvane {

using DoublePair = double __attribute__((vector_size(16)));
using ChannelQuad = double __attribute__((vector_size(32)));

struct ChannelLanes {
    DoublePair low;    // a, r
    DoublePair high;   // g, b

    double operator[](int c) const { return c < 2 ? low[c] : high[c - 2]; }
};

inline ChannelLanes operator+(ChannelLanes a, ChannelLanes b) { return {a.low + b.low, a.high + b.high}; }
inline ChannelLanes operator-(ChannelLanes a, ChannelLanes b) { return {a.low - b.low, a.high - b.high}; }
inline ChannelLanes operator*(ChannelLanes a, ChannelLanes b) { return {a.low * b.low, a.high * b.high}; }
inline ChannelLanes operator*(double s, ChannelLanes a) { return {s * a.low, s * a.high}; }
inline ChannelLanes operator*(ChannelLanes a, double s) { return {a.low * s, a.high * s}; }

[[gnu::always_inline]] inline void loadLanes(const double* p, ChannelLanes& v)
{
    std::memcpy(&v.low, p, sizeof v.low);
    std::memcpy(&v.high, p + 2, sizeof v.high);
}
[[gnu::always_inline]] inline void storeLanes(double* p, const ChannelLanes& v)
{
    std::memcpy(p, &v.low, sizeof v.low);
    std::memcpy(p + 2, &v.high, sizeof v.high);
}
[[gnu::always_inline]] inline void loadQuad(const double* p, ChannelQuad& v) { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void storeQuad(double* p, const ChannelQuad& v) { std::memcpy(p, &v, sizeof v); }
[[gnu::always_inline]] inline void loadLanes(const double* p, ChannelQuad& v) { loadQuad(p, v); }
[[gnu::always_inline]] inline void storeLanes(double* p, const ChannelQuad& v) { storeQuad(p, v); }

[[gnu::always_inline]] inline void setLanes(ChannelLanes& v, double a, double r, double g, double b)
{
    v = {DoublePair{a, r}, DoublePair{g, b}};
}
[[gnu::always_inline]] inline void setLanes(ChannelQuad& v, double a, double r, double g, double b)
{
    v = ChannelQuad{a, r, g, b};
}

// The four channels' type in the plain build (Wide = std::false_type) and the AVX2 one.
template <class Wide>
using LanesOf = std::conditional_t<Wide::value, ChannelQuad, ChannelLanes>;

static_assert(sizeof(ChannelLanes) == 4 * sizeof(double) && sizeof(ChannelQuad) == 4 * sizeof(double));

} // namespace quorvane
