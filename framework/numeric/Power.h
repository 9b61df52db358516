#pragma once
// x^y for a fixed exponent, the same bits on every machine: plain double operations in a fixed
// order (no fused multiply-add, no library calls on the common path), so scalar code and code
// of several lanes at once give the same result.
//
// x = 2^e m with m in [1, 2); c is the centre of m's 1/128 interval, so m - c is exact and
// r = (m - c) / c is at most 2^-8 in size. y log2 x = y e + y log2 c + y log2(1 + r): y e is
// exact (y's head has 42 bits, e at most 11), y log2 c a double-double from a table made for
// the exponent, y log2(1 + r) a polynomial. That sum t = k / 128 + f with |f| <= 2^-8, where
// y e - k / 128 is exact, and x^y = 2^(k div 128) 2^((k mod 128) / 128) (1 + p(f)) with
// 2^(j / 128) a double-double from a table. The only rounding of size is the last one: the
// result is within about 0.52 ulp.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "numeric/PowerTables.h"

// Doubles must be computed as doubles (not in a wider register format) for the same bits.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round to double");

namespace quorvane {

// A fixed exponent 0 < y <= 4 (beyond, the errors before the last rounding grow with y), with
// what the power needs of it made once (at compile time for a constant): its head of 42 bits
// and the rest, and y log2 c for every centre c.
struct PowerExponent {
    double value;
    double head;
    double tail;
    double logCentreHigh[power_tables::kSize]{};
    double logCentreLow[power_tables::kSize]{};

    constexpr explicit PowerExponent(double y) : value(y), head(upperPart(y, 2049.0)), tail(y - head)
    {
        // y × (log2 c high + low): y × high exactly (halves of 26 bits), the rest rounded.
        const double yHigh = upperPart(y, 134217729.0);
        const double yLow = y - yHigh;
        for (int i = 0; i < power_tables::kSize; ++i) {
            const double l = power_tables::kLogCentreHigh[i];
            const double lHigh = upperPart(l, 134217729.0);
            const double lLow = l - lHigh;
            const double product = y * l;
            const double error = (((yHigh * lHigh - product) + yHigh * lLow) + yLow * lHigh) + yLow * lLow;
            const double rest = error + y * power_tables::kLogCentreLow[i];
            logCentreHigh[i] = product + rest;
            logCentreLow[i] = rest - (logCentreHigh[i] - product);
        }
    }

private:
    // v rounded to 53 - log2(splitter - 1) bits.
    static constexpr double upperPart(double v, double splitter)
    {
        const double scaled = v * splitter;
        return scaled - (scaled - v);
    }
};

namespace power_detail {

// Lanes hold one value (the scalar form) or several in GCC vector registers; table reads are
// made per lane. Vectors only pass by reference, as the wide ones must not cross a call of the
// plain build.
struct ScalarLanes {
    using Real = double;
    using Bits = std::uint64_t;
    using Mask = bool;
    static constexpr int width = 1;

    static void gather(const double* table, const Bits& index, Real& out) { out = table[index]; }
};

typedef double Real2 __attribute__((vector_size(16)));
typedef std::uint64_t Bits2 __attribute__((vector_size(16)));
typedef std::int64_t Mask2 __attribute__((vector_size(16)));
typedef double Real4 __attribute__((vector_size(32)));
typedef std::uint64_t Bits4 __attribute__((vector_size(32)));
typedef std::int64_t Mask4 __attribute__((vector_size(32)));

template <int Width>
struct VectorTypes;
template <>
struct VectorTypes<2> {
    using Real = Real2;
    using Bits = Bits2;
    using Mask = Mask2;
};
template <>
struct VectorTypes<4> {
    using Real = Real4;
    using Bits = Bits4;
    using Mask = Mask4;
};

template <int Width>
struct VectorLanes {
    using Real = typename VectorTypes<Width>::Real;
    using Bits = typename VectorTypes<Width>::Bits;
    using Mask = typename VectorTypes<Width>::Mask;
    static constexpr int width = Width;

