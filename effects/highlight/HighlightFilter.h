#pragma once
// Turns the light of a float working image into a star of streaks, in place. For each of the
// N directions, nearly parallel lines run across the image toward a far point; each carries
// an exponentially decaying running sum of the image along it and deposits that sum back
// along its way. The deposits of one direction are averaged per pixel by their weights and
// added up over the directions.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "StreakArithmetic.h"
#include "StreakLines.h"
#include "image/ClearImageFilter.h"
#include "image/CopyImageFilter.h"
#include "image/HostBuffer.h"
#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"
#include "image/WorkingImage.h"

namespace quorvane {

template <class Array>
class HighlightFilter : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;
    static constexpr int MAX = Array::MAX;
    using Pixel = typename Array::pixel_type;
    // Four channels and the weight of the deposits, in single precision.
    using AccumulationArray = PixelArray<PixelRGB<HostLayout, float, 1, 1, MAX>>;
    using AccumulationPixel = typename AccumulationArray::pixel_type;
    static constexpr int kWeight = 4;
    // Lines of a walk along columns walked side by side.
    static constexpr int kColumnBatch = 8;
    // Columns ahead of a batch of flat lines whose pixels are asked for early.
    static constexpr int kLookAhead = 12;

    Array image;             // read by the lines, overwritten with the result
    double radius = 20;      // decay length in full-resolution pixels
    int streakCount = 1;     // N
    double angle = 0;        // rotation of the star in radians
    double pixelSizeX = 1;   // one image pixel in full-resolution pixels
    double pixelSizeY = 1;
    bool wideVectors = true; // AVX where the processor has it; the results are the same

    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        wide_ = wideVectors && processorHasAvx();
        const int width = image.width;
        const int height = image.height;
        if (!image.hasPixels())
            return host->noError();
        const long long n = std::max(streakCount, 1);
        progressUnit_ = height * (2 * n + 1) + 2 * n * (static_cast<long long>(width) + height);
        progressCount_ = 0;

        WorkingImage<AccumulationArray> accumulation(host);
        WorkingImage<Array> sum(host);
        if (accumulation.allocateLike(image) != host->noError() ||
            sum.allocateLike(image) != host->noError())
            return host->outOfMemoryError();
        const long long maxLines = maxStreakLines(width, height);
        HostBuffer<StreakLine> lines(host, static_cast<std::size_t>(maxLines));
        // The chunk starts, room to list each chunk's lines still walking, and the order in
        // which a phase hands out its chunks.
        HostBuffer<int> indices(host, static_cast<std::size_t>(3 * maxLines + 1));
        HostBuffer<long long> chunkSteps(host, static_cast<std::size_t>(maxLines));
        if (!lines || !indices || !chunkSteps)
            return host->outOfMemoryError();
        accumulation_ = accumulation.array();
        sum_ = sum.array();
        lines_ = lines.get();
        chunkStarts_ = indices.get();
        walking_ = indices.get() + maxLines + 1;
        jobOrder_ = indices.get() + 2 * maxLines + 1;
        chunkSteps_ = chunkSteps.get();

        streakCount_ = static_cast<int>(n);
        int result = reportSumClear();
        if (!stopped(result))
            result = clear(accumulation_);
        for (int k = 0; k < n && !stopped(result); ++k)
            result = streak(k, static_cast<int>(n));
        if (!stopped(result)) {
            CopyImageFilter<Array, Array> copy(host);
            copy.source = sum_;
            copy.destination = image;
            result = copy.run(pass + 1, passCount);
        }
        return result;
    }

    // Walks the lines of chunk 2 × index + phase of the current direction.
    int lineJob(int index, int, int threadIndex)
    {
        const int chunk = jobOrder_[index];
        for (int group = 0; group < 4; ++group) {
            const int result =
                walkTogether(chunkStarts_[chunk], chunkStarts_[chunk + 1], group, threadIndex);
            if (stopped(result))
                return result;
        }
        return host->noError();
    }

    // Adds the weighted means of the direction's deposits into `sum` and zeroes the
    // accumulation, rows [index × q, (index + 1) × q), q = H / count, the last band to H.
    int rowJob(int index, int count, int threadIndex)
    {
        const BandRows rows = bandRows(index, count, image.height);
        if (wide_)
            addMeansWide(rows);
        else
            addMeans(rows);
        return reportProgress(threadIndex);
    }

