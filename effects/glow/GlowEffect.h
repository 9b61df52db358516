#pragma once
// The whole glow of one frame: the selection, optionally turned into the glow's direction,
// spread by one of four kernels, turned back, shaped by amount and gamma and composited over
// the source with a blend mode.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "GlowAngularFilter.h"
#include "GlowFilter.h"
#include "image/ChannelStore.h"
#include "image/CopyImageFilter.h"
#include "image/GammaTable.h"
#include "image/HostBuffer.h"
#include "image/PixelArray.h"
#include "image/Premultiply.h"
#include "image/QuorvaneFilter.h"
#include "image/RotateImageFilter.h"
#include "image/WorkingImage.h"
#include "image/blur/AbberationBlurFilter.h"
#include "image/blur/QuadsoftFilter.h"
#include "image/selection/BlendModes.h"
#include "image/selection/HslRangeSelectionFilter.h"
#include "image/selection/HslSelection.h"

namespace quorvane {

// The size of the image turned by `angle` radians: each absolute value truncated before the
// maximum, at least 1 × 1.
struct RotatedSize {
    int width = 1;
    int height = 1;
};

inline RotatedSize rotatedSize(int w, int h, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    auto whole = [](double v) { return static_cast<long long>(std::fabs(v)); };
    RotatedSize size;
    size.width = static_cast<int>(std::max({whole(h * s - w * c), whole(w * c + h * s), 1LL}));
    size.height = static_cast<int>(std::max({whole(w * s + h * c), whole(w * s - h * c), 1LL}));
    return size;
}

template <class Array>
class GlowEffect : public QuorvaneFilter {
public:
    using Pixel = typename Array::pixel_type;
    static constexpr int MAX = Array::MAX;
    static constexpr bool kInteger = Pixel::isInteger;

    explicit GlowEffect(QuorvaneHost* host = nullptr) : QuorvaneFilter(host) {}

    Array source;
    Array output;
    Array layer;   // the selection layer (the source when none is set)
    double amount = 1;
    double redWeight = 1;
    double greenWeight = 1;
    double blueWeight = 1;
    double alphaWeight = 1;
    float hueShift = 0;
    float saturationShift = 0;
    float lightnessShift = 0;
    double angle = 0;          // radians
    bool rotates = false;      // the angle control is not a whole number of turns
    double inverseGamma = 1;
    double radiusX = 0;
    double radiusY = 0;
    bool channelWeights = false;
    bool colourShift = false;
    int view = 1;
    int edgeMode = EdgeClamp;
    int glowMode = 1;
    int blendMode = BlendScreen;
    HslSelectionParams selection;
    double pixelSizeX = 1;
    double pixelSizeY = 1;
    Array glow;                // the finished glow image, for the composite

    static constexpr int kPasses = 6;

    int run(int, int)
    {
        const int w = output.width;
        const int h = output.height;
        if (w <= 0 || h <= 0 || !output.data)
            return host->noError();
        const double a = rotates && std::isfinite(angle) ? angle : 0.0;
        const RotatedSize turned = a != 0 ? rotatedSize(w, h, a) : RotatedSize{w, h};
        const std::size_t pixels =
            std::max(static_cast<std::size_t>(turned.width) * static_cast<std::size_t>(turned.height),
                     static_cast<std::size_t>(w) * static_cast<std::size_t>(h));

        WorkingImage<Array> bufferA(host);
        int result = bufferA.allocatePixels(pixels);
        if (result != host->noError())
            return result;
        HostBuffer<float> table(host, kGammaTableSize);
        if (!table)
            return host->outOfMemoryError();
        WorkingImage<Array> bufferB(host);
        result = bufferB.allocatePixels(pixels);
        if (result != host->noError())
            return result;
        if constexpr (kInteger)
            fillGammaTable(table.get(), inverseGamma, MAX, GammaTableForm::PowerTimesMaxRoundedOnce);
        gammaTable_ = table.get();

        Array selected = shaped(bufferA, w, h);
        result = select(selected);
        if (result != host->noError())
            return result;
        if (view == 2 || view == 3)
            return showSelection(selected);
        result = spread(bufferA, bufferB, a, turned);
        if (result != host->noError())
            return result;
        return composite();
    }

private:
    // The buffer viewed as a w × h image at the source's origin.
    Array shaped(WorkingImage<Array>& buffer, int w, int h)
    {
        Array array = buffer.shape(w, h);
        array.originX = source.originX;
        array.originY = source.originY;
        return array;
    }

    int select(const Array& into)
    {
        HslRangeSelectionFilter<Array, Array, Array> filter(host);
        filter.source = source;
        filter.output = into;
        filter.layer = layer;
        filter.params = selection;
        return filter.run(0, kPasses);
    }

