#pragma once
// Turns the colour of a float working image into linear light in place (alpha unchanged),
// row by row on the host's threads; every pixel is converted alone.

#include <array>
#include <cmath>
#include <type_traits>

#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"
#include "image/blur/LinearLight.h"

namespace quorvane {

// The conversion of the whole channel values 0 … 255 of an 8-bit working image, worked out
// once: the same computation as for any other value, so a looked-up value is the computed one.
class WholeValueLinearTable {
public:
    static constexpr int kSize = 256;

    WholeValueLinearTable()
    {
        for (int i = 0; i < kSize; ++i)
            table_[i] = static_cast<float>(decodeLinear<255>(i));
    }

    // Channel v in linear light: looked up when v is a whole value the table holds.
    float operator()(float v) const
    {
        if (v >= 0 && v <= kSize - 1) {
            const int i = static_cast<int>(v);
            if (static_cast<float>(i) == v && !std::signbit(v))   // -0 keeps its sign
                return table_[i];
        }
        return static_cast<float>(decodeLinear<255>(v));
    }

private:
    std::array<float, kSize> table_;
};

template <class FloatArray>
class LinearLightFilter : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;
    static constexpr int MAX = FloatArray::MAX;

    FloatArray image;

    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        return iterateRows(image.height, &LinearLightFilter::processRow);
    }

    int processRow(int y, int count, int threadIndex)
    {
        auto* row = image.row(y);
        for (int x = 0; x < image.width; ++x) {
            row[x].red() = linear(row[x].red());
            row[x].green() = linear(row[x].green());
            row[x].blue() = linear(row[x].blue());
        }
        return reportRow(y, count, threadIndex);
    }

private:
    float linear(float v) const
    {
        if constexpr (MAX == 255)
            return wholeValues_(v);
        else
            return static_cast<float>(decodeLinear<MAX>(v));
    }

    // 8-bit working images mostly hold whole values (opaque or premultiplied-stored sources).
    struct Empty {};
    [[no_unique_address]] std::conditional_t<MAX == 255, WholeValueLinearTable, Empty> wholeValues_;
};

} // namespace quorvane
