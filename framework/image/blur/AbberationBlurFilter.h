#pragma once
// Mean filter along rows and then along columns whose red, green and blue channels average
// different fifths of the window, so that colours separate into fringes. The window's length
// can vary per pixel with a map channel. First and second running sums per line make the cost
// per pixel independent of the window. Rows, then columns, each computed alone, run in fixed
// steps on the host's threads.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "image/blur/AberrationLanes.h"
#include "image/blur/BlurSettings.h"
#include "image/ChannelConversion.h"
#include "image/ChannelStore.h"
#include "image/EdgeMode.h"
#include "image/blur/EdgeRuns.h"
#include "image/HostBuffer.h"
#include "image/blur/LinearLight.h"
#include "image/blur/MapChannel.h"
#include "image/PixelArray.h"
#include "image/Premultiply.h"
#include "image/QuorvaneFilter.h"
#include "image/WorkingImage.h"
#include "numeric/ProcessorFeatures.h"
#include "image/blur/RunningSums.h"

namespace quorvane {

// The window [x − L, x + L] of one pixel cut into fifths at p0 … p5.
struct AberrationCuts {
    double p[6];

    AberrationCuts(double x, double L)
    {
        p[0] = x - L;
        p[1] = p[0] + 0.4 * L;
        p[2] = p[0] + 0.8 * L;
        p[3] = p[0] + 1.2 * L;
        p[4] = p[0] + 1.6 * L;
        p[5] = x + L;
    }
};

// Red, green and blue each from its own part of the window, alpha from the whole; `inverted`
// mirrors the parts. Channels come back as a, r, g, b.
template <class Reader>
[[gnu::always_inline]] inline Channels aberrationMeans(const Reader& sums, const AberrationCuts& cuts, bool inverted)
{
    const double* p = cuts.p;
    Channels c;
    if (!inverted) {
        c.r = 0.5 * (boxMean(sums, p[0], p[1], 1) + 0.5 * downMean(sums, p[1], p[2], 1) +
                     0.5 * upMean(sums, p[4], p[5], 1));
        c.g = (0.5 * upMean(sums, p[0], p[1], 2) + boxMean(sums, p[1], p[2], 2) +
               boxMean(sums, p[2], p[3], 2) + 0.5 * downMean(sums, p[3], p[4], 2)) /
              3;
        c.b = 0.4 * (0.5 * upMean(sums, p[2], p[3], 3) + boxMean(sums, p[3], p[4], 3) +
                     boxMean(sums, p[4], p[5], 3));
    } else {
        c.r = 0.5 * (boxMean(sums, p[4], p[5], 1) + 0.5 * upMean(sums, p[3], p[4], 1) +
                     0.5 * downMean(sums, p[0], p[1], 1));
        c.g = (0.5 * downMean(sums, p[4], p[5], 2) + boxMean(sums, p[3], p[4], 2) +
               boxMean(sums, p[2], p[3], 2) + 0.5 * upMean(sums, p[1], p[2], 2)) /
              3;
        c.b = 0.4 * (0.5 * downMean(sums, p[2], p[3], 3) + boxMean(sums, p[1], p[2], 3) +
                     boxMean(sums, p[0], p[1], 3));
    }
    c.a = boxMean(sums, p[0], p[5], 0);
    return c;
}

// The means read no sample beyond these positions (the interval adjustments and the partial
// steps of Down and Up reach two beyond the window).
inline std::int64_t aberrationReachFirst(const AberrationCuts& cuts)
{
    return static_cast<std::int64_t>(std::floor(cuts.p[0])) - 3;
}
inline std::int64_t aberrationReachLast(const AberrationCuts& cuts)
{
    return static_cast<std::int64_t>(std::floor(cuts.p[5])) + 4;
}

// Where every sample the means can reach is zero they are 0, without the rounding that
// interpolating the running sums leaves.
inline Channels aberrationMeans(const RunningSums& sums, const AberrationCuts& cuts, bool inverted)
{
    const std::int64_t first = aberrationReachFirst(cuts);
    const std::int64_t last = aberrationReachLast(cuts);
    if (!sums.anyNonzero(first, last))
        return Channels{};
    if (sums.stores(first, last))
        return aberrationMeans(RunningSums::Stored(sums), cuts, inverted);
    return aberrationMeans<RunningSums>(sums, cuts, inverted);
}

template <class Array>
class AbberationBlurFilter : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;
    using Pixel = typename Array::pixel_type;
    using Channel = typename Array::channel_type;
    static constexpr int MAX = Array::MAX;

