#pragma once
// The composite of one pixel: the streak light shaped by amount and gamma, made straight
// colour, weighted per channel, turned by the colour offset and blended over the source.

#include <algorithm>
#include <limits>

#include "image/ChannelStore.h"
#include "image/GammaTable.h"
#include "image/Pixel.h"
#include "image/Premultiply.h"
#include "image/selection/BlendModes.h"
#include "image/selection/HslSelection.h"

namespace quorvane {

struct HighlightLook {
    double amount = 4;
    double inverseGamma = 1;
    bool channelsEnabled = false;
    double redWeight = 1;
    double greenWeight = 1;
    double blueWeight = 1;
    double alphaWeight = 1;
    bool offsetEnabled = false;
    float offsetHue = 0;
    float offsetSaturation = 0;
    float offsetLuminance = 0;
    int blendMode = BlendScreen;
};

namespace detail {

// Light can grow beyond any float (an amount of 1e307); it is held to the largest float
// before it meets a zero factor or the blend.
inline double heldLight(double v)
{
    constexpr double largest = std::numeric_limits<float>::max();
    return limit(v, 0, largest);
}

} // namespace detail

// The streak light of one premultiplied working pixel as a straight pixel (the blend's upper
// layer). `gammaTable` is used at 8 and 16 bits; float takes the power.
template <class Pixel>
Channels highlightLight(const Channels& working, const HighlightLook& look,
                        const float* gammaTable)
{
    constexpr int Max = Pixel::MAX;
    Channels c{working.a * look.amount, working.r * look.amount, working.g * look.amount,
               working.b * look.amount};
    if constexpr (Pixel::isInteger) {
        c.a = limit(c.a, 0, Max);
        c.r = gammaTable[gammaTableIndex<Max>(c.r)];
        c.g = gammaTable[gammaTableIndex<Max>(c.g)];
        c.b = gammaTable[gammaTableIndex<Max>(c.b)];
    } else {
        // Clamped at 0 first: no negative base meets a fractional power.
        c.a = limit(c.a, 0, 1);
        c.r = detail::heldLight(gammaPower(detail::heldLight(c.r), look.inverseGamma));
        c.g = detail::heldLight(gammaPower(detail::heldLight(c.g), look.inverseGamma));
        c.b = detail::heldLight(gammaPower(detail::heldLight(c.b), look.inverseGamma));
    }
    // Light brighter than its alpha raises the alpha, so it stays visible over transparency.
    const double m = std::max({c.r, c.g, c.b});
    if (m > c.a)
        c.a = std::min(m, double(Max));
    unpremultiply<Max>(c);
    if (look.channelsEnabled) {
        c.a = detail::heldLight(c.a * look.alphaWeight);
        c.r = detail::heldLight(c.r * look.redWeight);
        c.g = detail::heldLight(c.g * look.greenWeight);
        c.b = detail::heldLight(c.b * look.blueWeight);
    }
    if (look.offsetEnabled) {
        // Colours above Max would make the HSL conversion divide by zero.
        c.r = limit(c.r, 0, Max);
        c.g = limit(c.g, 0, Max);
        c.b = limit(c.b, 0, Max);
        applyColourOffset<Max>(c, static_cast<double>(look.offsetHue),
                               static_cast<double>(look.offsetSaturation),
                               static_cast<double>(look.offsetLuminance));
    }
    return c;
}

// The light blended over one source sample (readSample) and stored into `out`, in the
// output's storage.
template <class Pixel>
void compositeHighlight(const Channels& light, Channels s, bool sourcePremultiplied,
                        bool outputPremultiplied, int blendMode, Pixel& out)
{
    constexpr int Max = Pixel::MAX;
    if (sourcePremultiplied)
        unpremultiply<Max>(s);
    blendPixel<Max>(s, light, blendMode);
    if (outputPremultiplied)
        premultiply<Max>(s);
    s.r = std::max(s.r, 0.0);
    s.g = std::max(s.g, 0.0);
    s.b = std::max(s.b, 0.0);
    storeChannels(out, s);
}

} // namespace quorvane