    // Views 2 and 3: the selection as it stands, opaque.
    int showSelection(const Array& selected)
    {
        CopyImageFilter<Array, Array> copy(host);
        copy.source = selected;
        copy.destination = output;
        copy.alphaMode = 0;
        int result = copy.run(1, 2);
        if (result != host->noError())
            return result;
        return iterateRows(output.height, &GlowEffect::makeRowOpaque);
    }

    int makeRowOpaque(int y, int, int threadIndex)
    {
        Pixel* row = output.row(y);
        for (int x = 0; x < output.width; ++x)
            row[x].alpha() = static_cast<typename Array::channel_type>(MAX);
        return host->progress(100, 100, threadIndex);
    }

    // Turns the selection in buffer A into the glow's direction, spreads it and turns it back;
    // sets `glow`.
    int spread(WorkingImage<Array>& bufferA, WorkingImage<Array>& bufferB, double a,
               const RotatedSize& turned)
    {
        const int w = output.width;
        const int h = output.height;
        Array current = shaped(bufferA, w, h);
        Array spare = shaped(bufferB, w, h);
        int result = host->noError();
        if (a != 0) {
            spare = shaped(bufferB, turned.width, turned.height);
            result = rotate(current, spare, a, 2);
            if (result != host->noError())
                return result;
            current = spare;
            spare = shaped(bufferA, turned.width, turned.height);
        }
        result = spreadBy(current, spare);
        if (result != host->noError())
            return result;
        if (a != 0) {
            Array back = spare.data == bufferA.array().data ? shaped(bufferA, w, h)
                                                            : shaped(bufferB, w, h);
            result = rotate(current, back, -a, 4);
            current = back;
        }
        glow = current;
        return result;
    }

    int rotate(const Array& from, const Array& into, double by, int pass)
    {
        RotateImageFilter<Array> filter(host);
        filter.source = from;
        filter.destination = into;
        filter.angle = by;
        filter.edgeMode = edgeMode;
        return filter.run(pass, kPasses);
    }

    // The glow mode's spreading of `current`; on return `current` holds the result and `spare`
    // the other buffer.
    int spreadBy(Array& current, Array& spare)
    {
        constexpr int pass = 3;
        switch (glowMode) {
        case 1: {
            GlowFilter<Array> filter(host);
            filter.source = current;
            filter.intermediate = spare;
            configure(filter);
            return filter.run(pass, kPasses);
        }
        case 2: {
            GlowAngularFilter<Array> filter(host);
            filter.image = current;
            configure(filter);
            return filter.run(pass, kPasses);
        }
        case 3: {
            QuadsoftFilter<Array, 1> filter(host);
            configureBlur(filter, current, spare);
            const int result = filter.run(pass, kPasses);
            std::swap(current, spare);
            return result;
        }
        default: {
            AbberationBlurFilter<Array> filter(host);
            configureBlur(filter, current, spare);
            filter.map = Array();   // every pixel takes the full radius
            filter.focus = 0;
            filter.mapChannel = 0;
            filter.invertX = false;
            filter.invertY = false;
            const int result = filter.run(pass, kPasses);
            std::swap(current, spare);
            return result;
        }
        }
    }

    template <class Filter>
    void configure(Filter& filter) const
    {
        filter.radiusX = radiusX;
        filter.radiusY = radiusY;
        filter.pixelSizeX = pixelSizeX;
        filter.pixelSizeY = pixelSizeY;
    }

    template <class Filter>
    void configureBlur(Filter& filter, const Array& from, const Array& into) const
    {
        configure(filter);
        filter.source = from;
        filter.destination = into;
        filter.edgeModeX = EdgeClamp;
        filter.edgeModeY = EdgeClamp;
        filter.gamma = false;
    }

    int composite()
    {
        setPass(5, kPasses);
        return iterateBands(output.height, &GlowEffect::compositeBand);
    }

    int compositeBand(int band, int bands, int threadIndex)
    {
        const BandRows rows = bandRows(band, bands, output.height);
        for (int y = rows.first; y < rows.last; ++y) {
            compositeRow(y);
            const int result = reportRow(y, output.height, threadIndex);
            if (stopped(result))
                return result;
        }
        return host->noError();
    }

    // Neighbouring pixels often repeat (flat areas, transparent surroundings, slow ramps): a
    // pixel whose glow and source pixels equal the previous pixel's, bit for bit, takes the
    // previous result. The inputs are compared as read, so an output that is also the source
    // cannot mislead the comparison.
    void compositeRow(int y) const
    {
        // The usual glow blends get a row loop of their own, in which the blend is known.
        switch (blendMode) {
        case BlendNormal:
            return compositeRowFlat<BlendNormal>(y);
        case BlendScreen:
            return compositeRowFlat<BlendScreen>(y);
        case BlendAdd:
            return compositeRowFlat<BlendAdd>(y);
        default:
            return compositeRowIn<0>(y);
        }
    }