    Array source;
    Array destination;
    Array map;
    double radiusX = 0;
    double radiusY = 0;
    double pixelSizeX = 1;
    double pixelSizeY = 1;
    double focus = 0;
    int edgeModeX = EdgeClamp;
    int edgeModeY = EdgeClamp;
    int mapChannel = MapLuminance;
    bool gamma = false;
    bool invertX = false;
    bool invertY = false;

    // Blurs the area source and destination share. Out of memory returns outOfMemoryError()
    // before the destination is touched; a refused progress report stops the filter (lines of
    // the step in work may then be written beyond the refused one).
    int run(int pass, int passCount);

    // Band callbacks: one row, or one group of kColumnGroup columns, with the line buffers of
    // its place in the step.
    int horizontalItem(int y, int rows, int threadIndex);
    int verticalItem(int group, int groups, int threadIndex);
    static constexpr int kStepLines = 8;
    // Columns read and written side by side, a row's piece of them at a time, rather than a
    // pixel a row apart.
    static constexpr int kColumnGroup = 8;

private:
    // The scratch of one line in work: its running sums, its pixels' window half-lengths and
    // their means, channel c of pixel i at means[c][i].
    struct LineScratch {
        RunningSums sums;
        double* lengths;
        double* means[4];
    };

    // Stored positions 1 − extent … length + extent − 1 of a line of `length` samples: the
    // margin, but never more than a line's ends need before the repetition of the edge mode
    // gives every further position.
    static std::int64_t lineExtent(int margin, int length)
    {
        return std::min<std::int64_t>(margin, 4 * static_cast<std::int64_t>(length) + 4);
    }

    // The window half-length at (x, y): the radius, shortened by the map where it has a pixel.
    double windowLength(int x, int y, double radius) const
    {
        const int mx = x - map.originX + source.originX;
        const int my = y - map.originY + source.originY;
        if (!mapCovers(map, mx, my))
            return radius;
        return std::fabs(mapChannelValue(map.at(mx, my), mapChannel) - focus) * radius;
    }

    // Whether the map holds any pixel of row y (column x) of the source.
    bool mapCoversRow(int y) const
    {
        const int my = y - map.originY + source.originY;
        return map.valid && map.hasPixels() && my >= 0 && my < map.height;
    }
    bool mapCoversColumn(int x) const
    {
        const int mx = x - map.originX + source.originX;
        return map.valid && map.hasPixels() && mx >= 0 && mx < map.width;
    }

    // A curve of linear light over a run of channel values, in place.
    template <LinearCurve Curve>
    void applyCurve(double* values, int n) const
    {
        if constexpr (Pixel::isInteger) {
            const LinearLightCurve<MAX>& curve = Curve == LinearCurve::Decode ? decode_ : encode_;
            if (curve.table)
                for (int i = 0; i < n; ++i)
                    values[i] = curve(values[i]);
        } else if (gamma) {
            applyLinearRun<MAX, Curve>(values, static_cast<std::size_t>(n));
        }
    }

