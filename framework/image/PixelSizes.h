#pragma once
// The size of one rendered pixel in full-resolution square pixels, as every effect derives it
// from the output record: pixel aspect / downsample x across, 1 / downsample y down, each
// rounded to single precision.

#include "host/RenderDescriptors.h"

namespace quorvane {

struct PixelSizes {
    double x = 1;
    double y = 1;
};

// The rounding goes through memory: GCC 12 vectorises two neighbouring double -> float ->
// double conversions into one double division and drops the rounding.
inline double roundedToSingle(double value)
{
    const volatile float rounded = static_cast<float>(value);
    return rounded;
}

inline PixelSizes renderPixelSizes(const ImageInfo& output)
{
    PixelSizes sizes;
    sizes.x = roundedToSingle(output.pixelAspect / output.downsampleX);
    sizes.y = roundedToSingle(1 / output.downsampleY);
    return sizes;
}

} // namespace quorvane
