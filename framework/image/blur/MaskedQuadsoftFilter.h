#pragma once
// Rectangular mean filter whose width and height vary per pixel with the distance between a
// map channel and a focus level. A double-precision summed-area table of the linear,
// premultiplied source and the edge-aware block sum keep the cost per pixel independent of the
// rectangle's size. The table and the output rows run in fixed steps on the host's threads:
// the table's rows first each alone (their own running sums), then blocks of columns adding
// the row above, the same additions in the same order however they are split. Only the band of
// table rows that the output rows in work can reach is kept, rolling down the image (the whole
// table where rows wrap).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "image/blur/BlurSettings.h"
#include "image/blur/ChannelLanes.h"
#include "image/ChannelConversion.h"
#include "image/ChannelStore.h"
#include "image/EdgeMode.h"
#include "image/HostBuffer.h"
#include "image/blur/LinearLight.h"
#include "image/blur/MapChannel.h"
#include "image/PixelArray.h"
#include "image/Premultiply.h"
#include "image/QuorvaneFilter.h"
#include "image/blur/SummedAreaTable.h"
#include "numeric/ProcessorFeatures.h"

namespace quorvane {

template <class Array>
class MaskedQuadsoftFilter : public QuorvaneFilter {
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
    int mapOffsetX = 0;
    int mapOffsetY = 0;

    // Blurs the area source and destination share; radiusX and radiusY become pixels of this
    // image. Out of memory returns outOfMemoryError() before the destination is touched; a
    // refused progress report stops the filter (rows of the step in work may then be written
    // beyond the refused one).
    int run(int pass, int passCount);

    // Loop callbacks: one row's own running sums of the table step in work, one block of
    // kTableColumns columns of that step added down, one output row of the step in work.
    int tableRow(int index, int count, int threadIndex);
    int tableColumns(int index, int count, int threadIndex);
    int outputRow(int index, int rows, int threadIndex);
    static constexpr int kStepRows = 16;
    static constexpr int kTableColumns = 64;
    // Output pixels (and table samples) whose curves are applied together; their scratch, some
    // 15 KB, lies on the stack.
    static constexpr int kChunk = 32;

private:
    // One axis of a rectangle [centre − r, centre + r]: cells first + 1 … last count fully, cell
    // first with weight low, cell last + 1 with weight high.
    struct Span {
        std::int64_t first;
        std::int64_t last;
        double low;
        double high;
    };

    // The radius along one axis of a pixel whose map value is m.
    double radiusAt(double m, double radius) const
    {
        const float dist = static_cast<float>(std::fabs(m - focus));
        return limitPixelRadius(dist * radius);
    }
    int tableSlots(std::int64_t reach) const;

    static Span span(int centre, double r)
    {
        const double p0 = centre - r;
        const double p1 = centre + r;
        const double floor0 = std::floor(p0);
        const double floor1 = std::floor(p1);
        return {static_cast<std::int64_t>(floor0), static_cast<std::int64_t>(floor1),
                1 - (p0 - floor0), p1 - floor1};
    }

    // A sample as a, r, g, b, premultiplied when the source is straight; its colour decoded
    // already where a table gives it, else still to be decoded when gamma is on (returns true
    // then).
    bool readLinear(const Pixel& p, double c[4]) const
    {
        const Channels read = readSample(p);
        c[0] = read.a;
        if constexpr (MAX == 255) {
            const double* row = linearValues_ + 256 * (source.premultiplied ? 255 : p.alpha());
            c[1] = row[p.red()];
            c[2] = row[p.green()];
            c[3] = row[p.blue()];
            return false;
        } else if constexpr (MAX == 32768) {
            // Opaque (alpha × 2^-15 is exactly 1) or already premultiplied: by code alone.
            if (source.premultiplied || p.alpha() == MAX) {
                c[1] = linearValues_[p.red()];
                c[2] = linearValues_[p.green()];
                c[3] = linearValues_[p.blue()];
                return false;
            }
        }
        Channels premultiplied = read;
        if (!source.premultiplied)
            premultiply<MAX>(premultiplied);
        c[1] = premultiplied.r;
        c[2] = premultiplied.g;
        c[3] = premultiplied.b;
        return gamma;
    }