    void horizontalRow(int y, LineScratch& line, float* buffer) const;
    // Column x from its samples (channel c of row y at column[c × height + y]); pixel y of
    // the result goes to out[y × stride].
    void verticalColumn(int x, LineScratch& line, const float* column, Pixel* out, int stride) const;
    // The stored positions beyond the line's `length` samples take the samples the edge mode
    // gives them.
    static void extendSamples(RunningSums& sums, int mode, int length);
    // Every pixel's means of a line of n pixels; `lengths` null when each window's half-length
    // is `length`.
    void lineMeans(const LineScratch& line, int n, double length, const double* lengths, bool inverted) const;
    template <int Build>
    [[gnu::always_inline]] inline static void lineMeansWith(const LineScratch& line, int n, double length,
                                                     const double* lengths, bool inverted);
    static void lineMeansPlain(const LineScratch& line, int n, double length, const double* lengths, bool inverted);
    QUORVANE_TARGET_AVX2 [[gnu::flatten]] static void lineMeansWide(const LineScratch& line, int n, double length,
                                                                    const double* lengths, bool inverted);
    LineScratch lineSet(int set) const
    {
        const std::size_t doubles = lineLength_ * 4 * set;
        LineScratch line{RunningSums(lineSums_[0] + doubles, lineSums_[1] + doubles, lineSums_[2] + doubles,
                                     lineSums_[3] + doubles, lineNonzero_ + lineLength_ * set),
                         lineLengths_ + lineLength_ * set,
                         {}};
        for (int c = 0; c < 4; ++c)
            line.means[c] = lineMeans_ + doubles + lineLength_ * c;
        return line;
    }

    int width_ = 0;
    int height_ = 0;
    int modeX_ = EdgeClamp;
    int modeY_ = EdgeClamp;
    double rx_ = 0;
    double ry_ = 0;
    int margin_ = 3;
    bool wide_ = false;
    float* buffer_ = nullptr;
    double* lineSums_[4] = {};              // kStepLines sets of each running sum
    std::int64_t* lineNonzero_ = nullptr;
    double* lineLengths_ = nullptr;
    double* lineMeans_ = nullptr;
    float* groupColumns_ = nullptr;         // kStepLines sets of kColumnGroup columns' samples
    Pixel* groupPixels_ = nullptr;          // kStepLines sets of kColumnGroup columns' results
    std::size_t lineLength_ = 0;
    LinearLightCurve<MAX> decode_;
    LinearLightCurve<MAX> encode_;
};

template <class Array>
void AbberationBlurFilter<Array>::extendSamples(RunningSums& sums, int mode, int length)
{
    double* planes[4] = {sums.samples(0), sums.samples(1), sums.samples(2), sums.samples(3)};
    const std::int64_t lo = sums.lo();
    auto extend = [&](std::int64_t p) {
        int i = static_cast<int>(p);
        resolveEdgeIndex(mode, length, i);
        for (int c = 0; c < 4; ++c)
            planes[c][p - lo] = planes[c][i - lo];
    };
    for (std::int64_t p = lo; p < 0; ++p)
        extend(p);
    for (std::int64_t p = length; p <= sums.hi(); ++p)
        extend(p);
}

