#pragma once
// Linear light: the curves between stored (gamma-encoded) channel values and the linear values
// that a blur averages, as formulas and as 32768-entry tables of floats.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

#include "host/Iteration.h"
#include "image/HostBuffer.h"
#include "numeric/Power.h"
#include "numeric/ProcessorFeatures.h"

namespace quorvane {

inline constexpr PowerExponent kDecodeExponent{2.2222222222222223};
inline constexpr PowerExponent kEncodeExponent{0.45};

// Stored to linear on v = channel / MAX. The power is numeric/Power.h's, the same bits on every
// machine and in the runs below.
inline double decodeCurve(double v)
{
    if (v <= 0.081)
        return v * 0.2222222222222222;
    return power((v + 0.099) * 0.9099181073703367, kDecodeExponent);
}

// Linear to stored on v = channel / MAX. Its threshold differs in kind from decodeCurve's.
inline double encodeCurve(double v)
{
    if (v < 0.018)
        return 4.5 * v;
    return 1.099 * power(v, kEncodeExponent) - 0.099;
}

template <int Max>
inline double decodeLinear(double channel)
{
    return decodeCurve(channel / Max) * Max;
}

template <int Max>
inline double encodeLinear(double channel)
{
    return encodeCurve(channel / Max) * Max;
}

enum class LinearCurve { Decode, Encode };

namespace linear_light_detail {

// decodeLinear on several lanes; `slow` marks lanes the fast power cannot take. The power is
// formed on every lane; where the linear branch holds, its value (and its slowness) is unused.
template <int Max, class L>
[[gnu::always_inline]] inline void decodeLanes(const typename L::Real& channel, typename L::Real& out,
                                               typename L::Mask& slow)
{
    using Real = typename L::Real;
    const Real v = channel / double(Max);
    const typename L::Mask linear = v <= 0.081;
    Real powered;
    typename L::Mask slowPower;
    power_detail::powerFast<L>((v + 0.099) * 0.9099181073703367, kDecodeExponent, powered, slowPower);
    slow = slowPower & ~linear;
    Real curve;
    L::select(linear, v * 0.2222222222222222, powered, curve);
    out = curve * double(Max);
}

template <int Max, class L>
[[gnu::always_inline]] inline void encodeLanes(const typename L::Real& channel, typename L::Real& out,
                                               typename L::Mask& slow)
{
    using Real = typename L::Real;
    const Real v = channel / double(Max);
    const typename L::Mask linear = v < 0.018;
    Real powered;
    typename L::Mask slowPower;
    power_detail::powerFast<L>(v, kEncodeExponent, powered, slowPower);
    slow = slowPower & ~linear;
    Real curve;
    L::select(linear, 4.5 * v, 1.099 * powered - 0.099, curve);
    out = curve * double(Max);
}

template <int Max, LinearCurve Curve>
inline double curveOf(double channel)
{
    return Curve == LinearCurve::Decode ? decodeLinear<Max>(channel) : encodeLinear<Max>(channel);
}

template <int Max, LinearCurve Curve, class L>
[[gnu::always_inline]] inline void curveLanes(const typename L::Real& channel, typename L::Real& out,
                                              typename L::Mask& slow)
{
    if constexpr (Curve == LinearCurve::Decode)
        decodeLanes<Max, L>(channel, out, slow);
    else
        encodeLanes<Max, L>(channel, out, slow);
}

// Stores a block; the lanes the fast power cannot take (0, NaN, infinity, results out of
// range) are done again one at a time.
template <int Max, LinearCurve Curve, class L>
[[gnu::always_inline]] inline void storeBlock(double* values, const typename L::Real& channel,
                                              const typename L::Real& out, const typename L::Mask& slow)
{
    std::memcpy(values, &out, sizeof out);
    if (L::any(slow)) {
        for (int lane = 0; lane < L::width; ++lane) {
            if (slow[lane])
                values[lane] = curveOf<Max, Curve>(channel[lane]);
        }
    }
}

// Two blocks at a time, so that their long chains of dependent operations overlap; then a
// block, then the tail one value at a time.
template <int Max, LinearCurve Curve, class L>
[[gnu::always_inline]] inline void applyRun(double* values, std::size_t count)
{
    using Real = typename L::Real;
    using Mask = typename L::Mask;
    constexpr std::size_t width = L::width;
    std::size_t i = 0;
    for (; i + 2 * width <= count; i += 2 * width) {
        Real first, second, firstOut, secondOut;
        Mask firstSlow, secondSlow;
        std::memcpy(&first, values + i, sizeof first);
        std::memcpy(&second, values + i + width, sizeof second);
        curveLanes<Max, Curve, L>(first, firstOut, firstSlow);
        curveLanes<Max, Curve, L>(second, secondOut, secondSlow);
        storeBlock<Max, Curve, L>(values + i, first, firstOut, firstSlow);
        storeBlock<Max, Curve, L>(values + i + width, second, secondOut, secondSlow);
    }
    for (; i + width <= count; i += width) {
        Real channel, out;
        Mask slow;
        std::memcpy(&channel, values + i, sizeof channel);
        curveLanes<Max, Curve, L>(channel, out, slow);
        storeBlock<Max, Curve, L>(values + i, channel, out, slow);
    }
    for (; i < count; ++i)
        values[i] = curveOf<Max, Curve>(values[i]);
}

} // namespace linear_light_detail

// The curves applied in place to a run of channel values, each value exactly as decodeLinear /
// encodeLinear gives it: two lanes at a time, or four in the AVX2 build (same operations, same
// order, same bits).
template <int Max, LinearCurve Curve>
[[gnu::flatten]] void applyLinearRunPlain(double* values, std::size_t count)
{
    linear_light_detail::applyRun<Max, Curve, power_detail::VectorLanes<2>>(values, count);
}

template <int Max, LinearCurve Curve>
QUORVANE_TARGET_AVX2 [[gnu::flatten]] void applyLinearRunAvx2(double* values, std::size_t count)
{
    linear_light_detail::applyRun<Max, Curve, power_detail::VectorLanes<4>>(values, count);
}

template <int Max, LinearCurve Curve>
void applyLinearRun(double* values, std::size_t count)
{
    if (useWideKernels())
        applyLinearRunAvx2<Max, Curve>(values, count);
    else
        applyLinearRunPlain<Max, Curve>(values, count);
}

template <int Max>
void decodeLinearRun(double* values, std::size_t count)
{
    applyLinearRun<Max, LinearCurve::Decode>(values, count);
}

template <int Max>
void encodeLinearRun(double* values, std::size_t count)
{
    applyLinearRun<Max, LinearCurve::Encode>(values, count);
}

constexpr int kLinearTableSize = 32768;

// Table position of a channel value: trunc(value × 32767 / MAX).
template <int Max>
constexpr double linearTableIndexFactor()
{
    if constexpr (Max == 255)
        return 128.49803921568628;
    else if constexpr (Max == 32768)
        return 0.999969482421875;
    else
        return 32767.0 / Max;
}

// Entries first .. first + count - 1 of a table: entry i = curve(i × 2^-15) × MAX; with gamma
// off the curve is the identity. Entries are independent, so any split gives the same table.
template <int Max>
void fillLinearTableEntries(float* table, LinearCurve curve, bool gamma, int first, int count)
{
    constexpr int kBatch = 256;
    double values[kBatch];
    for (int start = first; start < first + count; start += kBatch) {
        const int n = std::min(kBatch, first + count - start);
        for (int k = 0; k < n; ++k)
            values[k] = (start + k) * 0.000030517578125;
        // With MAX 1 the runs give the curves themselves, bit for bit.
        if (gamma && curve == LinearCurve::Decode)
            decodeLinearRun<1>(values, static_cast<std::size_t>(n));
        else if (gamma)
            encodeLinearRun<1>(values, static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k)
            table[start + k] = static_cast<float>(values[k] * Max);
    }
}

template <int Max>
void fillLinearTable(float* table, LinearCurve curve, bool gamma)
{
    fillLinearTableEntries<Max>(table, curve, gamma, 0, kLinearTableSize);
}

// Fills the decode and the encode table in fixed chunks of entries on the host's threads.
template <int Max>
class LinearTableFill : public IterationObject {
public:
    static constexpr int kChunk = 2048;
    static constexpr int kChunksPerTable = kLinearTableSize / kChunk;

