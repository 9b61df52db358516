#pragma once
// The streaked light of one output pixel laid over the source: brightness, light colours by
// strength, contrast, gamma, the alpha raise, straight colour, channel weights, colour offset
// and the blend, in the render depth's scale (MAX 255, 32768 or 1).

#include <cfloat>

#include "image/ChannelStore.h"
#include "image/GammaTable.h"
#include "image/Luma.h"
#include "image/Pixel.h"
#include "image/blur/LinearLight.h"
#include "image/selection/BlendModes.h"
#include "image/selection/HslSelection.h"

namespace quorvane {

struct CompositeSettings {
    double brightness = 1;
    double colourBalance = 0;
    double lowColour[3] = {1, 1, 1};
    double highColour[3] = {1, 1, 1};
    double contrast = 0;
    double inverseGamma = 1;
    bool gammaCorrection = true;
    bool channelsEnabled = false;
    double redWeight = 1;
    double greenWeight = 1;
    double blueWeight = 1;
    double alphaWeight = 1;
    bool offsetEnabled = false;
    double offsetHue = 0;
    double offsetSaturation = 0;
    double offsetLuminance = 0;
    int blendMode = BlendReplace;
    bool outputPremultiplied = false;
    const float* gammaTable = nullptr;   // 8/16-bit: 32768 entries
};

// A value that outgrew single precision held to it (NaN as 0) before it meets a zero factor,
// the blend or a float store.
inline double holdToFloat(double v) { return limit(v, -FLT_MAX, FLT_MAX); }

// Which light colour a streak gets: from its strength d, low below 0.5, high above 1, mixed
// in between.
inline double lightColourFactor(double d, double low, double high)
{
    if (d < 0.5)
        return low;
    if (d > 1)
        return high;
    const double t = (d - 0.5) * 2;
    return low + (high - low) * t;
}

// The strength measure of a streak pixel with colour balance b.
template <int Max>
inline double streakStrength(double a, double r, double g, double b, double balance)
{
    const double d0 = lumaOf(r, g, b) * a / (static_cast<double>(Max) * Max);
    return balance < 0 ? d0 * (balance + 1) : d0 * (1 - balance) + balance;
}

// gammaPower(x, 1) without the power: a power of 1 gives x itself (positive x), as the
// library's power rounds it.
inline double unitPower(double x) { return x > 0 ? x : 0; }

// The depth's gamma of one colour value: the table for 8/16-bit, the power (and Rec. 709
// encoding) for float; at or above 1 gives 1 and below 0 when the gamma is 0.
template <int Max, bool Integer>
inline double streakGamma(double x, const CompositeSettings& s)
{
    if constexpr (Integer) {
        return s.gammaTable[gammaTableIndex<Max>(x)];
    } else {
        double v = holdToFloat(s.inverseGamma == 1 ? unitPower(x) : gammaPower(x, s.inverseGamma));
        if (s.gammaCorrection)
            v = encodeCurve(v);
        return v;
    }
}

// Steps 2 to 11 on the sampled working pixel (premultiplied): the streak as a straight pixel.
template <int Max, bool Integer>
Channels streakPixel(const Channels& sampled, const CompositeSettings& s)
{
    constexpr double max = Max;
    double a = holdToFloat(s.brightness * sampled.a);
    double rgb[3] = {holdToFloat(s.brightness * sampled.r), holdToFloat(s.brightness * sampled.g),
                     holdToFloat(s.brightness * sampled.b)};

    const double d = streakStrength<Max>(a, rgb[0], rgb[1], rgb[2], s.colourBalance);
    const double h = max / 2;
    for (int c = 0; c < 3; ++c) {
        rgb[c] *= lightColourFactor(d, s.lowColour[c], s.highColour[c]);
        rgb[c] = holdToFloat((rgb[c] + h) * s.contrast + rgb[c]);
    }
    a = limit(a, 0, max);
    for (double& x : rgb) {
        if constexpr (Integer)
            x = limit(x, 0, max);
        x = streakGamma<Max, Integer>(x, s);
    }

    const double m = std::max(rgb[0], std::max(rgb[1], rgb[2]));
    if (m > a)
        a = std::min(m, max);
    if (a > 0) {
        const double straight = std::min(max / a, DBL_MAX);
        for (double& x : rgb)
            x *= straight;
    }

    Channels top{a, rgb[0], rgb[1], rgb[2]};
    if (s.channelsEnabled) {
        top.a *= s.alphaWeight;
        top.r *= s.redWeight;
        top.g *= s.greenWeight;
        top.b *= s.blueWeight;
        if constexpr (Integer) {
            top = {limit(top.a, 0, max), limit(top.r, 0, max), limit(top.g, 0, max),
                   limit(top.b, 0, max)};
        } else {
            top = {limit(top.a, 0, 1), holdToFloat(top.r), holdToFloat(top.g), holdToFloat(top.b)};
        }
    }
    if (s.offsetEnabled) {
        // Colours beyond full scale would make the HSL conversion divide by zero.
        top.r = limit(top.r, 0, max);
        top.g = limit(top.g, 0, max);
        top.b = limit(top.b, 0, max);
        applyColourOffset<Max>(top, s.offsetHue, s.offsetSaturation, s.offsetLuminance);
    }
    return top;
}

// Steps 12 to 15: the streak blended over the straight source pixel, ready for the store.
template <int Max, bool Integer>
Channels blendStreak(Channels source, bool sourcePremultiplied, const Channels& top,
                     const CompositeSettings& s)
{
    constexpr double max = Max;
    if (sourcePremultiplied && source.a > 0) {
        const double straight = std::min(max / source.a, DBL_MAX);
        source.r = holdToFloat(source.r * straight);
        source.g = holdToFloat(source.g * straight);
        source.b = holdToFloat(source.b * straight);
    }
    blendPixel<Max>(source, top, s.blendMode);
    Channels out = source;
    if (s.outputPremultiplied) {
        const double k = out.a / max;
        out.r *= k;
        out.g *= k;
        out.b *= k;
    }
    const double ceiling = Integer ? max : DBL_MAX;
    out.r = limit(out.r, 0, ceiling);
    out.g = limit(out.g, 0, ceiling);
    out.b = limit(out.b, 0, ceiling);
    if constexpr (Integer)
        out.a = limit(out.a, 0, max);
    return out;
}

} // namespace quorvane
