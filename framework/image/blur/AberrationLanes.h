#pragma once
// The aberrated means of four neighbouring pixels of a line at once, one pixel per lane of a
// vector of doubles. Every lane takes exactly the operations, in the same order, that the
// one-pixel means (boxMean, downMean and upMean over RunningSums::Stored) take for its pixel,
// so the results are the same bits; a position's ⌊t⌋ and weights are found once for all the
// sums and channels read there. The callers build this code twice: for the baseline processor
// and for AVX2, chosen at run time.
//
// Vector values are handed between functions by reference only: passed by value, the baseline
// build would pass them differently from the AVX2 build.

#include <cstdint>
#include <cstring>

#include "image/blur/RunningSums.h"
#include "numeric/ProcessorFeatures.h"

namespace quorvane {

typedef double Lanes4d __attribute__((vector_size(32)));
typedef std::int64_t Lanes4l __attribute__((vector_size(32)));

// The signs of a comparison's four lanes as four bits, lane 0 lowest; the AVX2 build reads
// them at once.
template <int Build>
[[gnu::always_inline]] inline int laneSigns(const Lanes4l& m)
{
#if defined(QUORVANE_WIDE_KERNELS)
    if constexpr (Build == 1) {
        int signs;
        asm("vmovmskpd %1, %0" : "=r"(signs) : "x"(m));
        return signs;
    }
#endif
    return (m[0] != 0) | (m[1] != 0) << 1 | (m[2] != 0) << 2 | (m[3] != 0) << 3;
}
// Whether any lane (every lane) of a comparison's result is true.
template <int Build>
[[gnu::always_inline]] inline bool anyLane(const Lanes4l& m)
{
    if constexpr (Build == 1)
        return laneSigns<Build>(m) != 0;
    return (m[0] | m[1] | m[2] | m[3]) != 0;
}
template <int Build>
[[gnu::always_inline]] inline bool everyLane(const Lanes4l& m)
{
    if constexpr (Build == 1)
        return laneSigns<Build>(m) == 15;
    return (m[0] & m[1] & m[2] & m[3]) != 0;
}

// std::floor of each lane, the same value bit for bit (a zero keeps its sign; NaN, infinities
// and values beyond 2^52, already whole, stay as they are). The baseline build finds it from
// additions alone: adding ±2^52 and taking it off again leaves an integer next to v in any
// rounding mode, and floor is that integer or the one below it. The AVX2 build (Build 1) has
// the rounding instruction, exact like std::floor.
template <int Build>
[[gnu::always_inline]] inline void floorLanes(const Lanes4d& v, Lanes4d& out)
{
#if defined(QUORVANE_WIDE_KERNELS)
    if constexpr (Build == 1) {
        asm("vroundpd $9, %1, %0" : "=x"(out) : "x"(v));
        return;
    }
#endif
    const Lanes4d two52 = {0x1p52, 0x1p52, 0x1p52, 0x1p52};
    const Lanes4l negative = v < 0.0;
    const Lanes4d shift = negative ? -two52 : two52;
    const Lanes4d near = (v + shift) - shift;
    Lanes4d down = near > v ? near - 1.0 : near;
    down = down == 0.0 ? v * 0.0 : down;
    const Lanes4d magnitude = negative ? -v : v;
    out = magnitude < two52 ? down : v;
}

// Where four positions t fall among the stored positions of a line: ⌊t⌋ − lo and φ = t − ⌊t⌋;
// `run` when the four positions follow one another, so that one load reads them all from
// `first`, the first one's index.
struct LaneCut {
    Lanes4d phi;
    Lanes4d index;
    std::int32_t first;
    bool run;
};

// `lo` holds the line's first stored position in every lane; every t must be stored.
template <int Build>
[[gnu::always_inline]] inline void cutLanes(const Lanes4d& t, const Lanes4d& lo, LaneCut& cut)
{
    Lanes4d whole;
    floorLanes<Build>(t, whole);
    cut.phi = t - whole;
    // Whole numbers below 2^31, so the differences and sums here are exact.
    cut.index = whole - lo;
    const double first = cut.index[0];
    const Lanes4d following = Lanes4d{first, first, first, first} + Lanes4d{0.0, 1.0, 2.0, 3.0};
    cut.run = everyLane<Build>(cut.index == following);
    cut.first = static_cast<std::int32_t>(first);
}

// (1 − φ) X(⌊t⌋) + φ X(⌊t⌋ + 1) in each lane, X one plane of the sums.
[[gnu::always_inline]] inline void lerpLanes(const double* plane, const LaneCut& cut, Lanes4d& out)
{
    Lanes4d at;
    Lanes4d next;
    if (cut.run) {
        std::memcpy(&at, plane + cut.first, sizeof at);
        std::memcpy(&next, plane + cut.first + 1, sizeof next);
    } else {
        const std::int32_t i[4] = {cut.first, static_cast<std::int32_t>(cut.index[1]),
                                   static_cast<std::int32_t>(cut.index[2]), static_cast<std::int32_t>(cut.index[3])};
        at = Lanes4d{plane[i[0]], plane[i[1]], plane[i[2]], plane[i[3]]};
        next = Lanes4d{plane[i[0] + 1], plane[i[1] + 1], plane[i[2] + 1], plane[i[3] + 1]};
    }
    out = (1.0 - cut.phi) * at + cut.phi * next;
}

// The sums of one line and the cuts of the window's fifths p0 … p5 in every lane.
struct LaneWindow {
    // p and cut are set by the caller.
    LaneWindow(const RunningSums& lineSums, double first) : sums(lineSums), lo{first, first, first, first} {}
    const RunningSums& sums;
    Lanes4d lo;
    Lanes4d p[6];
    LaneCut cut[6];
};

// boxMean(p[i], p[j]) of channel c in each lane.
template <int Build>
[[gnu::always_inline]] inline void boxLanes(const LaneWindow& w, int i, int j, int c, Lanes4d& out)
{
    const Lanes4d& a = w.p[i];
    const Lanes4d& b = w.p[j];
    const double* F = w.sums.plane(RunningSums::Forward, c);
    Lanes4d Fb;
    lerpLanes(F, w.cut[j], Fb);
    const Lanes4l moved = b - a <= 1.0;
    Lanes4d Fa;
    Lanes4d start = a;
    if (anyLane<Build>(moved)) {
        start = moved ? b - 1.0 : a;
        LaneCut cut;
        cutLanes<Build>(start, w.lo, cut);
        lerpLanes(F, cut, Fa);
    } else {
        lerpLanes(F, w.cut[i], Fa);
    }
    out = (Fb - Fa) / (b - start);
}

// downMean(p[i], p[j]) of channel c in each lane.
template <int Build>
[[gnu::always_inline]] inline void downLanes(const LaneWindow& w, int i, int j, int c, Lanes4d& out)
{
    const Lanes4d& b = w.p[j];
    Lanes4d a = w.p[i];
    LaneCut moveCut;
    const LaneCut* cutA = &w.cut[i];
    const Lanes4l moved = b - a < 1.0;
    if (anyLane<Build>(moved)) {
        a = moved ? b - 1.0 : a;
        cutLanes<Build>(a, w.lo, moveCut);
        cutA = &moveCut;
    }
    Lanes4d n;
    floorLanes<Build>(b - a, n);
    const Lanes4d g = b - a - n;
    const Lanes4d b1 = b - g;
    LaneCut cut1;
    LaneCut cut2;
    cutLanes<Build>(b1, w.lo, cut1);
    cutLanes<Build>(b1 + 1.0, w.lo, cut2);
    const double* F = w.sums.plane(RunningSums::Forward, c);
    const double* S = w.sums.plane(RunningSums::ForwardSecond, c);
    Lanes4d F_a, F_b1, F_b2, S_a, S_b1;
    lerpLanes(F, *cutA, F_a);
    lerpLanes(F, cut1, F_b1);
    lerpLanes(F, cut2, F_b2);
    lerpLanes(S, *cutA, S_a);
    lerpLanes(S, cut1, S_b1);
    out = (S_b1 - S_a - n * F_a + (n + 1.0) * g * (F_b2 - F_b1)) / (n * (n + 1.0) / 2.0 + (n + 1.0) * g);
}

// upMean(p[i], p[j]) of channel c in each lane.
template <int Build>
[[gnu::always_inline]] inline void upLanes(const LaneWindow& w, int i, int j, int c, Lanes4d& out)
{
    const Lanes4d& a = w.p[i];
    Lanes4d b = w.p[j];
    LaneCut moveCut;
    const LaneCut* cutB = &w.cut[j];
    const Lanes4l moved = b - a < 1.0;
    if (anyLane<Build>(moved)) {
        b = moved ? a + 1.0 : b;
        cutLanes<Build>(b, w.lo, moveCut);
        cutB = &moveCut;
    }
    Lanes4d n;
    floorLanes<Build>(b - a, n);
    const Lanes4d g = b - a - n;
    const Lanes4d a1 = a + g;
    LaneCut cut0;
    LaneCut cut1;
    LaneCut cut2;
    cutLanes<Build>(a1 - 1.0, w.lo, cut0);
    cutLanes<Build>(a1, w.lo, cut1);
    cutLanes<Build>(a1 + 1.0, w.lo, cut2);
    const double* B = w.sums.plane(RunningSums::Backward, c);
    const double* T = w.sums.plane(RunningSums::BackwardSecond, c);
    Lanes4d B_b, B_a0, B_a2, T_a1, T_b;
    lerpLanes(B, *cutB, B_b);
    lerpLanes(B, cut0, B_a0);
    lerpLanes(B, cut2, B_a2);
    lerpLanes(T, cut1, T_a1);
    lerpLanes(T, *cutB, T_b);
    out = (T_a1 - T_b - n * B_b + (n + 1.0) * g * (B_a0 - B_a2) / 2.0) / (n * (n + 1.0) / 2.0 + (n + 1.0) * g);
}

// aberrationMeans of four pixels x … x + 3 whose windows [x − L, x + L] are stored in full:
// the window half-lengths in `lengths`, the channels a, r, g, b of lane j into out[0 … 3][j].
template <int Build>
[[gnu::always_inline]] inline void aberrationLanes(const RunningSums& sums, const Lanes4d& x,
                                                   const Lanes4d& lengths, bool inverted, Lanes4d* out)
{
    const double lo = static_cast<double>(sums.lo());
    LaneWindow w(sums, lo);
    const Lanes4d& L = lengths;
    w.p[0] = x - L;
    w.p[1] = w.p[0] + 0.4 * L;
    w.p[2] = w.p[0] + 0.8 * L;
    w.p[3] = w.p[0] + 1.2 * L;
    w.p[4] = w.p[0] + 1.6 * L;
    w.p[5] = x + L;
    for (int k = 0; k < 6; ++k)
        cutLanes<Build>(w.p[k], w.lo, w.cut[k]);
    Lanes4d m0, m1, m2, m3;
    if (!inverted) {
        boxLanes<Build>(w, 0, 1, 1, m0);
        downLanes<Build>(w, 1, 2, 1, m1);
        upLanes<Build>(w, 4, 5, 1, m2);
        out[1] = 0.5 * (m0 + 0.5 * m1 + 0.5 * m2);
        upLanes<Build>(w, 0, 1, 2, m0);
        boxLanes<Build>(w, 1, 2, 2, m1);
        boxLanes<Build>(w, 2, 3, 2, m2);
        downLanes<Build>(w, 3, 4, 2, m3);
        out[2] = (0.5 * m0 + m1 + m2 + 0.5 * m3) / 3.0;
        upLanes<Build>(w, 2, 3, 3, m0);
        boxLanes<Build>(w, 3, 4, 3, m1);
        boxLanes<Build>(w, 4, 5, 3, m2);
        out[3] = 0.4 * (0.5 * m0 + m1 + m2);
    } else {
        boxLanes<Build>(w, 4, 5, 1, m0);
        upLanes<Build>(w, 3, 4, 1, m1);
        downLanes<Build>(w, 0, 1, 1, m2);
        out[1] = 0.5 * (m0 + 0.5 * m1 + 0.5 * m2);
        downLanes<Build>(w, 4, 5, 2, m0);
        boxLanes<Build>(w, 3, 4, 2, m1);
        boxLanes<Build>(w, 2, 3, 2, m2);
        upLanes<Build>(w, 1, 2, 2, m3);
        out[2] = (0.5 * m0 + m1 + m2 + 0.5 * m3) / 3.0;
        downLanes<Build>(w, 2, 3, 3, m0);
        boxLanes<Build>(w, 1, 2, 3, m1);
        boxLanes<Build>(w, 0, 1, 3, m2);
        out[3] = 0.4 * (0.5 * m0 + m1 + m2);
    }
    boxLanes<Build>(w, 0, 5, 0, out[0]);
}

} // namespace quorvane
