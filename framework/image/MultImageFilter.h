#pragma once
// Multiplies every channel of an image, in place, by the luma-times-alpha weight of a
// multiplier image of the same size.

#include "image/ChannelConversion.h"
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
        using Channel = typename TargetArray::channel_type;
        auto* out = target.row(row);
        const auto* mask = multiplier.row(row);
        for (int x = 0; x < target.width; ++x) {
            const Channels m = readChannels(mask[x]);
            const double weight = (kLumaRed * m.r + kLumaGreen * m.g + kLumaBlue * m.b) * m.a * s * s;
            const Channels c = readChannels(out[x]);
            out[x].alpha() = toChannel<Channel>(c.a * weight);
            out[x].red() = toChannel<Channel>(c.r * weight);
            out[x].green() = toChannel<Channel>(c.g * weight);
            out[x].blue() = toChannel<Channel>(c.b * weight);
        }
        return reportRow(row, count, threadIndex);
    }
};

} // namespace quorvane
