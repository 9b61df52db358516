#pragma once
// The zoom rotator: for every output pixel a grid of rays meets a plane that may be tilted in
// perspective; each hit becomes a picture position through scale, rotation, aspect, shear
// and offset, is folded back into the picture by the outside modes and read bilinearly. The
// average fades toward the outside colour with distance and is blended with it by the share
// of rays that hit. Every output pixel is computed alone, so bands split the rows freely.

#include <algorithm>
#include <cmath>

#include "image/ChannelStore.h"
#include "image/EdgeMode.h"
#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"
#include "image/Sampling.h"
#include "image/geometry/TiltedPlane.h"

namespace quorvane {

template <class Array>
class RetrozoomFilter : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;
    using Pixel = typename Array::pixel_type;
    static constexpr int MAX = Array::MAX;
    static constexpr double kHalfPi = 1.5707963267948966;

    Array source;                  // the picture
    Array output;
    double centreX = 0;            // the origin control less the input record's origin
    double centreY = 0;
    double repeatX = 5.5;          // reach of the tiling in picture sizes, from the centre
    double repeatY = 5.5;
    double direction = 0;          // radians; run turns it by a quarter
    double plane = 0;              // radians
    double zAxis = 0;              // radians
    double shearAxis = 0;          // radians
    double scale = 1;              // 1 / size
    double aspect = 0;
    double focal = 0.5;
    double rotationOffsetX = 0;    // picture widths / heights
    double rotationOffsetY = 0;
    double originOffsetX = 0;
    double originOffsetY = 0;
    double farLimit = 700;
    double falloff = 0;            // run scales it to per-distance units
    double falloffCurve = 1;
    double shearStrength = 0;
    int outsideModeX = EdgeWrap;   // EdgeClamp, EdgeMirror or EdgeWrap
    int outsideModeY = EdgeWrap;
    double pixelSizeX = 1;
    double pixelSizeY = 1;
    double outsideAlpha = 1;       // 0 … 1
    double outsideRed = 0;
    double outsideGreen = 0;
    double outsideBlue = 0;
    int samples = 1;               // sub-samples per pixel side

    int run(int progressStart, int progressCount)
    {
        setPass(progressStart, progressCount);
        falloff = falloff * 0.005;
        direction = direction + kHalfPi;
        // A negative size of small magnitude becomes positive too.
        if (std::fabs(scale) < 0.00001)
            scale = 0.00001;
        return iterateBands(output.height, &RetrozoomFilter::processBand);
    }

    // Rows of one band; the geometry is set up once per band. The rows go in groups, each
    // drawn in narrow column blocks: on a turned or tilted picture neighbouring output pixels
    // read far-apart picture rows, and a block keeps those reads within a few memory pages.
    // Every row is reported once, when its group is done.
    int processBand(int band, int bands, int threadIndex)
    {
        const BandRows rows = bandRows(band, bands, output.height);
        const Setup setup = bandSetup();
        for (int top = rows.first; top < rows.last; top += kBlockRows) {
            const int bottom = std::min(top + kBlockRows, rows.last);
            if (output.data)
                renderRows(setup, top, bottom);
            for (int i = top; i < bottom; ++i) {
                const int result = reportRow(i, output.height, threadIndex);
                if (stopped(result))
                    return result;
            }
        }
        return host->noError();
    }

private:
    static constexpr int kBlockRows = 16;
    static constexpr int kBlockColumns = 64;

    // Band-local values: the outside colour in channel units (memory order), the shear,
    // rotation and aspect terms, the focal length and the plane.
    struct Setup {
        double outside[4] = {0, 0, 0, 0};
        double sS = 0, cS = 0, sS2 = 0, cS2 = 0;
        double ox = 0, oy = 0;
        double shiftX = 0, shiftY = 0;
        double A1 = 0, A2 = 0;
        double sD = 0, cD = 0, sD2 = 0, cD2 = 0;
        double W = 0, H = 0;
        double F = 0;
        double halfWidth = 0, halfHeight = 0;    // W · pixelSizeX · 0.5, H · pixelSizeY · 0.5
        double repeatWidth = 0, repeatHeight = 0;
        bool havePicture = false;
        TiltedPlane tilt;
    };

