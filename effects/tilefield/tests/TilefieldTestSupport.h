/*
 * Helpers that run the tilefield filter directly on host images and build an independent reference
 * of its output. runFilter picks the pixel-array type for the depth, wraps the host images in
 * ImageInfo descriptors, configures a FakeResolutionFilter from Settings and runs it with or
 * without a map. The reference makes two passes over each pixel's K × K sub-samples. The first
 * adds the source pixel's four channels and a hit count into the cell each sample hits. The second
 * blends the mean colour of the cells a pixel's samples hit with the source, by the share of
 * samples that hit. matchesReference compares an output with the reference after the depth's
 * store.
 */
#pragma once
// Tilefield under test: the mosaic filter run directly on host images, and a brute-force
// reference of the mosaic written out sample by sample, summing every cell in row-major order.

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "FakeResolutionFilter.h"
#include "host/QuorvaneHost.h"
#include "host/RenderDescriptors.h"
#include "hostsim/HostImage.h"
#include "hostsim/testing/ImageFixtures.h"
#include "image/ChannelStore.h"
#include "image/PixelArray.h"

namespace quorvane::tilefieldtest {

using hostsim::HostImage;
using hostsim::ImageView;
using hostsim::testing::fullScale;
using hostsim::testing::noiseImage;
using hostsim::testing::sameImage;

// The controls as a user sets them (angles in degrees), the origin in pixels of the render
// relative to the source.
struct Settings {
    // By default the origin is (5, 3), the resolution 15, one sample per side and map target 1.
    double originX = 5;
    double originY = 3;
    double direction = 0;
    double resolution = 15;
    double gridOffsetX = 0;
    double gridOffsetY = 0;
    double rotationOffsetX = 0;
    double rotationOffsetY = 0;
    double aspect = 0;
    double shearAxis = 0;
    double shearStrength = 0;
    double plane = 0;
    double tiltAxis = 0;
    int samples = 1;
    int mapTarget = 1;
    double mapStrength = 1;
    double pixelSizeX = 1;
    double pixelSizeY = 1;
};

// A map image and where it lies, in the coordinates of the source's and output's origins.
struct MapPlacement {
    const HostImage* image = nullptr;
    int originX = 0;
    int originY = 0;
};

inline ImageInfo describe(const ImageView& view, int originX = 0, int originY = 0)
{
    // The full size is the view's own size, and the descriptor is valid only when the view has
    // data; the origin offsets place an output or map.
    ImageInfo info;
    info.data = view.data;
    info.width = view.width;
    info.height = view.height;
    info.rowBytes = view.rowBytes;
    info.depth = view.depth;
    info.originX = originX;
    info.originY = originY;
    info.fullWidth = view.width;
    info.fullHeight = view.height;
    info.valid = view.data != nullptr;
    return info;
}

// Calls f.template operator()<Array>() with the pixel array type of the depth.
template <class F>
void withArrayOf(int depth, F&& f)
{
    // Any depth other than 8 or 16 uses the float array.
    switch (depth) {
    case 8: f.template operator()<Image8>(); break;
    case 16: f.template operator()<Image16>(); break;
    default: f.template operator()<ImageFloat>(); break;
    }
}

template <class Array>
void configure(FakeResolutionFilter<Array>& filter, const Settings& s)
{
    filter.originX = s.originX;
    filter.originY = s.originY;
    // Degrees become radians by × 1/360 × 2π. Direction and tilt axis also change sign, so 90°
    // becomes −π/2, while plane and shear axis keep their sign.
    filter.direction = s.direction * 0.002777777777777778 * -6.283185307179586;
    filter.plane = s.plane * 0.002777777777777778 * 6.283185307179586;
    filter.tiltAxis = s.tiltAxis * 0.002777777777777778 * -6.283185307179586;
    filter.shearAxis = s.shearAxis * 0.002777777777777778 * 6.283185307179586;
    filter.resolution = s.resolution;
    filter.aspect = s.aspect;
    filter.rotationOffsetX = s.rotationOffsetX;
    filter.rotationOffsetY = s.rotationOffsetY;
    filter.gridOffsetX = s.gridOffsetX;
    filter.gridOffsetY = s.gridOffsetY;
    filter.shearStrength = s.shearStrength;
    filter.samples = s.samples;
    filter.pixelSizeX = s.pixelSizeX;
    filter.pixelSizeY = s.pixelSizeY;
    filter.mapStrength = s.mapStrength;
    filter.mapTarget = s.mapTarget;
}

// The filter run on a plain host (the process pool) into `output`; returns its result.
inline int runFilter(const Settings& s, const HostImage& source, HostImage& output,
                     MapPlacement map = {}, int partialsPerStrip = kPartialsPerStrip,
                     int outputOriginX = 0, int outputOriginY = 0)
{
    int result = -1;
    // The generic lambda is instantiated once for the chosen array type, and result takes the
    // filter's return value.
    withArrayOf(source.depth(), [&]<class Array>() {
        QuorvaneHost host("", "", "", 1, 0, 0);
        FakeResolutionFilter<Array> filter(&host);
        filter.source = Array(describe(source.view()));
        filter.output = Array(describe(output.view(), outputOriginX, outputOriginY));
        configure(filter, s);
        filter.partialsPerStrip = partialsPerStrip;
        if (map.image) {
            // The map keeps its own origin, so the filter sees it at its placement relative to the
            // source.
            filter.map = Array(describe(map.image->view(), map.originX, map.originY));
            result = filter.runWithMap(0, 1);
        } else {
            result = filter.run(0, 1);
        }
    });
    return result;
}

// ---- The reference, written out from the description of the mosaic. ----

struct ReferencePlane {
    // res is the scale; A1 and A2 are the aspect factors for x and y. sA, cA and sD, cD are the
    // sine and cosine of the shear axis and direction; the 2-suffixed ones are the same taken a
    // quarter turn on.
    double res, A1, A2, sA, cA, sA2, cA2, sD, cD, sD2, cD2;
    Matrix3 Ti;
    double nx, ny, nz;
};

inline ReferencePlane referencePlane(double resolution, double aspect, double shearAxis,
                                     double direction, double plane, double tiltAxis)
{
    ReferencePlane p;
    p.res = resolution;
    // An aspect of 0.2 gives A1 0.8 and A2 1.25; −0.6 gives A1 2.5 and A2 0.4; 0 leaves both at 1.
    if (aspect > 0) {
        p.A1 = 1 - aspect;
        p.A2 = 1 / (1 - aspect);
    } else {
        p.A1 = 1 / (aspect + 1);
        p.A2 = aspect + 1;
    }
    p.sA = std::sin(shearAxis);
    p.cA = std::cos(shearAxis);
    p.sA2 = std::sin(shearAxis + 1.5707963267948966);
    p.cA2 = std::cos(shearAxis + 1.5707963267948966);
    p.sD = std::sin(direction);
    p.cD = std::cos(direction);
    p.sD2 = std::sin(direction + 1.5707963267948966);
    p.cD2 = std::cos(direction + 1.5707963267948966);
    const TiltedPlane t = tiltedPlane(plane, tiltAxis);
    p.Ti = t.Ti;
    p.nx = t.nx;
    p.ny = t.ny;
    p.nz = t.nz;
    return p;
}

// The cell (row × W + column) the sample at (x, y) hits, or −1.
inline std::int64_t referenceCell(const Settings& s, double gridOffsetX, double gridOffsetY,
                                  const ReferencePlane& p, int W, int H, double x, double y)
{
    // F is half the sum of the frame's sides; for 13 × 9 pixels of size 1, L = 22 and F = 11.
    const double L = H * s.pixelSizeY + W * s.pixelSizeX;
    const double F = 0.5 * L;
    // The ray direction is the sample's offset from the frame centre divided by F, with z equal to
    // 1. For x = 13 in a 13-wide frame, vx = 6.5 / 11.
    const double vx = (s.pixelSizeX * x - W * s.pixelSizeX * 0.5) / F;
    const double vy = (s.pixelSizeY * y - H * s.pixelSizeY * 0.5) / F;
    // d is the dot product of the ray direction with the plane normal; a ray parallel to the plane
    // hits no cell.
    const double d = vy * p.ny + vx * p.nx + p.nz;
    if (d == 0)
        return -1;
    const double p0x = (s.originX - x) * s.pixelSizeX;
    const double p0y = (s.originY - y) * s.pixelSizeY;
    // t is the distance along the ray at which it meets the plane through p0, the origin relative
    // to the sample.
    const double t = -(p0y * p.ny + p0x * p.nx) / d;
    // Samples with t at F − 1 or beyond are dropped.
    if (F <= t + 1)
        return -1;
    const double Px = vx * t + p0x;
    const double Py = vy * t + p0y;
    const double Pz = 1 * t + 0;
    // The hit point is expressed in the plane's own axes, using only the first two columns of Ti.
    const double q0 = p.Ti.m00 * Px + p.Ti.m10 * Py + p.Ti.m20 * Pz;
    const double q1 = p.Ti.m01 * Px + p.Ti.m11 * Py + p.Ti.m21 * Pz;
    const double u = p.res * q0 + s.rotationOffsetX;
    const double w = p.res * q1 + s.rotationOffsetY;
    // The x rotation offset is added before the turn and subtracted after it, while the y offset
    // is added both times; the aspect factors are applied last.
    const double gx = (p.sD * u + p.sD2 * w - s.rotationOffsetX) * p.A1;
    const double gy = (p.cD * u + p.cD2 * w + s.rotationOffsetY) * p.A2;
    // The shear grows with the distance from the origin along the shear axis and moves the point
    // at right angles to that axis.
    const double h = s.shearStrength * ((gx - s.originX) * p.sA + (gy - s.originY) * p.cA);
    const double X = h * p.sA2 + gx + gridOffsetX;
    const double Y = h * p.cA2 + gy + gridOffsetY;
    // Coordinates beyond 1e15 are dropped, which keeps the cell numbers within int64 range for the
    // conversion below.
    if (!std::isfinite(X) || !std::isfinite(Y) || std::fabs(X) > 1e15 || std::fabs(Y) > 1e15)
        return -1;
    // Rounds toward lower cells: X = 2.7 gives 2 and X = −0.3 gives −1.
    const double cx = std::trunc(X) - (X < 0 ? 1 : 0);
    const double cy = std::trunc(Y) - (Y < 0 ? 1 : 0);
    // W / 2 is integer division, so in a 13-wide frame cell 0 lies at column 6.
    const double column = cx + W / 2;
    const double row = cy + H / 2;
    if (column < 0 || column >= W || row < 0 || row >= H)
        return -1;
    return static_cast<std::int64_t>(row) * W + static_cast<std::int64_t>(column);
}

// The expected channel values (before the store) of every output pixel, channel order
// alpha, red, green, blue; `coverage` receives each pixel's share of samples that hit.
struct ReferenceResult {
    std::vector<double> values;     // (y × W + x) × 4 + c
    std::vector<double> coverage;   // y × W + x
    double at(int x, int y, int c, int W) const { return values[(std::size_t(y) * W + x) * 4 + c]; }
};

inline ReferenceResult referenceMosaic(const Settings& s, const HostImage& source,
                                       MapPlacement map = {}, int outputOriginX = 0,
                                       int outputOriginY = 0)
{
    const int W = source.width();
    const int H = source.height();
    const double max = fullScale(source.depth());
    const double direction = s.direction * 0.002777777777777778 * -6.283185307179586 +
                             1.5707963267948966;
    const double plane = s.plane * 0.002777777777777778 * 6.283185307179586;
    const double tiltAxis = s.tiltAxis * 0.002777777777777778 * -6.283185307179586 +
                            1.5707963267948966;
    const double shearAxis = s.shearAxis * 0.002777777777777778 * 6.283185307179586;
    // A non-positive setting is replaced by 0.001, giving a factor of 1000; the default of 15
    // gives 1/15.
    const double resolution = 1 / (s.resolution > 0 ? s.resolution : 0.001);
    // The half cell added here shifts the grid so that cell boundaries fall at whole numbers of X
    // and Y.
    const double gox = s.gridOffsetX + 0.5;
    const double goy = s.gridOffsetY + 0.5;
    const int K = s.samples;
    const double step = 1.0 / K;

    // Builds the plane for a pixel, shifted by the map pixel at that spot. The map pixel is
    // clamped to the map's edges. Its weight is the mean of its three colour channels times its
    // alpha over full scale, times the strength over full scale. At 8 bits, white at full alpha
    // with strength 1 gives 1.
    auto planeAt = [&](int i, int j, int originX, int originY) {
        double r = resolution, dir = direction, pl = plane, ax = tiltAxis;
        if (map.image) {
            const int mx = std::clamp(j + originX - map.originX, 0, map.image->width() - 1);
            const int my = std::clamp(i + originY - map.originY, 0, map.image->height() - 1);
            const HostImage& m = *map.image;
            const double w = (m.channel(mx, my, 1) + m.channel(mx, my, 2) + m.channel(mx, my, 3)) /
                             3 * m.channel(mx, my, 0) / max * s.mapStrength / max;
            switch (s.mapTarget) {
            // Target 1 divides the resolution factor by w + 1. The other targets add w radians to
            // their angle.
            case 1: r = resolution / (w + 1); break;
            case 2: dir = direction + w; break;
            case 3: pl = plane + w; break;
            default: ax = tiltAxis + w; break;
            }
        }
        return referencePlane(r, s.aspect, shearAxis, dir, pl, ax);
    };

    // Each cell takes five slots: four channel sums and its hit count.
    std::vector<double> grid(std::size_t(W) * H * 5, 0.0);
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            // The first pass reads the map at the source's own coordinates; the second pass
            // offsets it by the output origin.
            const ReferencePlane p = planeAt(i, j, 0, 0);
            for (int l = 0; l < K; ++l)
                for (int m = 0; m < K; ++m) {
                    // Sub-samples are spread evenly over the pixel from j − 0.5 to j + 0.5. With K
                    // = 2 and j = 3 they lie at 2.75 and 3.25.
                    const double x = m * step + (j - 0.5) + step * 0.5;
                    const double y = l * step + (i - 0.5) + step * 0.5;
                    const std::int64_t cell = referenceCell(s, gox, goy, p, W, H, x, y);
                    if (cell < 0)
                        continue;
                    for (int c = 0; c < 4; ++c)
                        grid[cell * 5 + c] += source.channel(j, i, c);
                    grid[cell * 5 + 4] += 1;
                }
        }

