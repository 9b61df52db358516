#pragma once
// A Highlight frame: the selection stage, the streak filter, and the composite of the light
// over the source. At 8 and 16 bits the work happens in a float working image and the gamma
// goes through a table; in float the output itself is the working image.

#include "HighlightComposite.h"
#include "HighlightFilter.h"
#include "image/CopyImageFilter.h"
#include "image/GammaTable.h"
#include "image/HostBuffer.h"
#include "image/PixelArray.h"
#include "image/QuorvaneFilter.h"
#include "image/WorkingImage.h"
#include "image/selection/HslRangeSelectionFilter.h"

namespace quorvane {

template <class Array>
class HighlightEffect : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;
    static constexpr int MAX = Array::MAX;
    using Pixel = typename Array::pixel_type;
    static constexpr bool kFloat = !Pixel::isInteger;
    using WorkingArray = PixelArray<PixelRGB<HostLayout, float, 1, 0, MAX>>;

    // Pass count of the chain: selection, streaks, composite.
    static constexpr int kPasses = 3;

    Array source;
    Array output;
    Array selection;   // the selection layer, or the source
    HighlightLook look;
    int view = 1;
    int streakCount = 7;
    double angle = 0;          // radians, turning the other way
    double radius = 20;        // full-resolution pixels
    double pixelSizeX = 1;
    double pixelSizeY = 1;
    HslSelectionParams selectionParams;

    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        if (!output.hasPixels())
            return host->noError();
        if constexpr (kFloat) {
            // The output buffer is the working image: nothing to allocate.
            WorkingArray workingArray = output;
            workingArray.premultiplied = true;
            return runOn(workingArray);
        } else {
            WorkingImage<WorkingArray> workingImage(host);
            if (workingImage.allocateLike(output) != host->noError())
                return host->outOfMemoryError();
            HostBuffer<float> table(host, kGammaTableSize);
            if (!table)
                return host->outOfMemoryError();
            fillGammaTable(table.get(), look.inverseGamma, MAX,
                           GammaTableForm::PowerRoundedThenTimesMax);
            gammaTable_ = table.get();
            return runOn(workingImage.array());
        }
    }

    // The composite of output rows bandRows(index, count, H). A pixel outside the source
    // reads as transparent black.
    int band(int index, int count, int threadIndex)
    {
        const int height = output.height;
        const BandRows rows = bandRows(index, count, height);
        for (int y = rows.first; y < rows.last; ++y) {
            const auto* light = working_.row(y);
            Pixel* out = output.row(y);
            for (int x = 0; x < output.width; ++x) {
                // In float `light` and `out` are the same pixel: read before written.
                const Channels top =
                    highlightLight<Pixel>(readChannels(light[x]), look, gammaTable_);
                const Channels bottom =
                    source.contains(x, y) ? readSample(source.at(x, y)) : Channels{};
                compositeHighlight(top, bottom, source.premultiplied, output.premultiplied,
                                   look.blendMode, out[x]);
            }
            const int result = host->progress(y + 2 * height, kPasses * height, threadIndex);
            if (stopped(result))
                return result;
        }
        return host->noError();
    }

private:
    int runOn(const WorkingArray& workingArray)
    {
        int result = select(workingArray);
        if (stopped(result))
            return result;
        if (view == 1) {
            result = streak(workingArray);
            if (stopped(result))
                return result;
            working_ = workingArray;
            return iterateBands(output.height, &HighlightEffect::band);
        }
        return showSelection(workingArray);
    }

    int select(const WorkingArray& working)
    {
        HslRangeSelectionFilter<Array, WorkingArray, Array> filter(host);
        filter.source = source;
        filter.output = working;
        filter.layer = selection;
        filter.params = selectionParams;
        return filter.run(0, kPasses);
    }

    int streak(const WorkingArray& working)
    {
        HighlightFilter<WorkingArray> filter(host);
        filter.image = working;
        filter.radius = radius;
        filter.streakCount = streakCount;
        filter.angle = angle;
        filter.pixelSizeX = pixelSizeX;
        filter.pixelSizeY = pixelSizeY;
        return filter.run(1, kPasses);
    }

    // Views 2 and 3: the selection stage's premultiplied result as it stands.
    int showSelection(const WorkingArray& working)
    {
        CopyImageFilter<WorkingArray, Array> copy(host);
        copy.source = working;
        copy.destination = output;
        int result = copy.run(1, kPasses);
        for (int y = 0; y < output.height && !stopped(result); ++y)
            result = host->progress(100, 100, 0);
        return result;
    }

    WorkingArray working_;
    const float* gammaTable_ = nullptr;
};

} // namespace quorvane
