// The linear-light conversion: whole 8-bit values looked up, every other value computed, both
// exactly as the formula gives them.

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "LinearLightFilter.h"

namespace quorvane {
namespace {

float computed(float v) { return static_cast<float>(decodeLinear<255>(v)); }

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

TEST(WholeValueLinearTable, GivesTheComputedValueForEveryInput)
{
    const WholeValueLinearTable table;
    for (int i = 0; i <= 255; ++i)
        EXPECT_TRUE(sameBits(table(static_cast<float>(i)), computed(static_cast<float>(i)))) << i;
    const float others[] = {0.5f, 20.655f, 254.99998f, 255.5f, 256.0f, 1e9f, -1.0f, -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float v : others)
        EXPECT_TRUE(sameBits(table(v), computed(v))) << v;
}

} // namespace
} // namespace quorvane
