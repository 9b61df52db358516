#pragma once
// Turns the colour of a float working image into linear light in place (alpha unchanged),
// row by row on the host's threads; every pixel is converted alone.

#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"
#include "image/blur/LinearLight.h"

namespace quorvane {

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
            row[x].red() = static_cast<float>(decodeLinear<MAX>(row[x].red()));
            row[x].green() = static_cast<float>(decodeLinear<MAX>(row[x].green()));
            row[x].blue() = static_cast<float>(decodeLinear<MAX>(row[x].blue()));
        }
        return reportRow(y, count, threadIndex);
    }
};

} // namespace quorvane
