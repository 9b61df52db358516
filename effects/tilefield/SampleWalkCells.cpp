/*
 * Finds, for a run of up to kWalkBatch consecutive samples of a pixel row, the flat cell index
 * each sample's ray hits, four samples per vector step. gatherRays first copies the rays from the
 * per-column and per-row RayAxis tables into aligned arrays in walk order. walkCells then repeats
 * hitCell's arithmetic lane by lane, with masks in place of its early returns. That one
 * always-inlined body is built twice, for AVX2 and for the baseline target; cellsAlongWalk picks
 * between them by a CPU check made once, and sends runs shorter than four through hitCell
 * directly.
 */
#include "SampleWalkCells.h"

#include <cstring>

namespace quorvane {

namespace {

// Four samples side by side. Plain IEEE operations lane by lane, whatever instructions the
// target picks; no contraction into fused operations (the build forbids it).
using Lanes = double __attribute__((vector_size(32)));
using LaneMask = std::int64_t __attribute__((vector_size(32)));
using LaneInts = std::int32_t __attribute__((vector_size(16)));
constexpr int kLanes = 4;

// cellIndexOf(v) + half as a double, for |v| < 2^31 (others are masked to 0 before). By
// reference, so that no vector crosses a call boundary.
[[gnu::always_inline]] inline void cellIndexLanes(const Lanes& v, double half, Lanes& index)
{
    // Converting to int32 truncates toward zero; the caller has masked every lane to below 2^31 in
    // magnitude, so the conversion stays in range.
    const LaneInts truncated = __builtin_convertvector(v, LaneInts);
    const Lanes whole = __builtin_convertvector(truncated, Lanes);
    // Negative lanes step down by one, as cellIndexOf does: −0.5 gives 0 − 1 = −1, and −2.0 gives
    // −2 − 1 = −3. −0.0 is not below 0 and stays at 0.
    const Lanes below = v < 0 ? Lanes{} + 1 : Lanes{};
    index = whole - below + half;
}

// The rays of the samples from `w` on, gathered into plain arrays the lanes load from.
struct GatheredRays {
    // These arrays hold kWalkBatch entries, so a full batch plus its padding up to a multiple of
    // four always fits.
    alignas(32) double vx[kWalkBatch];
    alignas(32) double px[kWalkBatch];
    alignas(32) double vy[kWalkBatch];
    alignas(32) double py[kWalkBatch];
};

[[gnu::always_inline]] inline void gatherRays(const SampleRays& rays, SampleWalk w, int count,
                                              GatheredRays& g)
{
    const int K = rays.samples;
    // The 64-bit product keeps column × samples from overflowing int before the pointer offset is
    // taken.
    const RayAxis* columns = rays.columns + static_cast<std::int64_t>(w.column) * K;
    for (int e = 0; e < count; ++e) {
        g.vx[e] = columns[w.subColumn].direction;
        g.px[e] = columns[w.subColumn].start;
        g.vy[e] = rays.rows[w.subRow].direction;
        g.py[e] = rays.rows[w.subRow].start;
        // The walk order has sub-columns varying fastest, then sub-rows, then pixels. With K = 3,
        // the sample after (pixel 2, subRow 2, subColumn 2) is (pixel 3, 0, 0).
        if (++w.subColumn == K) {
            w.subColumn = 0;
            if (++w.subRow == K) {
                w.subRow = 0;
                columns += K;
            }
        }
    }
    // The lanes past the end repeat the last sample.
    for (int e = count; e % kLanes != 0; ++e) {
        g.vx[e] = g.vx[count - 1];
        g.px[e] = g.px[count - 1];
        g.vy[e] = g.vy[count - 1];
        g.py[e] = g.py[count - 1];
    }
}

[[gnu::always_inline]] inline void walkCells(const MosaicFrame& f, const MosaicPlane& p,
                                             const SampleRays& rays, SampleWalk w, int count,
                                             std::int64_t* cells)
{
    GatheredRays g;
    gatherRays(rays, w, count, g);
    const double F = f.focalLength;
    const Matrix3& Ti = p.Ti;
    const double halfW = f.width / 2;
    const double halfH = f.height / 2;
    const double W = f.width;
    const double H = f.height;
    for (int e = 0; e < count; e += kLanes) {
        Lanes vx, px, vy, py;
        std::memcpy(&vx, g.vx + e, sizeof vx);
        std::memcpy(&px, g.px + e, sizeof px);
        std::memcpy(&vy, g.vy + e, sizeof vy);
        std::memcpy(&py, g.py + e, sizeof py);
        // hitCell, term by term.
        const Lanes d = vy * p.ny + vx * p.nx + p.nz;
        const Lanes t = -(py * p.ny + px * p.nx) / d;
        // This keeps the scalar tests exactly: a zero denominator drops the sample, and so does F
        // ≤ t + 1. A NaN t fails that comparison and is kept, as it is in hitCell.
        const LaneMask kept = (d != 0) & ((F <= t + 1) == 0);
        const Lanes Px = px + t * vx;
        const Lanes Py = py + t * vy;
        // z is spelled out as 0 + t·1 so each lane performs the same terms as the scalar point p0
        // + v·t, with p0.z = 0 and v.z = 1.
        const Lanes Pz = 0.0 + t * 1.0;
        const Lanes q0 = Ti.m00 * Px + Ti.m10 * Py + Ti.m20 * Pz;
        const Lanes q1 = Ti.m01 * Px + Ti.m11 * Py + Ti.m21 * Pz;
        const Lanes u = p.resolution * q0 + f.rotationOffsetX;
        const Lanes v = p.resolution * q1 + f.rotationOffsetY;
        const Lanes gx =
            (p.sinDirection * u + p.sinDirection90 * v - f.rotationOffsetX) * p.aspect1;
        const Lanes gy =
            (p.cosDirection * u + p.cosDirection90 * v + f.rotationOffsetY) * p.aspect2;
        const Lanes h =
            f.shearStrength * ((gx - f.originX) * p.sinShear + (gy - f.originY) * p.cosShear);
        const Lanes X = h * p.sinShear90 + gx + f.gridOffsetX;
        const Lanes Y = h * p.cosShear90 + gy + f.gridOffsetY;
        // Two one-sided comparisons per axis are equivalent to fabs(X) < limit. A NaN fails both,
        // so it is dropped, as in hitCell.
        const LaneMask finite = (X < kGridCoordinateLimit) & (X > -kGridCoordinateLimit) &
                                (Y < kGridCoordinateLimit) & (Y > -kGridCoordinateLimit);
        const LaneMask usable = kept & finite;
        Lanes column, row;
        // Dropped lanes are replaced by 0 before conversion so they cannot overflow int32. Their
        // result is discarded by the hit mask.
        cellIndexLanes(usable ? X : Lanes{}, halfW, column);
        cellIndexLanes(usable ? Y : Lanes{}, halfH, row);
        const LaneMask hit = usable & (column >= 0) & (column < W) & (row >= 0) & (row < H);
        // Exact in doubles, and below 2^31 for the grids this is used with; −1 where dropped.
        const Lanes cell = hit ? row * W + column : Lanes{} - 1.0;
        const LaneMask index = __builtin_convertvector(__builtin_convertvector(cell, LaneInts),
                                                       LaneMask);
        // Each step stores four entries, so up to three entries past count are overwritten; the
        // header requires room for kWalkBatch.
        std::memcpy(cells + e, &index, sizeof index);
    }
}

} // namespace

// The target attribute makes the inlined walkCells compile with AVX2 instructions. The baseline
// copy below compiles the same source for the default target.
[[gnu::target("avx2")]] void cellsAlongWalkAvx2(const MosaicFrame& f, const MosaicPlane& p,
                                                const SampleRays& rays, SampleWalk start,
                                                int count, std::int64_t* cells)
{
    walkCells(f, p, rays, start, count, cells);
}

void cellsAlongWalkBaseline(const MosaicFrame& f, const MosaicPlane& p, const SampleRays& rays,
                            SampleWalk start, int count, std::int64_t* cells)
{
    walkCells(f, p, rays, start, count, cells);
}

bool processorHasAvx2()
{
    // This fills in the processor data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// Fewer samples than lanes (one a pixel, where the map gives each pixel its plane) are taken
// one by one: the same operations without the gathering.
static void cellsOneByOne(const MosaicFrame& f, const MosaicPlane& p, const SampleRays& rays,
                          SampleWalk w, int count, std::int64_t* cells)
{
    const int K = rays.samples;
    for (int e = 0; e < count; ++e) {
        CellHit hit;
        // Unlike gatherRays, which moves a pointer, this loop recomputes the column ray from
        // w.column each time.
        const RayAxis& column = rays.columns[static_cast<std::int64_t>(w.column) * K + w.subColumn];
        cells[e] = hitCell(f, p, column, rays.rows[w.subRow], &hit)
                       ? std::int64_t{hit.row} * f.width + hit.column
                       : kDroppedSample;
        if (++w.subColumn == K) {
            w.subColumn = 0;
            if (++w.subRow == K) {
                w.subRow = 0;
                ++w.column;
            }
        }
    }
}

void cellsAlongWalk(const MosaicFrame& f, const MosaicPlane& p, const SampleRays& rays,
                    SampleWalk start, int count, std::int64_t* cells)
{
    // Short runs skip the vector path, so its padding is never needed with fewer than four real
    // samples.
    if (count < kLanes) {
        cellsOneByOne(f, p, rays, start, count, cells);
        return;
    }
    // The function-local static runs the CPU check only on the first call and reuses the answer
    // afterwards.
    static const bool avx2 = processorHasAvx2();
    if (avx2)
        cellsAlongWalkAvx2(f, p, rays, start, count, cells);
    else
        cellsAlongWalkBaseline(f, p, rays, start, count, cells);
}

} // namespace quorvane
