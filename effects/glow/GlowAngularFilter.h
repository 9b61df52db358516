#pragma once
// The angular glow: a separable two-sided exponential decay computed by one-pole recursions
// (forward and backward along the rows into a float intermediate, then forward and backward
// along the columns back into the image), which gives a sharp centre and long, slowly fading
// arms. Nothing beyond the borders contributes.

#include <algorithm>
#include <cstddef>

#include "GlowRadius.h"
#include "image/ChannelStore.h"
#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"
#include "image/WorkingImage.h"

namespace quorvane {

// q + q² + … + q^K with q = 1 − 1/R and K the first exponent whose term is at most 0.0001 (that
// term included), by repeated products in double. R from 2 up (about 9.2 R terms).
inline double angularNormaliser(double R)
{
    const double q = 1 - 1 / R;
    double term = q;
    double sum = 0;
    for (;;) {
        sum += term;
        if (term <= 0.0001)
            return sum;
        term *= q;
    }
}

// The recursion's reach R on an axis: radius in pixels / 3 + 2, the radius in pixels held to
// kMaxGlowPixelRadius.
inline double angularReach(double radius, double pixelSize)
{
    const double pixels = glowPixelRadius(radius, pixelSize);
    if (!(pixels > 0))
        return 2;
    const double reach = pixels < kMaxGlowPixelRadius ? radius / (pixelSize * 3)
                                                       : kMaxGlowPixelRadius / 3;
    return reach + 2;
}

// The recursion factor u = 1 − 1.08/R in single precision.
inline float angularFactor(double R) { return static_cast<float>(1 - 1.08 / R); }

template <class Array>
class GlowAngularFilter : public QuorvaneFilter {
public:
    using Pixel = typename Array::pixel_type;
    using Channel = typename Array::channel_type;
    static constexpr int MAX = Array::MAX;
    using FloatPixel = PixelRGB<HostLayout, float, 1, 0, MAX>;
    using FloatArray = PixelArray<FloatPixel>;
    // Columns run side by side by one callback, so that the column passes walk down runs of
    // neighbouring pixels rather than single pixels a row apart.
    static constexpr int kColumnGroup = 128;

    explicit GlowAngularFilter(QuorvaneHost* host = nullptr) : QuorvaneFilter(host) {}

    Array image;                 // filtered in place
    FloatArray intermediate;     // allocated by run when it has no data
    double radiusX = 0;
    double radiusY = 0;
    double pixelSizeX = 1;
    double pixelSizeY = 1;

    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        int result = host->noError();
        if (!image.hasPixels())
            return result;
        WorkingImage<FloatArray> owned(host);
        between_ = intermediate;
        if (!between_.data) {
            result = owned.allocateLike(image);
            if (result != host->noError())
                return result;
            between_ = owned.array();
        }
        const double rx = angularReach(radiusX, pixelSizeX);
        const double ry = angularReach(radiusY, pixelSizeY);
        uRows_ = angularFactor(rx);
        uColumns_ = angularFactor(ry);
        // Both depend on the reach alone: once per run, not per line.
        normaliserRows_ = angularNormaliser(rx);
        normaliserColumns3_ = 3 * angularNormaliser(ry);
        result = iterateRows(image.height, &GlowAngularFilter::forwardRow);
        if (result == host->noError())
            result = iterateRows(image.height, &GlowAngularFilter::backwardRow);
        if (result == host->noError())
            result = iterateRows(columnGroups(), &GlowAngularFilter::forwardColumns);
        if (result == host->noError())
            result = iterateRows(columnGroups(), &GlowAngularFilter::backwardColumns);
        return result;
    }

private:
    int columnGroups() const { return (image.width + kColumnGroup - 1) / kColumnGroup; }

    // Progress of line `line` of sub-pass `sub` (0 … 3) of the four: line + N × sub + 4N × pass
    // out of 4N × passCount.
    int reportLine(int line, int lines, int sub, int threadIndex)
    {
        return reportSubPass(line, lines, sub, 4, threadIndex);
    }

    int forwardRow(int y, int, int threadIndex)
    {
        const Pixel* in = image.row(y);
        FloatPixel* out = between_.row(y);
        const float u = uRows_;
        float a[4] = {0, 0, 0, 0};
        for (int x = 0; x < image.width; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                a[ch] = (static_cast<float>(in[x].channels[ch]) + a[ch]) * u;
                out[x].channels[ch] = a[ch];
            }
        return reportLine(y, image.height, 0, threadIndex);
    }

    int backwardRow(int y, int, int threadIndex)
    {
        const Pixel* in = image.row(y);
        FloatPixel* out = between_.row(y);
        const float u = uRows_;
        const double n = normaliserRows_;
        float b[4] = {0, 0, 0, 0};
        for (int x = image.width - 1; x >= 0; --x)
            for (int ch = 0; ch < 4; ++ch) {
                b[ch] = (static_cast<float>(in[x].channels[ch]) + b[ch]) * u;
                const float sum = out[x].channels[ch] + b[ch];
                out[x].channels[ch] = static_cast<float>(sum / n);
            }
        return reportLine(y, image.height, 1, threadIndex);
    }

    int forwardColumns(int group, int, int threadIndex)
    {
        const int first = group * kColumnGroup;
        const int lanes = std::min(kColumnGroup, image.width - first);
        const float u = uColumns_;
        const double n3 = normaliserColumns3_;
        float a[kColumnGroup][4] = {};
        for (int y = 0; y < image.height; ++y) {
            const FloatPixel* in = between_.row(y) + first;
            Pixel* out = image.row(y) + first;
            for (int lane = 0; lane < lanes; ++lane)
                for (int ch = 0; ch < 4; ++ch) {
                    a[lane][ch] = (in[lane].channels[ch] + a[lane][ch]) * u;
                    out[lane].channels[ch] = truncated(a[lane][ch] / n3);
                }
        }
        return reportColumns(first, lanes, 2, threadIndex);
    }

    int backwardColumns(int group, int, int threadIndex)
    {
        const int first = group * kColumnGroup;
        const int lanes = std::min(kColumnGroup, image.width - first);
        const float u = uColumns_;
        const double n3 = normaliserColumns3_;
        float b[kColumnGroup][4] = {};
        for (int y = image.height - 1; y >= 0; --y) {
            const FloatPixel* in = between_.row(y) + first;
            Pixel* out = image.row(y) + first;
            for (int lane = 0; lane < lanes; ++lane)
                for (int ch = 0; ch < 4; ++ch) {
                    b[lane][ch] = (in[lane].channels[ch] + b[lane][ch]) * u;
                    const double sum = out[lane].channels[ch] + b[lane][ch] / n3;
                    out[lane].channels[ch] = rounded(sum);
                }
        }
        return reportColumns(first, lanes, 3, threadIndex);
    }

    int reportColumns(int first, int lanes, int sub, int threadIndex)
    {
        for (int lane = 0; lane < lanes; ++lane) {
            const int result = reportLine(first + lane, image.width, sub, threadIndex);
            if (stopped(result))
                return result;
        }
        return host->noError();
    }

    static Channel truncated(double v)
    {
        if constexpr (Pixel::isInteger)
            return integerStore<Channel, MAX>(v);
        else
            return floatStore(v);
    }

    static Channel rounded(double v)
    {
        if constexpr (Pixel::isInteger)
            return static_cast<Channel>(limit(v + 0.5, 0, MAX));
        else
            return floatStore(v);
    }

    FloatArray between_;
    float uRows_ = 0;
    float uColumns_ = 0;
    double normaliserRows_ = 1;
    double normaliserColumns3_ = 3;
};

} // namespace quorvane