    [[gnu::always_inline]] static void gather(const double* table, const Bits& index, Real& out)
    {
        for (int lane = 0; lane < Width; ++lane)
            out[lane] = table[index[lane]];
    }
    // a where the mask is set, else b.
    [[gnu::always_inline]] static void select(const Mask& mask, const Real& a, const Real& b, Real& out)
    {
        const Bits m = __builtin_bit_cast(Bits, mask);
        out = __builtin_bit_cast(Real, (__builtin_bit_cast(Bits, a) & m) | (__builtin_bit_cast(Bits, b) & ~m));
    }
    [[gnu::always_inline]] static bool any(const Mask& mask)
    {
        std::int64_t all = 0;
        for (int lane = 0; lane < Width; ++lane)
            all |= mask[lane];
        return all != 0;
    }
};

constexpr std::uint64_t kMantissa = 0x000FFFFFFFFFFFFF;
constexpr std::uint64_t kOneBits = 0x3FF0000000000000;
constexpr std::uint64_t kTwoPow52Bits = 0x4330000000000000;
constexpr int kIndexShift = 52 - power_tables::kBits;
constexpr std::uint64_t kBelowIndex = (std::uint64_t(1) << kIndexShift) - 1;
constexpr std::uint64_t kCentreBit = std::uint64_t(1) << (kIndexShift - 1);
constexpr std::uint64_t kIndexMask = power_tables::kSize - 1;
constexpr double kRoundingShift = 0x1.8p52;
// The rounding shift's low field holds 2^51 + k; its part above the table index is 2^44 + (k div 128).
constexpr std::uint64_t kScaleOffset = std::uint64_t(1) << (51 - power_tables::kBits);
constexpr double kExponentBias = 0x1p52 + 1023;
constexpr double kSubnormalScale = 0x1p64;

// x^y / 2^K (in `unscaled`), K + 2^44 (in `scale`) and t = y log2 x, for x positive and normal;
// `bias` = 2^52 + the exponent bias of x's encoding.
template <class L>
[[gnu::always_inline]] inline void powerUnscaled(const typename L::Real& x, const PowerExponent& y, double bias,
                                                 typename L::Real& unscaled, typename L::Bits& scale,
                                                 typename L::Real& t)
{
    using namespace power_tables;
    using Real = typename L::Real;
    using Bits = typename L::Bits;
    const Bits b = __builtin_bit_cast(Bits, x);
    const Real e = __builtin_bit_cast(Real, (b >> 52) | kTwoPow52Bits) - bias;
    const Bits mantissa = (b & kMantissa) | kOneBits;
    const Bits centre = (mantissa & ~kBelowIndex) | kCentreBit;
    const Bits i = (b >> kIndexShift) & kIndexMask;

    Real inverseCentre, centreHigh, centreLow;
    L::gather(kInverseCentre, i, inverseCentre);
    L::gather(y.logCentreHigh, i, centreHigh);
    L::gather(y.logCentreLow, i, centreLow);
    const Real r = (__builtin_bit_cast(Real, mantissa) - __builtin_bit_cast(Real, centre)) * inverseCentre;
    // Polynomials in pairs of terms (shorter chains of dependent operations than Horner's).
    const Real r2 = r * r;
    const Real logTail = (kLog2Tail[0] + r * kLog2Tail[1]) +
                         r2 * ((kLog2Tail[2] + r * kLog2Tail[3]) + r2 * kLog2Tail[4]);
    const Real logRatio = r * kLog2Linear + r2 * logTail;

    const Real whole = y.head * e;
    const Real low = (centreLow + y.tail * e) + y.value * logRatio;

    // t = k / 128 + f; whole - k / 128 is exact (both multiples of whole's ulp, their
    // difference under 2 y).
    t = (whole + centreHigh) + low;
    const Real shifted = t * double(kSize) + kRoundingShift;
    const Real steps = shifted - kRoundingShift;
    const Real f = ((whole - steps * (1.0 / kSize)) + centreHigh) + low;
    const Bits k = __builtin_bit_cast(Bits, shifted) & kMantissa;
    const Bits j = k & kIndexMask;
    scale = k >> kBits;

    Real expHigh, expLow;
    L::gather(kExp2High, j, expHigh);
    L::gather(kExp2Low, j, expLow);
    const Real f2 = f * f;
    const Real expTail = (kExp2Tail[0] + f * kExp2Tail[1]) + f2 * (kExp2Tail[2] + f * kExp2Tail[3]);
    const Real q = f * kExp2Linear + f2 * expTail;
    unscaled = expHigh + (expLow + expHigh * q);
}

// x^y where x is positive and normal and the result is normal; `slow` marks the lanes where
// that may not hold (their value is then meaningless). The checks compare doubles, which every
// vector unit does at once: x in [DBL_MIN, DBL_MAX] and t = y log2 x in [-1020, 1022], which
// holds K in -1021 .. 1022 (the unscaled value lies in [0.99, 2.01)).
template <class L>
[[gnu::always_inline]] inline void powerFast(const typename L::Real& x, const PowerExponent& y,
                                             typename L::Real& out, typename L::Mask& slow)
{
    typename L::Real unscaled, t;
    typename L::Bits scale;
    powerUnscaled<L>(x, y, kExponentBias, unscaled, scale, t);
    constexpr double least = std::numeric_limits<double>::min();
    constexpr double most = std::numeric_limits<double>::max();
    slow = !((x >= least) & (x <= most) & (t >= -1020.0) & (t <= 1022.0));
    out = unscaled * __builtin_bit_cast(typename L::Real, (scale + (1023 - kScaleOffset)) << 52);
}

// The unscaled value times 2^K where 2^K or the result leaves the normal range.
inline double scaledFar(double unscaled, std::uint64_t scale)
{
    const std::int64_t K = static_cast<std::int64_t>(scale - kScaleOffset);
    if (K > 2100)
        return std::numeric_limits<double>::infinity();
    if (K < -2200)
        return 0.0;
    return std::ldexp(unscaled, static_cast<int>(K));
}

// Everything outside the fast path: 0, infinity, NaN, negative and subnormal x, and results
// beyond the normal range (rounded twice when subnormal).
inline double powerSlow(double x, const PowerExponent& y)
{
    if (std::isnan(x))
        return x + x;
    if (x < 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (x == 0)
        return 0.0;
    if (std::isinf(x))
        return x;
    std::uint64_t scale = 0;
    double unscaled = 0;
    double t = 0;
    if (x < std::numeric_limits<double>::min()) {
        powerUnscaled<ScalarLanes>(x * kSubnormalScale, y, kExponentBias + 64, unscaled, scale, t);
        return scaledFar(unscaled, scale);
    }
    powerUnscaled<ScalarLanes>(x, y, kExponentBias, unscaled, scale, t);
    return scaledFar(unscaled, scale);
}

} // namespace power_detail

// x^y for 0 < y <= 4: within about 0.52 ulp of the exact power for positive x with a normal
// result. x = 0 gives 0, +infinity gives +infinity, NaN gives NaN, negative x gives NaN.
inline double power(double x, const PowerExponent& y)
{
    bool slow = false;
    double fast = 0;
    power_detail::powerFast<power_detail::ScalarLanes>(x, y, fast, slow);
    return slow ? power_detail::powerSlow(x, y) : fast;
}

} // namespace quorvane
