#pragma once
// The pieces of the deterministic splat. Each fixed strip of rows walks its samples in order
// and sums consecutive samples that hit the same cell into one partial; partials go to the
// strip's own list, and the lists are added into the cell grid strip after strip, each in its
// own order. So every cell receives the same additions in the same order for any number of
// threads, and no lock is taken per sample.

#include <cstddef>
#include <cstdint>

#include "image/Pixel.h"

namespace quorvane {

// One cell of the grid: four channel sums in the pixel's channel order, then the sample count.
template <int Max>
using MosaicCell = PixelRGB<HostLayout, double, 1, 1, Max>;

// The sums of a run of samples that hit one cell.
struct CellPartial {
    std::int64_t cell = -1;     // row × W + column
    double sums[4] = {0, 0, 0, 0};
    double count = 0;
};

// What the splat leaves for the resolve about one pixel: the one cell every sample of it hit,
// or that every sample was dropped, or that its samples went different ways. The resolve of a
// pixel whose samples share one outcome needs no geometry of its own.
inline constexpr std::int32_t kAllSamplesDropped = -1;
inline constexpr std::int32_t kMixedSamples = -2;

// The outcomes of a pixel's samples, taken one by one (taking a sample again changes nothing,
// so a pixel may be interrupted between rounds).
struct PixelCells {
    std::int64_t first = 0;     // the cell of the first sample, or -1 for a dropped one
    bool any = false;
    bool mixed = false;

    void take(std::int64_t cell)
    {
        if (!any) {
            first = cell;
            any = true;
        } else if (cell != first) {
            mixed = true;
        }
    }

    std::int32_t code() const
    {
        if (!any || mixed)
            return kMixedSamples;
        return first < 0 ? kAllSamplesDropped : static_cast<std::int32_t>(first);
    }
};

// Where a strip stands between rounds: the next sample to take and the run still open.
struct StripCursor {
    int row = 0;
    int column = 0;
    int subRow = 0;
    int subColumn = 0;
    bool done = false;
    std::size_t used = 0;       // partials written this round
    CellPartial open;
    PixelCells pixel;           // the cells the current pixel's samples hit so far
};

// Strips depend on the height only, so the order of additions never depends on the threads.
inline constexpr int kSplatStrips = 32;
// Partials each strip keeps per round (48 bytes each).
inline constexpr int kPartialsPerStrip = 16384;

// Cells of a grid row cleared together, when the merge first adds to one of them.
inline constexpr int kGridChunkCells = 128;

inline int splatStripCount(int height) { return height < kSplatStrips ? height : kSplatStrips; }

} // namespace quorvane
