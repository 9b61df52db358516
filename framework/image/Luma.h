#pragma once
// The luma weights every filter uses to measure a colour's brightness.

namespace quorvane {

inline constexpr double kLumaRed = 0.292687786;
inline constexpr double kLumaGreen = 0.552149646;
inline constexpr double kLumaBlue = 0.155162568;

// kLumaRed × r + kLumaGreen × g + kLumaBlue × b, in that order.
inline double lumaOf(double r, double g, double b)
{
    return kLumaRed * r + kLumaGreen * g + kLumaBlue * b;
}

} // namespace quorvane
