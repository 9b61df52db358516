#pragma once
// A summed-area table of four double channels per pixel (all its rows, or a band of them
// rolling down the image), and the edge-aware block sum over it:
// the sum of any rectangle of positions, also reaching beyond the image on any side, at a cost
// that does not depend on the rectangle's size.

#include <cstddef>
#include <cstdint>

#include "image/EdgeMode.h"
#include "image/blur/EdgeRuns.h"

namespace quorvane {

// Where the rows of a table lie when only a band of them is kept: row y starts at pixel
// (y mod slots) × width of the table's memory, for rows 0 … height − 1, so that a band of
// `slots` rows can roll down the image. With slots = height every row has its own place.
inline void fillRowStarts(std::size_t* starts, int width, int height, int slots)
{
    for (int y = 0; y < height; ++y)
        starts[y] = static_cast<std::size_t>(y % slots) * static_cast<std::size_t>(width);
}

// Where a table's row y starts, in pixels: from rowStarts (fillRowStarts) when given, else
// every row in its own place.
struct TableRowStarts {
    int width;
    const std::size_t* rowStarts;

    std::size_t operator()(int y) const
    {
        return rowStarts ? rowStarts[y] : static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
};

// How often each sample is nonzero, summed the same way, in exact integers: a rectangle whose
// count is 0 holds nothing, even where the sums are left with rounding.
class NonzeroCountTable {
public:
    // Rows where rowStarts (fillRowStarts) puts them, or each in its own place.
    NonzeroCountTable(std::int32_t* data, int width, int height, const std::size_t* rowStarts = nullptr)
        : data_(data), start_{width, rowStarts}
    {
        (void)height;
    }

    // Row y from the previous row and the running count of this row up to x.
    void set(int x, int y, std::int32_t rowCount)
    {
        std::int32_t* out = row(y);
        out[x] = (y > 0 ? row(y - 1)[x] : 0) + rowCount;
    }

    // Row y's own running counts, written by the caller before accumulateDown.
    std::int32_t* row(int y) { return data_ + start_(y); }
    const std::int32_t* cellAt(int x, int y) const { return data_ + start_(y) + x; }

    // Rows y0 … y1 of columns x0 … x1, holding their own rows' running counts (and every row
    // above y0 already done), become the table: each adds the row above, as set does.
    void accumulateDown(int x0, int x1, int y0, int y1)
    {
        for (int y = y0 < 1 ? 1 : y0; y <= y1; ++y) {
            std::int32_t* out = row(y);
            const std::int32_t* above = row(y - 1);
            for (int x = x0; x <= x1; ++x)
                out[x] = above[x] + out[x];
        }
    }

    std::int64_t block(int x0, int x1, int y0, int y1) const
    {
        std::int64_t count = at(x1, y1);
        if (x0 > 0)
            count -= at(x0 - 1, y1);
        if (y0 > 0)
            count -= at(x1, y0 - 1);
        if (x0 > 0 && y0 > 0)
            count += at(x0 - 1, y0 - 1);
        return count;
    }

private:
    std::int32_t at(int x, int y) const { return *cellAt(x, y); }

    std::int32_t* data_;
    TableRowStarts start_;
};

class SummedAreaTable {
public:
    // Rows where rowStarts (fillRowStarts, in pixels of four cells) puts them, or each in its
    // own place.
    SummedAreaTable(double* data, int width, int height, const std::size_t* rowStarts = nullptr)
        : data_(data), width_(width), height_(height), start_{width, rowStarts}
    {
    }

    int width() const { return width_; }
    int height() const { return height_; }

    // T(x, y) = T(x, y − 1) + Σ_{x′ ≤ x} sample(x′, y); sampleAt(x, sum) adds the four channels
    // of sample (x, y) into sum and tells whether the sample is nonzero, which `counts` (when
    // given) counts alike. Rows are built top down.
    template <class SampleAt>
    void buildRow(int y, SampleAt&& sampleAt, NonzeroCountTable* counts = nullptr)
    {
        double rowSum[4] = {0, 0, 0, 0};
        std::int32_t rowCount = 0;
        double* out = cell(0, y);
        const double* above = y > 0 ? cell(0, y - 1) : nullptr;
        for (int x = 0; x < width_; ++x) {
            rowCount += sampleAt(x, rowSum) ? 1 : 0;
            if (counts)
                counts->set(x, y, rowCount);
            for (int c = 0; c < 4; ++c) {
                const double upper = above ? above[4 * x + c] : 0.0;
                out[4 * x + c] = upper + rowSum[c];
            }
        }
    }

