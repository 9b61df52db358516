#pragma once
// Draws the lit glass ellipsoid over the source: each output row on its own, each pixel near
// the outline sampled on a grid of rays that are lit and bent through the glass into the
// refraction layer. Pixels away from the sphere keep the source.

#include <cstdint>

#include "CrystorbSettings.h"
#include "CrystorbShading.h"
#include "RefractionRead.h"
#include "image/ChannelStore.h"
#include "image/QuorvaneFilter.h"

namespace quorvane {

template <class Array>
class CrystorbFilter : public QuorvaneFilter {
public:
    using Pixel = typename Array::pixel_type;
    static constexpr int MAX = Array::MAX;

    explicit CrystorbFilter(QuorvaneHost* host) : QuorvaneFilter(host) {}
    ~CrystorbFilter() override = default;

    Array source;
    Array output;
    Array refractionLayer;   // the source itself when no layer is chosen
    CrystorbSettings settings;

    // One output row per iteration; allocates nothing.
    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        return iterateRows(output.height, &CrystorbFilter::renderRow);
    }

private:
    int renderRow(int i, int rows, int threadIndex)
    {
        const SphereFrame frame = sphereFrame(settings, output.originX, output.originY, MAX);
        Pixel* out = output.row(i);
        for (int j = 0; j < output.width; ++j) {
            const Channels src = sourceAt(j, i);
            Channels shaded;
            if (shadePixel(frame, j, i, src, shaded))
                storeChannels(out[j], shaded);
            else
                writeChannels(out[j], src);
        }
        return reportRow(i, rows, threadIndex);
    }

    // The source pixel under output pixel (j, i); transparent black where the source has none.
    Channels sourceAt(int j, int i) const
    {
        const std::int64_t x = std::int64_t{j} + output.originX - source.originX;
        const std::int64_t y = std::int64_t{i} + output.originY - source.originY;
        if (!source.hasPixels() || x < 0 || y < 0 || x >= source.width || y >= source.height)
            return Channels{};
        return readSample(source.at(static_cast<int>(x), static_cast<int>(y)));
    }

    // The sphere's pixel at (j, i); false where the pixel keeps the source.
    bool shadePixel(const SphereFrame& f, int j, int i, const Channels& src, Channels& shaded) const
    {
        const double edge = edgeValue(f, settings, j, i);
        if (!touchesSphere(edge))
            return false;
        const int side = samplesPerSide(edge, settings.samples);
        const double step = 1.0 / side;
        const double left = (j - 0.5) + step / 2;
        SampleSums sums;
        for (int g = 0; g < side; ++g) {
            const double y = ((i - 0.5) + g * step) + step / 2;
            for (int k = 0; k < side; ++k)
                addSample(f, left + k * step, y, sums);
        }
        if (sums.hits == 0)
            return false;
        shaded = combineSamples<Pixel>(sums, side * side, src, settings, f, source.premultiplied,
                                       output.premultiplied);
        return true;
    }

    // One sub-sample at output position (x, y): its surface point, light and refracted colour.
    void addSample(const SphereFrame& f, double x, double y, SampleSums& sums) const
    {
        SurfacePoint p;
        if (!surfacePoint(f, settings, x - f.cx, y - f.cy, p))
            return;
        sums.hits += 1;
        sums.z += p.n;
        const LightTerms light = lightTerms<MAX>(f, settings, p);
        sums.front += light.front;
        sums.back += light.back;
        const double bend = settings.refraction / p.n;
        const double rx = (x - bend * p.l / settings.pixelSizeX) +
                          (static_cast<double>(output.originX) - refractionLayer.originX);
        const double ry = (y - bend * p.m / settings.pixelSizeY) +
                          (static_cast<double>(output.originY) - refractionLayer.originY);
        addRefracted(f, rx, ry, sums);
    }

    void addRefracted(const SphereFrame& f, double rx, double ry, SampleSums& sums) const
    {
        const int mode = settings.outsideMode;
        const bool insideY = foldRefracted(mode, refractionLayer.height, ry);
        const bool insideX = foldRefracted(mode, refractionLayer.width, rx);
        if (mode == OutsideColour && !(insideX && insideY)) {
            sums.a += MAX;
            sums.r += f.outside.r;
            sums.g += f.outside.g;
            sums.b += f.outside.b;
            return;
        }
        if (!refractionLayer.hasPixels())
            return;
        const Channels c = bilinearRead(refractionLayer, rx, ry);
        constexpr double inverseMax = DepthConstants<MAX>::inverseMax;
        sums.a += c.a;
        sums.r += c.r * c.a * inverseMax;
        sums.g += c.g * c.a * inverseMax;
        sums.b += c.b * c.a * inverseMax;
    }
};

} // namespace quorvane