private:
    QUORVANE_TARGET_AVX void addMeansWide(BandRows rows) { addMeans(rows); }

    // The first direction's means land on a `sum` that is all zero: they are added to 0
    // without reading it, which spares clearing it first. After the last direction the
    // accumulation is no longer read, so it is left as it is.
    [[gnu::always_inline]] void addMeans(BandRows rows)
    {
        const bool starts = streakIndex_ == 0;
        const bool clears = streakIndex_ + 1 < streakCount_;
        for (int y = rows.first; y < rows.last; ++y) {
            AccumulationPixel* deposits = accumulation_.row(y);
            Pixel* total = sum_.row(y);
            for (int x = 0; x < image.width; ++x) {
                AccumulationPixel& d = deposits[x];
                const double u = d.channels[kWeight];
                const double factor = u == 0 ? 0 : 1 / u;
                if (starts)
                    addScaledToZero(total[x], d, factor);
                else
                    addScaled(total[x], d, factor);
            }
            if (clears)
                std::memset(static_cast<void*>(deposits), 0,
                            sizeof(AccumulationPixel) * static_cast<std::size_t>(image.width));
        }
    }

    template <class Target>
    int clear(const Target& target)
    {
        ClearImageFilter<Target> filter(host);
        filter.destination = target;
        return filter.run(pass, passCount);
    }

    // `sum` needs no clearing (the first direction's means are added to 0), but the reports of
    // its clear stay, so the host's progress counts as before.
    int reportSumClear()
    {
        int result = host->noError();
        for (int y = 0; y < sum_.height && !stopped(result); ++y)
            result = reportRow(y, sum_.height, 0);
        return result;
    }

    // One direction: its lines in two phases of chunks, then the rows.
    int streak(int k, int n)
    {
        streakIndex_ = k;
        const double theta = k * 6.283185307179586 / n + angle;
        far_ = farPoint(theta, pixelSizeX, pixelSizeY);
        alongRows_ = walkConstants(pixelSizeY, radius, n);
        alongColumns_ = walkConstants(pixelSizeX, radius, n);
        const int lineCount = collectStreakLines(image.width, image.height, far_, lines_);
        const int chunks = scheduleStreakLines(image.width, image.height, far_, lines_,
                                               lineCount, chunkStarts_);
        countChunkSteps(chunks);
        int result = host->noError();
        for (phase_ = 0; phase_ < 2 && !stopped(result); ++phase_) {
            const int jobs = orderPhase(phase_, chunks);
            if (jobs > 0)
                result = iterateRows(jobs, &HighlightFilter::lineJob);
        }
        if (!stopped(result))
            result = iterateRows(image.height, &HighlightFilter::rowJob);
        return result;
    }

    // Steps of each chunk: every line walks from the border on F's side to its endpoint.
    void countChunkSteps(int chunks)
    {
        const long long fromRow = std::clamp<long long>(far_.y, 0, image.height - 1);
        const long long fromColumn = std::clamp<long long>(far_.x, 0, image.width - 1);
        for (int chunk = 0; chunk < chunks; ++chunk) {
            long long steps = 0;
            for (int i = chunkStarts_[chunk]; i < chunkStarts_[chunk + 1]; ++i) {
                const StreakLine& line = lines_[i];
                steps += walkGroup(line) < 2 ? std::llabs(line.y - fromRow) + 1
                                             : std::llabs(line.x - fromColumn) + 1;
            }
            chunkSteps_[chunk] = steps;
        }
    }

    // The chunks of a phase, the longest first, so that one long chunk (at axis-aligned
    // angles the lines of a whole edge can share one angle) does not start last and leave the
    // other threads idle. Chunks of one phase never touch the same pixel, so their order
    // changes no result. Returns their number.
    int orderPhase(int phase, int chunks)
    {
        int jobs = 0;
        for (int chunk = phase; chunk < chunks; chunk += 2)
            jobOrder_[jobs++] = chunk;
        std::sort(jobOrder_, jobOrder_ + jobs, [this](int a, int b) {
            return chunkSteps_[a] > chunkSteps_[b] || (chunkSteps_[a] == chunkSteps_[b] && a < b);
        });
        return jobs;
    }

    int reportProgress(int threadIndex)
    {
        const long long done = progressUnit_ * pass + progressCount_.fetch_add(1);
        const long long total = progressUnit_ * passCount;
        return host->progress(static_cast<int>(std::min<long long>(done, 0x7fffffff)),
                              static_cast<int>(std::min<long long>(total, 0x7fffffff)),
                              threadIndex);
    }

    // Which of the four walks a line takes: along rows (0 downward, 1 upward) when it is
    // steep, else along columns (2 rightward, 3 leftward).
    int walkGroup(const StreakLine& line) const
    {
        const long long dx = line.x - far_.x;
        const long long dy = line.y - far_.y;
        if (std::llabs(dx) <= std::llabs(dy))
            return dy >= 0 ? 0 : 1;
        return dx >= 0 ? 2 : 3;
    }

    // Walks the lines [first, last) of one walk group side by side, one row (or column) at a
    // time, each from the border on F's side to its endpoint: every step of every line then
    // touches neighbouring pixels of one row, which the memory serves far faster than a whole
    // line at a time. Each line's deposits and their order among the lines of the chunk are
    // fixed, so the result is the same. The coordinate across the walk is computed at every
    // step from the written formula, its integer factors in doubles (their products exceed
    // 32 bits). A line reports progress when it reaches its endpoint.
    int walkTogether(int first, int last, int group, int threadIndex)
    {
        int* walking = walking_ + first;
        const bool alongRows = group < 2;
        int count = 0;
        for (int i = first; i < last; ++i) {
            StreakLine& line = lines_[i];
            if (walkGroup(line) == group) {
                line.running = Channels{};
                line.walk = walkTerms(line, alongRows);
                walking[count++] = i;
            }
        }
        if (count == 0)
            return host->noError();
        const long long step = group % 2 == 0 ? 1 : -1;
        if (alongRows)
            return walkRows(walking, count, std::clamp<long long>(far_.y, 0, image.height - 1),
                            step, threadIndex);
        return walkColumns(walking, count, std::clamp<long long>(far_.x, 0, image.width - 1),
                           step, threadIndex);
    }

    // Along rows x = (r − Ey) × dx / dy + Ex; a line with dy = 0 is the single pixel E, whose
    // x the terms 0 / 1 give exactly. Along columns y = (c − Fx) × dy / dx + Fy.
    WalkTerms walkTerms(const StreakLine& line, bool alongRows) const
    {
        const long long dx = line.x - far_.x;
        const long long dy = line.y - far_.y;
        WalkTerms t;
        if (alongRows) {
            t.from = line.y;
            t.numerator = dy == 0 ? 0 : static_cast<double>(dx);
            t.denominator = dy == 0 ? 1 : static_cast<double>(dy);
            t.base = line.x;
            t.end = line.y;
        } else {
            t.from = static_cast<double>(far_.x);
            t.numerator = static_cast<double>(dy);
            t.denominator = static_cast<double>(dx);
            t.base = static_cast<double>(far_.y);
            t.end = line.x;
        }
        return t;
    }

    static double across(const WalkTerms& t, double position)
    {
        return (position - t.from) * t.numerator / t.denominator + t.base;
    }

    int walkRows(int* walking, int count, long long r, long long step, int threadIndex)
    {
        return wide_ ? walkRowsWide(walking, count, r, step, threadIndex)
                     : walkRowsOf(walking, count, r, step, threadIndex);
    }

    QUORVANE_TARGET_AVX int walkRowsWide(int* walking, int count, long long r, long long step,
                                         int threadIndex)
    {
        return walkRowsOf(walking, count, r, step, threadIndex);
    }

    // Steep lines, one row r at a time; a step whose x falls outside the row only decays.
    [[gnu::always_inline]] int walkRowsOf(int* walking, int count, long long r, long long step,
                                          int threadIndex)
    {
        const int width = image.width;
        const double w = alongRows_.weight;
        const double d = alongRows_.decay;
        for (; count > 0; r += step) {
            const Pixel* row = image.row(static_cast<int>(r));
            AccumulationPixel* deposits = accumulation_.row(static_cast<int>(r));
            const double position = static_cast<double>(r);
            int kept = 0;
            for (int k = 0; k < count; ++k) {
                StreakLine& line = lines_[walking[k]];
                const double x = across(line.walk, position);
                if (x >= 0 && x < width) {
                    const int g = static_cast<int>(x);
                    const double f = x - g;
                    const int next = g + 1 < width ? g + 1 : g;
                    takeInPixels(line.running, row[g], row[next], f);
                    depositShare(deposits[g], line.running, 1 - f, w);
                    depositShare(deposits[next], line.running, f, w);
                }
                decayRunning(line.running, d);
                if (r != line.walk.end) {
                    walking[kept++] = walking[k];
                    continue;
                }
                const int result = reportProgress(threadIndex);
                if (stopped(result))
                    return result;
            }
            count = kept;
        }
        return host->noError();
    }

    // Flat lines in batches of a few neighbours. The lines of one step of a walk along columns
    // lie in different rows, so a whole chunk side by side would touch a page per line; a few
    // at a time keep their rows in the caches from one column to the next. Every deposit into
    // a pixel of column c happens at step c, and the batches run in line order, so each pixel
    // still receives its deposits in the order of the lines.
    int walkColumns(int* walking, int count, long long start, long long step, int threadIndex)
    {
        for (int first = 0; first < count; first += kColumnBatch) {
            const int result = walkColumnBatch(walking + first,
                                               std::min(kColumnBatch, count - first), start, step,
                                               threadIndex);
            if (stopped(result))
                return result;
        }
        return host->noError();
    }

    // Asks the memory early for the pixels a flat line reaches at `column`. A slanted batch
    // enters new rows at its outermost lines, a row or so every column, which the processor
    // does not foresee; the lines inside step into rows their neighbours have just brought
    // in. Only a hint: nothing is read or written.
    void prefetchStep(const WalkTerms& t, int column) const
    {
        const double y = across(t, static_cast<double>(column));
        if (!(y >= 0 && y < image.height))
            return;
        const int g = static_cast<int>(y);
        const int below = g + 1 < image.height ? g + 1 : g;
        __builtin_prefetch(&image.at(column, g));
        __builtin_prefetch(&image.at(column, below));
        __builtin_prefetch(&accumulation_.at(column, g), 1);
        __builtin_prefetch(&accumulation_.at(column, below), 1);
    }

    int walkColumnBatch(int* walking, int count, long long c, long long step, int threadIndex)
    {
        return wide_ ? walkColumnBatchWide(walking, count, c, step, threadIndex)
                     : walkColumnBatchOf(walking, count, c, step, threadIndex);
    }

    QUORVANE_TARGET_AVX int walkColumnBatchWide(int* walking, int count, long long c,
                                                long long step, int threadIndex)
    {
        return walkColumnBatchOf(walking, count, c, step, threadIndex);
    }

    // Flat lines, one column c at a time; the second pixel is the one below.
    [[gnu::always_inline]] int walkColumnBatchOf(int* walking, int count, long long c,
                                                 long long step, int threadIndex)
    {
        const int height = image.height;
        const double w = alongColumns_.weight;
        const double d = alongColumns_.decay;
        for (; count > 0; c += step) {
            const int column = static_cast<int>(c);
            const double position = static_cast<double>(c);
            const long long ahead = c + kLookAhead * step;
            if (ahead >= 0 && ahead < image.width) {
                prefetchStep(lines_[walking[0]].walk, static_cast<int>(ahead));
                prefetchStep(lines_[walking[count - 1]].walk, static_cast<int>(ahead));
            }
            int kept = 0;
            for (int k = 0; k < count; ++k) {
                StreakLine& line = lines_[walking[k]];
                const double y = across(line.walk, position);
                if (y >= 0 && y < height) {
                    const int g = static_cast<int>(y);
                    const double f = y - g;
                    const int below = g + 1 < height ? g + 1 : g;
                    takeInPixels(line.running, image.at(column, g), image.at(column, below), f);
                    depositShare(accumulation_.at(column, g), line.running, 1 - f, w);
                    depositShare(accumulation_.at(column, below), line.running, f, w);
                }
                decayRunning(line.running, d);
                if (c != line.walk.end) {
                    walking[kept++] = walking[k];
                    continue;
                }
                const int result = reportProgress(threadIndex);
                if (stopped(result))
                    return result;
            }
            count = kept;
        }
        return host->noError();
    }

    AccumulationArray accumulation_;
    Array sum_;
    StreakLine* lines_ = nullptr;
    int* chunkStarts_ = nullptr;
    int* walking_ = nullptr;
    int* jobOrder_ = nullptr;
    long long* chunkSteps_ = nullptr;
    int phase_ = 0;
    bool wide_ = false;
    int streakIndex_ = 0;
    int streakCount_ = 1;
    FarPoint far_;
    WalkConstants alongRows_;
    WalkConstants alongColumns_;
    long long progressUnit_ = 0;
    std::atomic<long long> progressCount_{0};
};

} // namespace quorvane