    // The row loop with everything it calls compiled into it, for a blend known here.
    template <int Mode>
    __attribute__((flatten)) void compositeRowFlat(int y) const
    {
        compositeRowIn<Mode>(y);
    }

    // Mode 0: the blend read from `blendMode`.
    template <int Mode>
    void compositeRowIn(int y) const
    {
        const Pixel* glowRow = glow.row(y);
        const bool sourceRow = source.data && y < source.height;
        const Pixel* sourceRowStart = sourceRow ? source.row(y) : nullptr;
        const int sourceWidth = sourceRow ? source.width : 0;
        Pixel* out = output.row(y);
        Pixel previousGlow{}, previousSource{}, previousResult{};
        bool previousHasSource = false;
        for (int x = 0; x < output.width; ++x) {
            const Pixel g = glowRow[x];
            const bool hasSource = x < sourceWidth;
            Pixel s{};
            if (hasSource)
                s = sourceRowStart[x];
            if (x > 0 && hasSource == previousHasSource && sameBits(g, previousGlow) &&
                (!hasSource || sameBits(s, previousSource))) {
                out[x] = previousResult;
                continue;
            }
            Pixel result;
            storeChannels(result, compositePixel<Mode>(g, hasSource ? &s : nullptr));
            out[x] = result;
            previousGlow = g;
            previousSource = s;
            previousHasSource = hasSource;
            previousResult = result;
        }
    }

    static bool sameBits(const Pixel& a, const Pixel& b)
    {
        return std::memcmp(&a, &b, sizeof(Pixel)) == 0;
    }

    // The glow pixel after amount and gamma, straight, weighted and offset (steps 1-6).
    Channels shapedGlow(const Pixel& glowPixel) const
    {
        const Channels g = readSample(glowPixel);
        Channels c;
        c.a = limit(amount * g.a, 0, MAX);
        c.r = transfer(amount * g.r);
        c.g = transfer(amount * g.g);
        c.b = transfer(amount * g.b);
        const double m = std::max({c.r, c.g, c.b});
        if (c.a < m)
            c.a = std::min(m, double(MAX));
        unpremultiply<MAX>(c);
        if (channelWeights) {
            constexpr double largest = std::numeric_limits<float>::max();
            c.a = c.a * alphaWeight;
            // Held to the largest float, so that no later product or difference is infinite.
            c.r = limit(c.r * redWeight, -largest, largest);
            c.g = limit(c.g * greenWeight, -largest, largest);
            c.b = limit(c.b * blueWeight, -largest, largest);
        }
        if (colourShift) {
            // The offset's HSL conversion needs colours inside the full scale.
            c.r = limit(c.r, 0, MAX);
            c.g = limit(c.g, 0, MAX);
            c.b = limit(c.b, 0, MAX);
            applyColourOffset<MAX>(c, hueShift, saturationShift, lightnessShift);
        }
        c.a = limit(c.a, 0, MAX);
        return c;
    }

    // amount × colour through the gamma: the table at 8 and 16 bits, the power in float (at
    // least 0, held to the largest float).
    double transfer(double v) const
    {
        if constexpr (kInteger) {
            return gammaTable_[gammaTableIndex<MAX>(limit(v, 0, MAX))];
        } else {
            constexpr double largest = std::numeric_limits<float>::max();
            // The power of 1 is the base itself (pow is exact where the result is
            // representable), so gamma 1 skips the call.
            if (inverseGamma == 1)
                return std::min(v > 0 ? v : 0.0, largest);
            return std::min(gammaPower(v, inverseGamma), largest);
        }
    }

    // One pixel from its glow pixel and its source pixel (null beyond the source).
    template <int Mode>
    Channels compositePixel(const Pixel& glowPixel, const Pixel* sourcePixel) const
    {
        const Channels top = shapedGlow(glowPixel);
        Channels bottom;
        if (sourcePixel) {
            bottom = readSample(*sourcePixel);
            if (source.premultiplied)
                unpremultiply<MAX>(bottom);
        }
        blendPixel<MAX>(bottom, top, Mode == 0 ? blendMode : Mode);
        if (output.premultiplied)
            premultiply<MAX>(bottom);
        if constexpr (!kInteger)
            bottom.a = limit(bottom.a, 0, 1);
        return bottom;
    }

    const float* gammaTable_ = nullptr;
};

} // namespace quorvane