    // Colours (r, g, b of a sample as readLinear gives it) still to be decoded, decoded
    // together in place.
    template <int Capacity>
    class PendingDecode {
    public:
        void add(double c[4])
        {
            values_[3 * size_] = c[1];
            values_[3 * size_ + 1] = c[2];
            values_[3 * size_ + 2] = c[3];
            targets_[size_++] = c;
        }
        void decode()
        {
            if (size_ == 0)
                return;
            decodeLinearRun<MAX>(values_, static_cast<std::size_t>(3 * size_));
            for (int i = 0; i < size_; ++i) {
                targets_[i][1] = values_[3 * i];
                targets_[i][2] = values_[3 * i + 1];
                targets_[i][3] = values_[3 * i + 2];
            }
            size_ = 0;
        }

    private:
        double values_[3 * Capacity];
        double* targets_[Capacity];
        int size_ = 0;
    };

    // The weighted sums of a rectangle, their total weight, and whether any sample in it with a
    // weight above 0 is nonzero.
    struct Mean {
        double sum[4] = {0, 0, 0, 0};
        double total = 0;
        bool nonzero = false;
    };

    // One output pixel's rectangle, and its four corner cells (first, first), (last + 1,
    // first), (first, last + 1), (last + 1, last + 1) with their weights and samples.
    struct Rectangle {
        Span sx;
        Span sy;
        bool inside;
        double cornerWeight[4];
        double corner[4][4];
    };

    static bool isNonzero(const double c[4]) { return c[0] != 0 || c[1] != 0 || c[2] != 0 || c[3] != 0; }

    // One axis of the rectangle as runs: the full cells, the low border cell, the high one.
    struct SpanRuns {
        EdgeRunList full;
        EdgeRunList low;
        EdgeRunList high;
        std::int64_t fullCells;
    };
    static void spanRuns(int mode, int n, const Span& span, SpanRuns& runs)
    {
        blockSumRuns(mode, n, span.first, span.last, runs.full);
        blockSumRuns(mode, n, span.first - 1, span.first, runs.low);
        blockSumRuns(mode, n, span.last, span.last + 1, runs.high);
        runs.fullCells = span.last - span.first;
    }
    void addStrip(const EdgeRunList& columns, const EdgeRunList& rows, double cells, double weight,
                  Mean& mean) const;
    static void addCorner(double weight, const double c[4], Mean& mean);
    void setRectangle(int x, int y, Rectangle& rect) const;
    template <int Capacity>
    void readCorners(Rectangle& rect, PendingDecode<Capacity>& pending) const;
    // Asks for the table entries and corner samples an inside rectangle reads before they are
    // needed: they lie on rows far apart.
    void prefetchRectangle(const Rectangle& rect) const
    {
        if (!rect.inside)
            return;
        const int columns[2] = {static_cast<int>(rect.sx.first) - 1, static_cast<int>(rect.sx.last)};
        const int rows[4] = {static_cast<int>(rect.sy.first) - 1, static_cast<int>(rect.sy.first),
                             static_cast<int>(rect.sy.last), static_cast<int>(rect.sy.last) + 1};
        for (int row : rows)
            for (int column : columns) {
                __builtin_prefetch(table_->cellAt(column, row));
                __builtin_prefetch(table_->cellAt(column + 1, row) + 3);
            }
        for (int column : columns) {
            __builtin_prefetch(&source.at(column + 1, rows[1]));
            __builtin_prefetch(&source.at(column + 1, rows[3]));
        }
    }
    void insideMeans(const Rectangle* rects, int n, double (*sums)[4], double* totals, bool* held) const;
    Mean edgeMean(const Rectangle& rect) const;
    void outputChunk(int x0, int n, int y, Pixel* out) const;

