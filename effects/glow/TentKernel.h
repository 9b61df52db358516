#pragma once
// The tent of the standard glow along one line: weights r + 0.5 − |d| for |d| <= i, f/2 at
// |d| = i + 1 (r = i + f), divided by their sum. Evaluated with running sums, so the cost
// per sample does not depend on the radius: the tent is the triangle (i + 1 − |d|) plus
// (f − 0.5) times the box of 2i + 1 samples plus the two end samples at f/2.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "image/EdgeMode.h"
#include "image/Pixel.h"

namespace quorvane {

struct TentWeights {
    int i = 0;                 // whole part of the radius
    double boxWeight = -0.5;   // f − 0.5
    double endWeight = 0;      // f / 2
    double norm = 0.5;         // i² + i + 0.5 + 2f(i + 1)

    // The weights of a radius in pixels, 0 … kMaxGlowPixelRadius.
    static TentWeights of(double r)
    {
        TentWeights t;
        t.i = static_cast<int>(std::floor(r));
        const double f = r - t.i;
        const double i = t.i;
        t.boxWeight = f - 0.5;
        t.endWeight = f / 2;
        t.norm = i * i + i + 0.5 + 2 * f * (i + 1);
        return t;
    }

    // The weight of offset d before the division by norm.
    double weight(long long d) const
    {
        const long long a = d < 0 ? -d : d;
        if (a <= i)
            return i + 1 - a + boxWeight;
        return a == i + 1 ? endWeight : 0;
    }
};

// `lanes` neighbouring lines of `length` samples filtered together (lanes in memory next to
// each other, `laneBytes` apart; successive samples of a line `stepBytes` apart). Samples
// beyond the ends come through `edgeMode`. Store(out, lane, k, channels) writes result k.
template <class Pixel, int MaxLanes, class Store>
void filterTentLines(const std::uint8_t* in, std::ptrdiff_t stepBytes, std::ptrdiff_t laneBytes,
                     int lanes, int length, int edgeMode, const TentWeights& t, Store&& store)
{
    auto sample = [&](long long k, int lane, double (&c)[4]) {
        int index = static_cast<int>(k);
        resolveEdgeIndex(edgeMode, length, index);
        const Pixel& p = *reinterpret_cast<const Pixel*>(in + index * stepBytes + lane * laneBytes);
        c[0] = p.channels[0];
        c[1] = p.channels[1];
        c[2] = p.channels[2];
        c[3] = p.channels[3];
    };
    // Per lane and channel: the triangle, and the half windows left (−i … 0) and right
    // (1 … i + 1) of the current sample.
    double tri[MaxLanes][4] = {};
    double left[MaxLanes][4] = {};
    double right[MaxLanes][4] = {};
    const long long i = t.i;
    double s[4];
    for (int lane = 0; lane < lanes; ++lane) {
        for (long long d = -i; d <= i + 1; ++d) {
            sample(d, lane, s);
            const double w = d <= i ? static_cast<double>(i + 1 - (d < 0 ? -d : d)) : 0.0;
            for (int ch = 0; ch < 4; ++ch) {
                tri[lane][ch] += w * s[ch];
                if (d <= 0)
                    left[lane][ch] += s[ch];
                else
                    right[lane][ch] += s[ch];
            }
        }
    }
    double far[4], outer[4], next[4], leaving[4], entering[4];
    double result[4];
    for (long long x = 0; x < length; ++x) {
        for (int lane = 0; lane < lanes; ++lane) {
            double* tr = tri[lane];
            double* l = left[lane];
            double* r = right[lane];
            sample(x + i + 1, lane, far);
            sample(x - i - 1, lane, outer);
            for (int ch = 0; ch < 4; ++ch) {
                const double box = l[ch] + r[ch] - far[ch];
                result[ch] = (tr[ch] + t.boxWeight * box + t.endWeight * (outer[ch] + far[ch])) / t.norm;
            }
            store(lane, static_cast<int>(x), result);
            if (x + 1 == length)
                continue;
            sample(x + 1, lane, next);
            sample(x - i, lane, leaving);
            sample(x + i + 2, lane, entering);
            for (int ch = 0; ch < 4; ++ch) {
                tr[ch] += r[ch] - l[ch];
                l[ch] += next[ch] - leaving[ch];
                r[ch] += entering[ch] - next[ch];
            }
        }
    }
}

} // namespace quorvane
