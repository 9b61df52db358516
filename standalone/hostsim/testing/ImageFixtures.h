#pragma once
// Small deterministic pictures and exact comparisons for the tests of every effect.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "hostsim/HostImage.h"
#include "hostsim/HostSimulation.h"

namespace quorvane::hostsim::testing {

inline double fullScale(int depth) { return depth == 8 ? 255.0 : depth == 16 ? 32768.0 : 1.0; }

// A tiny deterministic generator, so every run sees the same pictures.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // An integer 0 … n − 1.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t state_;
};

// Straight colours spread over the whole range. Integer depths get whole units; float gets
// multiples of 1/1024. Unless opaque, an eighth of the pixels is transparent, three eighths
// opaque and the rest partly covered.
inline void fillNoise(HostImage& image, std::uint32_t seed, bool opaque)
{
    Noise noise(seed);
    const double max = fullScale(image.depth());
    auto level = [&]() {
        return image.depth() == 32 ? noise.below(1025) / 1024.0
                                   : static_cast<double>(noise.below(static_cast<int>(max) + 1));
    };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            double alpha = max;
            if (!opaque) {
                const int kind = noise.below(8);
                alpha = kind == 0 ? 0.0 : kind < 4 ? max : level();
            }
            const double red = level();
            const double green = level();
            image.setPixel(x, y, alpha, red, green, level());
        }
    }
}

inline HostImage noiseImage(int width, int height, int depth, std::uint32_t seed, bool opaque,
                            int rowPadding = 0)
{
    HostImage image(width, height, depth, rowPadding);
    fillNoise(image, seed, opaque);
    return image;
}

// Every channel of every pixel equal, bit for bit.
inline ::testing::AssertionResult sameImage(const HostImage& actual, const HostImage& expected)
{
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            for (int c = 0; c < 4; ++c)
                if (!(actual.channel(x, y, c) == expected.channel(x, y, c)))
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << c << ": "
                           << actual.channel(x, y, c) << " instead of "
                           << expected.channel(x, y, c);
    return ::testing::AssertionSuccess();
}

// Every channel within `tolerance` (absolute).
inline ::testing::AssertionResult nearImage(const HostImage& actual, const HostImage& expected,
                                            double tolerance)
{
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            for (int c = 0; c < 4; ++c)
                if (!(std::fabs(actual.channel(x, y, c) - expected.channel(x, y, c)) <= tolerance))
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << c << ": "
                           << actual.channel(x, y, c) << " instead of "
                           << expected.channel(x, y, c);
    return ::testing::AssertionSuccess();
}

// Largest difference of one channel over the pixels [x0, x1) × [y0, y1).
inline double channelDifference(const HostImage& a, const HostImage& b, int c, int x0, int y0,
                                int x1, int y1)
{
    double worst = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            worst = std::max(worst, std::fabs(a.channel(x, y, c) - b.channel(x, y, c)));
    return worst;
}

// Every channel finite (float renders never write NaN or infinity).
inline ::testing::AssertionResult allFinite(const HostImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < 4; ++c)
                if (!std::isfinite(image.channel(x, y, c)))
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << c << " is "
                           << image.channel(x, y, c);
    return ::testing::AssertionSuccess();
}

// The render paths and depths a host offers: smart at 8, 16 and 32 bits, legacy at 8 and 16.
struct RenderSetup {
    int depth;
    RenderPath path;
};

inline const RenderSetup kSetups[] = {{8, RenderPath::Smart},
                                      {16, RenderPath::Smart},
                                      {32, RenderPath::Smart},
                                      {8, RenderPath::Legacy},
                                      {16, RenderPath::Legacy}};

inline std::string setupName(const RenderSetup& s)
{
    return std::string(s.path == RenderPath::Smart ? "Smart" : "Legacy") + std::to_string(s.depth);
}

inline void PrintTo(const RenderSetup& s, std::ostream* out) { *out << setupName(s); }

} // namespace quorvane::hostsim::testing