    int width_ = 0;
    int height_ = 0;
    int modeX_ = EdgeClamp;
    int modeY_ = EdgeClamp;
    int tableFirst_ = 0;
    int tableLast_ = 0;
    int outputFirst_ = 0;
    SummedAreaTable* table_ = nullptr;
    NonzeroCountTable* nonzero_ = nullptr;
    // As readLinear reads them: 8-bit, every code premultiplied by every alpha (by none for a
    // premultiplied source, row 255) and decoded; 16-bit, every code decoded, for opaque or
    // premultiplied samples.
    const double* linearValues_ = nullptr;
    // Float samples with gamma on, decoded once as the table's rows are built, kept in the
    // band's slots for the corners (null otherwise: their samples are read from tables).
    double* decoded_ = nullptr;
    const std::size_t* rowStarts_ = nullptr;
};

template <class Array>
void MaskedQuadsoftFilter<Array>::addCorner(double weight, const double c[4], Mean& mean)
{
    if (!(weight > 0))
        return;
    for (int k = 0; k < 4; ++k)
        mean.sum[k] += weight * c[k];
    mean.total += weight;
    mean.nonzero = mean.nonzero || isNonzero(c);
}

template <class Array>
void MaskedQuadsoftFilter<Array>::addStrip(const EdgeRunList& columns, const EdgeRunList& rows, double cells,
                                            double weight, Mean& mean) const
{
    if (!(weight > 0) || cells == 0)
        return;
    addBlockSum(*table_, columns, rows, weight, mean.sum);
    mean.total += cells * weight;
    mean.nonzero = mean.nonzero || holdsNonzero(*nonzero_, columns, rows);
}

// The rectangle of output pixel (x, y). It lies inside when every cell its strips and corners
// read lies within the image, its first cells one in from the top and left (so that each block
// has all four table entries) and each corner carries a weight exactly when both its axes do;
// then its cells of weight above 0 are the columns first … last (+ 1 with a high weight) by
// the rows alike, and one count over them tells whether it holds a nonzero sample.
template <class Array>
void MaskedQuadsoftFilter<Array>::setRectangle(int x, int y, Rectangle& rect) const
{
    const int mx = x + mapOffsetX;
    const int my = y + mapOffsetY;
    const double m = mapCovers(map, mx, my) ? mapChannelValue(map.at(mx, my), mapChannel) : 0.0;
    rect.sx = span(x, radiusAt(m, radiusX));
    rect.sy = span(y, radiusAt(m, radiusY));
    const Span& sx = rect.sx;
    const Span& sy = rect.sy;
    rect.cornerWeight[0] = sx.low * sy.low;
    rect.cornerWeight[1] = sx.high * sy.low;
    rect.cornerWeight[2] = sx.low * sy.high;
    rect.cornerWeight[3] = sx.high * sy.high;
    const bool lowX = sx.low > 0, highX = sx.high > 0, lowY = sy.low > 0, highY = sy.high > 0;
    rect.inside = sx.first >= 1 && sx.last + 1 < width_ && sy.first >= 1 && sy.last + 1 < height_ && lowX &&
                  lowY && (rect.cornerWeight[0] > 0) && (rect.cornerWeight[1] > 0) == highX &&
                  (rect.cornerWeight[2] > 0) == highY && (rect.cornerWeight[3] > 0) == (highX && highY);
}

// The samples of the corners that carry a weight; colours still to be decoded go to pending.
template <class Array>
template <int Capacity>
void MaskedQuadsoftFilter<Array>::readCorners(Rectangle& rect, PendingDecode<Capacity>& pending) const
{
    const std::int64_t columns[4] = {rect.sx.first, rect.sx.last + 1, rect.sx.first, rect.sx.last + 1};
    const std::int64_t rows[4] = {rect.sy.first, rect.sy.first, rect.sy.last + 1, rect.sy.last + 1};
    for (int k = 0; k < 4; ++k) {
        if (!(rect.cornerWeight[k] > 0))
            continue;
        int column = static_cast<int>(columns[k]);
        int row = static_cast<int>(rows[k]);
        resolveEdgeIndex(modeX_, width_, column);
        resolveEdgeIndex(modeY_, height_, row);
        if (decoded_) {
            const double* sample = decoded_ + 4 * (rowStarts_[row] + static_cast<std::size_t>(column));
            for (int c = 0; c < 4; ++c)
                rect.corner[k][c] = sample[c];
            continue;
        }
        if (readLinear(source.at(column, row), rect.corner[k]))
            pending.add(rect.corner[k]);
    }
}

// The means' sums and total weights of the rectangles of a chunk that lie inside, read straight
// from the table: the blocks, weights and order of edgeMean (each block bd − ad − bc + ac, its
// weight times it added to the sum), each table entry loaded once; one count over the cells of
// weight above 0 tells whether a rectangle holds a nonzero sample. Built also for AVX2.
template <class Array>
void MaskedQuadsoftFilter<Array>::insideMeans(const Rectangle* rects, int n, double (*sums)[4], double* totals,
                                               bool* held) const
{
    for (int i = 0; i < n; ++i) {
        const Rectangle& rect = rects[i];
        if (!rect.inside)
            continue;
        const Span& sx = rect.sx;
        const Span& sy = rect.sy;
        const std::size_t cF = static_cast<std::size_t>(sx.first), cL = static_cast<std::size_t>(sx.last);
        const int rF = static_cast<int>(sy.first), rL = static_cast<int>(sy.last);
        const double fullX = static_cast<double>(sx.last - sx.first);
        const double fullY = static_cast<double>(sy.last - sy.first);
        // Table rows before, first, last and after; columns likewise.
        const double* const rB = table_->cellAt(0, rF - 1);
        const double* const rFirst = table_->cellAt(0, rF);
        const double* const rLast = table_->cellAt(0, rL);
        const double* const rA = table_->cellAt(0, rL + 1);
        const std::size_t b = 4 * (cF - 1), f = 4 * cF, l = 4 * cL, a = 4 * (cL + 1);
        ChannelQuad firstF, firstL, lastF, lastL;
        loadQuad(rFirst + f, firstF);
        loadQuad(rFirst + l, firstL);
        loadQuad(rLast + f, lastF);
        loadQuad(rLast + l, lastL);
        ChannelQuad sum = {0, 0, 0, 0};
        double total = 0;
        const double cells = fullX * fullY;
        if (cells != 0) {
            sum += 1.0 * (lastL - lastF - firstL + firstF);
            total += cells * 1.0;
        }
        if (fullY != 0) {
            ChannelQuad firstB, lastB;
            loadQuad(rFirst + b, firstB);
            loadQuad(rLast + b, lastB);
            sum += sx.low * (lastF - lastB - firstF + firstB);
            total += fullY * sx.low;
            if (sx.high > 0) {
                ChannelQuad firstA, lastA;
                loadQuad(rFirst + a, firstA);
                loadQuad(rLast + a, lastA);
                sum += sx.high * (lastA - lastL - firstA + firstL);
                total += fullY * sx.high;
            }
        }
        if (fullX != 0) {
            ChannelQuad beforeF, beforeL;
            loadQuad(rB + f, beforeF);
            loadQuad(rB + l, beforeL);
            sum += sy.low * (firstL - firstF - beforeL + beforeF);
            total += fullX * sy.low;
            if (sy.high > 0) {
                ChannelQuad afterF, afterL;
                loadQuad(rA + f, afterF);
                loadQuad(rA + l, afterL);
                sum += sy.high * (afterL - afterF - lastL + lastF);
                total += fullX * sy.high;
            }
        }
        for (int k = 0; k < 4; ++k) {
            const double weight = rect.cornerWeight[k];
            if (weight > 0) {
                ChannelQuad corner;
                loadQuad(rect.corner[k], corner);
                sum += weight * corner;
                total += weight;
            }
        }
        storeQuad(sums[i], sum);
        totals[i] = total;
        // The first corner always carries a weight: when its sample is nonzero, so is the count.
        if (isNonzero(rect.corner[0])) {
            held[i] = true;
            continue;
        }
        const std::size_t x0 = cF - 1, x1 = cL + (sx.high > 0 ? 1 : 0);
        const std::int32_t* const c0 = nonzero_->cellAt(0, rF - 1);
        const std::int32_t* const c1 = nonzero_->cellAt(0, rL + (sy.high > 0 ? 1 : 0));
        const std::int64_t count = static_cast<std::int64_t>(c1[x1]) - c1[x0] - c0[x1] + c0[x0];
        held[i] = count > 0;
    }
}

// Any rectangle, its strips as runs of the edge mode.
template <class Array>
typename MaskedQuadsoftFilter<Array>::Mean MaskedQuadsoftFilter<Array>::edgeMean(const Rectangle& rect) const
{
    SpanRuns columns, rows;
    spanRuns(modeX_, width_, rect.sx, columns);
    spanRuns(modeY_, height_, rect.sy, rows);
    const double fullX = static_cast<double>(columns.fullCells);
    const double fullY = static_cast<double>(rows.fullCells);
    Mean mean;
    // Corners first: a nonzero one spares the strips' counts.
    for (int k = 0; k < 4; ++k)
        mean.nonzero = mean.nonzero || (rect.cornerWeight[k] > 0 && isNonzero(rect.corner[k]));
    addStrip(columns.full, rows.full, fullX * fullY, 1.0, mean);
    addStrip(columns.low, rows.full, fullY, rect.sx.low, mean);
    addStrip(columns.high, rows.full, fullY, rect.sx.high, mean);
    addStrip(columns.full, rows.low, fullX, rect.sy.low, mean);
    addStrip(columns.full, rows.high, fullX, rect.sy.high, mean);
    for (int k = 0; k < 4; ++k)
        addCorner(rect.cornerWeight[k], rect.corner[k], mean);
    return mean;
}

// Pixels x0 … x0 + n − 1 of row y. A rectangle holding no nonzero sample is stored as 0: its
// sums would be 0 but for the rounding of the table. Otherwise the mean's channels above MAX
// become MAX; encoded; back to straight colour when the destination is; stored through
// storeChannel.
template <class Array>
void MaskedQuadsoftFilter<Array>::outputChunk(int x0, int n, int y, Pixel* out) const
{
    Rectangle rects[kChunk];
    PendingDecode<4 * kChunk> pending;
    runKernel([&] {
        for (int i = 0; i < n; ++i) {
            setRectangle(x0 + i, y, rects[i]);
            prefetchRectangle(rects[i]);
        }
        for (int i = 0; i < n; ++i)
            readCorners(rects[i], pending);
    });
    pending.decode();

    double sums[kChunk][4];
    double totals[kChunk];
    bool held[kChunk];
    for (int i = 0; i < n; ++i) {
        if (rects[i].inside)
            continue;
        const Mean mean = edgeMean(rects[i]);
        for (int k = 0; k < 4; ++k)
            sums[i][k] = mean.sum[k];
        totals[i] = mean.total;
        held[i] = mean.nonzero;
    }

    constexpr double max = MAX;
    Channels means[kChunk];
    double colours[3 * kChunk];
    int count = 0;
    runKernel([&] {
        insideMeans(rects, n, sums, totals, held);
        for (int i = 0; i < n; ++i) {
            if (!held[i])
                continue;
            double* sum = sums[i];
            if (totals[i] != 0)
                for (int k = 0; k < 4; ++k)
                    sum[k] /= totals[i];
            means[i] = {std::min(sum[0], max), std::min(sum[1], max), std::min(sum[2], max),
                        std::min(sum[3], max)};
            colours[count++] = means[i].r;
            colours[count++] = means[i].g;
            colours[count++] = means[i].b;
        }
    });
    if (gamma)
        encodeLinearRun<MAX>(colours, static_cast<std::size_t>(count));
    runKernel([&] {
        int next = 0;
        for (int i = 0; i < n; ++i) {
            Pixel& pixel = out[x0 + i];
            if (!held[i]) {
                pixel.alpha() = pixel.red() = pixel.green() = pixel.blue() = 0;
                continue;
            }
            Channels c = means[i];
            c.r = colours[next++];
            c.g = colours[next++];
            c.b = colours[next++];
            if (!destination.premultiplied)
                unpremultiply<MAX>(c);
            storeChannels(pixel, c);
        }
    });
}

template <class Array>
int MaskedQuadsoftFilter<Array>::run(int pass, int passCount)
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
    radiusX = pixelRadius(radiusX, pixelSizeX);
    radiusY = pixelRadius(radiusY, pixelSizeY);

