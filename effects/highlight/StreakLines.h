#pragma once
// The geometry of one streak direction: the far point every line runs toward, the weight and
// decay of a walk along rows or columns, the lines ending on the border pixels, and the order
// in which the lines may run side by side without two of them ever touching the same pixel.

#include <algorithm>
#include <cmath>

#include "image/ChannelStore.h"
#include "image/Pixel.h"

namespace quorvane {

// The point, about a million pixel sizes away, toward which every line of a direction runs.
struct FarPoint {
    long long x = 0;
    long long y = 0;
};

// Each component is scaled by the other axis's pixel size, so the direction toward F is theta
// in square full-resolution pixels; truncated toward zero. Absurd pixel sizes are held to a
// reach that keeps every coordinate product exact in a double.
inline FarPoint farPoint(double theta, double pixelSizeX, double pixelSizeY)
{
    constexpr double kReach = 1e12;
    FarPoint f;
    f.x = static_cast<long long>(limit(std::sin(theta) * pixelSizeY * 999999, -kReach, kReach));
    f.y = static_cast<long long>(limit(std::cos(theta) * pixelSizeX * 999999, -kReach, kReach));
    return f;
}

// Weight of every deposit and decay of the running value per step of a walk whose steps are
// `pixelSize` full-resolution pixels long. A radius of 0 gives weight 2 and decay 0, like the
// smallest radii.
struct WalkConstants {
    double weight = 2;
    double decay = 0;
};

inline WalkConstants walkConstants(double pixelSize, double radius, int streakCount)
{
    const double weight = 2 * pixelSize / (radius * streakCount);
    const double step = pixelSize / radius;
    WalkConstants c;
    c.weight = weight < 2 ? weight : 2;    // NaN gives 2
    c.decay = 1 - (step < 1 ? step : 1);   // NaN gives 0
    return c;
}

// The terms of the coordinate across a walk, fixed for a line: at walk position p (the row,
// or the column), across = (p − from) × numerator / denominator + base, the written formula
// with its integer factors held as doubles (all exact); `end` is the endpoint's position.
struct WalkTerms {
    double from = 0;
    double numerator = 0;
    double denominator = 1;
    double base = 0;
    long long end = 0;
};

// One line: its endpoint on the border, its angle as seen from F, its place in the border
// lists (top, right, bottom, left edge, each in its own order), and its running value and
// walk terms while it is walked.
struct StreakLine {
    int x = 0;
    int y = 0;
    int order = 0;
    double key = 0;
    Channels running;
    WalkTerms walk;
};

// The most lines of one direction in a width × height image.
inline long long maxStreakLines(int width, int height)
{
    return 2 * (static_cast<long long>(width) + height);
}

// Writes the lines of the direction toward `far`, edge by edge; an edge that faces F carries
// none. Returns their number.
inline int collectStreakLines(int width, int height, FarPoint far, StreakLine* lines)
{
    int n = 0;
    auto add = [&](int x, int y) {
        lines[n].x = x;
        lines[n].y = y;
        lines[n].order = n;
        lines[n].key = 0;
        ++n;
    };
    if (far.y >= 0)
        for (int t = 1; t < width; ++t)
            add(t, 0);
    if (far.x < width)
        for (int t = 1; t < height; ++t)
            add(width - 1, t);
    if (far.y < height)
        for (int t = 1; t < width; ++t)
            add(width - 1 - t, height - 1);
    if (far.x >= 0)
        for (int t = 1; t < height; ++t)
            add(0, height - 1 - t);
    return n;
}

// Distance from F to the nearest pixel of the image.
inline double farPointDistance(int width, int height, FarPoint far)
{
    const double fx = static_cast<double>(far.x);
    const double fy = static_cast<double>(far.y);
    const double gx = std::max({0.0, -fx, fx - (width - 1)});
    const double gy = std::max({0.0, -fy, fy - (height - 1)});
    return std::hypot(gx, gy);
}

// Closer than this, F gets one chunk holding every line in border order.
inline constexpr double kNearestChunkedDistance = 16;
// Lines per chunk, at least: a fixed number, so the chunks never depend on the thread count.
// Wide enough that the lines walked side by side fill whole pages of each row.
inline constexpr int kLinesPerChunk = 256;

// Every pixel a line deposits into lies within one pixel of the line, and every line passes
// through F. Seen from F at a distance of at least D, two lines whose angles differ by more
// than 2.02 / D therefore never touch the same pixel. The lines are sorted by angle and cut
// into chunks of at least `linesPerChunk` lines, each (but the last) spanning more than
// 4 / D: chunks k and k + 2 are then always apart, so the even chunks may run side by side,
// then the odd ones, and every pixel receives its deposits in the same order whatever the
// threads. Writes the chunk starts and the end into `starts` (room for lineCount + 1) and
// returns the number of chunks.
inline int scheduleStreakLines(int width, int height, FarPoint far, StreakLine* lines,
                               int lineCount, int* starts, int linesPerChunk = kLinesPerChunk)
{
    starts[0] = 0;
    if (lineCount == 0)
        return 0;
    const double distance = farPointDistance(width, height, far);
    if (!(distance >= kNearestChunkedDistance)) {
        starts[1] = lineCount;
        return 1;
    }
    // The angle between (E − F) and (C − F), C the image centre, written with E − C so that
    // nothing cancels when F is far away.
    const double cx = (width - 1) * 0.5;
    const double cy = (height - 1) * 0.5;
    const double ux = cx - static_cast<double>(far.x);
    const double uy = cy - static_cast<double>(far.y);
    const double uu = ux * ux + uy * uy;
    for (int i = 0; i < lineCount; ++i) {
        const double ex = lines[i].x - cx;
        const double ey = lines[i].y - cy;
        lines[i].key = std::atan2(ux * ey - uy * ex, uu + ux * ex + uy * ey);
    }
    std::sort(lines, lines + lineCount, [](const StreakLine& a, const StreakLine& b) {
        return a.key < b.key || (a.key == b.key && a.order < b.order);
    });
    const double margin = 4 / distance;
    int chunks = 0;
    int i = 0;
    while (i < lineCount) {
        const int first = i++;
        while (i < lineCount &&
               (i - first < linesPerChunk || !(lines[i - 1].key - lines[first].key > margin)))
            ++i;
        starts[++chunks] = i;
    }
    return chunks;
}

} // namespace quorvane
