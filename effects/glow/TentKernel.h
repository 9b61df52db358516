#pragma once
// The tent of the standard glow along one line: weights r + 0.5 − |d| for |d| <= i, f/2 at
// |d| = i + 1 (r = i + f), divided by their sum. Evaluated with running sums, so the cost
// per sample does not depend on the radius: the tent is the triangle (i + 1 − |d|) plus
// (f − 0.5) times the box of 2i + 1 samples plus the two end samples at f/2.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "GlowStores.h"
#include "GlowVectors.h"
#include "image/EdgeMode.h"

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
// in memory (pixel k of line j at in + k × stepBytes + j × 4 channels), so that sample k of
// every line is one run of 4 × lanes channels. Samples beyond the ends come through
// `edgeMode`. store(k, j, values) receives result k of line j, its four channels. Each line's
// sums are kept and updated exactly as for a line alone; lines only share the walk.
template <class Channel, int MaxLanes, bool Wide = false, class Store>
void filterTentLines(const std::uint8_t* in, std::ptrdiff_t stepBytes, int lanes, int length,
                     int edgeMode, const TentWeights& t, Store&& store)
{
    constexpr std::ptrdiff_t kPixelBytes = 4 * sizeof(Channel);
    // A single line is a compile-time count, so its sums stay in registers.
    const int n = MaxLanes == 1 ? 1 : lanes;
    // Sample k of the lines; inside the line directly, beyond its ends through the edge mode.
    auto sampleAt = [&](long long k) {
        if (k >= 0 && k < length)
            return in + k * stepBytes;
        int index = static_cast<int>(k);
        resolveEdgeIndex(edgeMode, length, index);
        return in + index * stepBytes;
    };
    auto load = [](const std::uint8_t* line, int j, Channels4d& out) {
        ChannelIo<Channel, Wide>::load(reinterpret_cast<const Channel*>(line + j * kPixelBytes), out);
    };
    // The triangle, and the half windows left (−i … 0) and right (1 … i + 1) of the current
    // sample, per line.
    Channels4d tri[MaxLanes] = {}, left[MaxLanes] = {}, right[MaxLanes] = {};
    const long long i = t.i;
    for (long long d = -i; d <= i + 1; ++d) {
        const std::uint8_t* line = sampleAt(d);
        const double weight = d <= i ? static_cast<double>(i + 1 - (d < 0 ? -d : d)) : 0.0;
        const Channels4d w = {weight, weight, weight, weight};
        Channels4d* half = d <= 0 ? left : right;
        for (int j = 0; j < n; ++j) {
            Channels4d s;
            load(line, j, s);
            tri[j] += w * s;
            half[j] += s;
        }
    }
    // far: sample x + i + 1, outer: sample x − i − 1; each is the next step's entering and
    // leaving sample, so three loads per step.
    Channels4d far[MaxLanes], outer[MaxLanes];
    {
        const std::uint8_t* farLine = sampleAt(i + 1);
        const std::uint8_t* outerLine = sampleAt(-i - 1);
        for (int j = 0; j < n; ++j) {
            load(farLine, j, far[j]);
            load(outerLine, j, outer[j]);
        }
    }
    const Channels4d boxWeight = {t.boxWeight, t.boxWeight, t.boxWeight, t.boxWeight};
    const Channels4d endWeight = {t.endWeight, t.endWeight, t.endWeight, t.endWeight};
    const Channels4d norm = {t.norm, t.norm, t.norm, t.norm};
    for (long long x = 0; x < length; ++x) {
        const bool last = x + 1 == length;
        const std::uint8_t* nextLine = last ? in : sampleAt(x + 1);
        const std::uint8_t* farLine = last ? in : sampleAt(x + i + 2);
        const std::uint8_t* outerLine = last ? in : sampleAt(x - i);
        for (int j = 0; j < n; ++j) {
            const Channels4d box = left[j] + right[j] - far[j];
            store(static_cast<int>(x), j,
                  (tri[j] + boxWeight * box + endWeight * (outer[j] + far[j])) / norm);
            if (last)
                continue;
            Channels4d next;
            load(nextLine, j, next);
            load(farLine, j, far[j]);
            load(outerLine, j, outer[j]);
            tri[j] += right[j] - left[j];
            left[j] += next - outer[j];
            right[j] += far[j] - next;
        }
    }
}

} // namespace quorvane
