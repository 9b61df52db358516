/*
 * Drives the glow effect through the simulated host and builds, independently, the frame it is
 * expected to render. Controls holds every setting a test can change. apply writes each setting
 * into the simulation by looking up its index from the stored id, and frameWith wraps the
 * controls, depth and size in a FrameSetup whose callback applies them. referenceGlow rebuilds the
 * frame from the same filters: the HSL range selection, an optional rotation, one of four spread
 * filters chosen by glow mode, and the rotation back. It then runs compositeReference on every
 * pixel against a gamma table it fills itself.
 */
#pragma once
// Glow driven through the simulated host: controls set by id, and the frame as the effect
// should render it, built here from the shared filters, the glow kernels and the composite
// written out step by step.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "GlowAngularFilter.h"
#include "GlowFilter.h"
#include "hostsim/testing/LinkedEffect.h"
#include "image/RotateImageFilter.h"
#include "image/blur/AbberationBlurFilter.h"
#include "image/blur/QuadsoftFilter.h"
#include "image/selection/BlendModes.h"
#include "image/selection/HslRangeSelectionFilter.h"
#include "image/selection/HslSelection.h"

namespace quorvane::glowtest {

using namespace hostsim::testing::linked;
using hostsim::testing::FrameSetup;

// Stored ids of the controls the tests set.
enum ControlId {
    // Ids run consecutively from 1 up to kBlendMode (8); the later ids are given explicitly
    // because they are not contiguous.
    kView = 1,
    kRadius,
    kAmount,
    kGamma,
    kDirection,
    kDirectionAngle,
    kGlowMode,
    kBlendMode,
    kSelectionEnable = 10,
    kSelectionLayer = 11,
    kLuminanceStart = 13,
    kLuminanceEnd = 14,
    kChannelEnable = 35,
    kChannelRed = 36,
    kChannelGreen = 37,
    kChannelBlue = 38,
    kChannelAlpha = 39,
    kOffsetEnable = 42,
    kOffsetHue = 43,
    kOffsetSaturation = 44,
    kOffsetLightness = 45,
};

// By default view 1 shows the full glow, with radius 5, amount and gamma 1, no direction, glow
// mode 1 and blend mode 3; the selection, the channel weights and the colour offset stay off until
// their flag is set.
struct Controls {
    int view = 1;
    double radius = 5;
    double amount = 1;
    double gamma = 1;
    double direction = 0;
    double angle = 0;   // degrees
    int glowMode = 1;
    int blendMode = 3;
    bool selection = false;
    // Luminance bounds are on a 0–255 scale; referenceGlow divides them by 255 for the selection
    // filter.
    double luminanceStart = 0;
    double luminanceEnd = 255;
    bool channels = false;
    double red = 1, green = 1, blue = 1, alpha = 1;
    bool offset = false;
    double hue = 0, saturation = 0, lightness = 0;
};

// Each control is set at the index the simulation reports for its id, so the order of the host's
// control list plays no part; the flags go in as the integers 1 or 0.
inline void apply(HostSimulation& sim, const Controls& c)
{
    auto at = [&](ControlId id) { return sim.indexOfId(id); };
    sim.setInt(at(kView), c.view);
    sim.setFloat(at(kRadius), c.radius);
    sim.setFloat(at(kAmount), c.amount);
    sim.setFloat(at(kGamma), c.gamma);
    sim.setFloat(at(kDirection), c.direction);
    // The angle goes in as degrees through the angle setter, not as a float control.
    sim.setAngle(at(kDirectionAngle), c.angle);
    sim.setInt(at(kGlowMode), c.glowMode);
    sim.setInt(at(kBlendMode), c.blendMode);
    sim.setInt(at(kSelectionEnable), c.selection ? 1 : 0);
    sim.setFloat(at(kLuminanceStart), c.luminanceStart);
    sim.setFloat(at(kLuminanceEnd), c.luminanceEnd);
    sim.setInt(at(kChannelEnable), c.channels ? 1 : 0);
    sim.setFloat(at(kChannelRed), c.red);
    sim.setFloat(at(kChannelGreen), c.green);
    sim.setFloat(at(kChannelBlue), c.blue);
    sim.setFloat(at(kChannelAlpha), c.alpha);
    sim.setInt(at(kOffsetEnable), c.offset ? 1 : 0);
    sim.setFloat(at(kOffsetHue), c.hue);
    sim.setFloat(at(kOffsetSaturation), c.saturation);
    sim.setFloat(at(kOffsetLightness), c.lightness);
}

// A frame of the harness with these controls.
inline FrameSetup frameWith(const Controls& c, int depth = 8, int width = 11, int height = 7)
{
    FrameSetup frame;
    frame.depth = depth;
    frame.width = width;
    frame.height = height;
    // The lambda captures the controls by value, so the frame keeps its settings after the
    // caller's Controls goes away.
    frame.controls = [c](HostSimulation& sim) { apply(sim, c); };
    return frame;
}

// The image descriptor the render entry builds for a host image at an origin.
inline ImageInfo describe(const ImageView& view, int originX = 0, int originY = 0)
{
    ImageInfo info;
    info.data = view.data;
    info.width = view.width;
    info.height = view.height;
    info.rowBytes = view.rowBytes;
    info.depth = view.depth;
    info.originX = originX;
    info.originY = originY;
    // The full size is the view's own size, so the descriptor covers only the buffer; a view with
    // no data is marked invalid.
    info.fullWidth = view.width;
    info.fullHeight = view.height;
    info.valid = view.data != nullptr;
    return info;
}

// Calls f's templated call operator with the array type for the depth: 8 and 16 pick the integer
// arrays, and any other depth falls through to float.
template <class F>
void withArrayOf(int depth, F&& f)
{
    switch (depth) {
    case 8: f.template operator()<Image8>(); break;
    case 16: f.template operator()<Image16>(); break;
    default: f.template operator()<ImageFloat>(); break;
    }
}

// A packed premultiplied image over owned pixels.
template <class Array>
struct OwnedImage {
    std::vector<typename Array::pixel_type> pixels;
    Array array;

