#pragma once
// The standard glow: a separable tent-shaped mean with fractional radius, rows into an
// intermediate image, then columns into the destination (or back into the source). Mirror
// edges. Integer types truncate the rows and round the columns.

#include <algorithm>
#include <cstddef>

#include "GlowRadius.h"
#include "TentKernel.h"
#include "image/ChannelStore.h"
#include "image/EdgeMode.h"
#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"
#include "image/WorkingImage.h"

namespace quorvane {

template <class Array>
class GlowFilter : public QuorvaneFilter {
public:
    using Pixel = typename Array::pixel_type;
    using Channel = typename Array::channel_type;
    static constexpr int MAX = Array::MAX;
    // Columns filtered side by side by one callback, so that the column pass walks down runs
    // of neighbouring pixels rather than single pixels a row apart.
    static constexpr int kColumnGroup = 128;

    explicit GlowFilter(QuorvaneHost* host = nullptr) : QuorvaneFilter(host) {}

    Array source;
    Array intermediate;   // allocated by run when it has no data
    Array destination;    // when it has no data the result goes back into source
    double radiusX = 0;
    double radiusY = 0;
    int edgeMode = EdgeMirror;
    double pixelSizeX = 1;
    double pixelSizeY = 1;

    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        if (!source.hasPixels())
            return host->noError();
        WorkingImage<Array> owned(host);
        Array between = intermediate;
        if (!between.data) {
            const int result = owned.allocateLike(source);
            if (result != host->noError())
                return result;
            between = owned.array();
        }
        between_ = between;
        target_ = destination.data ? destination : source;
        horizontal_ = TentWeights::of(glowPixelRadius(radiusX, pixelSizeX));
        vertical_ = TentWeights::of(glowPixelRadius(radiusY, pixelSizeY));
        int result = iterateRows(source.height, &GlowFilter::filterRow);
        if (result == host->noError())
            result = iterateRows(columnGroups(), &GlowFilter::filterColumns);
        return result;
    }

private:
    int columnGroups() const { return (source.width + kColumnGroup - 1) / kColumnGroup; }

    int filterRow(int y, int, int threadIndex)
    {
        Channel* out = reinterpret_cast<Channel*>(between_.row(y));
        filterTentLines<Pixel, 1>(reinterpret_cast<const std::uint8_t*>(source.row(y)),
                                  sizeof(Pixel), 1, source.width, edgeMode, horizontal_,
                                  [out](int x, const double* c) {
                                      for (int ch = 0; ch < 4; ++ch)
                                          out[4 * x + ch] = truncated(c[ch]);
                                  });
        return reportSubPass(y, source.height, 0, 2, threadIndex);
    }

    int filterColumns(int group, int, int threadIndex)
    {
        const int first = group * kColumnGroup;
        const int lanes = std::min(kColumnGroup, source.width - first);
        const Array& target = target_;
        filterTentLines<Pixel, kColumnGroup>(
            reinterpret_cast<const std::uint8_t*>(between_.row(0) + first), between_.rowBytes,
            lanes, source.height, edgeMode, vertical_, [&target, first, lanes](int y, const double* c) {
                Channel* out = reinterpret_cast<Channel*>(target.row(y) + first);
                for (int j = 0; j < 4 * lanes; ++j)
                    out[j] = rounded(c[j]);
            });
        for (int lane = 0; lane < lanes; ++lane) {
            const int result = reportSubPass(first + lane, source.width, 1, 2, threadIndex);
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

    Array between_;
    Array target_;
    TentWeights horizontal_;
    TentWeights vertical_;
};

} // namespace quorvane
