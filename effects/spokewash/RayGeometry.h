#pragma once
// Where the streak rays run: their endpoints on the four image edges, where a ray from an
// origin outside the image enters it, and the steps of its walk along the major axis.

#include <algorithm>
#include <cmath>

namespace quorvane {

// Positions closer than this to an edge from outside lie on it (rounding of the entry and of
// entry + k × slope).
inline constexpr double kEdgeTolerance = 1e-9;

// v moved onto [0, last] when it lies outside by less than kEdgeTolerance.
inline double snapToEdge(double v, int last)
{
    if (v < 0 && v > -kEdgeTolerance)
        return 0;
    if (v > last && v < last + kEdgeTolerance)
        return last;
    return v;
}

struct RayEndpoint {
    int x = 0;
    int y = 0;
};

// Endpoint t (1 … rayCount) of edge e: 0 top, 1 right, 2 bottom, 3 left, clockwise, each edge
// ending on its corner (W-1, 0), (W-1, H-1), (0, H-1), (0, 0).
inline int edgeRayCount(int edge, int width, int height)
{
    return (edge % 2 == 0 ? width : height) - 1;
}

inline RayEndpoint edgeEndpoint(int edge, int t, int width, int height)
{
    switch (edge) {
    case 0:
        return {t, 0};
    case 1:
        return {width - 1, t};
    case 2:
        return {width - 1 - t, height - 1};
    default:
        return {0, height - 1 - t};
    }
}

// An edge's rays have nothing to do when the origin lies beyond that edge: above the image
// for the top edge, right of it for the right edge, and so on.
inline bool edgeFacesAway(int edge, double cx, double cy, int width, int height)
{
    switch (edge) {
    case 0:
        return cy < 0;
    case 1:
        return cx >= width;
    case 2:
        return cy >= height;
    default:
        return cx < 0;
    }
}

// The rays edge e walks, t = firstEdgeRay … edgeRayCount: all of them, or only the one to its
// corner when the origin lies beyond the edge (that corner ends no other edge's ray).
inline int firstEdgeRay(int edge, double cx, double cy, int width, int height)
{
    return edgeFacesAway(edge, cx, cy, width, height) ? edgeRayCount(edge, width, height) : 1;
}

// Whether an edge earlier than `edge` already ends a ray on (x, y): in one-row and
// one-column images the edges share pixels, and each border pixel ends exactly one ray.
inline bool ownedByEarlierEdge(int edge, int x, int y, double cx, double cy, int width,
                               int height)
{
    for (int e = 0; e < edge; ++e) {
        const int count = edgeRayCount(e, width, height);
        const int firstRay = firstEdgeRay(e, cx, cy, width, height);
        if (count < 1)
            continue;
        const RayEndpoint first = edgeEndpoint(e, firstRay, width, height);
        const RayEndpoint last = edgeEndpoint(e, count, width, height);
        const bool onRow = first.y == last.y && y == first.y &&
                           x >= std::min(first.x, last.x) && x <= std::max(first.x, last.x);
        const bool onColumn = first.x == last.x && x == first.x &&
                              y >= std::min(first.y, last.y) && y <= std::max(first.y, last.y);
        if (onRow || onColumn)
            return true;
    }
    return false;
}

// One ray from the origin (cx, cy) to an endpoint, walked along its major axis from the entry
// point: step k is at major index first + k × step and minor position entry + k × slope.
struct RayWalk {
    bool rows = true;           // major axis: rows (else columns)
    int first = 0;              // major index of step 0
    int step = 1;               // +1 or -1
    int count = 0;              // steps
    double entryMinor = 0;      // minor position of step 0
    double slope = 0;           // minor move per step
    double outsideDistance = 0; // origin to entry point when the origin lies outside
    int minorLast = 0;          // last minor index (width - 1 or height - 1)

    int major(int k) const { return first + k * step; }

    // Computed afresh for each step: repeated addition would drift off the endpoint.
    double minor(int k) const { return snapToEdge(entryMinor + k * slope, minorLast); }
};

struct EntryPoint {
    double x = 0;
    double y = 0;
};

inline bool pointInside(double x, double y, int width, int height)
{
    return x >= 0 && x < width && y >= 0 && y < height;
}

// Where a ray from an origin outside the image enters it: P1 is the point on the ray in the
// row the origin moves onto vertically, P2 the point in the column it moves onto
// horizontally; the nearer one along its lesser move wins when both lie inside.
inline EntryPoint entryPointFromOutside(double cx, double cy, double sx, double sy, int width,
                                        int height)
{
    const double hx = cx < 0 ? -cx : cx >= width ? width - 1 - cx : 0;
    const double hy = cy < 0 ? -cy : cy >= height ? height - 1 - cy : 0;
    const EntryPoint p1{snapToEdge(cx + std::fabs(hy) * sx, width - 1), cy + hy};
    const EntryPoint p2{cx + hx, snapToEdge(cy + std::fabs(hx) * sy, height - 1)};
    if (!pointInside(std::trunc(p1.x), std::trunc(p1.y), width, height))
        return p2;
    if (pointInside(p2.x, p2.y, width, height)) {
        const double d1 = std::fmin(std::fabs(cx - p1.x), std::fabs(cy - p1.y));
        const double d2 = std::fmin(std::fabs(cx - p2.x), std::fabs(cy - p2.y));
        if (d1 > d2)
            return p2;
    }
    return p1;
}

// The walk of the ray from (cx, cy) to endpoint (ex, ey) in a width × height image.
inline RayWalk planRay(double cx, double cy, int ex, int ey, int width, int height)
{
    const double dx = ex - cx;
    const double dy = ey - cy;
    const double sx = dy != 0 ? dx / std::fabs(dy) : dx;
    const double sy = dx != 0 ? dy / std::fabs(dx) : dy;
    const int stepX = dx < 0 ? -1 : 1;
    const int stepY = dy < 0 ? -1 : 1;

    RayWalk walk;
    EntryPoint entry{cx, cy};
    if (!pointInside(cx, cy, width, height)) {
        entry = entryPointFromOutside(cx, cy, sx, sy, width, height);
        const double ox = cx - entry.x;
        const double oy = cy - entry.y;
        walk.outsideDistance = std::sqrt(ox * ox + oy * oy);
    }
    walk.rows = std::fabs(dy) >= std::fabs(dx);
    // The entry lies inside the image up to rounding; its index is held there.
    const auto index = [](double v, int last) {
        const double t = std::trunc(v);
        return static_cast<int>(t < 0 ? 0 : t > last ? last : t);
    };
    if (walk.rows) {
        walk.first = index(entry.y, height - 1);
        walk.step = stepY;
        walk.count = (ey - walk.first) * stepY + 1;
        walk.entryMinor = entry.x;
        walk.slope = sx;
        walk.minorLast = width - 1;
    } else {
        walk.first = index(entry.x, width - 1);
        walk.step = stepX;
        walk.count = (ex - walk.first) * stepX + 1;
        walk.entryMinor = entry.y;
        walk.slope = sy;
        walk.minorLast = height - 1;
    }
    if (walk.count < 0)
        walk.count = 0;
    return walk;
}

} // namespace quorvane
