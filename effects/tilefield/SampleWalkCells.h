#pragma once
// The cells of a run of samples in the order the splat and the resolve walk them (pixel by
// pixel of a row, each pixel's samples row by row), several samples at once. Each sample gets
// exactly the operations of hitCell in the same order, so the same cell to the bit.

#include <cstdint>

#include "MosaicGeometry.h"

namespace quorvane {

// A sample of a pixel row: its pixel column and its place among that pixel's samples.
struct SampleWalk {
    int column = 0;
    int subRow = 0;
    int subColumn = 0;
};

// What a walk reads: the column rays of sample column m of pixel j at j × samples + m, the
// row rays of the pixel row's sample rows.
struct SampleRays {
    const RayAxis* columns = nullptr;
    const RayAxis* rows = nullptr;
    int samples = 1;
};

inline constexpr std::int64_t kDroppedSample = -1;
// Samples a walk takes at most at once.
inline constexpr int kWalkBatch = 256;

// cells[e] = row × W + column of the cell the e-th sample from `start` hits, or
// kDroppedSample; count ≤ kWalkBatch and the samples lie within the pixel row. `cells` has
// room for kWalkBatch entries (those past count are overwritten too), and W × H < 2^31.
void cellsAlongWalk(const MosaicFrame& f, const MosaicPlane& p, const SampleRays& rays,
                    SampleWalk start, int count, std::int64_t* cells);

// The walk for every x86-64 processor and the one for processors with AVX2 (only to be called
// where processorHasAvx2()); cellsAlongWalk takes the second where it can, and hitCell sample
// by sample for runs shorter than four.
void cellsAlongWalkBaseline(const MosaicFrame& f, const MosaicPlane& p, const SampleRays& rays,
                            SampleWalk start, int count, std::int64_t* cells);
void cellsAlongWalkAvx2(const MosaicFrame& f, const MosaicPlane& p, const SampleRays& rays,
                        SampleWalk start, int count, std::int64_t* cells);
bool processorHasAvx2();

} // namespace quorvane
