#pragma once
// The glass sphere one pixel at a time: the row's frame (centre, light vector, ellipse
// factors, colours at full scale), the ellipse test of a pixel, the surface point and the light
// of one sub-sample, and the combination of a pixel's sample sums with the source.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "CrystorbSettings.h"
#include "image/ChannelStore.h"
#include "image/Pixel.h"

namespace quorvane {

// The magnitude below which base^exponent lies under 2^-1100 and so rounds to 0 (a power of
// 0 and a NaN alike count as no highlight): 2^(-1100 / exponent) for exponents 1 to 2^20, where
// the error of this bound raised to the exponent stays far below a factor 2; 0 (no shortcut)
// otherwise.
inline double negligibleHighlightBase(double exponent)
{
    return exponent >= 1 && exponent <= 1048576 ? std::exp2(-1100 / exponent) : 0;
}

// When the highlights cannot change a sample's light. A front-lit sample's light is
// d + specular x glint with d = diffuse x O, a back-lit one's (back + glint) x specular + d
// with d = -diffuse x O: a positive normal d absorbs any addend below half its last place,
// 2^(E - 53) for d in [2^E, 2^(E+1)). Since ln b <= b - 1,
// specular x |b|^exponent <= e^(exponent (|b| - 1) + ln specular), which is at most
// 2^(E - 54) / e whenever |b| <= 1 + (E ln 2 - 54 ln 2 - ln specular - 1) / exponent; two such
// terms stay below 2^(E - 53) / e, and the spare factor e covers the rounding of pow, of the
// sum and product and of this bound (exponents 1 to 2^20). Such bases skip pow and the light
// is d, exactly as before.
struct SpecularCutoff {
    bool applies = false;
    double offset = 0;            // 54 ln 2 + ln specular + 1 (-infinity for specular 0)
    double inverseExponent = 0;   // approximate: the spare factor e absorbs its error
};

inline SpecularCutoff specularCutoff(double exponent, double specular)
{
    SpecularCutoff c;
    c.applies = exponent >= 1 && exponent <= 1048576 && specular >= 0 &&
                specular <= std::numeric_limits<double>::max();
    if (c.applies) {
        c.offset = 54 * 0.6931471805599453 + std::log(specular) + 1;
        c.inverseExponent = 1 / exponent;
    }
    return c;
}

// True when the specular term of a sample whose diffuse light is d and whose highlight base
// is `base` leaves d + specular x power unchanged (see SpecularCutoff).
inline bool specularHidden(const SpecularCutoff& c, double d, double base)
{
    if (!c.applies || !(d > 0))
        return false;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    if (field == 0 || field == 0x7FF)   // subnormal or infinite d: no shortcut
        return false;
    const double bound = 1 + ((field - 1023) * 0.6931471805599453 - c.offset) * c.inverseExponent;
    return std::fabs(base) <= bound;
}

// What every pixel of a row shares.
struct SphereFrame {
    double cx = 0;   // centre in output pixels
    double cy = 0;
    double lx = 0;   // light vector
    double ly = 0;
    double lz = 0;
    double rmax = 0;   // ellipse test factors
    double ratio = 0;
    double f1 = 0;
    double f2 = 0;
    double sD = 0;   // sine and cosine of the direction and of its negation
    double cD = 0;
    double sN = 0;
    double cN = 0;
    double exponent = 0;   // of the specular and back highlights
    double negligibleBase = 0;   // highlight bases of smaller magnitude have a power of 0
    SpecularCutoff specularCutoff;
    Rgb light;             // colours at full scale
    Rgb outside;
    Rgb material;
};

inline Rgb scaled(const Rgb& c, double max) { return {c.r * max, c.g * max, c.b * max}; }

inline SphereFrame sphereFrame(const CrystorbSettings& s, int originX, int originY, double max)
{
    SphereFrame f;
    f.cx = s.centreX - originX;
    f.cy = s.centreY - originY;
    f.lx = std::sin(s.lightDirection) * std::sin(s.lightTilt);
    f.ly = std::cos(s.lightDirection) * std::sin(s.lightTilt);
    f.lz = std::cos(s.lightTilt);
    if (s.radiusY > s.radiusX) {
        f.rmax = s.radiusY;
        f.ratio = s.radiusX / s.radiusY;
        f.f1 = 1;
        f.f2 = s.radiusY / s.radiusX;
    } else {
        f.rmax = s.radiusX;
        f.ratio = s.radiusY / s.radiusX;
        f.f1 = s.radiusX / s.radiusY;
        f.f2 = 1;
    }
    f.sD = std::sin(s.direction);
    f.cD = std::cos(s.direction);
    f.sN = std::sin(-s.direction);
    f.cN = std::cos(-s.direction);
    f.exponent = s.shininess * 100;
    f.negligibleBase = negligibleHighlightBase(f.exponent);
    f.specularCutoff = specularCutoff(f.exponent, s.specular);
    f.light = scaled(s.lightColour, max);
    f.outside = scaled(s.outsideColour, max);
    f.material = scaled(s.materialColour, max);
    return f;
}

// Roughly the distance of pixel (j, i) inside the outline, in pixels along the shorter axis:
// above 1 well inside, within ±1 on the rim. NaN when a radius is 0.
inline double edgeValue(const SphereFrame& f, const CrystorbSettings& s, int j, int i)
{
    const double ax = (j - f.cx) * s.pixelSizeX;
    const double ay = (i - f.cy) * s.pixelSizeY;
    const double e1 = (ax * f.sD + ay * f.cD) * f.f1;
    const double e2 = (ax * f.cD - ay * f.sD) * f.f2;
    return (f.rmax - std::sqrt(e1 * e1 + e2 * e2)) * f.ratio;
}

// The pixel is drawn only when its edge value is above −1; NaN never is.
inline bool touchesSphere(double edge) { return edge > -1; }

// Sub-samples per pixel side: the control's number, at least 5 on the rim.
inline int samplesPerSide(double edge, int samples)
{
    return std::fabs(edge) <= 1 && samples < 5 ? 5 : samples;
}

// Where a sub-sample meets the sphere: the unit normal (l, m, n).
struct SurfacePoint {
    double l = 0;
    double m = 0;
    double n = 0;
};

// The surface point under the offset (xs, ys) from the centre in output pixels; false when the
// ray misses (w not above 0, NaN included).
inline bool surfacePoint(const SphereFrame& f, const CrystorbSettings& s, double xs, double ys,
                         SurfacePoint& p)
{
    const double bx = xs * s.pixelSizeX;
    const double by = ys * s.pixelSizeY;
    const double a1 = (by * f.cD + bx * f.sD) / s.radiusY;
    const double a2 = (bx * f.cD - by * f.sD) / s.radiusX;
    p.l = a2 * f.cN - a1 * f.sN;
    p.m = a1 * f.cN + a2 * f.sN;
    const double w = 1 - p.l * p.l - p.m * p.m;
    if (!(w > 0))
        return false;
    p.n = std::sqrt(w);
    return true;
}

// A length v in full-resolution pixels counted in render pixels of `size` full-resolution
// pixels. Size 1 (no downsampling, square pixels) skips the division: v / 1 is v.
inline double perPixelSize(double v, double size) { return size == 1 ? v : v / size; }

// base^exponent. A power of 1 is the base itself, as pow gives it (its result is within one
// unit in the last place, so an exact result is returned exactly); the curves' default of 1
// then costs nothing.
inline double power(double base, double exponent)
{
    return exponent == 1 ? base : std::pow(base, exponent);
}

// A highlight power: negative results (odd powers of a negative base) and everything that is
// not a finite number (a negative base under a fractional exponent, 1/0 at the centre, an
// infinite exponent) count as 0.
inline double highlightPower(double base, double exponent)
{
    const double v = power(base, exponent);
    return v > 0 && v <= std::numeric_limits<double>::max() ? v : 0;
}

// The highlight power of a frame: bases below its negligible magnitude skip pow, whose result
// for them is 0 (also NaN for a fractional exponent, which counts as 0 as well).
inline double highlightPower(double base, const SphereFrame& f)
{
    return std::fabs(base) < f.negligibleBase ? 0 : highlightPower(base, f.exponent);
}

// The front light and the back light of one sub-sample, at full scale.
struct LightTerms {
    double front = 0;
    double back = 0;
};

template <int Max>
inline LightTerms lightTerms(const SphereFrame& f, const CrystorbSettings& s,
                             const SurfacePoint& p)
{
    constexpr double max = DepthConstants<Max>::max;
    const double o = p.n * f.lz + p.m * f.ly + p.l * f.lx;
    const double pp = 1 + 2 * o * p.n;
    const double q = 2 * o * p.m;
    const double r = 2 * o * p.l;
    const double inv = 1 / std::sqrt(pp * pp + q * q + r * r);
    const double glintBase = inv * pp * f.lz + inv * r * f.lx + inv * q * f.ly;
    const double backBase = inv * pp * f.lz - inv * r * f.lx - inv * q * f.ly;
    const double diffuseLight = s.diffuse * o;
    LightTerms t;
    if (o < 0) {
        // Both powers hidden: their sum stays below half the last place of -diffuseLight.
        const bool hidden = specularHidden(f.specularCutoff, -diffuseLight, glintBase) &&
                            specularHidden(f.specularCutoff, -diffuseLight, backBase);
        const double glint = hidden ? 0 : highlightPower(glintBase, f);
        const double back = hidden ? 0 : highlightPower(backBase, f);
        t.back = ((back + glint) * s.specular - diffuseLight) * s.transparency * s.backlight * max;
    } else {
        const double glint = specularHidden(f.specularCutoff, diffuseLight, glintBase)
                                ? 0
                                : highlightPower(glintBase, f);
        t.front = (diffuseLight + s.specular * glint) * max;
        t.back = s.transparency * s.backlight * s.specular * highlightPower(backBase, f) * max;
    }
    return t;
}

// The sums over a pixel's sub-samples that hit the sphere.
struct SampleSums {
    int hits = 0;
    double z = 0;       // normal z
    double front = 0;   // light
    double back = 0;
    double a = 0;       // refracted colour, weighted by its alpha
    double r = 0;
    double g = 0;
    double b = 0;
};

// A sum's mean over the hits. One hit is its own mean (x / 1 is x for every double), which
// spares the divisions of every pixel drawn from a single sample.
inline double meanOverHits(double sum, int hits) { return hits == 1 ? sum : sum / hits; }

// NaN channels become 0; 8/16-bit channels are held to [0, MAX], float alpha to [0, 1] and
// float colours to the largest float.
template <class Pixel>
inline void holdCombined(Channels& c)
{
    constexpr double max = Pixel::MAX;
    c.a = limit(c.a, 0, max);
    const double low = Pixel::isInteger ? 0.0 : -static_cast<double>(std::numeric_limits<float>::max());
    const double high = Pixel::isInteger ? max : static_cast<double>(std::numeric_limits<float>::max());
    c.r = limit(c.r, low, high);
    c.g = limit(c.g, low, high);
    c.b = limit(c.b, low, high);
}

// The pixel from its sample sums (hits > 0 of samplesSquared) and the source pixel `src`:
// material tint, opacity, light, Fresnel, coverage against the source, and the output's
// alpha form.
template <class Pixel>
Channels combineSamples(const SampleSums& sums, int samplesSquared, const Channels& src,
                        const CrystorbSettings& s, const SphereFrame& f, bool sourcePremultiplied,
                        bool outputPremultiplied)
{
    using K = DepthConstants<Pixel::MAX>;
    const double h = sums.hits;
    const double a = meanOverHits(sums.a, sums.hits);
    double refracted[3] = {meanOverHits(sums.r, sums.hits), meanOverHits(sums.g, sums.hits),
                           meanOverHits(sums.b, sums.hits)};
    const double front = meanOverHits(sums.front, sums.hits);
    const double back = meanOverHits(sums.back, sums.hits);
    const double z = meanOverHits(sums.z, sums.hits);
    if (!sourcePremultiplied) {
        for (double& c : refracted)
            c = c * (a * K::inverseMax);
    }
    const double cf = power(1 - z, s.colourCurve) * s.colourFresnel;
    const double material[3] = {f.material.r, f.material.g, f.material.b};
    const double light[3] = {f.light.r, f.light.g, f.light.b};
    const double base = s.invertTransparency ? 1 - z : z;
    const double op = s.transparency -
                      power(base, s.transparencyCurve) * s.transparency * s.transparencyFresnel;
    const double fr = power(1 - z, s.fresnelCurve) * s.fresnel;
    const double tA = K::max * a * K::inverseMax;
    const double fA = K::max + op * (tA - K::max);
    double colour[3];
    for (int c = 0; c < 3; ++c) {
        const double m = material[c] + (K::max - material[c]) * cf;
        const double t = m * refracted[c] * K::inverseMax;
        const double fc = m + op * (t - m);
        const double lc = m * light[c] * back + front * K::max * light[c];
        colour[c] = -fr * fc + (fc * K::maxSquared + lc * (1 - fr)) * K::inverseMaxSquared;
    }
    Channels out;
    out.a = (K::maxSquared * back + front * K::max * K::max + fA * K::maxSquared) *
            K::inverseMaxSquared;
    out.r = colour[0];
    out.g = colour[1];
    out.b = colour[2];
    holdCombined<Pixel>(out);

    if (sums.hits < samplesSquared) {
        const double cov = h / samplesSquared;
        const double rest = 1 - cov;
        const double srcWeight = src.a * K::inverseMax;
        out.a = out.a * cov + src.a * rest;
        out.r = out.r * cov + src.r * srcWeight * rest;
        out.g = out.g * cov + src.g * srcWeight * rest;
        out.b = out.b * cov + src.b * srcWeight * rest;
        holdCombined<Pixel>(out);
    }

    const double top = std::max({out.r, out.g, out.b});
    if (top > out.a)
        out.a = std::min(top, K::max);
    // Opaque colour is its own straight colour (MAX / MAX is 1): no division.
    if (!outputPremultiplied && out.a > 0 && out.a != K::max) {
        const double unpremultiply = K::max / out.a;
        out.r *= unpremultiply;
        out.g *= unpremultiply;
        out.b *= unpremultiply;
    }
    return out;
}

} // namespace quorvane
