// The batched walk of samples against hitCell, sample by sample and to the cell, on every
// instruction set the processor has: tilts, shear, aspect, offsets, sub-samples, starts inside
// a pixel, runs of any length, and the samples hitCell drops.

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "SampleWalkCells.h"

namespace quorvane {
namespace {

// Checks that every batched sample walk gives the same cell as hitCell for each sample. Each case
// in walkCases changes the shared default frame and plane. Each case runs with 1, 2 and 3
// sub-samples per pixel side. For each row the test records what hitCell gives for every sample in
// walking order: the cell index row × width + column, or kDroppedSample. It also records each
// sample's (j, l, m) position. It then runs each walk from several starting samples for several
// counts and compares the outputs entry by entry.
struct WalkCase {
    const char* name;
    std::function<void(MosaicFrame&, MosaicPlane&)> set;
};

std::vector<WalkCase> walkCases()
{
    // Each case only changes the frame and plane after the test has set its defaults, so "flat"
    // runs those defaults unchanged.
    return {
        {"flat", [](MosaicFrame&, MosaicPlane&) {}},
        {"tilted, rotated, small cells",
         [](MosaicFrame&, MosaicPlane& p) {
             // Resolution is given as a reciprocal here: 1 / 0.7 is about 1.43, against the
             // default of 1 / 1.5.
             p.resolution = 1 / 0.7;
             p.setDirection(0.6 + kHalfPi);
             p.setTilt(1.1, -0.4 + kHalfPi);
         }},
        {"offsets, aspect, shear",
         [](MosaicFrame& f, MosaicPlane& p) {
             f.gridOffsetX = 0.8;
             f.gridOffsetY = -1.1;
             f.rotationOffsetX = 1.25;
             f.rotationOffsetY = -0.5;
             f.shearStrength = 0.35;
             p.resolution = 1 / 2.5;
             p.setAspect(-0.6);
             p.setShear(1.2);
             p.setTilt(-1.3, 0.3);
         }},
        {"behind the eye and beyond the grid",
         [](MosaicFrame& f, MosaicPlane& p) {
             f.focal = 0.05;
             p.resolution = 3;
             p.setTilt(1.5, 0.2);
         }},
        {"grid coordinates not finite", [](MosaicFrame&, MosaicPlane& p) {
             // A NaN resolution makes the grid coordinates NaN; whatever hitCell returns for them,
             // each walk must return the same.
             p.resolution = std::numeric_limits<double>::quiet_NaN();
         }},
        {"grid coordinates beyond an int", [](MosaicFrame&, MosaicPlane& p) { p.resolution = 1e9; }},
        {"aspect one", [](MosaicFrame&, MosaicPlane& p) { p.setAspect(1); }},
        {"plane seen edge on",
         [](MosaicFrame&, MosaicPlane& p) {
             // A normal with no z component.
             p.nx = 0;
             p.ny = 1;
             p.nz = 0;
         }},
    };
}

using Walk = void (*)(const MosaicFrame&, const MosaicPlane&, const SampleRays&, SampleWalk, int,
                      std::int64_t*);

std::vector<std::pair<const char*, Walk>> walks()
{
    // The baseline and the chosen walk are compared on every machine; the AVX2 walk is added only
    // when processorHasAvx2 reports support, so elsewhere it is not exercised.
    std::vector<std::pair<const char*, Walk>> w{{"baseline", &cellsAlongWalkBaseline},
                                                {"chosen", &cellsAlongWalk}};
    if (processorHasAvx2())
        w.push_back({"avx2", &cellsAlongWalkAvx2});
    return w;
}

TEST(SampleWalk, EverySampleHitsTheCellHitCellGives)
{
    for (const WalkCase& c : walkCases())
        for (int K : {1, 2, 3}) {
            MosaicFrame f;
            f.width = 11;
            f.height = 7;
            f.originX = 4.5;
            f.originY = 2;
            MosaicPlane p;
            p.resolution = 1 / 1.5;
            p.setDirection(kHalfPi);
            p.setTilt(0, kHalfPi);
            c.set(f, p);
            f.prepare();
            // The sub-sample spacing inside a pixel; K = 3 gives a step of 1/3.
            const double step = 1.0 / K;
            // K column rays per pixel column, stored at index j × K + m.
            std::vector<RayAxis> columns(static_cast<std::size_t>(f.width) * K);
            for (int j = 0; j < f.width; ++j)
                for (int m = 0; m < K; ++m)
                    columns[j * K + m] = rayColumn(f, samplePosition(j, m, step));
            for (int i = 0; i < f.height; ++i) {
                std::vector<RayAxis> rows(K);
                for (int l = 0; l < K; ++l)
                    rows[l] = rayRow(f, samplePosition(i, l, step));
                // Every sample of the row in walking order, as hitCell sees it.
                std::vector<std::int64_t> want;
                // Each sample's pixel column j, sub-row l and sub-column m, in the same order as
                // want; a walk is started from one of these.
                std::vector<SampleWalk> where;
                for (int j = 0; j < f.width; ++j)
                    for (int l = 0; l < K; ++l)
                        for (int m = 0; m < K; ++m) {
                            CellHit hit;
                            // For example, with width 11, a hit at row 2, column 3 gives the index
                            // 2 × 11 + 3 = 25.
                            want.push_back(hitCell(f, p, columns[j * K + m], rows[l], &hit)
                                               ? std::int64_t{hit.row} * f.width + hit.column
                                               : kDroppedSample);
                            where.push_back({j, l, m});
                        }
                const SampleRays rays{columns.data(), rows.data(), K};
                const int total = static_cast<int>(want.size());
                // Starting samples 1 and 5 fall inside a pixel when K > 1; total − 3 starts near
                // the row's end.
                for (const auto& [walkName, walk] : walks())
                    for (int first : {0, 1, 5, total - 3})
                        for (int count : {1, 3, 4, 7, total}) {
                            // With K = 1 there are 11 samples, so first = 8 and count 7 become
                            // min(7, 3, kWalkBatch) = 3.
                            count = std::min({count, total - first, kWalkBatch});
                            if (first < 0 || count <= 0)
                                continue;
                            // Every cell index is non-negative, so −7 marks any entry the walk did
                            // not write.
                            std::vector<std::int64_t> got(kWalkBatch, -7);
                            // The walk starts at the sample where[first] and writes count results
                            // into a buffer kWalkBatch long.
                            walk(f, p, rays, where[first], count, got.data());
                            for (int e = 0; e < count; ++e)
                                ASSERT_EQ(got[e], want[first + e])
                                    << c.name << ", " << K << " samples, " << walkName
                                    << ", row " << i << ", sample " << first + e;
                        }
            }
        }
}

} // namespace
} // namespace quorvane
