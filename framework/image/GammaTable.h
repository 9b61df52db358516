#pragma once
// The effects' 32768-entry gamma tables (glow, Spokewash, highlight) and the power their float
// paths take instead. The box blurs' linear-light tables are a different thing (blur/).

#include <cmath>

#include "image/ChannelStore.h"

namespace quorvane {

inline constexpr int kGammaTableSize = 32768;

// How an entry is rounded and encoded; each effect builds its table as written for it.
enum class GammaTableForm {
    // glow: MAX × x^inverseGamma, the power in double, rounded to single precision once.
    PowerTimesMaxRoundedOnce,
    // highlight: the power with the double exponent, rounded to single precision, then a
    // single-precision product with MAX.
    PowerRoundedThenTimesMax,
    // Spokewash: the power rounded to single precision, Rec. 709 encoded in single precision,
    // then a single-precision product with MAX.
    Rec709Encoded,
    // Spokewash without gamma correction: as Rec709Encoded with the identity for the encoding
    // (the exponent rounded to single precision, unlike highlight's).
    PowerOfSingleExponentThenTimesMax,
};

// The table's base value of entry i: the single-precision product i × (1/32767 in single
// precision). Entry 32767 rounds to exactly 1.
inline float gammaTableBase(int i)
{
    constexpr float step = static_cast<float>(1.0 / 32767);
    return static_cast<float>(i) * step;
}

// Rec. 709 encoding in single precision: 4.5 v below 0.018, else 1.099 v^0.45 − 0.099 with
// the exponent 0.45 rounded to single precision and the power taken in double. The threshold
// is the double 0.018: the float 0.018f lies just below it and belongs to the linear part.
inline float rec709EncodeSingle(float v)
{
    if (static_cast<double>(v) < 0.018)
        return 4.5f * v;
    const float power = static_cast<float>(std::pow(static_cast<double>(v),
                                                    static_cast<double>(0.45f)));
    return 1.099f * power - 0.099f;
}

// Fills the 32768 entries for `inverseGamma` (1/gamma; infinite at gamma 0, when only entry
// 32767 stays at MAX and every other entry is 0). Glow and Spokewash raise to the exponent
// rounded to single precision, highlight to the exponent as it is.
inline void fillGammaTable(float* table, double inverseGamma, double max, GammaTableForm form)
{
    const double exponent = form == GammaTableForm::PowerRoundedThenTimesMax
                                ? inverseGamma
                                : static_cast<double>(static_cast<float>(inverseGamma));
    const float maxSingle = static_cast<float>(max);
    for (int i = 0; i < kGammaTableSize; ++i) {
        const double x = gammaTableBase(i);
        const double power = std::pow(x, exponent);
        switch (form) {
        case GammaTableForm::PowerTimesMaxRoundedOnce:
            table[i] = static_cast<float>(power * max);
            break;
        case GammaTableForm::PowerRoundedThenTimesMax:
            table[i] = static_cast<float>(power) * maxSingle;
            break;
        case GammaTableForm::Rec709Encoded:
            table[i] = rec709EncodeSingle(static_cast<float>(power)) * maxSingle;
            break;
        case GammaTableForm::PowerOfSingleExponentThenTimesMax:
            table[i] = static_cast<float>(power) * maxSingle;
            break;
        }
    }
}

// Index of a channel value v (0 … Max) in the table: trunc(v × 32767/Max), v limited to
// [0, Max] first with NaN as 0. The factors are 128.49803921568628 for 8-bit and
// 0.999969482421875 for 16-bit.
template <int Max>
inline int gammaTableIndex(double v)
{
    double factor;
    if constexpr (Max == 255)
        factor = 128.49803921568628;
    else if constexpr (Max == 32768)
        factor = 0.999969482421875;
    else
        factor = 32767.0 / Max;
    return static_cast<int>(limit(v, 0, Max) * factor);
}

// The float paths' gamma: v^inverseGamma for v > 0, and 0 for v <= 0 or NaN (no negative
// base meets a fractional power). With an infinite exponent (gamma 0) values at or above 1
// give 1 and values below give 0, so nothing infinite comes out of it.
inline double gammaPower(double v, double inverseGamma)
{
    if (!(v > 0))
        return 0;
    if (std::isinf(inverseGamma))
        return v >= 1 ? 1 : 0;
    return std::pow(v, inverseGamma);
}

} // namespace quorvane