    // Rows are packed with no padding, so rowBytes is width × pixel size; the array points into
    // the vector, which must keep its size while the array is used.
    OwnedImage(int w, int h) : pixels(static_cast<std::size_t>(w) * h)
    {
        array.width = w;
        array.height = h;
        array.pixelBytes = sizeof(typename Array::pixel_type);
        array.rowBytes = w * array.pixelBytes;
        array.data = reinterpret_cast<std::uint8_t*>(pixels.data());
        array.valid = true;
        array.premultiplied = true;
    }
};

// The glow's composite of one pixel, step by step as written (with the colour clamp before
// the offset and the gamma-0 rule).
template <int Max, bool Integer>
Channels compositeReference(Channels g, Channels s, const Controls& c, const float* table)
{
    // Float light is held to the largest float instead of being left to grow to infinity.
    constexpr double largest = std::numeric_limits<float>::max();
    // In float, NaN and infinite glow channels become 0 before anything is scaled.
    if (!Integer) {
        for (double* v : {&g.a, &g.r, &g.g, &g.b})
            if (!std::isfinite(*v))
                *v = 0;
    }
    const double inverseGamma = 1 / c.gamma;
    auto transfer = [&](double colour) {
        const double base = c.amount * colour;
        if (Integer) {
            const double v = std::clamp(base, 0.0, double(Max));
            // The factor maps the clamped colour onto the table's indices, truncating: at 8 bits,
            // 255 × 128.498 ≈ 32767, the last entry.
            const double factor = Max == 255 ? 128.49803921568628 : 0.999969482421875;
            return double(table[static_cast<int>(v * factor)]);
        }
        // Non-positive and NaN bases give 0, so no negative number meets a fractional power.
        if (!(base > 0))
            return 0.0;
        // Gamma 0 makes the inverse infinite: the light then becomes a step, 1 at or above 1 and 0
        // below.
        if (std::isinf(inverseGamma))
            return base >= 1 ? 1.0 : 0.0;
        return std::min(std::pow(base, inverseGamma), largest);
    };
    Channels t;
    // Alpha takes the amount but not the gamma.
    t.a = std::clamp(c.amount * g.a, 0.0, double(Max));
    t.r = transfer(g.r);
    t.g = transfer(g.g);
    t.b = transfer(g.b);
    // Light brighter than the alpha raises the alpha to at most Max; dividing by the alpha then
    // makes the colour straight. For example, at 8 bits alpha 100 and red 150 become alpha 150 and
    // red 255. A zero alpha leaves the colours as they are.
    const double m = std::max({t.r, t.g, t.b});
    if (t.a < m)
        t.a = std::min(m, double(Max));
    if (t.a > 0) {
        t.r *= Max / t.a;
        t.g *= Max / t.a;
        t.b *= Max / t.a;
    }
    if (c.channels) {
        // The alpha weight is not capped here; the clamp below bounds it.
        t.a *= c.alpha;
        t.r = std::min(t.r * c.red, largest);
        t.g = std::min(t.g * c.green, largest);
        t.b = std::min(t.b * c.blue, largest);
    }
    if (c.offset) {
        // Colours are clamped into 0..Max before the offset is applied.
        t.r = std::clamp(t.r, 0.0, double(Max));
        t.g = std::clamp(t.g, 0.0, double(Max));
        t.b = std::clamp(t.b, 0.0, double(Max));
        applyColourOffset<Max>(t, static_cast<float>(c.hue), static_cast<float>(c.saturation),
                               static_cast<float>(c.lightness));
    }
    t.a = std::clamp(t.a, 0.0, double(Max));
    blendPixel<Max>(s, t, c.blendMode);
    // Integer results are clamped, given a small bias proportional to Max and floored; in float
    // only alpha is clamped to 0..1 and the colours keep their range.
    if (Integer) {
        for (double* v : {&s.a, &s.r, &s.g, &s.b})
            *v = std::floor(std::clamp(*v, 0.0, double(Max)) + Max * 0.00000095367431640625);
    } else {
        s.a = std::clamp(s.a, 0.0, 1.0);
    }
    return s;
}

// The frame as glow should render it, on a plain host.
inline void referenceGlow(const Controls& c, const HostImage& source, const HostImage* layer,
                          HostImage& output, double pixelSizeX = 1, double pixelSizeY = 1)
{
    // The whole chain runs in the array type of the source depth. Each filter runs as pass 0 of 1
    // and must return 0; a failing ASSERT_EQ ends the lambda early.
    withArrayOf(source.depth(), [&]<class Array>() {
        using Pixel = typename Array::pixel_type;
        constexpr int Max = Array::MAX;
        constexpr bool Integer = Pixel::isInteger;
        QuorvaneHost host("", "", "", 1, 0, 0);
        const Array src(describe(source.view()));
        const Array dst(describe(output.view()));
        const int w = src.width, h = src.height;
        // Without a layer that has pixels, the selection reads the source itself. A layer is
        // centred on the source at half the size difference, so a 5×3 layer on 11×7 sits at (3,
        // 2).
        Array selectionLayer = src;
        if (layer && layer->view().hasPixels())
            selectionLayer = Array(describe(layer->view(), (w - layer->width()) / 2,
                                            (h - layer->height()) / 2));

        OwnedImage<Array> selected(w, h);
        HslRangeSelectionFilter<Array, Array, Array> select(&host);
        select.source = src;
        select.output = selected.array;
        select.layer = selectionLayer;
        // View 3 asks the selection filter for its selection-only output.
        select.params.selectionOnly = c.view == 3;
        select.params.enabled = c.selection;
        select.params.lumStart = c.luminanceStart / 255;
        select.params.lumEnd = c.luminanceEnd / 255;
        ASSERT_EQ(select.run(0, 1), 0);
        // Views other than 1 show the selection result with alpha forced opaque and stop there.
        if (c.view != 1) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    Pixel p = selected.array.at(x, y);
                    p.alpha() = static_cast<typename Pixel::channel_type>(Max);
                    dst.at(x, y) = p;
                }
            return;
        }

        // Any angle that is not a whole number of turns rotates the selection first; degrees
        // become radians as a fraction of 360 times 2π.
        const bool turns = std::fmod(c.angle, 360.0) != 0;
        const double a = c.angle * 0.002777777777777778 * 6.283185307179586;
        Array glow = selected.array;
        // The rotated bounds take, on each axis, the larger of the two projected diagonals,
        // truncated; at 90° an 11×7 image gives 7×11.
        const int tw = turns ? std::max(static_cast<int>(std::fabs(h * std::sin(a) - w * std::cos(a))),
                                        static_cast<int>(std::fabs(w * std::cos(a) + h * std::sin(a))))
                             : w;
        const int th = turns ? std::max(static_cast<int>(std::fabs(w * std::sin(a) + h * std::cos(a))),
                                        static_cast<int>(std::fabs(w * std::sin(a) - h * std::cos(a))))
                             : h;
        OwnedImage<Array> turned(tw, th), spare(tw, th), back(w, h);
        if (turns) {
            RotateImageFilter<Array> rotate(&host);
            rotate.source = selected.array;
            rotate.destination = turned.array;
            rotate.angle = a;
            ASSERT_EQ(rotate.run(0, 1), 0);
            glow = turned.array;
        }
        // Direction trades one radius for the other: direction 0.5 on radius 5 gives 7.5 across
        // and 2.5 down.
        const double rx = c.radius * (1 + c.direction), ry = c.radius * (1 - c.direction);
        auto radii = [&](auto& f) {
            f.radiusX = rx;
            f.radiusY = ry;
            f.pixelSizeX = pixelSizeX;
            f.pixelSizeY = pixelSizeY;
        };
        OwnedImage<Array> spread(glow.width, glow.height);
        // Glow modes 1 and 2 work on the glow in place; mode 3 and any other value write into
        // spread, which then becomes the glow.
        if (c.glowMode == 1) {
            GlowFilter<Array> f(&host);
            f.source = glow;
            radii(f);
            ASSERT_EQ(f.run(0, 1), 0);
        } else if (c.glowMode == 2) {
            GlowAngularFilter<Array> f(&host);
            f.image = glow;
            radii(f);
            ASSERT_EQ(f.run(0, 1), 0);
        } else if (c.glowMode == 3) {
            QuadsoftFilter<Array, 1> f(&host);
            f.source = glow;
            f.destination = spread.array;
            radii(f);
            ASSERT_EQ(f.run(0, 1), 0);
            glow = spread.array;
        } else {
            AbberationBlurFilter<Array> f(&host);
            f.source = glow;
            f.destination = spread.array;
            radii(f);
            ASSERT_EQ(f.run(0, 1), 0);
            glow = spread.array;
        }
        // The spread result is turned back by the opposite angle into a buffer of the source's own
        // size, so positions line up with the source again.
        if (turns) {
            RotateImageFilter<Array> rotate(&host);
            rotate.source = glow;
            rotate.destination = back.array;
            rotate.angle = -a;
            ASSERT_EQ(rotate.run(0, 1), 0);
            glow = back.array;
        }

        // The table holds 32768 entries of (i/32767)^(1/gamma) × Max, with the base and the
        // exponent rounded to float first; compositeReference reads it only at 8 and 16 bits.
        std::vector<float> table(32768);
        const double exponent = static_cast<float>(1 / c.gamma);
        for (int i = 0; i < 32768; ++i) {
            const double base = static_cast<float>(i) * static_cast<float>(1.0 / 32767);
            table[i] = static_cast<float>(std::pow(base, exponent) * Max);
        }
        // Each output pixel blends the spread glow at the same position over the source pixel.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Channels s = readChannels(src.at(x, y));
                const Channels out = compositeReference<Max, Integer>(readChannels(glow.at(x, y)), s,
                                                                      c, table.data());
                writeChannels(dst.at(x, y), out);
            }
    });
}

} // namespace quorvane::glowtest