    // Output row y reads table rows y − reach … y + reach at most: its radius is largest where
    // the map value lies farthest from the focus, at 0 or 1 (one row more for the block sums'
    // row before, and one to spare).
    const double largestRadiusY = std::max(radiusAt(0.0, radiusY), radiusAt(1.0, radiusY));
    const std::int64_t reach = static_cast<std::int64_t>(std::ceil(largestRadiusY)) + 2;
    const int slots = tableSlots(reach);

    // Doubles: single precision loses the low bits of the entries far down and right, which
    // shows as banded noise on a flat picture of HD size.
    HostBuffer<double> cells(host, static_cast<std::size_t>(w) * slots * 4);
    if (!cells)
        return host->outOfMemoryError();
    HostBuffer<std::int32_t> counts(host, static_cast<std::size_t>(w) * slots);
    if (!counts)
        return host->outOfMemoryError();
    HostBuffer<std::size_t> rowStarts(host, static_cast<std::size_t>(h));
    if (!rowStarts)
        return host->outOfMemoryError();
    // Only where a band is kept: a whole table's worth more would double the memory.
    const bool keepDecoded = !Pixel::isInteger && gamma && slots < h;
    HostBuffer<double> decoded(host, keepDecoded ? static_cast<std::size_t>(w) * slots * 4 : 1);
    if (!decoded)
        return host->outOfMemoryError();
    decoded_ = keepDecoded ? decoded.get() : nullptr;
    rowStarts_ = rowStarts.get();
    HostBuffer<double> linearValues(host, Pixel::isInteger ? 65536 : 1);
    if (!linearValues)
        return host->outOfMemoryError();
    linearValues_ = linearValues.get();
    if constexpr (MAX == 32768) {
        for (int code = 0; code < 65536; ++code)
            linearValues[code] = code;
    }
    if constexpr (MAX == 255) {
        for (int alpha = 0; alpha < 256; ++alpha) {
            for (int code = 0; code < 256; ++code) {
                Channels c{static_cast<double>(alpha), static_cast<double>(code), 0, 0};
                if (!source.premultiplied)
                    premultiply<MAX>(c);
                linearValues[256 * alpha + code] = c.r;
            }
        }
    }
    if (Pixel::isInteger && gamma)
        decodeLinearRun<MAX>(linearValues.get(), 65536);
    fillRowStarts(rowStarts.get(), w, h, slots);
    SummedAreaTable table(cells.get(), w, h, rowStarts.get());
    NonzeroCountTable nonzero(counts.get(), w, h, rowStarts.get());
    table_ = &table;
    nonzero_ = &nonzero;
    // Progress: each table row once its step is built and each output row once its step is
    // written, counted in the order of the work, 2h reports in all.
    int reported = 0;
    auto report = [&](int lines) {
        for (int i = 0; i < lines; ++i) {
            const int done = reportSubPass(reported++, h, 0, 2, 0);
            if (stopped(done))
                return done;
        }
        return host->noError();
    };
    int built = 0;
    for (int first = 0; first < h; first += kStepRows) {
        const int last = std::min(first + kStepRows, h) - 1;
        // Rows wrap from the top to the bottom: then the whole table first.
        const int needed =
            modeY_ == EdgeWrap ? h - 1 : static_cast<int>(std::min<std::int64_t>(h - 1, last + reach));
        while (built <= needed) {
            tableFirst_ = built;
            tableLast_ = std::min(built + kStepRows - 1, needed);
            result = iterateRows(tableLast_ - built + 1, &MaskedQuadsoftFilter::tableRow);
            if (stopped(result))
                return result;
            result = iterateRows((w + kTableColumns - 1) / kTableColumns, &MaskedQuadsoftFilter::tableColumns);
            if (stopped(result))
                return result;
            result = report(tableLast_ - built + 1);
            if (stopped(result))
                return result;
            built = tableLast_ + 1;
        }
        outputFirst_ = first;
        result = iterateRows(last - first + 1, &MaskedQuadsoftFilter::outputRow);
        if (stopped(result))
            return result;
        result = report(last - first + 1);
        if (stopped(result))
            return result;
    }
    return host->noError();
}

