/*
 * Fills each destination row through the host's loop by reading the source at that row and column
 * plus the offset. run decides the destination's alpha storage before any row is processed, and
 * processRow converts colour from the source's storage to it. Channel values are carried as read
 * and are not rescaled between depths; only a float source going into an integer destination is
 * held to [0, MAX] first.
 */
#pragma once
// Copies one image into another of the same or another depth, with an offset and a choice
// of the destination's alpha storage.

#include <algorithm>
#include <type_traits>

#include "image/ChannelConversion.h"
#include "image/PixelArray.h"
#include "image/Premultiply.h"
#include "image/QuorvaneFilter.h"

namespace quorvane {

template <class SourceArray, class DestinationArray>
class CopyImageFilter : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;
    using SourcePixel = typename SourceArray::pixel_type;
    using DestinationPixel = typename DestinationArray::pixel_type;
    static constexpr int MAX = DestinationArray::MAX;

    enum AlphaMode { SameAsSource = 0, Premultiplied = 1, Straight = 2 };

    SourceArray source;
    DestinationArray destination;
    int alphaMode = SameAsSource;
    int offsetX = 0;
    int offsetY = 0;

    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        // This must be set here, before the rows run, because every processRow compares it with
        // source.premultiplied. SameAsSource keeps the source's storage, so no conversion happens.
        destination.premultiplied = alphaMode == Premultiplied ? true
                                    : alphaMode == Straight    ? false
                                                               : source.premultiplied;
        return iterateRows(destination.height, &CopyImageFilter::processRow);
    }

    int processRow(int row, int count, int threadIndex)
    {
        const int result = host->noError();
        if (!source.data || !destination.data)
            return result;
        constexpr bool clampFloat = !SourcePixel::isInteger && DestinationPixel::isInteger;
        DestinationPixel* out = destination.row(row);
        // In 64 bits: extreme offsets move the read outside the source, never overflow.
        const long long sy = static_cast<long long>(row) + offsetY;
        for (int x = 0; x < destination.width; ++x) {
            // With offsetX 3, destination x 0 reads source x 3; a negative offset reads pixels to
            // the left.
            const long long sx = static_cast<long long>(x) + offsetX;
            Channels c{1, 0, 0, 0};   // one unit of alpha outside the source
            if (sx >= 0 && sy >= 0 && sx < source.width && sy < source.height) {
                c = readChannels(source.at(static_cast<int>(sx), static_cast<int>(sy)));
                if constexpr (clampFloat) {
                    c.a = std::clamp(c.a, 0.0, double(MAX));
                    c.r = std::clamp(c.r, 0.0, double(MAX));
                    c.g = std::clamp(c.g, 0.0, double(MAX));
                    c.b = std::clamp(c.b, 0.0, double(MAX));
                }
            }
            // Uses the destination's MAX. An outside sample has no colour, so the conversion
            // leaves it black.
            convertPremultiplication<MAX>(c, source.premultiplied, destination.premultiplied);
            writeChannels(out[x], c);
        }
        return reportRow(row, count, threadIndex);
    }
};

} // namespace quorvane