    // The terms of a ray that depend only on its output row y.
    struct RowRay {
        double vy = 0;
        double p0y = 0;
        double vyny = 0;
        double p0yny = 0;
    };

    // Where one ray lands in the picture, and how far along it the plane lies.
    struct Hit {
        double X = 0;
        double Y = 0;
        double t = 0;
    };

    Setup bandSetup() const
    {
        Setup s;
        double oA = outsideAlpha * MAX;
        double oR = outsideRed * MAX;
        double oG = outsideGreen * MAX;
        double oB = outsideBlue * MAX;
        if (output.premultiplied) {
            // For float (MAX 1) this is outsideAlpha itself.
            const double coverage = outsideAlpha * MAX * (1.0 / MAX);
            oR = oR * coverage;
            oG = oG * coverage;
            oB = oB * coverage;
        }
        using Layout = typename Pixel::layout_type;
        s.outside[Layout::alpha] = oA;
        s.outside[Layout::red] = oR;
        s.outside[Layout::green] = oG;
        s.outside[Layout::blue] = oB;

        s.sS = std::sin(shearAxis) / pixelSizeX;
        s.cS = std::cos(shearAxis) / pixelSizeY;
        s.sS2 = std::sin(shearAxis + kHalfPi);
        s.cS2 = std::cos(shearAxis + kHalfPi);

        s.W = source.width;
        s.H = source.height;
        s.havePicture = source.hasPixels();
        s.ox = rotationOffsetX * s.W * pixelSizeX;
        s.oy = rotationOffsetY * s.H * pixelSizeY;
        s.shiftX = (originOffsetX + 0.5) * s.W;
        s.shiftY = (originOffsetY + 0.5) * s.H;

        // The squeezed axis never goes below a thousandth.
        if (aspect > 0) {
            double d = 1 - aspect;
            if (!(d > 0.001))
                d = 0.001;
            s.A1 = (1 / pixelSizeX) * d;
            s.A2 = (1 / pixelSizeY) * (1 / d);
        } else {
            double e = aspect + 1;
            if (!(e > 0.001))
                e = 0.001;
            s.A1 = (1 / pixelSizeX) * (1 / e);
            s.A2 = (1 / pixelSizeY) * e;
        }

        s.sD = std::sin(direction);
        s.cD = std::cos(direction);
        s.sD2 = std::sin(direction + kHalfPi);
        s.cD2 = std::cos(direction + kHalfPi);

        s.tilt = tiltedPlane(plane, zAxis);
        s.F = (s.H * pixelSizeY + s.W * pixelSizeX) * focal;
        s.halfWidth = s.W * pixelSizeX * 0.5;
        s.halfHeight = s.H * pixelSizeY * 0.5;
        s.repeatWidth = repeatX * s.W;
        s.repeatHeight = repeatY * s.H;
        return s;
    }

    RowRay rowRay(const Setup& s, double y) const
    {
        RowRay r;
        r.vy = (pixelSizeY * y - s.halfHeight) / s.F;
        r.p0y = (centreY - y) * pixelSizeY;
        r.vyny = r.vy * s.tilt.ny;
        r.p0yny = r.p0y * s.tilt.ny;
        return r;
    }

