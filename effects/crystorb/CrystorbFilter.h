#pragma once
// Draws the lit glass ellipsoid over the source: each output row on its own, each pixel near
// the outline sampled on a grid of rays that are lit and bent through the glass into the
// refraction layer. Pixels away from the sphere keep the source.

#include <algorithm>
#include <cstdint>

#include "CrystorbSettings.h"
#include "CrystorbShading.h"
#include "RefractionRead.h"
#include "SampleBatch.h"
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

    // One output row per iteration; allocates nothing (a row's sample batch lives on the
    // stack).
    int run(int pass, int passCount)
    {
        setPass(pass, passCount);
        return iterateRows(output.height, &CrystorbFilter::renderRow);
    }

private:
    // The row's pixels outside the sphere keep the source at once; the others gather their
    // samples into a batch, shaded whenever the next pixel's samples no longer fit.
    int renderRow(int i, int rows, int threadIndex)
    {
        const SphereFrame frame = sphereFrame(settings, output.originX, output.originY, MAX);
        Pixel* out = output.row(i);
        SampleBatch batch;
        for (int j = 0; j < output.width; ++j) {
            const double edge = edgeValue(frame, settings, j, i);
            if (!touchesSphere(edge)) {
                writeChannels(out[j], sourceAt(j, i));
                continue;
            }
            const int side = std::min(samplesPerSide(edge, settings.samples), kMaxSamplesPerSide);
            if (!batch.fits(side))
                shadeBatch(frame, i, batch, out);
            batch.addPixel(j, i, side);
        }
        shadeBatch(frame, i, batch, out);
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

    // Every step over all the batch's samples, then each pixel from its samples' sums.
    void shadeBatch(const SphereFrame& f, int i, SampleBatch& batch, Pixel* out) const
    {
        findSurfacePoints(f, batch);
        lightSamples(f, batch);
        readRefracted(f, batch);
        int first = 0;
        for (int p = 0; p < batch.pixels; ++p) {
            const int j = batch.column[p];
            const int count = batch.side[p] * batch.side[p];
            const Channels src = sourceAt(j, i);
            const SampleSums sums = sumSamples(batch, first, count);
            first += count;
            if (sums.hits == 0)
                writeChannels(out[j], src);
            else
                storeChannels(out[j], combineSamples<Pixel>(sums, count, src, settings, f,
                                                            source.premultiplied,
                                                            output.premultiplied));
        }
        batch.clear();
    }

    void findSurfacePoints(const SphereFrame& f, SampleBatch& batch) const
    {
        for (int k = 0; k < batch.samples; ++k) {
            SurfacePoint p;
            batch.hit[k] = surfacePoint(f, settings, batch.x[k] - f.cx, batch.y[k] - f.cy, p);
            batch.l[k] = p.l;
            batch.m[k] = p.m;
            batch.n[k] = p.n;
        }
    }

    void lightSamples(const SphereFrame& f, SampleBatch& batch) const
    {
        for (int k = 0; k < batch.samples; ++k) {
            if (!batch.hit[k])
                continue;
            const LightTerms light =
                lightTerms<MAX>(f, settings, SurfacePoint{batch.l[k], batch.m[k], batch.n[k]});
            batch.front[k] = light.front;
            batch.back[k] = light.back;
        }
    }

    // Where each hitting ray lands on the refraction layer and the colour it brings.
    void readRefracted(const SphereFrame& f, SampleBatch& batch) const
    {
        const double shiftX = static_cast<double>(output.originX) - refractionLayer.originX;
        const double shiftY = static_cast<double>(output.originY) - refractionLayer.originY;
        for (int k = 0; k < batch.samples; ++k) {
            if (!batch.hit[k])
                continue;
            const double bend = settings.refraction / batch.n[k];
            const double rx = (batch.x[k] - perPixelSize(bend * batch.l[k], settings.pixelSizeX)) +
                              shiftX;
            const double ry = (batch.y[k] - perPixelSize(bend * batch.m[k], settings.pixelSizeY)) +
                              shiftY;
            readRefractedAt(f, rx, ry, batch, k);
        }
    }

    void readRefractedAt(const SphereFrame& f, double rx, double ry, SampleBatch& batch, int k) const
    {
        const int mode = settings.outsideMode;
        const bool insideY = foldRefracted(mode, refractionLayer.height, ry);
        const bool insideX = foldRefracted(mode, refractionLayer.width, rx);
        batch.coloured[k] = true;
        if (mode == OutsideColour && !(insideX && insideY)) {
            batch.a[k] = MAX;
            batch.r[k] = f.outside.r;
            batch.g[k] = f.outside.g;
            batch.b[k] = f.outside.b;
            return;
        }
        if (!refractionLayer.hasPixels()) {
            batch.coloured[k] = false;
            return;
        }
        const Channels c = bilinearRead(refractionLayer, rx, ry);
        constexpr double inverseMax = DepthConstants<MAX>::inverseMax;
        batch.a[k] = c.a;
        batch.r[k] = c.r * c.a * inverseMax;
        batch.g[k] = c.g * c.a * inverseMax;
        batch.b[k] = c.b * c.a * inverseMax;
    }

    // The sums over the hitting samples among `count` from `first`, added in sample order.
    static SampleSums sumSamples(const SampleBatch& batch, int first, int count)
    {
        SampleSums sums;
        for (int k = first; k < first + count; ++k) {
            if (!batch.hit[k])
                continue;
            sums.hits += 1;
            sums.z += batch.n[k];
            sums.front += batch.front[k];
            sums.back += batch.back[k];
            if (!batch.coloured[k])
                continue;
            sums.a += batch.a[k];
            sums.r += batch.r[k];
            sums.g += batch.g[k];
            sums.b += batch.b[k];
        }
        return sums;
    }
};

} // namespace quorvane