template <class Array>
template <int Build>
void AbberationBlurFilter<Array>::lineMeansWith(const LineScratch& line, int n, double length, const double* lengths,
                                                bool inverted)
{
    const RunningSums& sums = line.sums;
    double* const* means = line.means;
    const double lo = static_cast<double>(sums.lo());
    const double hi = static_cast<double>(sums.hi());
    auto onePixel = [&](int i) {
        const Channels c = aberrationMeans(sums, AberrationCuts(i, lengths ? lengths[i] : length), inverted);
        means[0][i] = c.a;
        means[1][i] = c.r;
        means[2][i] = c.g;
        means[3][i] = c.b;
    };
    int i = 0;
    // Lane indices are 32-bit.
    if (sums.hi() - sums.lo() < (std::int64_t{1} << 30)) {
        for (; i + 4 <= n; i += 4) {
            const Lanes4d x = {static_cast<double>(i), static_cast<double>(i + 1), static_cast<double>(i + 2),
                               static_cast<double>(i + 3)};
            Lanes4d L = {length, length, length, length};
            if (lengths)
                std::memcpy(&L, lengths + i, sizeof L);
            // The reach of aberrationReachFirst / aberrationReachLast, all stored.
            Lanes4d first, last;
            floorLanes<Build>(x - L, first);
            floorLanes<Build>(x + L, last);
            first -= 3.0;
            last += 4.0;
            const Lanes4l stored = (first >= lo) & (last <= hi);
            if (!everyLane<Build>(stored)) {
                for (int j = 0; j < 4; ++j)
                    onePixel(i + j);
                continue;
            }
            Lanes4d out[4];
            aberrationLanes<Build>(sums, x, L, inverted, out);
            // Where every sample a window reaches is zero its means are 0.
            const auto low = static_cast<std::int64_t>(std::min(std::min(first[0], first[1]), std::min(first[2], first[3])));
            const auto high = static_cast<std::int64_t>(std::max(std::max(last[0], last[1]), std::max(last[2], last[3])));
            if (sums.nonzeroCount(low, high) != high - low + 1) {
                for (int j = 0; j < 4; ++j)
                    if (sums.nonzeroCount(static_cast<std::int64_t>(first[j]), static_cast<std::int64_t>(last[j])) == 0)
                        for (int c = 0; c < 4; ++c)
                            out[c][j] = 0;
            }
            for (int c = 0; c < 4; ++c)
                std::memcpy(means[c] + i, &out[c], sizeof out[c]);
        }
    }
    for (; i < n; ++i)
        onePixel(i);
}

template <class Array>
void AbberationBlurFilter<Array>::lineMeansPlain(const LineScratch& line, int n, double length, const double* lengths,
                                                 bool inverted)
{
    lineMeansWith<0>(line, n, length, lengths, inverted);
}

template <class Array>
void AbberationBlurFilter<Array>::lineMeansWide(const LineScratch& line, int n, double length, const double* lengths,
                                                bool inverted)
{
    lineMeansWith<1>(line, n, length, lengths, inverted);
}

template <class Array>
void AbberationBlurFilter<Array>::lineMeans(const LineScratch& line, int n, double length, const double* lengths,
                                            bool inverted) const
{
    if (wide_)
        lineMeansWide(line, n, length, lengths, inverted);
    else
        lineMeansPlain(line, n, length, lengths, inverted);
}

template <class Array>
void AbberationBlurFilter<Array>::horizontalRow(int y, LineScratch& line, float* buffer) const
{
    const int w = width_;
    const std::int64_t extent = lineExtent(margin_, w);
    RunningSums& sums = line.sums;
    sums.setPositions(1 - extent, w + extent - 1, edgePeriod(modeX_, w));
    double* samples[4] = {sums.samples(0) + extent - 1, sums.samples(1) + extent - 1, sums.samples(2) + extent - 1,
                          sums.samples(3) + extent - 1};
    const Pixel* pixels = source.row(y);
    for (int x = 0; x < w; ++x) {
        Channels c = readSample(pixels[x]);
        if (!source.premultiplied)
            premultiply<MAX>(c);
        samples[0][x] = c.a;
        samples[1][x] = c.r;
        samples[2][x] = c.g;
        samples[3][x] = c.b;
    }
    for (int c = 1; c < 4; ++c)
        applyCurve<LinearCurve::Decode>(samples[c], w);
    extendSamples(sums, modeX_, w);
    sums.build();
    const bool mapped = mapCoversRow(y);
    if (mapped)
        for (int x = 0; x < w; ++x)
            line.lengths[x] = windowLength(x, y, rx_);
    lineMeans(line, w, rx_, mapped ? line.lengths : nullptr, invertX);
    constexpr double max = MAX;
    float* out = buffer + static_cast<std::size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x) {
        Channels c{line.means[0][x], line.means[1][x], line.means[2][x], line.means[3][x]};
        if constexpr (Pixel::isInteger) {
            c.r = std::clamp(c.r, 0.0, max);
            c.g = std::clamp(c.g, 0.0, max);
            c.b = std::clamp(c.b, 0.0, max);
        } else {
            c.r = std::max(c.r, 0.0);
            c.g = std::max(c.g, 0.0);
            c.b = std::max(c.b, 0.0);
        }
        out[4 * x + 0] = floatStore(c.a);
        out[4 * x + 1] = floatStore(c.r);
        out[4 * x + 2] = floatStore(c.g);
        out[4 * x + 3] = floatStore(c.b);
    }
}

