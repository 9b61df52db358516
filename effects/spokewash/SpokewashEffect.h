/*
 * Renders one frame in stages that share a float working image. The selection filter fills that
 * image, and in views other than 1 it is copied out opaque. Otherwise the image is optionally
 * turned into linear light, moved by a sub-pixel amount so the origin sits on a pixel centre, and
 * streaked in place by the plain or colour-split ray kernel. The frame ends with a banded
 * composite. Each band samples the working image shifted back by the move, turns the sample into a
 * streak pixel and blends it over the source. Progress counts six passes, and the composite fills
 * the last one.
 */
#pragma once
// One Spokewash frame: the selection stage into a float working image, linear light, the
// sub-pixel move that puts the origin on a pixel centre, a ray kernel, and the composite of
// the streaks over the source; or, in views 2 and 3, the selection stage shown opaque.

#include <cmath>

#include "LinearLightFilter.h"
#include "SpokewashComposite.h"
#include "SpokewashFilter.h"
#include "VolumetricAbberationFilter.h"
#include "image/ChannelStore.h"
#include "image/CopyImageFilter.h"
#include "image/GammaTable.h"
#include "image/HostBuffer.h"
#include "image/MoveSubPixelImageFilter.h"
#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"
#include "image/WorkingImage.h"
#include "image/selection/HslRangeSelectionFilter.h"
#include "threads/DebugLog.h"

namespace quorvane {

// The float working image and the accumulation of a depth's host image type.
template <class Image>
struct SpokewashImages;
// Each depth works in a float image on its own scale (255, 32768 or 1), so the composite's MAX
// matches the host pixels.
template <>
struct SpokewashImages<Image8> {
    using Mult = ImageFloat255;
    using Accumulation = ImageWeighted255;
};
template <>
struct SpokewashImages<Image16> {
    using Mult = ImageFloat32768;
    using Accumulation = ImageWeighted32768;
};
template <>
struct SpokewashImages<ImageFloat> {
    using Mult = ImageFloat;
    using Accumulation = ImageWeightedFloat;
};

// The move that brings origin coordinate v onto the centre of its pixel: its fraction minus
// one half, in [-0.5, 0.5).
inline double originShift(double v) { return v - std::floor(v) - 0.5; }

// The pixel holding origin coordinate v, ⌊v⌋; a point control never leaves ±2^30, so the
// hold only guards the conversion.
inline int originPixel(double v)
{
    // Example: v = 12.7 gives pixel 12, and v = -0.3 gives -1.
    return static_cast<int>(limit(std::floor(v), -1073741824.0, 1073741824.0));
}

// runPipeline sets composite.gammaTable, working and the sample shifts before any band runs, and
// band depends on all of them.
template <class C_Image, class C_ImageMult>
class SpokewashEffect : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;
    using Pixel = typename C_Image::pixel_type;
    using Accumulation = typename SpokewashImages<C_Image>::Accumulation;
    static constexpr int MAX = C_Image::MAX;
    static constexpr bool kInteger = Pixel::isInteger;
    // Each stage reports progress as its pass index out of this count, with the composite as pass
    // 5.
    static constexpr int kPasses = 6;

    C_Image source;
    C_Image output;
    C_Image selection;
    // Zero skips the move and the ray kernel, so the composite samples the selected image
    // unshifted.
    double strength = 0.5;
    double start = 0.5;
    double resistanceRadius = 0;
    bool invertGradient = false;
    // 1 picks SpokewashFilter, and any other value picks VolumetricAbberationFilter.
    int mode = 1;
    // Only view 1 renders streaks. Other views show the selection stage.
    int view = 1;
    double originX = 0;
    double originY = 0;
    HslSelectionParams selectionParams;
    // runPipeline fills gammaTable and outputPremultiplied itself, so callers set only the
    // user-facing fields.
    CompositeSettings composite;   // brightness, colours, contrast, gamma, channels, offset, blend
    // Minus the move applied to the working image, so sampling at x + shift undoes it. Example:
    // originX = 10.3 gives a move of -0.2 and a sample shift of +0.2.
    double sampleShiftX = 0;
    double sampleShiftY = 0;
    C_ImageMult working;

