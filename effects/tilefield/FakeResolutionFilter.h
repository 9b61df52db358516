#pragma once
// The mosaic on a tilted plane: a ray through every sample of the render meets the plane, the
// samples that fall in the same cell are averaged (splat), and every pixel takes the average of
// the cells its samples hit, blended with its own colour by the share of samples that hit
// (resolve). A map layer may change, per pixel, the cell size, the grid direction, the tilt of
// the plane or its axis.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "CellSplat.h"
#include "MosaicGeometry.h"
#include "SampleWalkCells.h"
#include "image/ChannelStore.h"
#include "image/HostBuffer.h"
#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"
#include "image/WorkingImage.h"

namespace quorvane {

template <class Array>
class FakeResolutionFilter : public QuorvaneFilter {
public:
    using Pixel = typename Array::pixel_type;
    static constexpr int MAX = Array::MAX;
    using Cell = MosaicCell<MAX>;
    using CellArray = PixelArray<Cell>;

    // What the map layer changes.
    static constexpr int kTargetCellSize = 1;
    static constexpr int kTargetDirection = 2;
    static constexpr int kTargetPlane = 3;

    using QuorvaneFilter::QuorvaneFilter;

    Array source;
    Array output;
    Array map;
    double originX = 0;         // pixels of the render, relative to the source
    double originY = 0;
    double direction = 0;       // radians
    double plane = 0;
    double tiltAxis = 0;
    double shearAxis = 0;
    double resolution = 15;     // cell size; cells per pixel once prepared
    double aspect = 0;
    double focal = 0.5;
    double rotationOffsetX = 0;
    double rotationOffsetY = 0;
    double gridOffsetX = 0;
    double gridOffsetY = 0;
    double shearStrength = 0;
    int samples = 1;
    double pixelSizeX = 1;
    double pixelSizeY = 1;
    double mapStrength = 1;
    int mapTarget = 1;
    // Partials a strip keeps per round; fixed, so that the order of additions is too.
    int partialsPerStrip = kPartialsPerStrip;

    int run(int progressStart, int progressCount)
    {
        useMap_ = false;
        return runPasses(progressStart, progressCount);
    }

    int runWithMap(int progressStart, int progressCount)
    {
        useMap_ = map.hasPixels();
        return runPasses(progressStart, progressCount);
    }

    // Band callbacks, run by the host's loop.
    int splatBand(int strip, int strips, int threadIndex);
    int mergeBand(int band, int bands, int threadIndex);
    int resolveBand(int band, int bands, int threadIndex);

private:
    // The plane set-up for the pixels of one band: fixed without the map, rebuilt for each
    // pixel whose map weight differs from the last one with it.
    struct PixelPlane {
        MosaicPlane base;       // the set-up without the map
        MosaicPlane plane;
        double weight = 0;      // the map weight `plane` was built for
        bool built = false;
        bool weighted = false;
    };

    int runPasses(int progressStart, int progressCount);
    int prepare(WorkingImage<CellArray>& grid, HostBuffer<std::uint8_t>& cleared);
    std::size_t chunkOf(std::int64_t column, std::int64_t row) const;
    Cell& clearedCell(std::int64_t column, std::int64_t row);
    const Cell* filledCell(int column, int row) const;
    int splatRounds(HostBuffer<StripCursor>& cursors, HostBuffer<CellPartial>& partials);
    void fillRays(RayAxis* columns, RayAxis* rows);
    SampleRays raysOfRow(int i) const;
    int walkBatch(const SampleWalk& at) const;
    MosaicPlane bandPlane() const;
    const MosaicPlane& planeFor(PixelPlane& cache, int i, int j, const Array& image) const;
    double mapWeight(int i, int j, const Array& image) const;
    bool resolveCanReusePixelCells() const;
    void sumSampledCells(int i, int j, const MosaicPlane& p, double* sums, int* hits) const;
    // The averages of the cell a run of pixels shares, worked out once for the run.
    struct SharedCell {
        std::int32_t code = kMixedSamples;
        bool filled = false;
        double means[4] = {0, 0, 0, 0};
    };
    void sumSharedCell(std::int32_t code, SharedCell& shared, double* sums, int* hits) const;

