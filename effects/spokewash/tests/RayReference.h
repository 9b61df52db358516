/*
 * Rebuilds the streaks by brute force for the kernel tests. `rayEnds` picks the border pixels, and
 * `referenceRays` walks one ray from the origin, or from its entry point on the frame, to each of
 * them. Along the way it takes one interpolated sample per major-axis step and averages a window
 * of those samples through `DirectSums`. Each result is splatted onto the two pixels straddling
 * the ray, and each pixel ends as the weighted mean of what reached it. `plainWindow` and
 * `splitWindow` choose which window averages a step gets.
 */
#pragma once
// A direct walk of the streak rays, written from the kernels' description without running
// sums: every window is summed sample by sample, every accumulation kept in double in one
// image. The reference the kernels' tests compare against on small images.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quorvane::spokewashtest {

using Quad = std::array<double, 4>;   // alpha, red, green, blue

// Row-major: pixel (x, y) lives at y × width + x. The `size_t` casts keep that product out of int
// arithmetic.
struct RayImage {
    int width = 0;
    int height = 0;
    std::vector<Quad> pixels;

    RayImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
    Quad& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Quad& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Tests brace-initialise this positionally, so the member order is part of its use. `invert` is
// read only when `colourSplit` is set.
struct RaySettings {
    double cx = 0;
    double cy = 0;
    double start = 0.5;
    double strength = 1;
    double resistance = 0;
    bool colourSplit = false;
    bool invert = false;
};

// The padded samples: index j < 0 reads s_0, j >= n reads s_(n-1).
class DirectSums {
public:
    // Keeps a reference, so the vector must outlive this object. It also needs at least one
    // sample, because `sample` clamps to `n_ - 1`.
    explicit DirectSums(const std::vector<Quad>& s) : s_(s), n_(static_cast<int>(s.size())) {}

    // With 3 samples, `sample(-2)` reads s_0 and `sample(5)` reads s_2.
    double sample(int j, int c) const { return s_[std::clamp(j, 0, n_ - 1)][c]; }

    // P[i] = s_0 + … + s_i (beyond the end the last sample repeats); P[-1] = P[-2] = 0.
    double forward(int i, int c) const
    {
        double sum = 0;
        for (int j = 0; j <= i; ++j)
            sum += sample(j, c);
        return sum;
    }
    // Sums of prefix sums. For samples 1, 2, 3 the prefix sums are 1, 3, 6, so `forward2(2)` is
    // 10. Each call re-sums from zero.
    double forward2(int i, int c) const
    {
        double sum = 0;
        for (int j = 0; j <= i; ++j)
            sum += forward(j, c);
        return sum;
    }
    // T[i] = s_i + … + s_(n+1) over the padded samples.
    double backward(int i, int c) const
    {
        // Counts two padded copies of the last sample. For samples 1, 2, 3, `backward(2)` is 3 + 3
        // + 3 = 9, and any i above n_ + 1 gives 0.
        double sum = 0;
        for (int j = i; j <= n_ + 1; ++j)
            sum += sample(j, c);
        return sum;
    }
    double backward2(int i, int c) const
    {
        double sum = 0;
        for (int j = i; j <= n_ + 1; ++j)
            sum += backward(j, c);
        return sum;
    }

    // Floors, so negative positions work: x = −0.5 blends f(−1) and f(0) half and half. For the
    // prefix sums of 1, 2, 3, x = 1.5 gives (3 + 6) / 2 = 4.5.
    template <class F>
    static double interpolate(F f, double x, int c)
    {
        const int i = static_cast<int>(std::floor(x));
        const double t = x - i;
        return f(i, c) * (1 - t) + f(i + 1, c) * t;
    }
    // M, O, T and U are piecewise-linear continuations of the four sums, so window ends may fall
    // between samples.
    double M(double x, int c) const
    {
        return interpolate([this](int i, int ch) { return forward(i, ch); }, x, c);
    }
    double O(double x, int c) const
    {
        return interpolate([this](int i, int ch) { return forward2(i, ch); }, x, c);
    }
    double T(double x, int c) const
    {
        return interpolate([this](int i, int ch) { return backward(i, ch); }, x, c);
    }
    double U(double x, int c) const
    {
        return interpolate([this](int i, int ch) { return backward2(i, ch); }, x, c);
    }