    int run(int, int)
    {
        DebugLog& log = DebugLog::process();
        log.write("SpokewashEffect<C_Image, C_ImageMult>::render()\n");
        log.indent();
        const int result = runPipeline();
        log.outdent();
        return result;
    }

    // Composite of output rows [band × q, (band + 1) × q), the last band to the bottom.
    int band(int index, int count, int threadIndex)
    {
        // With h = 100, row 40 reports 540 of 600.
        const BandRows rows = bandRows(index, count, output.height);
        const int h = output.height;
        for (int y = rows.first; y < rows.last; ++y) {
            compositeRow(y);
            const int result = host->progress(y + 5 * h, kPasses * h, threadIndex);
            if (stopped(result))
                return result;
        }
        return host->noError();
    }

private:
    int runPipeline()
    {
        // An output with no pixels has nothing to render, so it succeeds at once.
        if (!output.hasPixels())
            return host->noError();
        WorkingImage<C_ImageMult> image(host);
        int result = image.allocateLike(output);
        if (stopped(result))
            return result;
        image.array().originX = source.originX;
        image.array().originY = source.originY;
        // The gamma buffer must outlive every band. iterateBands runs inside this call, so the
        // buffer lives long enough.
        HostBuffer<float> table(host, kGammaTableSize);
        if (!table)
            return host->outOfMemoryError();
        // The table is built either with Rec. 709 encoding or as a plain power, matching the float
        // path in streakGamma.
        fillGammaTable(table.get(), composite.inverseGamma, MAX,
                       composite.gammaCorrection ? GammaTableForm::Rec709Encoded
                                                 : GammaTableForm::PowerOfSingleExponentThenTimesMax);
        composite.gammaTable = table.get();
        composite.outputPremultiplied = output.premultiplied;

        HslRangeSelectionFilter<C_Image, C_ImageMult, C_Image> select(host);
        select.source = source;
        select.output = image.array();
        // Without a valid selection layer, the source itself drives the selection.
        select.layer = selection.valid ? selection : source;
        select.params = selectionParams;
        result = select.run(0, kPasses);

        double shiftX = originShift(originX);
        double shiftY = originShift(originY);
        if (stopped(result))
            return result;
        // Views 2 and 3 stop here, so linear light, the move and the kernel never run.
        if (view != 1)
            return showSelection(image.array());

        // Linear light is used only with gamma correction, whose encodeCurve in the composite
        // takes the light back out.
        if (composite.gammaCorrection) {
            LinearLightFilter<C_ImageMult> linear(host);
            linear.image = image.array();
            result = linear.run(2, kPasses);
        }
        if (!stopped(result) && strength != 0)
            result = streak(image.array(), shiftX, shiftY);
        // No move was made, so the composite must not undo one.
        if (strength == 0)
            shiftX = shiftY = 0;
        if (stopped(result))
            return result;
        working = image.array();
        sampleShiftX = -shiftX;
        sampleShiftY = -shiftY;
        // The bands read working and the sample shifts, so both are set before this call.
        return iterateBands(output.height, &SpokewashEffect::band);
    }

    // The move that puts the origin on the centre of its pixel, then the ray kernel.
    int streak(const C_ImageMult& image, double shiftX, double shiftY)
    {
        MoveSubPixelImageFilter<C_ImageMult> move(host);
        move.image = image;
        move.shiftX = shiftX;
        move.shiftY = shiftY;
        // The move works in place on the working image.
        const int result = move.run(3, kPasses);
        if (stopped(result))
            return result;
        if (mode == 1) {
            SpokewashFilter<C_ImageMult, Accumulation> kernel(host);
            configure(kernel, image);
            return kernel.run(4, kPasses);
        }
        VolumetricAbberationFilter<C_ImageMult, Accumulation> kernel(host);
        configure(kernel, image);
        kernel.invertGradient = invertGradient;
        return kernel.run(4, kPasses);
    }

