/*
 * Maps each destination pixel back into the source by rotating its offset from the destination's
 * centre by the angle about the source's centre, one row per call of the host's loop. The edge
 * mode may move a position outside the source back inside; anything still outside becomes a fully
 * zero pixel, alpha included. Inside positions are sampled bilinearly into the double accumulator
 * and stored with toChannel.
 */
#pragma once
// Turns an image about its centre into a destination of any size, sampling the source
// bilinearly in doubles. Channels are interpolated as stored; no premultiplication changes.

#include <algorithm>
#include <cmath>

#include "image/ChannelConversion.h"
#include "image/Sampling.h"
#include "image/Pixel.h"
#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"

namespace quorvane {

template <class Array, class Accumulator = AccumulatorPixel<Array::MAX>>
class RotateImageFilter : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;
    static_assert(Accumulator::MAX == Array::MAX, "the accumulator keeps the image's full scale");

    Array source;
    Array destination;   // any size
    double angle = 0;    // radians
    int edgeMode = EdgeClamp;

    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        return iterateRows(destination.height, &RotateImageFilter::processRow);
    }

    int processRow(int y, int count, int threadIndex)
    {
        const int result = host->noError();
        if (!destination.data)
            return result;
        using Channel = typename Array::channel_type;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        const double dx = 0 - destination.width / 2.0;
        const double dy = y - destination.height / 2.0;
        // This is the source position of x 0; each later pixel adds (cos, sin). At angle 0, with a
        // 4-wide destination and a 2-wide source, x runs −1, 0, 1, 2 across the row.
        double sx = source.width / 2.0 + dx * c - dy * s;
        double sy = source.height / 2.0 + dx * s + dy * c;
        const bool haveSource = source.hasPixels();
        auto* out = destination.row(y);
        for (int x = 0; x < destination.width; ++x, sx += c, sy += s) {
            double px = sx;
            double py = sy;
            // resolveEdgeCoordinate's answer is not used. Under EdgeClamp the −1 above becomes 0
            // and the 2 becomes 1, and the range test below decides.
            resolveEdgeCoordinate(edgeMode, source.width, px);
            resolveEdgeCoordinate(edgeMode, source.height, py);
            // A position no edge mode placed inside the source is an absent sample.
            const bool inside = haveSource && px >= 0 && px < source.width && py >= 0 &&
                                py < source.height;
            if (!inside) {
                for (int ch = 0; ch < 4; ++ch)
                    out[x].channels[ch] = Channel(0);
                continue;
            }
            const Accumulator p = sampleBilinear<Array, Accumulator>(source, px, py);
            for (int ch = 0; ch < 4; ++ch)
                out[x].channels[ch] = toChannel<Channel>(p.channels[ch]);
        }
        return reportRow(y, count, threadIndex);
    }
};

} // namespace quorvane