// Rows of the table kept at once: those an output step reads, kStepRows + 2 reach, each in
// slot row mod slots; the whole table where rows wrap or the band would be no smaller.
template <class Array>
int MaskedQuadsoftFilter<Array>::tableSlots(std::int64_t reach) const
{
    if (modeY_ == EdgeWrap)
        return height_;
    return static_cast<int>(std::min<std::int64_t>(height_, kStepRows + 2 * reach));
}

// Row tableFirst_ + index as its own running sums and running count of nonzero samples.
template <class Array>
int MaskedQuadsoftFilter<Array>::tableRow(int index, int, int)
{
    const int y = tableFirst_ + index;
    const Pixel* in = source.row(y);
    double* cells = table_->row(y);
    std::int32_t* counts = nonzero_->row(y);
    double* decodedRow = decoded_ ? decoded_ + 4 * rowStarts_[y] : nullptr;
    double rowSum[4] = {0, 0, 0, 0};
    std::int32_t rowCount = 0;
    double samples[kChunk][4];
    PendingDecode<kChunk> pending;
    for (int x0 = 0; x0 < width_; x0 += kChunk) {
        const int n = std::min(kChunk, width_ - x0);
        for (int i = 0; i < n; ++i)
            if (readLinear(in[x0 + i], samples[i]))
                pending.add(samples[i]);
        pending.decode();
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            for (int k = 0; k < 4; ++k) {
                rowSum[k] += samples[i][k];
                cells[4 * x + k] = rowSum[k];
            }
            rowCount += isNonzero(samples[i]) ? 1 : 0;
            counts[x] = rowCount;
            if (decodedRow)
                for (int k = 0; k < 4; ++k)
                    decodedRow[4 * x + k] = samples[i][k];
        }
    }
    return host->noError();
}

// Columns kTableColumns × index … of the rows of the table step in work, added down.
template <class Array>
int MaskedQuadsoftFilter<Array>::tableColumns(int index, int, int)
{
    const int x0 = index * kTableColumns;
    const int x1 = std::min(x0 + kTableColumns, width_) - 1;
    table_->accumulateDown(x0, x1, tableFirst_, tableLast_);
    nonzero_->accumulateDown(x0, x1, tableFirst_, tableLast_);
    return host->noError();
}

template <class Array>
int MaskedQuadsoftFilter<Array>::outputRow(int index, int, int)
{
    const int y = outputFirst_ + index;
    Pixel* out = destination.row(y);
    for (int x0 = 0; x0 < width_; x0 += kChunk)
        outputChunk(x0, std::min(kChunk, width_ - x0), y, out);
    return host->noError();
}

} // namespace quorvane
