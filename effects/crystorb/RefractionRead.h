#pragma once
// Reading the refraction layer where a bent ray lands: the position brought back onto the
// layer by the outside mode, and the bilinear read of the layer there.

#include <cmath>

#include "CrystorbSettings.h"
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

// The bilinear read of `layer` (with pixels) at a folded position (0 <= x < width,
// 0 <= y < height); neighbours beyond the last column or row are the pixel itself, and float
// channels that are not numbers read as 0.
template <class Array>
Channels bilinearRead(const Array& layer, double x, double y)
{
    return readChannels(
        sampleBilinear<Array, AccumulatorPixel<Array::MAX>, SampleReads::Finite>(layer, x, y));
}

} // namespace quorvane
