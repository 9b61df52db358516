/*
 * Scales each target pixel, alpha included, by a weight taken from the multiplier pixel at the
 * same position, one row per call of the host's loop. The multiplier must have at least the
 * target's width and height.
 */
#pragma once
// Multiplies every channel of an image, in place, by the luma-times-alpha weight of a
// multiplier image of the same size.

#include "image/ChannelConversion.h"
#include "image/Luma.h"
#include "image/PixelArray.h"
#include "image/Premultiply.h"
#include "image/Luma.h"
#include "image/QuorvaneFilter.h"

namespace quorvane {

template <class TargetArray, class MultiplierArray>
class MultImageFilter : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;

    TargetArray target;
    MultiplierArray multiplier;

    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        return iterateRows(target.height, &MultImageFilter::processRow);
    }

    int processRow(int row, int count, int threadIndex)
    {
        const int result = host->noError();
        if (!target.data || !multiplier.data)
            return result;
        constexpr double s = inverseMax<MultiplierArray::MAX>();
        auto* out = target.row(row);
        const auto* mask = multiplier.row(row);
        for (int x = 0; x < target.width; ++x) {
            const Channels m = readChannels(mask[x]);
            // The luma weights sum to 1, so in-range input gives a weight in [0, 1]. For example,
            // 8-bit alpha 255 with grey 128 gives 128 × 255 / 255² ≈ 0.502, which turns a target
            // 200 into 100.
            const double weight = lumaOf(m.r, m.g, m.b) * m.a * s * s;
            const Channels c = readChannels(out[x]);
            writeChannels(out[x], Channels{c.a * weight, c.r * weight, c.g * weight, c.b * weight});
        }
        return reportRow(row, count, threadIndex);
    }
};

} // namespace quorvane
