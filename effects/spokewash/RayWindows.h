#pragma once
// The windows the ray kernels average over: running sums of a ray's samples (first and second
// order, forward and backward), read at real positions by linear interpolation, so every
// window costs the same whatever its length.

#include <cmath>

#include "image/ChannelStore.h"
#include "image/Pixel.h"

namespace quorvane {

// Four channels in the pixels' memory order.
struct RaySample {
    double c[4];
};

// A window position held to [0, n - 1]; NaN (an infinite window times a zero factor) gives 0.
inline double clampToRay(double x, int n) { return limit(x, 0, n - 1); }

// A running-sum array over steps -2 … n + 2, read at real positions in [-2, n + 1].
class RaySums {
public:
    static constexpr int kOffset = 2;
    // Entries a ray of n steps needs.
    static constexpr int entries(int n) { return n + 5; }

    explicit RaySums(RaySample* data = nullptr) : data_(data) {}

    RaySample& operator[](int k) { return data_[k + kOffset]; }
    const RaySample& operator[](int k) const { return data_[k + kOffset]; }

    // Channel c at x: the linear interpolation between entries ⌊x⌋ and ⌊x⌋ + 1.
    double at(double x, int c) const
    {
        const double whole = std::floor(x);
        const int i = static_cast<int>(whole);
        const double f = x - whole;
        const double lo = (*this)[i].c[c];
        return lo + ((*this)[i + 1].c[c] - lo) * f;
    }

    // All four channels at x.
    RaySample at(double x) const
    {
        const double whole = std::floor(x);
        const int i = static_cast<int>(whole);
        const double f = x - whole;
        const RaySample& lo = (*this)[i];
        const RaySample& hi = (*this)[i + 1];
        RaySample v;
        for (int c = 0; c < 4; ++c)
            v.c[c] = lo.c[c] + (hi.c[c] - lo.c[c]) * f;
        return v;
    }

private:
    RaySample* data_;
};

// Plain streaks: the mean of the samples over the window, where the parts beyond the ray's
// ends count as zero.
class SpokewashWindow {
public:
    static constexpr int kArrays = 1;

    // `arrays` holds kArrays arrays of `entries` samples each.
    SpokewashWindow(RaySample* arrays, int) : sums_(arrays) { sums_[-2] = sums_[-1] = RaySample{}; }

    // P[k] = s_0 + … + s_k with P[-1] = 0; the last sample counts twice more beyond the end.
    void prepare(const RaySample* s, int n)
    {
        sums_[-1] = RaySample{};
        for (int k = 0; k < n + 2; ++k) {
            const RaySample& add = s[k < n ? k : n - 1];
            for (int c = 0; c < 4; ++c)
                sums_[k].c[c] = sums_[k - 1].c[c] + add.c[c];
        }
        n_ = n;
    }

    RaySample value(double a, double b, double length) const
    {
        a = clampToRay(a, n_);
        b = clampToRay(b, n_);
        if (b - a <= 1)
            a = b - 1;
        const RaySample hi = sums_.at(b);
        const RaySample lo = sums_.at(a);
        RaySample v;
        for (int c = 0; c < 4; ++c) {
            v.c[c] = hi.c[c] - lo.c[c];
            if (length > 1)
                v.c[c] /= length;
        }
        return v;
    }

private:
    RaySums sums_;
    int n_ = 0;
};

// Colour-split streaks: red, green and blue averaged over different, overlapping parts of the
// window with box and ramp weights; each part divided by its own clamped length.
class VolumetricWindow {
public:
    static constexpr int kArrays = 4;

    VolumetricWindow(RaySample* arrays, int entries, bool invertGradient)
        : m_(arrays), o_(arrays + entries), t_(arrays + 2 * entries), u_(arrays + 3 * entries),
          invert_(invertGradient)
    {
    }

