#pragma once
// Reading an image between its pixels: the fractional edge rules that bring an outside
// position back into the image, and the bilinear sample of four neighbours.

#include <algorithm>
#include <cmath>

#include "image/ChannelConversion.h"
#include "image/ChannelStore.h"
#include "image/EdgeMode.h"
#include "image/Pixel.h"

namespace quorvane {

// The fractional counterpart of resolveEdgeIndex: true when 0 <= x < n; otherwise rewrites x
// by mode and answers false. A coordinate no mode can place (NaN, or infinite under mirror
// and wrap) stays outside [0, n), as does every outside coordinate under EdgeNone; callers
// treat such a sample as absent.
inline bool resolveEdgeCoordinate(int mode, int n, double& x)
{
    if (x >= 0 && x < n)
        return true;
    if (n <= 0 || std::isnan(x))
        return false;
    const double length = n;
    const double almostLength = length - 0.0001;
    // q's parity, without converting a possibly huge quotient to an integer.
    const bool qOdd = std::fmod(std::trunc(x / length), 2.0) != 0;
    switch (mode) {
    case EdgeClamp:
        x = x < 0 ? 0 : length - 1;
        break;
    case EdgeMirror: {
        double d = std::fmod(x, length);
        if (x >= length)
            d = qOdd ? length - d : d;
        else
            d = qOdd ? d + length : -d;
        x = d == length ? almostLength : d;
        break;
    }
    case EdgeWrap:
        if (x >= length) {
            x = std::fmod(x, length);
        } else {
            x = length + std::fmod(x, length);
            if (x == length)
                x = almostLength;
        }
        break;
    default:
        break;
    }
    return false;
}

// Which values a bilinear sample takes from its four neighbours: the channels as stored, or
// (for sources and layers) every non-finite float channel as 0, so one bad pixel cannot spread.
enum class SampleReads { Stored, Finite };

// Bilinear sample at (x, y), 0 <= x < width, 0 <= y < height; at the right and bottom edges
// the missing neighbours are the edge pixels themselves.
template <class Array, class Accumulator = AccumulatorPixel<Array::MAX>,
          SampleReads Reads = SampleReads::Stored>
Accumulator sampleBilinear(const Array& source, double x, double y)
{
    // Positions outside the precondition are held to the image rather than read beyond it.
    const int ix = std::clamp(truncateToInt(x), 0, source.width - 1);
    const int iy = std::clamp(truncateToInt(y), 0, source.height - 1);
    const double fx = x - ix;
    const double fy = y - iy;
    const int ix1 = ix + 1 == source.width ? ix : ix + 1;
    const int iy1 = iy + 1 == source.height ? iy : iy + 1;
    const auto& p00 = source.at(ix, iy);
    const auto& p10 = source.at(ix1, iy);
    const auto& p11 = source.at(ix1, iy1);
    const auto& p01 = source.at(ix, iy1);
    const double w00 = (1 - fx) * (1 - fy);
    const double w10 = fx * (1 - fy);
    const double w11 = fx * fy;
    const double w01 = (1 - fx) * fy;
    Accumulator out;
    if constexpr (Reads == SampleReads::Finite && !Array::pixel_type::isInteger) {
        for (int c = 0; c < 4; ++c) {
            out.channels[c] = finiteChannel(p00.channels[c]) * w00 +
                              finiteChannel(p10.channels[c]) * w10 +
                              finiteChannel(p11.channels[c]) * w11 +
                              finiteChannel(p01.channels[c]) * w01;
        }
    } else {
        for (int c = 0; c < 4; ++c) {
            out.channels[c] = p00.channels[c] * w00 + p10.channels[c] * w10 +
                              p11.channels[c] * w11 + p01.channels[c] * w01;
        }
    }
    return out;
}

} // namespace quorvane
