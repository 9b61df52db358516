#pragma once
// The glow kernels' radius in pixels of the image at hand, made safe for any control value.

namespace quorvane {

// Radii beyond this many pixels act as this many. It lies above three times the largest image
// side a host renders, so no smaller radius changes, and it bounds the kernels' integer widths
// and the angular normaliser's loop.
inline constexpr double kMaxGlowPixelRadius = 100000.0;

// radius / pixelSize held to [0, kMaxGlowPixelRadius]; NaN, negative radii and pixel sizes
// that are not positive give 0.
inline double glowPixelRadius(double radius, double pixelSize)
{
    if (!(pixelSize > 0))
        return 0;
    const double pixels = radius / pixelSize;
    if (!(pixels > 0))
        return 0;
    return pixels < kMaxGlowPixelRadius ? pixels : kMaxGlowPixelRadius;
}

} // namespace quorvane
