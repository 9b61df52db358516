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

// `lanes` neighbouring lines of `length` samples filtered together: the lines lie side by side
// in memory (pixel k of line j at in + k × stepBytes + j × pixel size), so that sample k of
// every line is one run of 4 × lanes channels. Samples beyond the ends come through
// `edgeMode`. store(k, values) receives result k of every line, 4 × lanes values.
template <class Pixel, int MaxLanes, class Store>
void filterTentLines(const std::uint8_t* in, std::ptrdiff_t stepBytes, int lanes, int length,
                     int edgeMode, const TentWeights& t, Store&& store)
{
    using Channel = typename Pixel::channel_type;
    constexpr int kMax = 4 * MaxLanes;
    // A single line's four channels are a compile-time count, so its sums stay in registers.
    const int n = MaxLanes == 1 ? 4 : 4 * lanes;
    auto load = [&](long long k, double* values) {
        int index = static_cast<int>(k);
        resolveEdgeIndex(edgeMode, length, index);
        const Channel* c = reinterpret_cast<const Channel*>(in + index * stepBytes);
        for (int j = 0; j < n; ++j)
            values[j] = c[j];
    };
    // The triangle, and the half windows left (−i … 0) and right (1 … i + 1) of the current
    // sample, per channel of every line.
    double tri[kMax] = {}, left[kMax] = {}, right[kMax] = {};
    double s[kMax];
    const long long i = t.i;
    for (long long d = -i; d <= i + 1; ++d) {
        load(d, s);
        const double w = d <= i ? static_cast<double>(i + 1 - (d < 0 ? -d : d)) : 0.0;
        double* half = d <= 0 ? left : right;
        for (int j = 0; j < n; ++j) {
            tri[j] += w * s[j];
            half[j] += s[j];
        }
    }
    // far: sample x + i + 1, outer: sample x − i − 1; each is the next step's entering and
    // leaving sample, so three loads per step.
    double far[kMax], outer[kMax], next[kMax], result[kMax];
    load(i + 1, far);
    load(-i - 1, outer);
    const double boxWeight = t.boxWeight;
    const double endWeight = t.endWeight;
    const double norm = t.norm;
    for (long long x = 0; x < length; ++x) {
        for (int j = 0; j < n; ++j) {
            const double box = left[j] + right[j] - far[j];
            result[j] = (tri[j] + boxWeight * box + endWeight * (outer[j] + far[j])) / norm;
        }
        store(static_cast<int>(x), static_cast<const double*>(result));
        if (x + 1 == length)
            break;
        load(x + 1, next);
        load(x + i + 2, far);
        load(x - i, outer);
        for (int j = 0; j < n; ++j) {
            tri[j] += right[j] - left[j];
            left[j] += next[j] - outer[j];
            right[j] += far[j] - next[j];
        }
    }
}

} // namespace quorvane