template <class Array>
void AbberationBlurFilter<Array>::verticalColumn(int x, LineScratch& line, const float* column, Pixel* out,
                                                 int stride) const
{
    const int h = height_;
    const std::int64_t extent = lineExtent(margin_, h);
    RunningSums& sums = line.sums;
    sums.setPositions(1 - extent, h + extent - 1, edgePeriod(modeY_, h));
    for (int c = 0; c < 4; ++c) {
        double* samples = sums.samples(c) + extent - 1;
        const float* values = column + static_cast<std::size_t>(c) * h;
        for (int y = 0; y < h; ++y)
            samples[y] = values[y];
    }
    extendSamples(sums, modeY_, h);
    sums.build();
    const bool mapped = mapCoversColumn(x);
    if (mapped)
        for (int y = 0; y < h; ++y)
            line.lengths[y] = windowLength(x, y, ry_);
    lineMeans(line, h, ry_, mapped ? line.lengths : nullptr, invertY);
    constexpr double max = MAX;
    for (int c = 1; c < 4; ++c) {
        double* values = line.means[c];
        for (int y = 0; y < h; ++y) {
            if constexpr (Pixel::isInteger)
                values[y] = std::clamp(values[y], 0.0, max);
            else
                values[y] = std::max(values[y], 0.0);
        }
        applyCurve<LinearCurve::Encode>(values, h);
    }
    for (int y = 0; y < h; ++y) {
        Channels c{line.means[0][y], line.means[1][y], line.means[2][y], line.means[3][y]};
        const double brightest = std::max({c.r, c.g, c.b});
        if (brightest > c.a)
            c.a = std::min(brightest, max);
        if constexpr (Pixel::isInteger)
            c.a = std::clamp(c.a, 0.0, max);
        if (!destination.premultiplied)
            unpremultiply<MAX>(c);
        storeChannels(out[static_cast<std::size_t>(y) * stride], c);
    }
}