    LinearTableFill(float* decode, float* encode) : decode_(decode), encode_(encode) {}

    int run(QuorvaneHost* host)
    {
        host_ = host;
        return host->iterate(2 * kChunksPerTable, this, iterationCallback(&LinearTableFill::fillChunk));
    }

private:
    int fillChunk(int index, int, int)
    {
        const bool decode = index < kChunksPerTable;
        const int first = (index % kChunksPerTable) * kChunk;
        fillLinearTableEntries<Max>(decode ? decode_ : encode_, decode ? LinearCurve::Decode : LinearCurve::Encode,
                                    true, first, kChunk);
        return host_->noError();
    }

    float* decode_;
    float* encode_;
    QuorvaneHost* host_ = nullptr;
};

// Table position of a channel value; values outside the table's range (and NaN) take its ends.
template <int Max>
inline int linearTableIndex(double value)
{
    const double position = value * linearTableIndexFactor<Max>();
    if (!(position > 0))
        return 0;
    if (position >= kLinearTableSize - 1)
        return kLinearTableSize - 1;
    return static_cast<int>(position);
}

template <int Max>
inline double lookupLinear(const float* table, double value)
{
    return table[linearTableIndex<Max>(value)];
}

// One curve applied to stored values: the table when there is one, else the formula when gamma
// is on, else nothing.
template <int Max>
struct LinearLightCurve {
    const float* table = nullptr;
    bool gamma = false;
    LinearCurve curve = LinearCurve::Decode;