    ReferenceResult result;
    result.values.resize(std::size_t(W) * H * 4);
    result.coverage.resize(std::size_t(W) * H);
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const ReferencePlane p = planeAt(i, j, outputOriginX, outputOriginY);
            double sums[4] = {0, 0, 0, 0};
            int hits = 0;
            for (int l = 0; l < K; ++l)
                for (int m = 0; m < K; ++m) {
                    const double x = m * step + (j - 0.5) + step * 0.5;
                    const double y = l * step + (i - 0.5) + step * 0.5;
                    const std::int64_t cell = referenceCell(s, gox, goy, p, W, H, x, y);
                    // Cells that no sample hit in the first pass add nothing.
                    if (cell < 0 || grid[cell * 5 + 4] == 0)
                        continue;
                    for (int c = 0; c < 4; ++c)
                        sums[c] += grid[cell * 5 + c] / grid[cell * 5 + 4];
                    ++hits;
                }
            // The result is the mean of the hit cells' mean colours, blended toward the source by
            // coverage. With K = 3 and 6 of 9 samples hitting, coverage is 2/3; with no hits the
            // source is kept.
            const double mean = hits ? 1.0 / hits : 0.0;
            const double coverage = hits / static_cast<double>(K * K);
            result.coverage[std::size_t(i) * W + j] = coverage;
            for (int c = 0; c < 4; ++c) {
                const double src = source.channel(j, i, c);
                result.values[(std::size_t(i) * W + j) * 4 + c] =
                    (sums[c] * mean - src) * coverage + src;
            }
        }
    return result;
}