    // Mean of the samples in (p, q]. A width of 1 or less is widened to exactly 1 by moving p, so
    // the divisor is never below 1. For p = 2, q = 5 the result is (s3 + s4 + s5) / 3.
    double box(double p, double q, int c) const
    {
        if (q - p <= 1)
            p = q - 1;
        return (M(q, c) - M(p, c)) / (q - p);
    }
    // For whole p = 0, q = 3 this gives (3s1 + 2s2 + s3) / 6: the weights fall away from p. A
    // width below 1 is widened to 1.
    double fall(double p, double q, int c) const
    {
        if (q - p < 1)
            p = q - 1;
        const double d = std::floor(q - p), f = q - p - d, e = p + d;
        return (O(e, c) - O(p, c) - d * M(p, c) + f * (M(e + 1, c) - M(e, c))) / (d * (d + 1) / 2 + f);
    }
    // For whole p = 0, q = 3 this gives (s0 + 2s1 + 3s2) / 6: the weights rise toward q. A short
    // window is widened by moving q rather than p.
    double rise(double p, double q, int c) const
    {
        if (q - p < 1)
            q = p + 1;
        const double r = std::floor(q - p), o = q - p - r, t = p + o;
        return (U(t, c) - U(q, c) - r * T(q, c) + o * (T(t - 1, c) - T(t + 1, c)) / 2) /
               (r * (r + 1) / 2 + o);
    }

