/*
 * Computes the expected Crystorb frame pixel by pixel in double precision, as the reference the
 * render tests compare with. A Look holds the controls and a Placement holds the downsampling and
 * pixel aspect. referenceRender scales radii and refraction by frame size and tests each pixel
 * against the rotated ellipse. For pixels near or inside it, it takes K×K samples through a unit
 * sphere; each sample is lit, bent toward the rim, folded into the layer by the outside mode and
 * read bilinearly. The averages are then shaded, blended with the source by coverage and stored
 * straight.
 */
#pragma once
// Crystorb's picture computed directly, ray by ray, from the sphere's arithmetic: the
// reference the rendered frames are compared with. Written apart from the effect's code; it
// shares only the host's image type.

#include <algorithm>
#include <cmath>
#include <limits>

#include "hostsim/HostImage.h"

namespace quorvane::crystorbtest {

using hostsim::HostImage;

// Every control as the user sets it (full-resolution pixels for the centre, degrees, fractions).
struct Look {
    double centreX = 5.3;
    double centreY = 3.6;
    double direction = 0;
    double radiusX = 150;
    double radiusY = 190;
    double refraction = 30;
    // Samples per axis of a pixel; within a pixel of the rim referenceRender raises it to at least
    // 5, so 1 means one sample only away from the rim.
    int antiAliasing = 1;
    // Read by fold: 1 clamps to the edge, 2 mirrors, 3 repeats, and 4 leaves positions unchanged
    // so that samples off the frame take outsideColour.
    int outside = 1;
    double outsideColour[3] = {1, 1, 1};
    double lightDirection = 340;
    double lightTilt = 25;
    double lightColour[3] = {1, 1, 1};
    double diffuse = 0.1;
    double specular = 1;
    double shininess = 4;
    double backlight = 1;
    double fresnel = 0.7;
    double fresnelCurve = 1;
    double materialColour[3] = {1, 1, 1};
    double colourFresnel = 0;
    double colourCurve = 1;
    double transparency = 1;
    double transparencyFresnel = 0;
    double transparencyCurve = 1;
};

// How the frame reaches the effect.
struct Placement {
    double downsampleX = 1;   // 0.5: half resolution
    double downsampleY = 1;
    double pixelAspect = 1;
};

// Rounds degrees to a multiple of 1/65536, so an angle such as 30.00001 is used as 30.
inline double hostAngle(double degrees) { return std::round(degrees * 65536.0) / 65536.0; }

inline double finite(double v) { return std::isfinite(v) ? v : 0.0; }

// The frame as the effect should draw it: `layer` (or the source when null) centred on the
// source, host images straight (not premultiplied).
inline HostImage referenceRender(const Look& look, const HostImage& source, const HostImage* layer,
                                 const Placement& place = {})
{
    const int depth = source.depth();
    // MAX is full scale per depth (1 for float); invMax and invMax2 are the reciprocals of MAX and
    // MAX2, so a term written as x * MAX2 * invMax2 reduces to x.
    const double MAX = depth == 8 ? 255 : depth == 16 ? 32768 : 1;
    const double MAX2 = depth == 8 ? 65025 : depth == 16 ? 1073741824 : 1;
    const double invMax = depth == 8 ? 0.00392156862745098 : depth == 16 ? 0.000030517578125 : 1;
    const double invMax2 = depth == 8   ? 0.000015378700499807765
                           : depth == 16 ? 0.000000000931322574615478515625
                                         : 1;
    const HostImage& lay = layer ? *layer : source;
    const int W = source.width();
    const int H = source.height();
    const int lw = lay.width();
    const int lh = lay.height();
    // Integer division truncates toward zero: over 11 columns a 5-wide layer starts at 3 and a
    // 16-wide one at -2.
    const int layerOriginX = layer ? (W - lw) / 2 : 0;
    const int layerOriginY = layer ? (H - lh) / 2 : 0;

    // Controls are in units of a 640×480 frame: an 11×7 frame at full resolution gives s = 11/640
    // + 7/480 ≈ 0.0318, so radiusX 150 becomes about 4.8 pixels.
    const double s = W / (640 * place.downsampleX) + H / (480 * place.downsampleY);
    // The centre goes to render pixels, rounded to 1/65536 of a pixel; at half resolution a centre
    // of 10 becomes 5.
    const double cx = std::round(look.centreX * place.downsampleX * 65536.0) / 65536.0;
    const double cy = std::round(look.centreY * place.downsampleY * 65536.0) / 65536.0;
    const double radiusX = look.radiusX * s;
    const double radiusY = look.radiusY * s;
    const double refraction = look.refraction * s;
    // Degrees to radians, negated; sD and cD rotate into the ellipse's axes, and sN and cN of the
    // opposite angle rotate back.
    const double direction = hostAngle(look.direction) * 0.002777777777777778 * -6.283185307179586;
    const double lightDirection =
        3.141592653589793 - hostAngle(look.lightDirection) * 0.002777777777777778 * 6.283185307179586;
    const double lightTilt = hostAngle(look.lightTilt) * 0.002777777777777778 * 6.283185307179586;
    // volatile forces each pixel size through a real single-precision store, so the float rounding
    // is kept however the compiler optimises.
    const volatile float psx = static_cast<float>(place.pixelAspect / place.downsampleX);
    const volatile float psy = static_cast<float>(1 / place.downsampleY);
    const double pixelSizeX = psx;
    const double pixelSizeY = psy;
    // A negative transparencyFresnel measures the opacity falloff from 1 - Z in place of Z, with
    // its magnitude as the strength.
    const bool invert = look.transparencyFresnel < 0;
    const double tFresnel = std::fabs(look.transparencyFresnel);

    // Unit light vector: tilt 0 gives (0, 0, 1), along the sphere's height N; tilt 150 makes Lz
    // negative.
    const double Lx = std::sin(lightDirection) * std::sin(lightTilt);
    const double Ly = std::cos(lightDirection) * std::sin(lightTilt);
    const double Lz = std::cos(lightTilt);
    double rmax, ratio, f1, f2;
    // Stretches the shorter axis to the longer so that one distance serves both, and ratio brings
    // edge back to the shorter radius: radii of about 4.8 and 6.0 give rmax 6.0, ratio 0.79 and x
    // stretched by 1.27.
    if (radiusY > radiusX) {
        rmax = radiusY, ratio = radiusX / radiusY, f1 = 1, f2 = radiusY / radiusX;
    } else {
        rmax = radiusX, ratio = radiusY / radiusX, f1 = radiusX / radiusY, f2 = 1;
    }
    const double sD = std::sin(direction), cD = std::cos(direction);
    const double sN = std::sin(-direction), cN = std::cos(-direction);
    double light[3], outside[3], material[3];
    for (int c = 0; c < 3; ++c) {
        light[c] = static_cast<float>(look.lightColour[c]) * MAX;
        outside[c] = static_cast<float>(look.outsideColour[c]) * MAX;
        material[c] = static_cast<float>(look.materialColour[c]) * MAX;
    }
    // pow for the highlights; NaN (a negative base under a fractional exponent), infinity and
    // non-positive results all count as 0.
    auto power = [](double base, double e) {
        const double v = std::pow(base, e);
        return std::isfinite(v) && v > 0 ? v : 0.0;
    };
    // Bilinear read with the neighbours beyond the last column or row replaced per axis.
    auto bilinear = [&](double x, double y, double out[4]) {
        // ix1 and iy1 stop at the last column and row, so x = lw - 0.6 blends that column with
        // itself.
        const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
        const double fx = x - ix, fy = y - iy;
        const int ix1 = std::min(ix + 1, lw - 1), iy1 = std::min(iy + 1, lh - 1);
        for (int c = 0; c < 4; ++c) {
            const double top = finite(lay.channel(ix, iy, c)) * (1 - fx) + finite(lay.channel(ix1, iy, c)) * fx;
            const double bottom = finite(lay.channel(ix, iy1, c)) * (1 - fx) + finite(lay.channel(ix1, iy1, c)) * fx;
            out[c] = top * (1 - fy) + bottom * fy;
        }
    };
    // The fold of a position; true when inside.
    auto fold = [&](double& p, int n) {
        // Example with n = 5: mode 1 sends -2 to 0 and 7 to 4, and mode 3 sends 7 to 2 and -2 to
        // 3; mode 4 returns false and leaves p alone.
        const double len = n;
        if (p >= 0 && p < len)
            return true;
        if (look.outside == 4)
            return false;
        if (!std::isfinite(p)) {
            // NaN goes to 0 and each infinity to the nearer edge, in every mode but 4.
            p = std::isnan(p) ? 0 : p < 0 ? 0 : len - 1;
            return false;
        }
        if (look.outside == 1) {
            p = p < 0 ? 0 : len - 1;
        } else if (look.outside == 2) {
            // Mirror with n = 5: 7 lies in odd period 1 with remainder 2 and becomes 3; -2 lies in
            // period 0 and becomes 2; -7 lies in period -1 and becomes 3.
            const double r = std::fmod(p, len);
            const bool odd = std::fmod(std::trunc(p / len), 2.0) != 0;
            if (p >= len)
                p = odd ? len - r : r;
            else
                p = odd ? r + len : -r;
            // A result of exactly n, as 5 gives in mode 2 and -5 in mode 3, is pulled just below n
            // so the read stays on the last pixel.
            if (p == len)
                p = len - 0.0001;
        } else {
            p = p >= len ? std::fmod(p, len) : len + std::fmod(p, len);
            if (p == len)
                p = len - 0.0001;
        }
        return false;
    };

    HostImage out(W, H, depth);
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            double src[4];
            for (int c = 0; c < 4; ++c)
                src[c] = finite(source.channel(j, i, c));
            auto keep = [&]() { out.setPixel(j, i, src[0], src[1], src[2], src[3]); };
            const double ax = (j - cx) * pixelSizeX, ay = (i - cy) * pixelSizeY;
            const double e1 = (ax * sD + ay * cD) * f1, e2 = (ax * cD - ay * sD) * f2;
            // edge is positive inside; along the shorter axis it is the distance to the rim in
            // pixels. Pixels more than one pixel outside, or with a NaN edge, keep the source.
            const double edge = (rmax - std::sqrt(e1 * e1 + e2 * e2)) * ratio;
            if (!(edge > -1)) {
                keep();
                continue;
            }
            int K = look.antiAliasing;
            if (std::fabs(edge) <= 1 && K < 5)
                K = 5;
            const double step = 1.0 / K;
            int hits = 0;
            double sumZ = 0, sumF = 0, sumB = 0, sum[4] = {0, 0, 0, 0};
            for (int g = 0; g < K; ++g) {
                for (int k = 0; k < K; ++k) {
                    // Samples are centred in the pixel: K = 2 puts them at -0.25 and +0.25 around
                    // j, and K = 1 puts the single sample at j itself.
                    const double xs = (j - 0.5) + step / 2 + k * step - cx;
                    const double ys = (i - 0.5) + g * step + step / 2 - cy;
                    const double bx = xs * pixelSizeX, by = ys * pixelSizeY;
                    const double a1 = (by * cD + bx * sD) / radiusY;
                    const double a2 = (bx * cD - by * sD) / radiusX;
                    const double L = a2 * cN - a1 * sN, M = a1 * cN + a2 * sN;
                    // Samples are scaled by the radii and rotated into the ellipse's axes and
                    // back, so w is positive only inside the ellipse.
                    const double w = 1 - L * L - M * M;
                    if (!(w > 0))
                        continue;
                    // N is the unit sphere's height over the sample: 1 at the centre and near 0 at
                    // the rim. sumZ averages it for the Fresnel terms.
                    const double N = std::sqrt(w);
                    ++hits;
                    sumZ += N;
                    // O is the cosine between the normal (L, M, N) and the light. P, Q and R,
                    // normalised by inv, feed the glint; back uses the same vector with its x and
                    // y negated.
                    const double O = N * Lz + M * Ly + L * Lx;
                    const double P = 1 + 2 * O * N, Q = 2 * O * M, R = 2 * O * L;
                    const double inv = 1 / std::sqrt(P * P + Q * Q + R * R);
                    const double exponent = look.shininess * 100;
                    const double glint = power(inv * P * Lz + inv * R * Lx + inv * Q * Ly, exponent);
                    const double back = power(inv * P * Lz - inv * R * Lx - inv * Q * Ly, exponent);
                    // Where the surface turns from the light, only the backlight sum grows;
                    // otherwise diffuse and glint go to the front sum.
                    if (O < 0) {
                        sumB += ((back + glint) * look.specular - look.diffuse * O) *
                                look.transparency * look.backlight * MAX;
                    } else {
                        sumF += (look.diffuse * O + look.specular * glint) * MAX;
                        sumB += look.transparency * look.backlight * look.specular * back * MAX;
                    }
                    // The offset grows as N shrinks. With refraction 30 on an 11×7 frame (about
                    // 0.95 pixels), a sample where N = 0.5 moves by -1.9·(L, M) pixels.
                    const double bend = refraction / N;
                    double rx = (j - 0.5) + step / 2 + k * step - bend * L / pixelSizeX +
                                (0.0 - layerOriginX);
                    double ry = (i - 0.5) + g * step + step / 2 - bend * M / pixelSizeY +
                                (0.0 - layerOriginY);
                    const bool inY = fold(ry, lh);
                    const bool inX = fold(rx, lw);
                    if (look.outside == 4 && !(inX && inY)) {
                        sum[0] += MAX;
                        for (int c = 0; c < 3; ++c)
                            sum[c + 1] += outside[c];
                    } else {
                        double v[4];
                        bilinear(rx, ry, v);
                        // Alpha is summed as read, and the colours are premultiplied by alpha over
                        // MAX.
                        sum[0] += v[0];
                        for (int c = 1; c < 4; ++c)
                            sum[c] += v[c] * v[0] * invMax;
                    }
                }
            }
            if (hits == 0) {
                keep();
                continue;
            }
            const double h = hits;
            const double A = sum[0] / h, F = sumF / h, Bk = sumB / h, Z = sumZ / h;
            double Cr[3] = {sum[1] / h, sum[2] / h, sum[3] / h};
            for (double& c : Cr)
                c *= A * invMax;   // host sources are straight
            const double cf = std::pow(1 - Z, look.colourCurve) * look.colourFresnel;
            const double base = invert ? 1 - Z : Z;
            // op = transparency × (1 - base^curve × |transparencyFresnel|); fA then runs from MAX
            // when op is 0 (opaque) to the layer's alpha A when op is 1.
            const double op = look.transparency -
                              std::pow(base, look.transparencyCurve) * look.transparency * tFresnel;
            const double tA = MAX * A * invMax;
            const double fA = MAX + op * (tA - MAX);
            const double fr = std::pow(1 - Z, look.fresnelCurve) * look.fresnel;
            double px[4];
            // With the scale factors cancelling, alpha is Bk + F + fA, and each colour is f × (1 -
            // fr) plus the lit term LC × (1 - fr) / MAX².
            px[0] = (MAX2 * Bk + F * MAX * MAX + fA * MAX2) * invMax2;
            for (int c = 0; c < 3; ++c) {
                const double m = material[c] + (MAX - material[c]) * cf;
                const double t = m * Cr[c] * invMax;
                const double f = m + op * (t - m);
                const double LC = m * light[c] * Bk + F * MAX * light[c];
                px[c + 1] = -fr * f + (f * MAX2 + LC * (1 - fr)) * invMax2;
            }
            const double biggest = std::numeric_limits<float>::max();
            // NaN becomes 0. Alpha, and every channel at integer depths, is clamped to [0, MAX];
            // float colours are held only to the float range.
            auto hold = [&]() {
                for (int c = 0; c < 4; ++c) {
                    if (std::isnan(px[c]))
                        px[c] = 0;
                    if (depth != 32 || c == 0)
                        px[c] = std::clamp(px[c], 0.0, MAX);
                    else
                        px[c] = std::clamp(px[c], -biggest, biggest);
                }
            };
            hold();
            // Partial coverage blends with the premultiplied source: with K = 2 and 3 samples
            // inside, cov is 0.75.
            if (hits < K * K) {
                const double cov = h / (K * K);
                for (double& c : px)
                    c *= cov;
                px[0] += src[0] * (1 - cov);
                for (int c = 1; c < 4; ++c)
                    px[c] += src[c] * (src[0] * invMax) * (1 - cov);
                hold();
            }
            // Alpha is raised to the brightest premultiplied colour, capped at MAX, before the
            // colours are divided back to straight values.
            const double top = std::max({px[1], px[2], px[3]});
            if (top > px[0])
                px[0] = std::min(top, MAX);
            if (px[0] > 0)
                for (int c = 1; c < 4; ++c)
                    px[c] *= MAX / px[0];
            for (double& c : px)
                c = depth == 32 ? std::clamp(c, -biggest, biggest)
                                : std::clamp(c, 0.0, MAX) + MAX * 0.00000095367431640625;
            out.setPixel(j, i, px[0], px[1], px[2], px[3]);
        }
    }
    return out;
}

} // namespace quorvane::crystorbtest