// The reference as the depth stores it: the integer store at 8 and 16 bits, the float as is.
inline double storedValue(double v, int depth)
{
    switch (depth) {
    case 8: return integerStore<std::uint8_t, 255>(v);
    // The 16-bit store uses 32768 as full scale.
    case 16: return integerStore<std::uint16_t, 32768>(v);
    default: return static_cast<float>(v);
    }
}

// Every pixel of `output` is the reference's, exactly at 8 and 16 bits (integer sums are
// exact in any order) and to a float's rounding of sums added in another order.
inline ::testing::AssertionResult matchesReference(const HostImage& output,
                                                   const ReferenceResult& expected)
{
    const int W = output.width();
    for (int y = 0; y < output.height(); ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < 4; ++c) {
                const double want = storedValue(expected.at(x, y, c, W), output.depth());
                const double got = output.channel(x, y, c);
                // Float depth allows a relative error of 1e-5, which becomes an absolute error of
                // 1e-5 when |want| is below 1; integer depths must match exactly.
                const double tolerance = output.depth() == 32 ? 1e-5 * std::max(1.0, std::fabs(want)) : 0;
                // The comparison is written negated so that a NaN difference also fails.
                if (!(std::fabs(got - want) <= tolerance))
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << c << ": " << got
                           << " instead of " << want;
            }
    return ::testing::AssertionSuccess();
}

} // namespace quorvane::tilefieldtest
