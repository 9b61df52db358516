// The own power against a long double reference over the inputs the linear-light curves give it,
// the runs of the curves against the scalar forms (and the AVX2 build against the plain one),
// and the tables built on the host's threads.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "image/blur/LinearLight.h"
#include "image/tests/ImageTestSupport.h"

namespace quorvane {
namespace {

// A fixed 64-bit generator, so the inputs are the same with every standard library.
class Bits64 {
public:
    std::uint64_t next()
    {
        state_ += 0x9E3779B97F4A7C15;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }

private:
    std::uint64_t state_ = 0x5DEECE66D;
};

// |computed - exact| in units of the last place of the exact value.
double ulpError(double computed, long double exact)
{
    int exponent = 0;
    std::frexp(static_cast<double>(exact), &exponent);
    const long double ulp = std::ldexp(1.0L, exponent - 53);
    return static_cast<double>(std::fabs(static_cast<long double>(computed) - exact) / ulp);
}

struct PowerDomain {
    const char* name;
    const PowerExponent* exponent;
    double low;   // the least x that occurs
    double high;  // the greatest
};

// Decode: x = (v + 0.099) × 0.9099…, v just above 0.081 up to FLT_MAX. Encode: x = v from 0.018
// up to about 2^290 (means of decoded values).
const PowerDomain kDomains[] = {
    {"decode", &kDecodeExponent, (0.081 + 0.099) * 0.9099181073703367, (FLT_MAX + 0.099) * 0.9099181073703367},
    {"encode", &kEncodeExponent, 0.018, 0x1p290},
};

TEST(OwnPower, WithinAnUlpOfTheExactPowerOverTheCurvesInputs)
{
    if (std::numeric_limits<long double>::digits < 64)
        GTEST_SKIP() << "long double is too short to serve as the reference";
    constexpr int kSamples = 1 << 21;
    Bits64 random;
    for (const PowerDomain& domain : kDomains) {
        const double y = domain.exponent->value;
        const double logLow = std::log2(domain.low);
        const double logHigh = std::log2(domain.high);
        std::vector<double> inputs = {domain.low, std::nextafter(domain.low, 2.0), 1.0, domain.high,
                                      std::nextafter(domain.high, 0.0)};
        for (int k = 0; k < kSamples; ++k) {
            // Half spread over the whole range by magnitude, half within [low, 4] where the
            // 8/16-bit channels fall.
            const double u = random.unit();
            inputs.push_back(k % 2 ? std::exp2(logLow + (logHigh - logLow) * u) : domain.low + (4 - domain.low) * u);
        }
        double worst = 0;
        double worstAt = 0;
        for (double x : inputs) {
            const long double exact = std::pow(static_cast<long double>(x), static_cast<long double>(y));
            const double error = ulpError(power(x, *domain.exponent), exact);
            if (error > worst) {
                worst = error;
                worstAt = x;
            }
        }
        // The final rounding gives 0.5; everything before it stays well under 0.05.
        EXPECT_LT(worst, 0.55) << domain.name << " at x = " << worstAt;
    }
}

TEST(OwnPower, OtherExponentsAndTheEndsOfTheDoubles)
{
    if (std::numeric_limits<long double>::digits < 64)
        GTEST_SKIP() << "long double is too short to serve as the reference";
    Bits64 random;
    for (double y : {0.5, 1.0, 2.0, 3.7, 0.01}) {
        const PowerExponent exponent(y);
        double worst = 0;
        for (int k = 0; k < 20000; ++k) {
            const double x = std::exp2(-60 + 120 * random.unit());
            const long double exact = std::pow(static_cast<long double>(x), static_cast<long double>(y));
            if (exact > DBL_MAX || exact < DBL_MIN)
                continue;
            worst = std::max(worst, ulpError(power(x, exponent), exact));
        }
        EXPECT_LT(worst, 0.55) << "y = " << y;
    }
    const PowerExponent decode = kDecodeExponent;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(power(1.0, decode), 1.0);
    EXPECT_EQ(power(0.0, decode), 0.0);
    EXPECT_FALSE(std::signbit(power(-0.0, decode)));
    EXPECT_EQ(power(inf, decode), inf);
    EXPECT_TRUE(std::isnan(power(std::nan(""), decode)));
    EXPECT_TRUE(std::isnan(power(-2.0, decode)));
    EXPECT_TRUE(std::isnan(power(-inf, decode)));
    // Results beyond the doubles: infinity and zero; subnormal inputs and results.
    EXPECT_EQ(power(DBL_MAX, decode), inf);
    EXPECT_EQ(power(DBL_MIN, decode), 0.0);
    const double least = std::numeric_limits<double>::denorm_min();
    EXPECT_LT(ulpError(power(least, kEncodeExponent), std::pow(static_cast<long double>(least), static_cast<long double>(0.45))), 0.55);
    const double tinyResult = power(0x1p-470, kDecodeExponent);  // about 2^-1044.4, subnormal
    EXPECT_NEAR(tinyResult, std::pow(0x1p-470, 2.2222222222222223), 2 * std::numeric_limits<double>::denorm_min());
    EXPECT_GT(tinyResult, 0.0);
    EXPECT_NEAR(power(DBL_MAX, kEncodeExponent) / std::pow(DBL_MAX, 0.45), 1.0, 1e-15);
}

// Channel values of every kind a curve may meet: in range, on and beside the thresholds, out
// of range, huge, negative, subnormal, zero of both signs, infinite and NaN.
template <int Max>
std::vector<double> curveInputs(int count)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.081 * Max,
                                  std::nextafter(0.081 * Max, inf),
                                  0.018 * Max,
                                  std::nextafter(0.018 * Max, 0.0),
                                  double(Max),
                                  -1.0,
                                  FLT_MAX,
                                  -FLT_MAX,
                                  DBL_MAX,
                                  std::numeric_limits<double>::denorm_min(),
                                  inf,
                                  -inf,
                                  std::nan(""),
                                  0x1p290,
                                  0x1p1000};
    Bits64 random;
    for (int k = 0; k < count; ++k) {
        const double u = random.unit();
        switch (k % 4) {
        case 0: values.push_back(Max * u); break;                               // in range
        case 1: values.push_back(static_cast<double>(static_cast<int>(Max * u))); break;  // codes
        case 2: values.push_back(std::exp2(-30 + 160 * u) * Max); break;        // up to 2^130
        default: values.push_back(std::exp2(-10 + 300 * u)); break;            // means, to 2^290
        }
    }
    return values;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

template <int Max>
void expectRunsMatchTheScalarForms()
{
    const std::vector<double> inputs = curveInputs<Max>(1 << 20);
    for (LinearCurve curve : {LinearCurve::Decode, LinearCurve::Encode}) {
        const bool decode = curve == LinearCurve::Decode;
        std::vector<double> scalar = inputs;
        for (double& v : scalar)
            v = decode ? decodeLinear<Max>(v) : encodeLinear<Max>(v);
        // Every length up to a few blocks, for the tails, then the whole run.
        for (std::size_t length : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(5), std::size_t(7),
                                   std::size_t(13), std::size_t(17), inputs.size()}) {
            std::vector<double> plain(inputs.begin(), inputs.begin() + length);
            std::vector<double> chosen = plain;
            std::vector<double> wide = plain;
            const std::vector<double> expected(scalar.begin(), scalar.begin() + length);
            if (decode) {
                applyLinearRunPlain<Max, LinearCurve::Decode>(plain.data(), length);
                decodeLinearRun<Max>(chosen.data(), length);
            } else {
                applyLinearRunPlain<Max, LinearCurve::Encode>(plain.data(), length);
                encodeLinearRun<Max>(chosen.data(), length);
            }
            EXPECT_TRUE(sameBits(plain, expected)) << Max << (decode ? " decode" : " encode") << " length " << length;
            EXPECT_TRUE(sameBits(chosen, expected)) << Max << (decode ? " decode" : " encode") << " length " << length;
            if (processorHasAvx2()) {
                if (decode)
                    applyLinearRunAvx2<Max, LinearCurve::Decode>(wide.data(), length);
                else
                    applyLinearRunAvx2<Max, LinearCurve::Encode>(wide.data(), length);
                EXPECT_TRUE(sameBits(wide, expected)) << Max << (decode ? " decode" : " encode") << " length " << length;
            }
        }
    }
}