    double operator()(double channel) const
    {
        if (table)
            return lookupLinear<Max>(table, channel);
        if (!gamma)
            return channel;
        return curve == LinearCurve::Decode ? decodeLinear<Max>(channel) : encodeLinear<Max>(channel);
    }
};

// The decode and the encode table of the table form, from the host's allocate. Only gamma
// correction takes tables: without it the stored values are averaged as they are, since an
// identity table's index quantisation would lose a level on the way through.
template <int Max>
class LinearLightTables {
public:
    // The host's error code: out of memory when it refused a table, else what its loop gave;
    // what it gave goes back with this object.
    int build(QuorvaneHost* host, bool gamma)
    {
        if (!gamma)
            return host->noError();
        int result = host->outOfMemoryError();
        decode_.emplace(host, kLinearTableSize);
        if (*decode_)
            encode_.emplace(host, kLinearTableSize);
        if (encode_ && *encode_) {
            LinearTableFill<Max> fill(decode_->get(), encode_->get());
            result = fill.run(host);
        }
        if (result != host->noError()) {
            decode_.reset();
            encode_.reset();
        }
        return result;
    }

    // Without tables the curves pass values through unchanged.
    LinearLightCurve<Max> decoder() const
    {
        return decode_ ? LinearLightCurve<Max>{decode_->get(), true, LinearCurve::Decode} : LinearLightCurve<Max>{};
    }
    LinearLightCurve<Max> encoder() const
    {
        return encode_ ? LinearLightCurve<Max>{encode_->get(), true, LinearCurve::Encode}
                       : LinearLightCurve<Max>{nullptr, false, LinearCurve::Encode};
    }

private:
    std::optional<HostBuffer<float>> decode_;
    std::optional<HostBuffer<float>> encode_;
};

} // namespace quorvane
