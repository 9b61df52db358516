#pragma once
// Where a ray through one sample of the render meets the tilted plane, and which mosaic cell
// of the W × H grid that point falls in. Every formula keeps its written order of terms.

#include <cmath>
#include <cstdint>

#include "image/geometry/Matrix3.h"
#include "image/geometry/TiltedPlane.h"

namespace quorvane {

inline constexpr double kHalfPi = 1.5707963267948966;

// What stays fixed for a whole run. Call prepare() once the fields are set.
struct MosaicFrame {
    int width = 1;              // the cell grid's size, that of the output
    int height = 1;
    double pixelSizeX = 1;
    double pixelSizeY = 1;
    double focal = 0.5;
    double originX = 0;         // pixels of the render, relative to the source
    double originY = 0;
    double rotationOffsetX = 0; // cells
    double rotationOffsetY = 0;
    double gridOffsetX = 0;     // cells, the half cell already added
    double gridOffsetY = 0;
    double shearStrength = 0;

    // Derived by prepare().
    double focalLength = 1;     // F
    double halfWidth = 0;       // W · pixelSizeX · 0.5
    double halfHeight = 0;

    void prepare()
    {
        const double span = height * pixelSizeY + width * pixelSizeX;
        focalLength = focal * span;
        halfWidth = width * pixelSizeX * 0.5;
        halfHeight = height * pixelSizeY * 0.5;
    }
};

// The plane set-up: cell scale, aspect, shear, grid rotation and the tilted plane.
struct MosaicPlane {
    double resolution = 1;      // cells per pixel
    double aspect1 = 1;
    double aspect2 = 1;
    double sinShear = 0, cosShear = 1, sinShear90 = 1, cosShear90 = 0;
    double sinDirection = 0, cosDirection = 1, sinDirection90 = 1, cosDirection90 = 0;
    Matrix3 Ti = Matrix3::identity();
    double nx = 0, ny = 0, nz = 1;

    // Aspect 1 or −1 makes one factor infinite and the other 0: every sample is then dropped.
    void setAspect(double aspect)
    {
        if (aspect > 0) {
            aspect1 = 1 - aspect;
            aspect2 = 1 / (1 - aspect);
        } else {
            aspect1 = 1 / (aspect + 1);
            aspect2 = aspect + 1;
        }
    }

    void setShear(double shearAxis)
    {
        sinShear = std::sin(shearAxis);
        cosShear = std::cos(shearAxis);
        sinShear90 = std::sin(shearAxis + kHalfPi);
        cosShear90 = std::cos(shearAxis + kHalfPi);
    }

    void setDirection(double direction)
    {
        sinDirection = std::sin(direction);
        cosDirection = std::cos(direction);
        sinDirection90 = std::sin(direction + kHalfPi);
        cosDirection90 = std::cos(direction + kHalfPi);
    }

    void setTilt(double plane, double tiltAxis)
    {
        const TiltedPlane tilted = tiltedPlane(plane, tiltAxis);
        Ti = tilted.Ti;
        nx = tilted.nx;
        ny = tilted.ny;
        nz = tilted.nz;
    }
};

struct CellHit {
    int column = 0;
    int row = 0;
};

// Beyond this a grid coordinate lies outside every grid an int can size.
inline constexpr double kGridCoordinateLimit = 2147483648.0;

// Cell index of a grid coordinate: truncated toward zero, one less for negative values.
inline std::int64_t cellIndexOf(double v)
{
    std::int64_t c = static_cast<std::int64_t>(v);
    if (v < 0)
        --c;
    return c;
}

// The parts of a ray that depend on the sample's x only (or y only): its direction's
// component and its start's, computed once per column (row) of samples.
struct RayAxis {
    double direction = 0;   // v.x or v.y
    double start = 0;       // p0.x or p0.y
};

inline RayAxis rayColumn(const MosaicFrame& f, double x)
{
    return {(f.pixelSizeX * x - f.halfWidth) / f.focalLength, (f.originX - x) * f.pixelSizeX};
}

inline RayAxis rayRow(const MosaicFrame& f, double y)
{
    return {(f.pixelSizeY * y - f.halfHeight) / f.focalLength, (f.originY - y) * f.pixelSizeY};
}

// The cell the ray of a sample hits; false when the sample is dropped (ray parallel to the
// plane, hit behind the focal distance, grid coordinates not finite or outside the grid).
inline bool hitCell(const MosaicFrame& f, const MosaicPlane& p, const RayAxis& column,
                    const RayAxis& row, CellHit* hit)
{
    const double F = f.focalLength;
    const Vector3 v{column.direction, row.direction, 1};
    const double d = v.y * p.ny + v.x * p.nx + p.nz;
    if (d == 0)
        return false;
    const Vector3 p0{column.start, row.start, 0};
    const double t = -(p0.y * p.ny + p0.x * p.nx) / d;
    if (F <= t + 1)
        return false;
    Vector3 P;
    scaleVector(P, v, t);
    addVectors(P, p0, P);
    const Matrix3& Ti = p.Ti;
    const double q0 = Ti.m00 * P.x + Ti.m10 * P.y + Ti.m20 * P.z;
    const double q1 = Ti.m01 * P.x + Ti.m11 * P.y + Ti.m21 * P.z;
    const double u = p.resolution * q0 + f.rotationOffsetX;
    const double w = p.resolution * q1 + f.rotationOffsetY;
    const double gx = (p.sinDirection * u + p.sinDirection90 * w - f.rotationOffsetX) * p.aspect1;
    const double gy = (p.cosDirection * u + p.cosDirection90 * w + f.rotationOffsetY) * p.aspect2;
    // The shear measures grid coordinates from the origin given in pixels.
    const double h =
        f.shearStrength * ((gx - f.originX) * p.sinShear + (gy - f.originY) * p.cosShear);
    const double X = h * p.sinShear90 + gx + f.gridOffsetX;
    const double Y = h * p.cosShear90 + gy + f.gridOffsetY;
    if (!(std::fabs(X) < kGridCoordinateLimit) || !(std::fabs(Y) < kGridCoordinateLimit))
        return false;
    const std::int64_t cellColumn = cellIndexOf(X) + f.width / 2;
    const std::int64_t cellRow = cellIndexOf(Y) + f.height / 2;
    if (cellColumn < 0 || cellColumn >= f.width || cellRow < 0 || cellRow >= f.height)
        return false;
    hit->column = static_cast<int>(cellColumn);
    hit->row = static_cast<int>(cellRow);
    return true;
}

// The cell the ray through (x, y), in pixels of the render, hits.
inline bool hitCell(const MosaicFrame& f, const MosaicPlane& p, double x, double y, CellHit* hit)
{
    return hitCell(f, p, rayColumn(f, x), rayRow(f, y), hit);
}

// The position of sub-sample `index` of `samples` along pixel `pixel`: the centre of its
// 1/samples slice (the pixel centre for one sample).
inline double samplePosition(int pixel, int index, double step)
{
    return index * step + (pixel - 0.5) + step * 0.5;
}

} // namespace quorvane