TEST(LinearLightRuns, SameBitsAsTheScalarFormsInThePlainAndTheAvx2Build)
{
    expectRunsMatchTheScalarForms<255>();
    expectRunsMatchTheScalarForms<32768>();
    expectRunsMatchTheScalarForms<1>();
}

TEST(LinearLightRuns, CurvesKeepTheirBranchesAndOrder)
{
    const double v = 0.5;
    EXPECT_EQ(decodeLinear<255>(0.081 * 255), 0.081 * 255 / 255 * 0.2222222222222222 * 255);
    EXPECT_EQ(decodeCurve(v), power((v + 0.099) * 0.9099181073703367, kDecodeExponent));
    EXPECT_EQ(encodeCurve(v), 1.099 * power(v, kEncodeExponent) - 0.099);
    EXPECT_EQ(encodeCurve(0.0179), 4.5 * 0.0179);
    EXPECT_TRUE(std::isnan(decodeLinear<255>(std::nan(""))));
    EXPECT_EQ(decodeLinear<1>(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

// Tables from the host's loop, for any number of threads and any order of chunks, equal the
// tables filled in one go.
TEST(LinearLightTables, BuiltOnTheHostsThreadsAsInOneGo)
{
    std::vector<float> decode(kLinearTableSize), encode(kLinearTableSize);
    fillLinearTable<255>(decode.data(), LinearCurve::Decode, true);
    fillLinearTable<255>(encode.data(), LinearCurve::Encode, true);
    for (int threads : {1, 2, 16}) {
        testing::RecordingHost host(threads);
        LinearLightTables<255> tables;
        ASSERT_EQ(tables.build(&host, true), host.noError());
        const LinearLightCurve<255> decoder = tables.decoder();
        const LinearLightCurve<255> encoder = tables.encoder();
        EXPECT_EQ(std::memcmp(decoder.table, decode.data(), decode.size() * sizeof(float)), 0) << threads;
        EXPECT_EQ(std::memcmp(encoder.table, encode.data(), encode.size() * sizeof(float)), 0) << threads;
    }
    // Each entry is the curve of its position, as the scalar form gives it.
    for (int i : {0, 1, 2654, 2655, 589, 590, 12345, kLinearTableSize - 1}) {
        EXPECT_EQ(decode[i], static_cast<float>(decodeCurve(i * 0x1p-15) * 255)) << i;
        EXPECT_EQ(encode[i], static_cast<float>(encodeCurve(i * 0x1p-15) * 255)) << i;
    }
}

// A host that refuses allocations from the n-th on, or whose loop fails.
class RefusingHost : public testing::RecordingHost {
public:
    int refuseFrom = 1000;
    int loopResult = 0;
    int allocations = 0;
    int live = 0;

    void* allocate(int bytes) override
    {
        if (++allocations >= refuseFrom)
            return nullptr;
        ++live;
        return QuorvaneHost::allocate(bytes);
    }
    void deallocate(void* block) override
    {
        --live;
        QuorvaneHost::deallocate(block);
    }
    int iterate(int iterations, IterationObject* object, IterationCallback callback) override
    {
        const int result = RecordingHost::iterate(iterations, object, callback);
        return loopResult ? loopResult : result;
    }
};

TEST(LinearLightTables, RefusedMemoryAndFailedLoopsGiveEverythingBack)
{
    for (int refuse : {1, 2}) {
        RefusingHost host;
        host.refuseFrom = refuse;
        {
            LinearLightTables<255> tables;
            EXPECT_EQ(tables.build(&host, true), host.outOfMemoryError()) << refuse;
            EXPECT_EQ(tables.decoder().table, nullptr);
        }
        EXPECT_EQ(host.live, 0) << refuse;
    }
    RefusingHost failing;
    failing.loopResult = RefusingHost::kStopped;
    {
        LinearLightTables<255> tables;
        EXPECT_EQ(tables.build(&failing, true), RefusingHost::kStopped);
        EXPECT_EQ(tables.decoder().table, nullptr);
    }
    EXPECT_EQ(failing.live, 0);
    RefusingHost host;
    LinearLightTables<255> none;
    EXPECT_EQ(none.build(&host, false), host.noError());
    EXPECT_EQ(host.allocations, 0);
    EXPECT_EQ(none.decoder().table, nullptr);
}

} // namespace
} // namespace quorvane