    // Row y's cells, four channels each: before accumulateDown the running sums of that row
    // alone (Σ_{x′ ≤ x} sample(x′, y)), which rows can be given in any order.
    double* row(int y) { return cell(0, y); }
    const double* cellAt(int x, int y) const { return cell(x, y); }

    // Rows y0 … y1 of columns x0 … x1, holding their own running sums (and every row above y0
    // already done), become the table: T(x, y) = T(x, y − 1) + row sum, as buildRow adds, so
    // the table is the same however the rows and column blocks are split.
    void accumulateDown(int x0, int x1, int y0, int y1)
    {
        for (int y = y0; y <= y1; ++y) {
            double* out = cell(x0, y);
            const std::size_t count = static_cast<std::size_t>(x1 - x0 + 1) * 4;
            if (y == 0) {
                for (std::size_t i = 0; i < count; ++i)
                    out[i] = 0.0 + out[i];
                continue;
            }
            const double* above = cell(x0, y - 1);
            for (std::size_t i = 0; i < count; ++i)
                out[i] = above[i] + out[i];
        }
    }

    // Adds weight × the sum of the cells x0 … x1, y0 … y1 (all inside the table) into sum.
    void addBlock(int x0, int x1, int y0, int y1, double weight, double sum[4]) const
    {
        const double* bd = cell(x1, y1);
        const double* ad = x0 > 0 ? cell(x0 - 1, y1) : nullptr;
        const double* bc = y0 > 0 ? cell(x1, y0 - 1) : nullptr;
        const double* ac = x0 > 0 && y0 > 0 ? cell(x0 - 1, y0 - 1) : nullptr;
        for (int c = 0; c < 4; ++c) {
            double block = bd[c];
            if (ad)
                block -= ad[c];
            if (bc)
                block -= bc[c];
            if (ac)
                block += ac[c];
            sum[c] += weight * block;
        }
    }

private:
    double* cell(int x, int y) const { return data_ + (start_(y) + x) * 4; }

    double* data_;
    int width_;
    int height_;
    TableRowStarts start_;
};

// The cells a < p ≤ b of one axis as runs of image indices, by the block-sum rules: clamp and
// mirror as resolveEdgeIndex, wrap as p modulo n.
inline void blockSumRuns(int mode, int n, std::int64_t a, std::int64_t b, EdgeRunList& runs)
{
    edgeRuns(mode, n, a + 1, b, WrapRule::Modulo, runs);
}

inline EdgeRunList blockSumRuns(int mode, int n, std::int64_t a, std::int64_t b)
{
    return edgeRuns(mode, n, a + 1, b, WrapRule::Modulo);
}

// Adds weight × the sums of every cell of the column runs × the row runs, each at its mapped
// position and counted once, into sum.
inline void addBlockSum(const SummedAreaTable& table, const EdgeRunList& columns, const EdgeRunList& rows,
                        double weight, double sum[4])
{
    for (const EdgeRun& column : columns) {
        for (const EdgeRun& row : rows) {
            const double repeat = static_cast<double>(column.count) * static_cast<double>(row.count);
            table.addBlock(column.first, column.first + column.length - 1, row.first,
                           row.first + row.length - 1, weight * repeat, sum);
        }
    }
}

// True when any cell of the runs holds a nonzero sample.
inline bool holdsNonzero(const NonzeroCountTable& table, const EdgeRunList& columns, const EdgeRunList& rows)
{
    for (const EdgeRun& column : columns)
        for (const EdgeRun& row : rows)
            if (table.block(column.first, column.first + column.length - 1, row.first,
                            row.first + row.length - 1) > 0)
                return true;
    return false;
}

struct BlockSum {
    double sum[4] = {0, 0, 0, 0};
    double count = 0;
};

// The edge-aware block sum: columns a < x ≤ b, rows c < y ≤ d, at any distance from the image.
inline BlockSum edgeBlockSum(const SummedAreaTable& table, std::int64_t a, std::int64_t b,
                             std::int64_t c, std::int64_t d, int modeX, int modeY)
{
    BlockSum result;
    if (b <= a || d <= c)
        return result;
    addBlockSum(table, blockSumRuns(modeX, table.width(), a, b), blockSumRuns(modeY, table.height(), c, d), 1.0,
                result.sum);
    result.count = static_cast<double>(b - a) * static_cast<double>(d - c);
    return result;
}

} // namespace quorvane
