#pragma once
// The one place where colours cross between straight and premultiplied storage.

#include "image/Pixel.h"

namespace quorvane {

// 1/MAX as written in the pipelines: 1/255, 2^-15, 1.
template <int Max>
constexpr double inverseMax()
{
    if constexpr (Max == 255)
        return 0.00392156862745098;
    else if constexpr (Max == 32768)
        return 0.000030517578125;
    else
        return 1.0 / Max;
}

// colour × (alpha × 1/MAX)
template <int Max>
inline void premultiply(Channels& c)
{
    const double factor = c.a * inverseMax<Max>();
    c.r *= factor;
    c.g *= factor;
    c.b *= factor;
}

// colour × (MAX / alpha) when alpha > 0; alpha 0 leaves the colour as it is.
template <int Max>
inline void unpremultiply(Channels& c)
{
    if (c.a > 0) {
        const double factor = Max / c.a;
        c.r *= factor;
        c.g *= factor;
        c.b *= factor;
    }
}

// Named variants where a filter's rounding differs from premultiply's; each is kept exact.

// alpha / MAX as a division (premultiply multiplies by inverseMax; the two differ in the last
// bit): the HSL selection's factor, applied to every channel, alpha included.
template <int Max>
inline double alphaOverMax(double alpha)
{
    return alpha / Max;
}

// 1/MAX rounded to single precision, as the single-precision premultiplication writes it.
template <int Max>
constexpr float singleInverseMax()
{
    if constexpr (Max == 255)
        return 0.003921569f;
    else if constexpr (Max == 32768)
        return 0.000030517578125f;
    else
        return 1.0f / Max;
}

// Premultiplication in single precision, stored back into the pixel's own channels: colour ×
// alpha × singleInverseMax, each product a float (the HSL selection's layer).
template <class Pixel>
inline void premultiplyInSingle(Pixel& p)
{
    using Channel = typename Pixel::channel_type;
    const float a = static_cast<float>(p.alpha());
    constexpr float k = singleInverseMax<Pixel::MAX>();
    p.red() = toChannel<Channel>(static_cast<float>(p.red()) * a * k);
    p.green() = toChannel<Channel>(static_cast<float>(p.green()) * a * k);
    p.blue() = toChannel<Channel>(static_cast<float>(p.blue()) * a * k);
}

// Converts colour between the two storages when they differ.
template <int Max>
inline void convertPremultiplication(Channels& c, bool fromPremultiplied, bool toPremultiplied)
{
    if (fromPremultiplied == toPremultiplied)
        return;
    if (toPremultiplied)
        premultiply<Max>(c);
    else
        unpremultiply<Max>(c);
}

} // namespace quorvane