    int size() const { return n_; }

private:
    const std::vector<Quad>& s_;
    int n_;
};

// Clamping can cut a window at the border while the full length is still the divisor. With a
// uniform 255 row of 12, start −0.5 and step 11, the window [11, 22] clamps to 11, is widened to
// (10, 11] and yields 255 / 11. For length ≤ 1 the widened window already gives one sample's
// worth, so no division is done.
inline Quad plainWindow(const DirectSums& s, double a, double b, double length)
{
    const int n = s.size();
    a = std::clamp(a, 0.0, n - 1.0);
    b = std::clamp(b, 0.0, n - 1.0);
    if (b - a <= 1)
        a = b - 1;
    Quad v;
    for (int c = 0; c < 4; ++c) {
        v[c] = s.M(b, c) - s.M(a, c);
        if (length > 1)
            v[c] /= length;
    }
    return v;
}

// Splits [a, a + length] into five equal segments at six clamped breakpoints. Each colour mixes
// `box`, `fall` and `rise` over different segments, with weights summing to 1 (red 0.25 + 0.25 +
// 0.5, blue 0.4 × 2.5), so uniform input stays uniform. Alpha is always the box over the whole
// window, which is why inverting never changes it.
inline Quad splitWindow(const DirectSums& s, double a, double length, bool invert)
{
    double x[6];
    for (int j = 0; j < 6; ++j)
        x[j] = std::clamp(a + length * j / 5, 0.0, s.size() - 1.0);
    Quad v;
    if (!invert) {
        v[1] = 0.25 * s.fall(x[0], x[1], 1) + 0.25 * s.rise(x[3], x[4], 1) + 0.5 * s.box(x[4], x[5], 1);
        v[2] = (0.5 * s.rise(x[1], x[2], 2) + s.box(x[2], x[3], 2) + s.box(x[3], x[4], 2) +
                0.5 * s.fall(x[4], x[5], 2)) / 3;
        v[3] = 0.4 * (s.box(x[0], x[1], 3) + s.box(x[1], x[2], 3) + 0.5 * s.fall(x[2], x[3], 3));
    } else {
        v[1] = 0.25 * s.fall(x[1], x[2], 1) + 0.25 * s.rise(x[4], x[5], 1) + 0.5 * s.box(x[0], x[1], 1);
        v[2] = (0.5 * s.rise(x[0], x[1], 2) + s.box(x[1], x[2], 2) + s.box(x[2], x[3], 2) +
                0.5 * s.fall(x[3], x[4], 2)) / 3;
        v[3] = 0.4 * (s.box(x[4], x[5], 3) + s.box(x[3], x[4], 3) + 0.5 * s.rise(x[2], x[3], 3));
    }
    v[0] = s.box(x[0], x[5], 0);
    return v;
}

// Every border pixel, each once, in edge order; an edge the origin lies beyond keeps only its
// corner.
inline std::vector<std::array<int, 2>> rayEnds(const RayImage& img, double cx, double cy)
{
    const int w = img.width, h = img.height;
    std::vector<std::array<int, 2>> ends;
    auto owned = [&](int x, int y) {
        return std::find(ends.begin(), ends.end(), std::array<int, 2>{x, y}) != ends.end();
    };
    // The edges go top, right, bottom, left. An edge is away when the origin lies beyond it.
    const bool away[4] = {cy < 0, cx >= w, cy >= h, cx < 0};
    for (int e = 0; e < 4; ++e) {
        // Each edge runs from one past a corner to the next corner, covering the border once.
        // `owned` drops repeats on one-row or one-column images, and a 1 × 1 image gets no ends at
        // all.
        const int count = (e % 2 == 0 ? w : h) - 1;
        for (int t = away[e] ? count : 1; t <= count; ++t) {
            std::array<int, 2> p = e == 0   ? std::array<int, 2>{t, 0}
                                   : e == 1 ? std::array<int, 2>{w - 1, t}
                                   : e == 2 ? std::array<int, 2>{w - 1 - t, h - 1}
                                            : std::array<int, 2>{0, h - 1 - t};
            if (!owned(p[0], p[1]))
                ends.push_back(p);
        }
    }
    return ends;
}

inline bool insideImage(double x, double y, int w, int h) { return x >= 0 && x < w && y >= 0 && y < h; }

inline RayImage referenceRays(const RayImage& img, const RaySettings& set)
{
    const int w = img.width, h = img.height;
    std::vector<std::array<double, 5>> acc(img.pixels.size(), {0, 0, 0, 0, 0});
    const double cx = set.cx, cy = set.cy;
    for (const auto& end : rayEnds(img, cx, cy)) {
        // Minor-axis movement per major step. When the end coincides with the origin, both steps
        // are 0 and the ray has one sample.
        const double dx = end[0] - cx, dy = end[1] - cy;
        const double sx = dy != 0 ? dx / std::fabs(dy) : dx;
        const double sy = dx != 0 ? dy / std::fabs(dx) : dy;
        double ex = cx, ey = cy, outside = 0;
        // For an outside origin, p1 is where the ray reaches the first row inside and p2 the first
        // column inside, with `snap` absorbing rounding within 1e-9. When both lie inside, the one
        // with the smaller nearer-axis distance from the origin wins.
        if (!insideImage(cx, cy, w, h)) {
            const double hx = cx < 0 ? -cx : cx >= w ? w - 1 - cx : 0;
            const double hy = cy < 0 ? -cy : cy >= h ? h - 1 - cy : 0;
            double p1x = cx + std::fabs(hy) * sx, p1y = cy + hy;
            double p2x = cx + hx, p2y = cy + std::fabs(hx) * sy;
            auto snap = [](double v, int last) {
                return v < 0 && v > -1e-9 ? 0.0 : v > last && v < last + 1e-9 ? double(last) : v;
            };
            p1x = snap(p1x, w - 1);
            p2y = snap(p2y, h - 1);
            bool useP2 = !insideImage(std::trunc(p1x), std::trunc(p1y), w, h);
            if (!useP2 && insideImage(p2x, p2y, w, h))
                useP2 = std::min(std::fabs(cx - p1x), std::fabs(cy - p1y)) >
                        std::min(std::fabs(cx - p2x), std::fabs(cy - p2y));
            ex = useP2 ? p2x : p1x;
            ey = useP2 ? p2y : p1y;
            outside = std::sqrt((cx - ex) * (cx - ex) + (cy - ey) * (cy - ey));
        }
        // The ray steps by rows when it is at least as steep as the diagonal. `n` counts steps
        // from the entry to the end, both included.
        const bool rows = std::fabs(dy) >= std::fabs(dx);
        const int step = rows ? (dy < 0 ? -1 : 1) : (dx < 0 ? -1 : 1);
        const int first = static_cast<int>(std::trunc(rows ? ey : ex));
        const int last = rows ? end[1] : end[0];
        const double entry = rows ? ex : ey;
        const double slope = rows ? sx : sy;
        const int minorLast = rows ? w - 1 : h - 1;
        const int n = (last - first) * step + 1;
        auto position = [&](int k) {
            double p = entry + k * slope;
            if (p < 0 && p > -1e-9)
                p = 0;
            if (p > minorLast && p < minorLast + 1e-9)
                p = minorLast;
            return p;
        };
        // Clamping lets interpolation at the last row or column read that pixel twice instead of
        // overrunning.
        auto pixel = [&](int minor, int major) -> const Quad& {
            minor = std::clamp(minor, 0, minorLast);
            return rows ? img.at(minor, major) : img.at(major, minor);
        };
        std::vector<Quad> s(n);
        for (int k = 0; k < n; ++k) {
            const double p = position(k);
            const int i = static_cast<int>(std::floor(p));
            const double f = p - i;
            const int m = first + k * step;
            for (int c = 0; c < 4; ++c)
                s[k][c] = pixel(i, m)[c] * (1 - f) + pixel(i + 1, m)[c] * f;
        }
        const DirectSums sums(s);
        // Converts distances along the ray into major-axis steps. At slope 1, q ≈ 0.707, so a
        // resistance of 4 removes about 2.83 steps.
        const double q = 1 / std::sqrt(1 + slope * slope);
        for (int k = 0; k < n; ++k) {
            // Steps inside the resistance get length 0, so `plainWindow` widens their window to
            // one sample. On a row with resistance 4, steps 0 to 4 keep their own samples.
            const double length = std::max(0.0, (k + q * outside - q * set.resistance) * set.strength);
            // Start 0.5 puts the window [k − length, k] behind the step, −0.5 puts it ahead, and 0
            // centres it. At step 3 with strength 1 and start 0.5, the average is (0, 3], the mean
            // of s1 to s3.
            const double a = k - (set.start + 0.5) * length;
            const Quad v = set.colourSplit ? splitWindow(sums, a, length, set.invert)
                                           : plainWindow(sums, a, a + length, length);
            const double p = position(k);
            const int i = static_cast<int>(std::floor(p));
            // Steps whose minor position falls off the frame add nothing.
            if (i < 0 || i > minorLast)
                continue;
            const double f = p - i;
            const int m = first + k * step;
            // On the last row or column the f share lands back on the same pixel instead of beyond
            // it.
            const int i1 = i < minorLast ? i + 1 : i;
            // Weights 1 − f and f split each step's value. `a5[4]` gathers the total weight for
            // the final normalisation.
            for (const auto& [minor, weight] : {std::pair{i, 1 - f}, std::pair{i1, f}}) {
                auto& a5 = rows ? acc[static_cast<std::size_t>(m) * w + minor]
                                : acc[static_cast<std::size_t>(minor) * w + m];
                for (int c = 0; c < 4; ++c)
                    a5[c] += v[c] * weight;
                a5[4] += weight;
            }
        }
    }
    RayImage out(w, h);
    for (std::size_t i = 0; i < acc.size(); ++i)
        for (int c = 0; c < 4; ++c)
            out.pixels[i][c] = acc[i][4] != 0 ? acc[i][c] * (1 / acc[i][4]) : 0;
    return out;
}

} // namespace quorvane::spokewashtest