template <class Array>
int AbberationBlurFilter<Array>::run(int pass, int passCount)
{
    setPass(pass, passCount);
    int result = host->noError();
    width_ = std::min(source.width, destination.width);
    height_ = std::min(source.height, destination.height);
    if (!source.hasPixels() || !destination.hasPixels() || width_ <= 0 || height_ <= 0)
        return result;
    const int w = width_;
    const int h = height_;
    modeX_ = blurEdgeMode(edgeModeX);
    modeY_ = blurEdgeMode(edgeModeY);
    focus = focus > 0 ? std::min(focus, 1.0) : 0.0;
    rx_ = pixelRadius(radiusX, pixelSizeX);
    ry_ = pixelRadius(radiusY, pixelSizeY);
    margin_ = truncateToInt(std::max(rx_, ry_) + 3);
    wide_ = useWideKernels();

    LinearLightTables<MAX> tables;
    if constexpr (Pixel::isInteger) {
        // A refused table or a stopped fill ends the filter before the destination is touched.
        if (const int error = tables.build(host, gamma); stopped(error))
            return error;
        decode_ = tables.decoder();
        encode_ = tables.encoder();
    } else {
        decode_ = {nullptr, gamma, LinearCurve::Decode};
        encode_ = {nullptr, gamma, LinearCurve::Encode};
    }
    // The horizontal pass's image: linear, premultiplied, four floats per pixel.
    WorkingImage<ImageFloat> buffer(host);
    if (int error = buffer.allocate(w, h); stopped(error))
        return error;
    const std::int64_t line = std::max(w + 2 * lineExtent(margin_, w), h + 2 * lineExtent(margin_, h));
    lineLength_ = static_cast<std::size_t>(line);
    const std::size_t lineDoubles = lineLength_ * 4 * kStepLines;
    HostBuffer<double> forward(host, lineDoubles);
    HostBuffer<double> forwardSecond(host, lineDoubles);
    HostBuffer<double> backward(host, lineDoubles);
    HostBuffer<double> backwardSecond(host, lineDoubles);
    HostBuffer<std::int64_t> nonzero(host, lineLength_ * kStepLines);
    HostBuffer<double> lengths(host, lineLength_ * kStepLines);
    HostBuffer<double> means(host, lineDoubles);
    const std::size_t groupSize = static_cast<std::size_t>(kStepLines) * kColumnGroup * h;
    HostBuffer<float> groupColumns(host, groupSize * 4);
    HostBuffer<Pixel> groupPixels(host, groupSize);
    if (!forward || !forwardSecond || !backward || !backwardSecond || !nonzero || !lengths || !means ||
        !groupColumns || !groupPixels)
        return host->outOfMemoryError();
    groupColumns_ = groupColumns.get();
    groupPixels_ = groupPixels.get();
    buffer_ = reinterpret_cast<float*>(buffer.array().row(0));
    lineSums_[0] = forward.get();
    lineSums_[1] = forwardSecond.get();
    lineSums_[2] = backward.get();
    lineSums_[3] = backwardSecond.get();
    lineNonzero_ = nonzero.get();
    lineLengths_ = lengths.get();
    lineMeans_ = means.get();

    // The horizontal half counts as pass `pass` and the vertical half as pass `pass` + 1 of
    // passCount + 1.
    result = iterateInSteps(h, kStepLines, &AbberationBlurFilter::horizontalItem,
                            [&](int y) { return reportShare(y, h, pass, passCount + 1LL, 0); });
    if (stopped(result))
        return result;
    const int groups = (w + kColumnGroup - 1) / kColumnGroup;
    return iterateInSteps(groups, kStepLines, &AbberationBlurFilter::verticalItem, [&](int group) {
        const int last = std::min(w, (group + 1) * kColumnGroup);
        for (int x = group * kColumnGroup; x < last; ++x)
            if (int refused = reportShare(x, w, pass + 1LL, passCount + 1LL, 0); stopped(refused))
                return refused;
        return host->noError();
    });
}

template <class Array>
int AbberationBlurFilter<Array>::horizontalItem(int y, int, int)
{
    LineScratch line = lineSet(stepSlot(y, kStepLines));
    horizontalRow(y, line, buffer_);
    return host->noError();
}

template <class Array>
int AbberationBlurFilter<Array>::verticalItem(int group, int, int)
{
    const int slot = stepSlot(group, kStepLines);
    LineScratch line = lineSet(slot);
    const int h = height_;
    const int first = group * kColumnGroup;
    const int count = std::min(kColumnGroup, width_ - first);
    const std::size_t groupSize = static_cast<std::size_t>(kColumnGroup) * h;
    float* columns = groupColumns_ + groupSize * 4 * slot;
    Pixel* pixels = groupPixels_ + groupSize * slot;
    for (int y = 0; y < h; ++y) {
        const float* cells = buffer_ + (static_cast<std::size_t>(y) * width_ + first) * 4;
        for (int g = 0; g < count; ++g)
            for (int c = 0; c < 4; ++c)
                columns[(static_cast<std::size_t>(g) * 4 + c) * h + y] = cells[4 * g + c];
    }
    for (int g = 0; g < count; ++g)
        verticalColumn(first + g, line, columns + static_cast<std::size_t>(g) * 4 * h, pixels + g, count);
    for (int y = 0; y < h; ++y)
        std::memcpy(&destination.at(first, y), pixels + static_cast<std::size_t>(y) * count, count * sizeof(Pixel));
    return host->noError();
}

} // namespace quorvane