    void prepare(const RaySample* s, int n)
    {
        n_ = n;
        // M: forward sums as the plain window's; O: their running sums.
        m_[-2] = m_[-1] = o_[-2] = o_[-1] = RaySample{};
        for (int k = 0; k < n + 2; ++k) {
            const RaySample& add = s[k < n ? k : n - 1];
            for (int c = 0; c < 4; ++c) {
                m_[k].c[c] = m_[k - 1].c[c] + add.c[c];
                o_[k].c[c] = o_[k - 1].c[c] + m_[k].c[c];
            }
        }
        // T: backward sums over the samples padded with two copies of each end sample;
        // U: their backward sums.
        t_[n + 2] = u_[n + 2] = RaySample{};
        for (int k = n + 1; k >= -2; --k) {
            const RaySample& add = s[k < 0 ? 0 : k < n ? k : n - 1];
            for (int c = 0; c < 4; ++c) {
                t_[k].c[c] = t_[k + 1].c[c] + add.c[c];
                u_[k].c[c] = u_[k + 1].c[c] + t_[k].c[c];
            }
        }
    }

    RaySample value(double a, double b, double length) const
    {
        (void)b;
        double x[6];
        for (int j = 0; j < 6; ++j)
            x[j] = clampToRay(a + length * j / 5, n_);
        constexpr int R = HostLayout::red;
        constexpr int G = HostLayout::green;
        constexpr int B = HostLayout::blue;
        constexpr int A = HostLayout::alpha;
        RaySample v;
        if (!invert_) {
            v.c[R] = 0.25 * fall(x[0], x[1], R) + 0.25 * rise(x[3], x[4], R) + 0.5 * box(x[4], x[5], R);
            v.c[G] = (0.5 * rise(x[1], x[2], G) + box(x[2], x[3], G) + box(x[3], x[4], G) +
                      0.5 * fall(x[4], x[5], G)) * 0.3333333333333333;
            v.c[B] = 0.4 * (box(x[0], x[1], B) + box(x[1], x[2], B) + 0.5 * fall(x[2], x[3], B));
        } else {
            v.c[R] = 0.25 * fall(x[1], x[2], R) + 0.25 * rise(x[4], x[5], R) + 0.5 * box(x[0], x[1], R);
            v.c[G] = (0.5 * rise(x[0], x[1], G) + box(x[1], x[2], G) + box(x[2], x[3], G) +
                      0.5 * fall(x[3], x[4], G)) * 0.3333333333333333;
            v.c[B] = 0.4 * (box(x[4], x[5], B) + box(x[3], x[4], B) + 0.5 * rise(x[2], x[3], B));
        }
        v.c[A] = box(x[0], x[5], A);
        return v;
    }

    // Mean of [p, q] (at least one step long).
    double box(double p, double q, int c) const
    {
        if (q - p <= 1)
            p = q - 1;
        return (m_.at(q, c) - m_.at(p, c)) / (q - p);
    }

    // Ramp over [p, q] falling from p: for whole p the samples p + 1 … p + d weigh d … 1 and
    // sample e + 1 weighs the fraction c.
    double fall(double p, double q, int c) const
    {
        if (q - p < 1)
            p = q - 1;
        const double d = std::floor(q - p);
        const double frac = q - p - d;
        const double e = p + d;
        return (o_.at(e, c) - o_.at(p, c) - d * m_.at(p, c) +
                frac * (m_.at(e + 1, c) - m_.at(e, c))) /
               (d * (d + 1) / 2 + frac);
    }

    // Ramp over [p, q] rising toward q: the samples t … q - 1 weigh 1 … r and the mean of
    // the two samples around t weighs the fraction o.
    double rise(double p, double q, int c) const
    {
        if (q - p < 1)
            q = p + 1;
        const double r = std::floor(q - p);
        const double o = q - p - r;
        const double t = p + o;
        return (u_.at(t, c) - u_.at(q, c) - r * t_.at(q, c) +
                o * (t_.at(t - 1, c) - t_.at(t + 1, c)) / 2) /
               (r * (r + 1) / 2 + o);
    }

private:
    RaySums m_;
    RaySums o_;
    RaySums t_;
    RaySums u_;
    bool invert_;
    int n_ = 0;
};

} // namespace quorvane