    int width() const { return std::min(source.width, output.width); }
    int height() const { return std::min(source.height, output.height); }
    int sampleCount() const { return std::clamp(samples, 1, 999); }
    std::size_t capacity() const { return capacity_; }
    std::size_t stripCapacity(int strips) const;

    bool useMap_ = false;
    std::size_t capacity_ = 1;
    MosaicFrame frame_;
    CellArray cells_;
    std::uint8_t* clearedChunks_ = nullptr;   // of chunk k of cell row r at r × chunksPerRow_ + k
    std::int64_t chunksPerRow_ = 1;
    const RayAxis* columns_ = nullptr;   // of sample m of column j at j × K + m
    const RayAxis* rows_ = nullptr;      // of sample l of row i at i × K + l
    StripCursor* cursors_ = nullptr;
    CellPartial* partials_ = nullptr;
    std::int32_t* pixelCells_ = nullptr;   // the splat's outcome of each pixel, row by row
};

template <class Array>
int FakeResolutionFilter<Array>::runPasses(int progressStart, int progressCount)
{
    setPass(progressStart, progressCount);
    if (width() <= 0 || height() <= 0 || !source.data || !output.data)
        return host->noError();
    WorkingImage<CellArray> grid(host);
    HostBuffer<std::uint8_t> cleared(host, static_cast<std::size_t>(height()) *
                                               ((width() + kGridChunkCells - 1) / kGridChunkCells));
    if (!cleared)
        return host->outOfMemoryError();
    int result = prepare(grid, cleared);
    if (stopped(result))
        return result;
    HostBuffer<RayAxis> columns(host, static_cast<std::size_t>(width()) * sampleCount());
    HostBuffer<RayAxis> rows(host, static_cast<std::size_t>(height()) * sampleCount());
    if (!columns || !rows)
        return host->outOfMemoryError();
    fillRays(columns.get(), rows.get());
    std::optional<HostBuffer<std::int32_t>> pixelCells;
    pixelCells_ = nullptr;
    if (resolveCanReusePixelCells()) {
        pixelCells.emplace(host, static_cast<std::size_t>(width()) * height());
        if (!*pixelCells)
            return host->outOfMemoryError();
        pixelCells_ = pixelCells->get();
    }
    const int strips = splatStripCount(height());
    capacity_ = stripCapacity(strips);
    HostBuffer<StripCursor> cursors(host, static_cast<std::size_t>(strips));
    HostBuffer<CellPartial> partials(host, static_cast<std::size_t>(strips) * capacity_);
    if (!cursors || !partials)
        return host->outOfMemoryError();
    result = splatRounds(cursors, partials);
    if (stopped(result))
        return result;
    return iterateBands(height(), &FakeResolutionFilter::resolveBand);
}

// The resolve of a pixel meets the cells its splat met when both build the same plane for it:
// always without the map, with it when the source and the output place it alike. (The grid's
// allocation already keeps every cell index within the codes' range.)
template <class Array>
bool FakeResolutionFilter<Array>::resolveCanReusePixelCells() const
{
    if (static_cast<std::int64_t>(width()) * height() > INT32_MAX)
        return false;
    return !useMap_ || (source.originX == output.originX && source.originY == output.originY);
}

// Partials per strip: partialsPerStrip, or fewer where no strip has that many samples (a
// strip then never waits for a later round, so the mosaic is the same).
template <class Array>
std::size_t FakeResolutionFilter<Array>::stripCapacity(int strips) const
{
    const BandRows tallest = bandRows(strips - 1, strips, height());
    const double samplesPerStrip = static_cast<double>(tallest.last - tallest.first) * width() *
                                   sampleCount() * sampleCount();
    return static_cast<std::size_t>(
        std::min(static_cast<double>(std::max(partialsPerStrip, 1)), samplesPerStrip));
}

// Turns the angles a quarter, makes the resolution a scale of cells per pixel, centres the
// grid offsets on a cell, and allocates the cell grid, all of it still to be cleared.
template <class Array>
int FakeResolutionFilter<Array>::prepare(WorkingImage<CellArray>& grid,
                                         HostBuffer<std::uint8_t>& cleared)
{
    tiltAxis += kHalfPi;
    direction += kHalfPi;
    if (!(resolution > 0))
        resolution = 0.001;
    resolution = 1 / resolution;
    gridOffsetX += 0.5;
    gridOffsetY += 0.5;

    frame_.width = width();
    frame_.height = height();
    frame_.pixelSizeX = pixelSizeX;
    frame_.pixelSizeY = pixelSizeY;
    frame_.focal = focal;
    frame_.originX = originX;
    frame_.originY = originY;
    frame_.rotationOffsetX = rotationOffsetX;
    frame_.rotationOffsetY = rotationOffsetY;
    frame_.gridOffsetX = gridOffsetX;
    frame_.gridOffsetY = gridOffsetY;
    frame_.shearStrength = shearStrength;
    frame_.prepare();

    int result = grid.allocate(width(), height());
    if (stopped(result))
        return result;
    cells_ = grid.array();
    cells_.originX = source.originX;
    cells_.originY = source.originY;
    chunksPerRow_ = (width() + kGridChunkCells - 1) / kGridChunkCells;
    clearedChunks_ = cleared.get();
    std::fill_n(clearedChunks_, cleared.size(), std::uint8_t{0});
    return host->noError();
}

// Most of the grid is never hit (cells of 15 pixels fill a fifteenth of its width), so it is
// cleared a chunk of a row at a time, when the merge first adds to the chunk; a chunk never
// cleared holds only empty cells. Cell rows belong to one merge band, so do their chunks.
template <class Array>
std::size_t FakeResolutionFilter<Array>::chunkOf(std::int64_t column, std::int64_t row) const
{
    return static_cast<std::size_t>(row * chunksPerRow_ + column / kGridChunkCells);
}

template <class Array>
typename FakeResolutionFilter<Array>::Cell&
FakeResolutionFilter<Array>::clearedCell(std::int64_t column, std::int64_t row)
{
    std::uint8_t& cleared = clearedChunks_[chunkOf(column, row)];
    if (!cleared) {
        const std::int64_t first = column / kGridChunkCells * kGridChunkCells;
        const std::int64_t count = std::min<std::int64_t>(kGridChunkCells, width() - first);
        std::memset(static_cast<void*>(&cells_.at(static_cast<int>(first), static_cast<int>(row))),
                    0, static_cast<std::size_t>(count) * sizeof(Cell));
        cleared = 1;
    }
    return cells_.at(static_cast<int>(column), static_cast<int>(row));
}

// The cell, or null where its chunk was never cleared (no sample was added to it).
template <class Array>
const typename FakeResolutionFilter<Array>::Cell*
FakeResolutionFilter<Array>::filledCell(int column, int row) const
{
    if (!clearedChunks_[chunkOf(column, row)])
        return nullptr;
    return &cells_.at(column, row);
}

// Rounds of: every strip walks on until its partial list is full or its rows are done, then
// the lists are added into the grid in strip order. Until every strip is done.
template <class Array>
int FakeResolutionFilter<Array>::splatRounds(HostBuffer<StripCursor>& cursors,
                                             HostBuffer<CellPartial>& partials)
{
    const int strips = static_cast<int>(cursors.size());
    cursors_ = cursors.get();
    partials_ = partials.get();
    for (int s = 0; s < strips; ++s) {
        cursors_[s] = StripCursor();
        cursors_[s].row = bandRows(s, strips, height()).first;
    }
    for (;;) {
        int result = host->iterate(strips, this,
                                   iterationCallback(&FakeResolutionFilter::splatBand));
        if (stopped(result))
            return result;
        result = iterateBands(height(), &FakeResolutionFilter::mergeBand);
        if (stopped(result))
            return result;
        bool done = true;
        for (int s = 0; s < strips; ++s) {
            cursors_[s].used = 0;
            done = done && cursors_[s].done;
        }
        if (done)
            return host->noError();
    }
}

// The x parts of the rays of every column of samples, the same for all rows, and the y parts
// of every row of samples.
template <class Array>
void FakeResolutionFilter<Array>::fillRays(RayAxis* columns, RayAxis* rows)
{
    const int K = sampleCount();
    const double step = 1.0 / K;
    for (int j = 0; j < width(); ++j)
        for (int m = 0; m < K; ++m)
            columns[static_cast<std::size_t>(j) * K + m] =
                rayColumn(frame_, samplePosition(j, m, step));
    for (int i = 0; i < height(); ++i)
        for (int l = 0; l < K; ++l)
            rows[static_cast<std::size_t>(i) * K + l] = rayRow(frame_, samplePosition(i, l, step));
    columns_ = columns;
    rows_ = rows;
}

template <class Array>
SampleRays FakeResolutionFilter<Array>::raysOfRow(int i) const
{
    return {columns_, rows_ + static_cast<std::size_t>(i) * sampleCount(), sampleCount()};
}

// The samples from `at` to take at once: up to the end of the pixel row, or of the pixel
// where the map gives every pixel its own plane.
template <class Array>
int FakeResolutionFilter<Array>::walkBatch(const SampleWalk& at) const
{
    const std::int64_t K = sampleCount();
    const std::int64_t inPixel = K * K - (at.subRow * K + at.subColumn);
    const std::int64_t left = useMap_ ? inPixel : inPixel + (width() - 1 - at.column) * K * K;
    return static_cast<int>(std::min<std::int64_t>(left, kWalkBatch));
}

template <class Array>
MosaicPlane FakeResolutionFilter<Array>::bandPlane() const
{
    MosaicPlane p;
    p.resolution = resolution;
    p.setAspect(aspect);
    p.setShear(shearAxis);
    p.setDirection(direction);
    p.setTilt(plane, tiltAxis);
    return p;
}

// (R + G + B) / 3 · A / MAX · strength / MAX of the map pixel over (j, i) of `image`, the map
// placed by the two images' origins and read clamped to its bounds.
template <class Array>
double FakeResolutionFilter<Array>::mapWeight(int i, int j, const Array& image) const
{
    const std::int64_t column = std::clamp<std::int64_t>(
        std::int64_t{j} + image.originX - map.originX, 0, map.width - 1);
    const std::int64_t row = std::clamp<std::int64_t>(
        std::int64_t{i} + image.originY - map.originY, 0, map.height - 1);
    const Channels c =
        readSample(map.at(static_cast<int>(column), static_cast<int>(row)));
    return (c.r + c.g + c.b) / 3 * c.a / MAX * mapStrength / MAX;
}

template <class Array>
const MosaicPlane& FakeResolutionFilter<Array>::planeFor(PixelPlane& cache, int i, int j,
                                                          const Array& image) const
{
    if (!useMap_) {
        if (!cache.built) {
            cache.base = bandPlane();
            cache.built = true;
        }
        return cache.base;
    }
    const double w = mapWeight(i, j, image);
    if (!cache.built) {
        cache.base = bandPlane();
        cache.built = true;
    } else if (cache.weighted && w == cache.weight) {
        return cache.plane;
    }
    // Only what the map changes is built again.
    MosaicPlane& p = cache.plane;
    p = cache.base;
    switch (mapTarget) {
    case kTargetCellSize: p.resolution = resolution / (w + 1); break;
    case kTargetDirection: p.setDirection(direction + w); break;
    case kTargetPlane: p.setTilt(plane + w, tiltAxis); break;
    default: p.setTilt(plane, tiltAxis + w); break;
    }
    cache.weight = w;
    cache.weighted = true;
    return p;
}

// Walks the strip's samples from where it stood, summing runs of samples that hit one cell;
// stops when its partial list is full (the next round goes on from there) or its rows are done.
template <class Array>
int FakeResolutionFilter<Array>::splatBand(int strip, int strips, int threadIndex)
{
    StripCursor& c = cursors_[strip];
    if (c.done)
        return host->noError();
    CellPartial* list = partials_ + static_cast<std::size_t>(strip) * capacity();
    const std::size_t full = capacity();
    const int last = bandRows(strip, strips, height()).last;
    const int W = width();
    const int K = sampleCount();
    PixelPlane cache;
    std::int64_t cells[kWalkBatch];
    // What changes per sample is walked in locals (kept in registers, where memory that other
    // writes might alias would chain every sample to the last) and put back on every way out.
    int column = c.column;
    int subRow = c.subRow;
    int subColumn = c.subColumn;
    std::size_t used = c.used;
    CellPartial open = c.open;
    PixelCells pixel = c.pixel;
    auto putBack = [&] {
        c.column = column;
        c.subRow = subRow;
        c.subColumn = subColumn;
        c.used = used;
        c.open = open;
        c.pixel = pixel;
    };
    for (; c.row < last; ++c.row) {
        const SampleRays rays = raysOfRow(c.row);
        while (column < W) {
            const SampleWalk at{column, subRow, subColumn};
            const int count = walkBatch(at);
            cellsAlongWalk(frame_, planeFor(cache, c.row, column, source), rays, at, count, cells);
            Channels value = readSample(source.at(column, c.row));
            for (int e = 0; e < count; ++e) {
                if (subRow == 0 && subColumn == 0)
                    pixel = PixelCells();
                const std::int64_t cell = cells[e];
                pixel.take(cell);
                if (cell != kDroppedSample) {
                    if (open.count > 0 && open.cell != cell) {
                        if (used == full) {
                            putBack();
                            return host->noError();
                        }
                        list[used++] = open;
                        open.count = 0;
                    }
                    if (open.count == 0) {
                        open = CellPartial();
                        open.cell = cell;
                    }
                    const double channels[4] = {value.a, value.r, value.g, value.b};  // partial order
                    for (int k = 0; k < 4; ++k)
                        open.sums[k] += channels[k];
                    open.count += 1;
                }
                if (++subColumn < K)
                    continue;
                subColumn = 0;
                if (++subRow < K)
                    continue;
                subRow = 0;
                if (pixelCells_)
                    pixelCells_[static_cast<std::size_t>(c.row) * W + column] = pixel.code();
                if (++column < W)
                    value = readSample(source.at(column, c.row));
            }
        }
        column = 0;
        const int result = reportSubPass(c.row, height(), 0, 2, threadIndex);
        if (stopped(result)) {
            putBack();
            return result;
        }
    }
    if (open.count > 0) {
        if (used == full) {
            putBack();
            return host->noError();
        }
        list[used++] = open;
        open.count = 0;
    }
    putBack();
    c.done = true;
    return host->noError();
}

// Adds the partials of every strip, strip after strip and each in its order, into the grid
// rows of this band.
template <class Array>
int FakeResolutionFilter<Array>::mergeBand(int band, int bands, int)
{
    const BandRows rows = bandRows(band, bands, height());
    const std::int64_t W = width();
    const std::int64_t first = rows.first * W;
    const std::int64_t last = rows.last * W;
    const int strips = splatStripCount(height());
    for (int s = 0; s < strips; ++s) {
        const CellPartial* list = partials_ + static_cast<std::size_t>(s) * capacity();
        for (std::size_t e = 0; e < cursors_[s].used; ++e) {
            const CellPartial& partial = list[e];
            if (partial.cell < first || partial.cell >= last)
                continue;
            Cell& cell = clearedCell(partial.cell % W, partial.cell / W);
            cell.alpha() += partial.sums[0];
            cell.red() += partial.sums[1];
            cell.green() += partial.sums[2];
            cell.blue() += partial.sums[3];
            cell.channels[4] += partial.count;
        }
    }
    return host->noError();
}

// The sums of the cell averages the samples of pixel (j, i) hit, and how many hit. A cell no
// sample was added to counts as a miss.
template <class Array>
void FakeResolutionFilter<Array>::sumSampledCells(int i, int j, const MosaicPlane& p,
                                                  double* sums, int* hits) const
{
    const int K = sampleCount();
    const SampleRays rays = raysOfRow(i);
    // The averages of the last cell hit: neighbouring samples mostly share a cell.
    const Cell* last = nullptr;
    double means[4] = {0, 0, 0, 0};
    std::int64_t cells[kWalkBatch];
    for (std::int64_t done = 0; done < std::int64_t{K} * K;) {
        const SampleWalk at{j, static_cast<int>(done / K), static_cast<int>(done % K)};
        const int count =
            static_cast<int>(std::min<std::int64_t>(std::int64_t{K} * K - done, kWalkBatch));
        cellsAlongWalk(frame_, p, rays, at, count, cells);
        done += count;
        for (int e = 0; e < count; ++e) {
            if (cells[e] == kDroppedSample)
                continue;
            const Cell* cell = filledCell(static_cast<int>(cells[e] % width()),
                                          static_cast<int>(cells[e] / width()));
            if (!cell)
                continue;
            if (cell != last) {
                const double samplesIn = cell->channels[4];
                if (!(samplesIn > 0))
                    continue;
                means[0] = cell->alpha() / samplesIn;
                means[1] = cell->red() / samplesIn;
                means[2] = cell->green() / samplesIn;
                means[3] = cell->blue() / samplesIn;
                last = cell;
            }
            sums[0] += means[0];
            sums[1] += means[1];
            sums[2] += means[2];
            sums[3] += means[3];
            ++*hits;
        }
    }
}

// The same sums for a pixel whose samples all had one outcome, told by its splat code: the
// cell's averages added once per sample, as the sampled walk adds them.
template <class Array>
void FakeResolutionFilter<Array>::sumSharedCell(std::int32_t code, SharedCell& shared,
                                                double* sums, int* hits) const
{
    if (code < 0)
        return;
    if (code != shared.code) {
        const int W = width();
        const Cell* cell = filledCell(code % W, code / W);
        const double count = cell ? cell->channels[4] : 0.0;
        shared.code = code;
        shared.filled = count > 0;
        if (shared.filled) {
            shared.means[0] = cell->alpha() / count;
            shared.means[1] = cell->red() / count;
            shared.means[2] = cell->green() / count;
            shared.means[3] = cell->blue() / count;
        }
    }
    if (!shared.filled)
        return;
    const double* means = shared.means;
    const int samplesPerPixel = sampleCount() * sampleCount();
    for (int s = 0; s < samplesPerPixel; ++s) {
        sums[0] += means[0];
        sums[1] += means[1];
        sums[2] += means[2];
        sums[3] += means[3];
    }
    *hits = samplesPerPixel;
}

// Each pixel takes the mean of the cell averages its samples hit, blended with its source
// colour by the share of samples that hit.
template <class Array>
int FakeResolutionFilter<Array>::resolveBand(int band, int bands, int threadIndex)
{
    const BandRows rows = bandRows(band, bands, height());
    const int W = width();
    const double samplesPerPixel = static_cast<double>(sampleCount()) * sampleCount();
    // The mean's factor and the coverage of a pixel every sample of which hit, worked out once.
    const int allHit = sampleCount() * sampleCount();
    const double allHitMean = 1.0 / allHit;
    const double allHitCoverage = allHit / samplesPerPixel;
    PixelPlane cache;
    SharedCell shared;
    for (int i = rows.first; i < rows.last; ++i) {
        Pixel* out = output.row(i);
        const std::int32_t* codes =
            pixelCells_ ? pixelCells_ + static_cast<std::size_t>(i) * W : nullptr;
        for (int j = 0; j < W; ++j) {
            double sums[4] = {0, 0, 0, 0};
            int hits = 0;
            if (codes && codes[j] != kMixedSamples)
                sumSharedCell(codes[j], shared, sums, &hits);
            else
                sumSampledCells(i, j, planeFor(cache, i, j, output), sums, &hits);
            const double mean = hits == allHit ? allHitMean : hits > 0 ? 1.0 / hits : 0.0;
            const double coverage = hits == allHit ? allHitCoverage : hits / samplesPerPixel;
            const Channels src = readSample(source.at(j, i));
            Channels c;
            c.a = (sums[0] * mean - src.a) * coverage + src.a;
            c.r = (sums[1] * mean - src.r) * coverage + src.r;
            c.g = (sums[2] * mean - src.g) * coverage + src.g;
            c.b = (sums[3] * mean - src.b) * coverage + src.b;
            storeChannels(out[j], c);
        }
        const int result = reportSubPass(i, height(), 1, 2, threadIndex);
        if (stopped(result))
            return result;
    }
    return host->noError();
}

} // namespace quorvane