    template <class Kernel>
    void configure(Kernel& kernel, const C_ImageMult& image) const
    {
        // The kernel reads and writes the same image.
        kernel.source = image;
        kernel.destination = image;
        kernel.start = start;
        kernel.strength = strength;
        // After the move, the origin lies on the centre of this whole pixel.
        kernel.rayOriginX = originPixel(originX);
        kernel.rayOriginY = originPixel(originY);
        kernel.resistanceRadius = resistanceRadius;
    }

    // Views 2 and 3: the selection stage's image, opaque.
    int showSelection(const C_ImageMult& image)
    {
        CopyImageFilter<C_ImageMult, C_Image> copy(host);
        copy.source = image;
        copy.destination = output;
        int result = copy.run(5, kPasses);
        // Colour comes from the copy, and alpha is forced to MAX. Float colours also go through
        // floatStore. The loop ends early once a stage is stopped.
        for (int y = 0; y < output.height && !stopped(result); ++y) {
            Pixel* row = output.row(y);
            for (int x = 0; x < output.width; ++x) {
                row[x].alpha() = static_cast<typename Pixel::channel_type>(MAX);
                if constexpr (!kInteger) {
                    row[x].red() = floatStore(row[x].red());
                    row[x].green() = floatStore(row[x].green());
                    row[x].blue() = floatStore(row[x].blue());
                }
            }
            result = host->progress(100, 100, 0);
        }
        return result;
    }

    // Bilinear read of the working image at (x, y) shifted by the sample shift. The corners are
    // clamped to the image, so the last row and column reuse their own pixel. Example: sx = 5.2
    // mixes columns 5 and 6 with weights 0.8 and 0.2.
    Channels sampleWorking(int x, int y) const
    {
        const double sx = x + sampleShiftX;
        const double sy = y + sampleShiftY;
        const int w = working.width;
        const int h = working.height;
        const int ix = std::clamp(truncateToInt(sx), 0, w - 1);
        const int iy = std::clamp(truncateToInt(sy), 0, h - 1);
        const double fx = sx - ix;
        const double fy = sy - iy;
        const int ix1 = ix + 1 < w ? ix + 1 : ix;
        const int iy1 = iy + 1 < h ? iy + 1 : iy;
        const auto& p00 = working.at(ix, iy);
        const auto& p10 = working.at(ix1, iy);
        const auto& p01 = working.at(ix, iy1);
        const auto& p11 = working.at(ix1, iy1);
        const double w00 = (1 - fx) * (1 - fy);
        const double w10 = fx * (1 - fy);
        const double w01 = (1 - fx) * fy;
        const double w11 = fx * fy;
        auto mix = [&](auto channel) {
            return (p00.*channel)() * w00 + (p10.*channel)() * w10 + (p01.*channel)() * w01 +
                   (p11.*channel)() * w11;
        };
        using P = typename C_ImageMult::pixel_type;
        using Get = const float& (P::*)() const;
        // The cast picks the const float& getter from the channel accessors. The result is in
        // Channels order: alpha, red, green, blue.
        return {mix(static_cast<Get>(&P::alpha)), mix(static_cast<Get>(&P::red)),
                mix(static_cast<Get>(&P::green)), mix(static_cast<Get>(&P::blue))};
    }

    void compositeRow(int y)
    {
        Pixel* out = output.row(y);
        for (int x = 0; x < output.width; ++x) {
            const Channels top = streakPixel<MAX, kInteger>(sampleWorking(x, y), composite);
            // Outside the source, or when it has no data, the streak blends over a transparent
            // pixel.
            Channels below;   // outside the source: transparent
            if (source.contains(x, y) && source.data)
                below = readSample(source.at(x, y));
            storeChannels(out[x], blendStreak<MAX, kInteger>(below, source.premultiplied, top,
                                                             composite));
        }
    }
};

} // namespace quorvane