    // Casts the ray of the output position (x, row); false when it misses the plane, lies
    // beyond the far limit or the focal distance, or lands outside the repeat limits (a
    // position that is not a number lands outside).
    bool trace(const Setup& s, const RowRay& r, double x, Hit& hit) const
    {
        const TiltedPlane& p = s.tilt;
        const double vx = (pixelSizeX * x - s.halfWidth) / s.F;
        const double dn = vx * p.nx + r.vyny + p.nz;
        if (dn == 0)
            return false;
        const double p0x = (centreX - x) * pixelSizeX;
        const double t = -(r.p0yny + p0x * p.nx) / dn;
        if (!(farLimit > t && s.F > 1.01 * t))
            return false;
        // P = v · t + p0, with v.z = 1 and p0.z = 0.
        const double Px = vx * t + p0x;
        const double Py = r.vy * t + r.p0y;
        const double Pz = t;
        const double q0 = p.Ti.m00 * Px + p.Ti.m10 * Py + p.Ti.m20 * Pz;
        const double q1 = p.Ti.m01 * Px + p.Ti.m11 * Py + p.Ti.m21 * Pz;
        const double u = s.ox - scale * q0;
        const double w = scale * q1 + s.oy;
        const double gx = (s.sD * u + s.sD2 * w - s.ox) * s.A1;
        const double gy = (s.cD * u + s.cD2 * w - s.oy) * s.A2;
        const double shear = shearStrength * ((gy - centreY) * pixelSizeY * s.cS +
                                              (gx - centreX) * pixelSizeX * s.sS);
        const double X = shear * s.sS2 + gx + s.shiftX;
        const double Y = shear * s.cS2 + gy + s.shiftY;
        if (!(s.repeatWidth > std::fabs(X - s.W * 0.5) && s.repeatHeight > std::fabs(Y - s.H * 0.5)))
            return false;
        hit = {X, Y, t};
        return true;
    }

    // Rows [top, bottom) in column blocks.
    void renderRows(const Setup& setup, int top, int bottom) const
    {
        for (int left = 0; left < output.width; left += kBlockColumns) {
            const int right = std::min(left + kBlockColumns, output.width);
            for (int i = top; i < bottom; ++i) {
                Pixel* row = output.row(i);
                for (int j = left; j < right; ++j)
                    renderPixel(setup, j, i, row[j]);
            }
        }
    }

    // The K × K rays of pixel (j, i): their reads averaged, faded toward the outside colour
    // with distance, blended with it by the share of rays that hit, and stored.
    void renderPixel(const Setup& s, int j, int i, Pixel& out) const
    {
        const int K = std::max(samples, 1);
        const double step = 1.0 / K;
        // In doubles: the output's origin may be anywhere in the layer.
        const double column = static_cast<double>(j) + output.originX - 0.5;
        const double row = static_cast<double>(i) + output.originY - 0.5;
        double sums[4] = {0, 0, 0, 0};   // memory order
        long long h = 0;
        double sumT = 0;
        if (s.havePicture) {
            for (int g = 0; g < K; ++g) {
                const RowRay ray = rowRay(s, g * step + row + step * 0.5);
                for (int k = 0; k < K; ++k) {
                    const double x = k * step + column + step * 0.5;
                    Hit hit;
                    if (!trace(s, ray, x, hit))
                        continue;
                    h += 1;
                    sumT += hit.t;
                    resolveEdgeCoordinate(outsideModeX, source.width, hit.X);
                    resolveEdgeCoordinate(outsideModeY, source.height, hit.Y);
                    const auto p = sampleBilinear<Array, AccumulatorPixel<MAX>, SampleReads::Finite>(
                        source, hit.X, hit.Y);
                    for (int c = 0; c < 4; ++c)
                        sums[c] += p.channels[c];
                }
            }
        }
        double c[4] = {0, 0, 0, 0};
        if (h > 0) {
            const double perHit = 1.0 / static_cast<double>(h);
            // NaN (no falloff times an overflowing distance sum) counts as no fading.
            const double U = limit(-(falloff * perHit * sumT), 0, 1);
            // pow(1, c) is 1 for every c: the flat plane and the near rays skip it.
            const double V = U == 0 ? 1.0 : std::pow(1 - U, falloffCurve);
            for (int ch = 0; ch < 4; ++ch) {
                const double mean = sums[ch] * perHit;
                c[ch] = (mean - s.outside[ch]) * V + s.outside[ch];
            }
        }
        const double coverage = static_cast<double>(h) / (static_cast<double>(K) * K);
        for (int ch = 0; ch < 4; ++ch)
            out.channels[ch] = storeChannel<Pixel>((c[ch] - s.outside[ch]) * coverage + s.outside[ch]);
    }
};

} // namespace quorvane
