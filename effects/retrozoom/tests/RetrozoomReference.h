/*
 * Computes one output pixel's expected value straight from the controls, for comparison with the
 * filter. referencePixel casts K × K rays per pixel and hands each to referencePosition. That
 * function tilts the plane with three-by-three matrices, intersects the ray with it, then applies
 * scale, turn, aspect, shear and the repeat limits. Each ray that lands is folded by the outside
 * modes and read bilinearly. The ray samples are averaged, dimmed by the falloff and blended with
 * the outside colour by coverage, and storedValue then turns each channel into the level an output
 * of the given depth holds.
 */
#pragma once
// A direct, unhurried computation of the zoom rotator for one output pixel, written from the
// effect's description alone: its own matrices, folds and bilinear read. The tests compare
// the filter and whole renders against it.

#include <array>
#include <cmath>

#include "hostsim/HostImage.h"

namespace quorvane::retrozoomtest {

// The controls in the units the user sets them (degrees, picture sizes, fractions).
struct Settings {
    double centreX = 0;        // the origin, in pixels of the render relative to the source
    double centreY = 0;
    // Degrees; turned into radians with a quarter turn added, so at 0 the sine and cosine terms
    // swap the axes.
    double direction = 0;
    double size = 0.75;
    // The limit is repeat + 0.5 picture lengths each way from the picture's centre: repeat 0 spans
    // exactly the picture, and -0.5 leaves nothing.
    double repeatX = 5;
    double repeatY = 5;
    double originOffsetX = 0;
    double originOffsetY = 0;
    double rotationOffsetX = 0;
    double rotationOffsetY = 0;
    double aspect = 0;
    double shearAxis = 0;
    double shearStrength = 0;
    double plane = 0;
    double zAxis = 0;
    double falloff = 0.2;
    double falloffCurve = 1.5;
    // Mode 1 clamps, 2 mirrors, 3 wraps; see fold.
    int outsideX = 3;
    int outsideY = 3;
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    // Rays per axis, so a pixel casts samples × samples rays.
    int samples = 1;
};

// What the output looks like to the reference.
struct OutputFrame {
    int originX = 0;
    int originY = 0;
    double pixelSizeX = 1;
    double pixelSizeY = 1;
    bool premultiplied = false;
    // Full scale, used to bring the outside colour's fractions to channel levels.
    double max = 255;
};

namespace reference {

using M3 = std::array<std::array<double, 3>, 3>;

inline M3 product(const M3& a, const M3& b)
{
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

// Adjugate over determinant; nothing guards a zero determinant, which turns every entry infinite
// or NaN.
inline M3 inverse(const M3& m)
{
    const double det = (m[2][0] * m[0][1] - m[0][0] * m[2][1]) * m[1][2] +
                       (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * m[1][0] +
                       m[1][1] * (m[0][0] * m[2][2] - m[2][0] * m[0][2]);
    const M3 adj = {{{m[1][1] * m[2][2] - m[1][2] * m[2][1], -(m[0][1] * m[2][2] - m[0][2] * m[2][1]),
                      m[1][2] * m[0][1] - m[1][1] * m[0][2]},
                     {-(m[1][0] * m[2][2] - m[1][2] * m[2][0]), m[0][0] * m[2][2] - m[2][0] * m[0][2],
                      -(m[1][2] * m[0][0] - m[1][0] * m[0][2])},
                     {m[1][0] * m[2][1] - m[1][1] * m[2][0], -(m[0][0] * m[2][1] - m[2][0] * m[0][1]),
                      m[1][1] * m[0][0] - m[1][0] * m[0][1]}}};
    const double r = 1 / det;
    M3 out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = adj[i][j] * r;
    return out;
}

// A position outside [0, n) brought back by the outside mode.
inline double fold(double p, int mode, double n)
{
    if (p >= 0 && p < n)
        return p;
    // fmod keeps the sign of p and trunc rounds toward zero, so q counts whole picture lengths and
    // its parity picks the mirror direction.
    const double r = std::fmod(p, n);
    const double q = std::trunc(p / n);
    const bool odd = std::fmod(q, 2.0) != 0;
    double folded = p;
    if (mode == 1) {
        // n - 1 rather than n keeps bilinear's integer corner inside the picture.
        folded = p < 0 ? 0 : n - 1;
    } else if (mode == 2) {
        // With n = 8: p = -4 gives q = 0 and 4; p = 10 gives r = 2, q = 1 (odd) and 8 - 2 = 6; p =
        // -10 gives r = -2, q = -1 (odd) and 6.
        folded = p >= n ? (odd ? n - r : r) : (odd ? r + n : -r);
        // An exact fold onto n (p = 8, say) is pulled just inside, since [0, n) excludes n.
        if (folded == n)
            folded = n - 0.0001;
    } else if (mode == 3) {
        if (p >= n) {
            folded = r;
        } else {
            // p = -4 on n = 8 wraps to 4; p = -8 gives fmod -0 and so 8, which is pulled inside
            // below.
            folded = n + r;
            if (folded == n)
                folded = n - 0.0001;
        }
    }
    return folded;
}

// Channel c (memory order) read bilinearly, non-finite values as 0.
inline double bilinear(const hostsim::ImageView& image, double X, double Y, int c)
{
    // Positions here are folded to non-negative, so the cast acts as a floor.
    const int x0 = static_cast<int>(X);
    const int y0 = static_cast<int>(Y);
    const double fx = X - x0;
    const double fy = Y - y0;
    // On the last column or row the second corner repeats the first, so the read never passes the
    // edge.
    const int x1 = x0 + 1 == image.width ? x0 : x0 + 1;
    const int y1 = y0 + 1 == image.height ? y0 : y0 + 1;
    auto at = [&](int x, int y) {
        const double v = hostsim::readChannel(image, x, y, c);
        // A NaN or infinite channel counts as 0, which keeps hostile float pictures from spreading
        // into the output.
        return std::isfinite(v) ? v : 0.0;
    };
    return at(x0, y0) * ((1 - fx) * (1 - fy)) + at(x1, y0) * (fx * (1 - fy)) +
           at(x1, y1) * (fx * fy) + at(x0, y1) * ((1 - fx) * fy);
}

} // namespace reference

// Where the ray through the output position (x, y) lands in a W x H picture before it is
// folded, and at what distance t; false when it misses (the plane, the limits, the repeats).
inline bool referencePosition(const Settings& s, double W, double H, const OutputFrame& out,
                              double x, double y, double& X, double& Y, double& t)
{
    using namespace reference;
    const double halfPi = 1.5707963267948966;
    const double psx = out.pixelSizeX;
    const double psy = out.pixelSizeY;
    const double direction = s.direction * 0.002777777777777778 * 6.283185307179586 + halfPi;
    const double shearAxis = s.shearAxis * 0.002777777777777778 * 6.283185307179586;
    const double plane = s.plane * 0.002777777777777778 * 6.283185307179586;
    const double zAxis = s.zAxis * -0.002777777777777778 * 6.283185307179586;
    // A size above 1e5 (or below -1e5) has its scale raised to +1e-5; size 0 gives an infinite
    // scale, which later fails the repeat test and so misses.
    double scale = 1 / s.size;
    if (std::fabs(scale) < 0.00001)
        scale = 0.00001;
    const double repeatX = s.repeatX + 0.5;
    const double repeatY = s.repeatY + 0.5;

    const double sS = std::sin(shearAxis) / psx;
    const double cS = std::cos(shearAxis) / psy;
    const double sS2 = std::sin(shearAxis + halfPi);
    const double cS2 = std::cos(shearAxis + halfPi);
    // The rotation offsets are added before the turn and subtracted after it. At direction 0, ox
    // cancels out entirely while oy appears twice, moving rows by -2 × rotationOffsetY × H.
    const double ox = s.rotationOffsetX * W * psx;
    const double oy = s.rotationOffsetY * H * psy;
    // The extra 0.5 puts the picture's centre at the origin.
    const double shiftX = (s.originOffsetX + 0.5) * W;
    const double shiftY = (s.originOffsetY + 0.5) * H;
    double A1 = 0;
    double A2 = 0;
    // A positive aspect narrows x by 1 - aspect and widens y by its inverse; a negative one does
    // the reverse with 1 + aspect, both floored at 0.001.
    if (s.aspect > 0) {
        const double d = 1 - s.aspect > 0.001 ? 1 - s.aspect : 0.001;
        A1 = (1 / psx) * d;
        A2 = (1 / psy) * (1 / d);
    } else {
        const double e = s.aspect + 1 > 0.001 ? s.aspect + 1 : 0.001;
        A1 = (1 / psx) * (1 / e);
        A2 = (1 / psy) * e;
    }
    const double sD = std::sin(direction);
    const double cD = std::cos(direction);
    const double sD2 = std::sin(direction + halfPi);
    const double cD2 = std::cos(direction + halfPi);

    const double cT = std::cos(zAxis);
    const double sT = std::sin(zAxis);
    const double a = std::sqrt(cT * cT);
    const double sg = cT / a;
    // T is the plane rotation conjugated by B, so the tilt turns about an axis chosen by zAxis; at
    // plane 0, Rp and hence T are the identity.
    const M3 B = {{{0, sg * sT, sg * a}, {0, a, -sT}, {-sg, 0, 0}}};
    const M3 Rp = {{{std::cos(plane), -std::sin(plane), 0}, {std::sin(plane), std::cos(plane), 0},
                    {0, 0, 1}}};
    const M3 T = product(product(B, Rp), inverse(B));
    const M3 Ti = inverse(T);
    auto tiny = [](double v) { return std::fabs(v) < 0.00001 ? 0.0 : v; };
    // The third row of T is the plane's normal; near-zero entries become 0, so a flat plane has
    // the normal exactly (0, 0, 1).
    const double nx = tiny(T[2][0]);
    const double ny = tiny(T[2][1]);
    const double nz = tiny(T[2][2]);

    // F is the mean of the picture's two sides in render units; the ray has z component 1 and x, y
    // measured from the render's centre over F.
    const double F = (H * psy + W * psx) * 0.5;
    const double vx = (psx * x - W * psx * 0.5) / F;
    const double vy = (psy * y - H * psy * 0.5) / F;
    // dn is zero when the ray runs parallel to the plane.
    const double dn = vx * nx + vy * ny + nz;
    if (dn == 0)
        return false;
    const double p0x = (s.centreX - x) * psx;
    const double p0y = (s.centreY - y) * psy;
    // With a flat plane nx = ny = 0, so t is 0 for every ray and the falloff has nothing to act
    // on.
    t = -(p0y * ny + p0x * nx) / dn;
    // Written negated so that a NaN distance also counts as a miss; negative distances pass.
    if (!(700 > t && F > 1.01 * t))
        return false;
    const double Px = vx * t + p0x;
    const double Py = vy * t + p0y;
    const double Pz = 1 * t + 0;
    // P is multiplied as a row vector, hence the transposed indices.
    const double q0 = Ti[0][0] * Px + Ti[1][0] * Py + Ti[2][0] * Pz;
    const double q1 = Ti[0][1] * Px + Ti[1][1] * Py + Ti[2][1] * Pz;
    const double u = ox - scale * q0;
    const double w = scale * q1 + oy;
    const double gx = (sD * u + sD2 * w - ox) * A1;
    const double gy = (cD * u + cD2 * w - oy) * A2;
    const double sh = s.shearStrength * ((gy - s.centreY) * psy * cS + (gx - s.centreX) * psx * sS);
    X = sh * sS2 + gx + shiftX;
    Y = sh * cS2 + gy + shiftY;
    return repeatX * W > std::fabs(X - W * 0.5) && repeatY * H > std::fabs(Y - H * 0.5);
}

// The four channels (memory order: alpha, red, green, blue) of output pixel (j, i) before
// they are stored.
inline std::array<double, 4> referencePixel(const Settings& s, const hostsim::ImageView& picture,
                                            const OutputFrame& out, int j, int i)
{
    using namespace reference;
    const double W = picture.width;
    const double H = picture.height;
    const double max = out.max;
    // Memory order: alpha, red, green, blue.
    std::array<double, 4> o = {s.alpha * max, s.red * max, s.green * max, s.blue * max};
    if (out.premultiplied)
        for (int c = 1; c < 4; ++c)
            o[c] = o[c] * (s.alpha * max * (1.0 / max));
    const double falloff = s.falloff * 0.005;

    const int K = s.samples;
    const double step = 1.0 / K;
    std::array<double, 4> sums = {0, 0, 0, 0};
    int h = 0;
    double sumT = 0;
    for (int g = 0; g < K; ++g) {
        for (int k = 0; k < K; ++k) {
            // Sub-ray centres split the pixel evenly: for K = 2, pixel j is sampled at j - 0.25
            // and j + 0.25, shifted by the frame's origin.
            const double x = k * step + (j + out.originX - 0.5) + step * 0.5;
            const double y = g * step + (i + out.originY - 0.5) + step * 0.5;
            double X = 0;
            double Y = 0;
            double t = 0;
            if (!referencePosition(s, W, H, out, x, y, X, Y, t))
                continue;
            h += 1;
            sumT += t;
            X = fold(X, s.outsideX, W);
            Y = fold(Y, s.outsideY, H);
            for (int c = 0; c < 4; ++c)
                sums[c] += bilinear(picture, X, Y, c);
        }
    }
    std::array<double, 4> result = o;
    if (h > 0) {
        // U is minus the falloff times the mean distance of the hits, held to [0, 1]; V = (1 -
        // U)^curve, so U = 0 leaves the picture undimmed.
        double U = -(falloff * (1.0 / h) * sumT);
        U = U > 1 ? 1 : U < 0 ? 0 : U;
        const double V = std::pow(1 - U, s.falloffCurve);
        const double cov = static_cast<double>(h) / (K * K);
        for (int c = 0; c < 4; ++c) {
            // First dim toward the outside colour by V, then blend by coverage: two hits of four
            // rays give cov 0.5, halfway.
            const double value = (sums[c] * (1.0 / h) - o[c]) * V + o[c];
            result[c] = (value - o[c]) * cov + o[c];
        }
    }
    return result;
}

// The stored value of a computed channel at a depth: integer depths limited to [0, MAX], a
// residue of MAX x 2^-20 added and truncated; float as single precision.
inline double storedValue(double v, int depth)
{
    if (depth == 32)
        return static_cast<float>(v);
    // 16-bit levels run to 32768.
    const double max = depth == 8 ? 255.0 : 32768.0;
    const double held = std::isnan(v) ? 0 : v < 0 ? 0 : v > max ? max : v;
    // A bilinear 199.99999999999997 plus 255 × 2^-20 (about 0.00024) truncates to 200; clamping
    // happens first, so max plus the residue still truncates to max.
    return std::trunc(held + max * 0.00000095367431640625);
}

// Every pixel of an output of the given size as the reference stores it.
inline hostsim::HostImage referenceImage(const Settings& s, const hostsim::ImageView& picture,
                                         const OutputFrame& out, int width, int height, int depth)
{
    hostsim::HostImage image(width, height, depth);
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            const std::array<double, 4> p = referencePixel(s, picture, out, j, i);
            image.setPixel(j, i, storedValue(p[0], depth), storedValue(p[1], depth),
                           storedValue(p[2], depth), storedValue(p[3], depth));
        }
    return image;
}

} // namespace quorvane::retrozoomtest
