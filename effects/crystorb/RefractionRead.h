#pragma once
// Reading the refraction layer where a bent ray lands: the position brought back onto the
// layer by the outside mode, and the bilinear read of the layer there.

#include <cmath>

#include "CrystorbSettings.h"
#include "image/ChannelStore.h"
#include "image/Sampling.h"

namespace quorvane {

// Folds position p against a layer `length` pixels long; true when p already lay in
// [0, length). The edge modes follow the shared fractional rules; a position that is not a
// number or infinite is held to the layer as the edge colour holds it (NaN as 0) in every
// edge mode, and lies outside under the outside colour, where p stays as it is.
inline bool foldRefracted(int mode, int length, double& p)
{
    if (mode == OutsideColour)
        return p >= 0 && p < length;
    if (!std::isfinite(p)) {
        if (std::isnan(p))
            p = 0;
        resolveEdgeCoordinate(EdgeClamp, length, p);
        return false;
    }
    return resolveEdgeCoordinate(mode == EdgeMirror || mode == EdgeWrap ? mode : EdgeClamp, length,
                                 p);
}

// A float image as the bilinear read sees it: channels that are NaN or infinite read as 0.
template <class Array>
class FiniteReads {
public:
    using pixel_type = typename Array::pixel_type;
    static constexpr int MAX = Array::MAX;

    explicit FiniteReads(const Array& image)
        : width(image.width), height(image.height), image_(image)
    {
    }

    pixel_type at(int x, int y) const
    {
        pixel_type p = image_.at(x, y);
        for (auto& c : p.channels)
            c = static_cast<typename pixel_type::channel_type>(finiteChannel(c));
        return p;
    }

    int width;
    int height;

private:
    const Array& image_;
};

// The bilinear read of `layer` (with pixels) at a folded position (0 <= x < width,
// 0 <= y < height); neighbours beyond the last column or row are the pixel itself.
template <class Array>
Channels bilinearRead(const Array& layer, double x, double y)
{
    using Accumulator = AccumulatorPixel<Array::MAX>;
    if constexpr (Array::pixel_type::isInteger)
        return readChannels(sampleBilinear<Array, Accumulator>(layer, x, y));
    else
        return readChannels(sampleBilinear<FiniteReads<Array>, Accumulator>(FiniteReads<Array>(layer), x, y));
}

} // namespace quorvane
