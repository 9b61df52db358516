#pragma once
// Angle controls reach the filters in radians; each form keeps its effect's written order of
// operations, so the last bit is the same as written.

namespace quorvane {

inline constexpr double kTwoPi = 6.283185307179586;

// degrees × (1/360) × 2π: the usual form (glow and the effects without a form of their own).
inline double radiansFromDegrees(double degrees)
{
    return degrees * 0.002777777777777778 * kTwoPi;
}

// −(degrees × 2π / 360): highlight's form, turning the other way.
inline double negatedRadiansFromDegrees(double degrees)
{
    return -(degrees * kTwoPi / 360);
}

} // namespace quorvane
