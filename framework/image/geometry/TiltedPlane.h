#pragma once
// The virtual plane that Tilefield's mosaic and Retrozoom's picture lie on: tilted by `plane`
// radians about an axis turned by `tiltAxis` radians. T = B · Rp · B⁻¹ with the axis basis B
// and the tilt Rp; Ti = T⁻¹; the normal is T's last row with tiny components set to 0.

#include <cmath>

#include "image/geometry/Matrix3.h"

namespace quorvane {

struct TiltedPlane {
    Matrix3 T;
    Matrix3 Ti;
    double nx = 0;
    double ny = 0;
    double nz = 0;
};

inline double withoutTinyComponent(double v) { return std::fabs(v) < 0.00001 ? 0.0 : v; }

inline TiltedPlane tiltedPlane(double plane, double tiltAxis)
{
    const double cT = std::cos(tiltAxis);
    const double sT = std::sin(tiltAxis);
    const double a = std::sqrt(cT * cT);
    const double sg = cT / a;
    const Matrix3 B(0, sg * sT, sg * a, 0, a, -sT, -sg, 0, 0);
    const Matrix3 Rp(std::cos(plane), -std::sin(plane), 0, std::sin(plane), std::cos(plane), 0,
                     0, 0, 1);
    TiltedPlane p;
    p.T = B;
    p.T.multiply(Rp);
    p.T.multiply(Matrix3::inverse(B));
    p.Ti = Matrix3::inverse(p.T);
    p.nx = withoutTinyComponent(p.T.m20);
    p.ny = withoutTinyComponent(p.T.m21);
    p.nz = withoutTinyComponent(p.T.m22);
    return p;
}

} // namespace quorvane
