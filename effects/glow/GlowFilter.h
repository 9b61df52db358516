#pragma once
// The standard glow: a separable tent-shaped mean with fractional radius, rows into an
// intermediate image, then columns into the destination (or back into the source). Mirror
// edges. Integer types truncate the rows and round the columns.

#include <algorithm>
#include <cstddef>

#include "GlowRadius.h"
#include "GlowStores.h"
#include "GlowVectors.h"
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
    // Runs the AVX2 build of the passes where the processor has it (the same bits as the
    // baseline build, which tests compare it with).
    bool wideVectors = true;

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
        wide_ = wideVectors && glowWideVectorsAvailable();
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
#if QUORVANE_GLOW_WIDE
        if (wide_)
            filterRowWide(y);
        else
#endif
            filterRowWith<false>(y);
        return reportSubPass(y, source.height, 0, 2, threadIndex);
    }

    template <bool Wide>
    void filterRowWith(int y)
    {
        Channel* out = reinterpret_cast<Channel*>(between_.row(y));
        filterTentLines<Channel, 1, Wide>(reinterpret_cast<const std::uint8_t*>(source.row(y)),
                                    sizeof(Pixel), 1, source.width, edgeMode, horizontal_,
                                    [out](int x, int, const Channels4d& c) {
                                        storeTruncated4<Channel, MAX, Wide>(out + 4 * x, c);
                                    });
    }

    int filterColumns(int group, int, int threadIndex)
    {
        const int first = group * kColumnGroup;
        const int lanes = std::min(kColumnGroup, source.width - first);
#if QUORVANE_GLOW_WIDE
        if (wide_)
            filterColumnsWide(first, lanes);
        else
#endif
            filterColumnsWith<false>(first, lanes);
        for (int lane = 0; lane < lanes; ++lane) {
            const int result = reportSubPass(first + lane, source.width, 1, 2, threadIndex);
            if (stopped(result))
                return result;
        }
        return host->noError();
    }

    template <bool Wide>
    void filterColumnsWith(int first, int lanes)
    {
        const Array& target = target_;
        filterTentLines<Channel, kColumnGroup, Wide>(
            reinterpret_cast<const std::uint8_t*>(between_.row(0) + first), between_.rowBytes,
            lanes, source.height, edgeMode, vertical_, [&target, first](int y, int j, const Channels4d& c) {
                Channel* out = reinterpret_cast<Channel*>(target.row(y) + first + j);
                storeRounded4<Channel, MAX, Wide>(out, c);
            });
    }

#if QUORVANE_GLOW_WIDE
    QUORVANE_GLOW_WIDE_BUILD void filterRowWide(int y) { filterRowWith<true>(y); }
    QUORVANE_GLOW_WIDE_BUILD void filterColumnsWide(int first, int lanes)
    {
        filterColumnsWith<true>(first, lanes);
    }
#endif

    Array between_;
    Array target_;
    TentWeights horizontal_;
    TentWeights vertical_;
    bool wide_ = false;
};

} // namespace quorvane
