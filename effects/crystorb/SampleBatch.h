#pragma once
// The sub-samples of a run of pixels of one row, kept side by side so that each step (the
// surface point, the light, the refracted read) runs over all of them in one loop of
// independent iterations, and the pixels that own them.

namespace quorvane {

// Up to 20 x 20 samples a pixel (the anti-aliasing control's largest value).
constexpr int kMaxSamplesPerSide = 20;
constexpr int kBatchSamples = kMaxSamplesPerSide * kMaxSamplesPerSide;

struct SampleBatch {
    // Per sample: its output position, whether the ray hits, the normal, the light and the
    // refracted colour it adds (weighted by alpha), and whether it adds one at all.
    double x[kBatchSamples];
    double y[kBatchSamples];
    bool hit[kBatchSamples];
    double l[kBatchSamples];
    double m[kBatchSamples];
    double n[kBatchSamples];
    double front[kBatchSamples];
    double back[kBatchSamples];
    bool coloured[kBatchSamples];
    double a[kBatchSamples];
    double r[kBatchSamples];
    double g[kBatchSamples];
    double b[kBatchSamples];
    int samples = 0;

    // Per pixel: its column and its samples a side; its samples follow those of the pixel
    // before it.
    int column[kBatchSamples];
    int side[kBatchSamples];
    int pixels = 0;

    bool fits(int sideCount) const { return samples + sideCount * sideCount <= kBatchSamples; }

    // The side x side grid of pixel (j, i), row by row.
    void addPixel(int j, int i, int sideCount)
    {
        column[pixels] = j;
        side[pixels] = sideCount;
        ++pixels;
        const double step = 1.0 / sideCount;
        const double left = (j - 0.5) + step / 2;
        for (int row = 0; row < sideCount; ++row) {
            const double rowY = ((i - 0.5) + row * step) + step / 2;
            for (int col = 0; col < sideCount; ++col) {
                x[samples] = left + col * step;
                y[samples] = rowY;
                ++samples;
            }
        }
    }

    void clear()
    {
        samples = 0;
        pixels = 0;
    }
};

} // namespace quorvane
