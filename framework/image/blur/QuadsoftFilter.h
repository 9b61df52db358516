#pragma once
// Rectangular mean filter with fractional width and height, per-axis edge modes and optional
// averaging in linear light. Running column sums and a sliding row sum make the cost per pixel
// independent of the radius.
//
// The work is cut at fixed places, never by thread count: the column sums slide in strips of
// kStripWidth columns, the rows are written kRowsPerItem at a time, kChunkRows rows at a time, the strips of
// one chunk beside the rows of the chunk before. Every column sum and every row sum follows the
// same sequence of additions as in one pass over the image, so the result is the same for any
// number of threads.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "image/blur/BlurSettings.h"
#include "image/blur/ChannelLanes.h"
#include "image/ChannelConversion.h"
#include "image/ChannelStore.h"
#include "image/EdgeMode.h"
#include "image/blur/EdgeRuns.h"
#include "image/HostBuffer.h"
#include "image/blur/LinearLight.h"
#include "image/PixelArray.h"
#include "image/Premultiply.h"
#include "image/QuorvaneFilter.h"
#include "numeric/ProcessorFeatures.h"

namespace quorvane {

// precise 1 computes the linear-light curves by formula for every sample; 0 looks them up in
// the two tables when gamma is on (with gamma off the stored values are averaged as they are).
// Float samples are read through readSample and every channel is stored through storeChannel.
template <class Array, int precise = 0>
class QuadsoftFilter : public QuorvaneFilter {
public:
    using QuorvaneFilter::QuorvaneFilter;
    using Pixel = typename Array::pixel_type;
    using Channel = typename Array::channel_type;
    static constexpr int MAX = Array::MAX;
    static constexpr int kStripWidth = 256;
    static constexpr int kChunkRows = 32;
    // Rows written side by side: their row sums slide as independent chains.
    static constexpr int kRowsPerItem = 4;
    // Pixels whose means are taken before any of them is stored.
    static constexpr int kOutputBlock = 64;

    Array source;
    Array destination;
    double radiusX = 0;
    double radiusY = 0;
    double pixelSizeX = 1;
    double pixelSizeY = 1;
    int edgeModeX = EdgeClamp;
    int edgeModeY = EdgeClamp;
    bool gamma = false;
    // Bytes the row rings of all strips may take together (0: fetch leaving rows again). An
    // integer sample costs little more to fetch again than to read back from beyond the caches,
    // a float one (read safely, maybe decoded by formula) much more.
    std::size_t rowRingBudget = std::size_t(Pixel::isInteger ? 4 : 64) << 20;

    // Blurs the area source and destination share. Out of memory returns outOfMemoryError()
    // before the destination is touched; a refused progress report stops the filter (rows of
    // the chunk in work may then be written beyond the refused one).
    int run(int pass, int passCount);

    // Band callbacks: the column sums of row 0 for one strip; one step of the pipeline.
    int setUpStrip(int strip, int count, int threadIndex);
    int pipelineItem(int item, int count, int threadIndex);

private:
    // Rows (or columns) −n … n lie in the window, the outer two with weight f.
    struct Window {
        int n = 1;
        double f = 0;
        double inner = 1;      // 1 − f
        std::int64_t outerCounts = 0;   // 1 when the outer two count at all
    };

    static Window window(double r)
    {
        Window w;
        w.n = static_cast<int>(std::floor(r));
        w.f = r - w.n;
        w.inner = 1 - w.f;
        w.outerCounts = w.f > 0 ? 1 : 0;
        return w;
    }

    // Fetched samples (a, r, g, b) of the rows a strip needs, and whether each is zero. Where
    // the memory allows, a ring holds a window's every row (row j in slot j mod the ring's
    // size), so that a row is fetched once on entering and found again on leaving; four spare
    // slots hold the last rows a slide needed that the ring cannot (all of them without a ring).
    struct StripCache {
        static constexpr int kSlots = 4;
        double* samples;             // (ring + kSlots) × kStripWidth × 4
        std::uint8_t* nonzero;       // (ring + kSlots) × kStripWidth
        int* rows;                   // ring + kSlots
    };

    struct FetchedRow {
        const double* samples;
        const std::uint8_t* nonzero;
    };

    int stripCount() const { return (width_ + kStripWidth - 1) / kStripWidth; }
    int stripBegin(int strip) const { return strip * kStripWidth; }
    int stripEnd(int strip) const { return std::min(width_, (strip + 1) * kStripWidth); }
    int chunkCount() const { return (height_ + kChunkRows - 1) / kChunkRows; }
    int rowAt(int position) const
    {
        resolveEdgeIndex(modeY_, height_, position);
        return position;
    }

    Channels fetch(const Pixel& p) const;
    void fetchStrip(int row, int strip, double* samples, std::uint8_t* nonzero) const;
    // Kept apart: compiled into one function the sample loop runs much slower.
    [[gnu::noinline]] void fetchStripBySample(const Pixel* pixels, int begin, int end, double* samples,
                                              std::uint8_t* nonzero) const;
    [[gnu::noinline]] void fetchStripByFormula(const Pixel* pixels, int begin, int end, double* samples,
                                               std::uint8_t* nonzero) const;
    [[gnu::always_inline]] void fetchFloatStripAsIs(const Pixel* pixels, int begin, int end, double* samples,
                                                    std::uint8_t* nonzero) const;
    FetchedRow cachedRow(int strip, int row, const int (&keep)[StripCache::kSlots]) const;
    void slideStrip(int strip, int y, const double* sums, const std::int64_t* counts,
                    double* nextSums, std::int64_t* nextCounts) const;
    // What the output step reads, held in locals by the row loop.
    struct OutputStep {
        double k;
        bool straight;
        const Channel* encodedCodes;
        LinearLightCurve<MAX> encode;
    };
    template <class Lanes>
    [[gnu::always_inline]] static void meanColours(double (*colours)[4], const double (*sums)[4], int count,
                                                   const OutputStep& step);
    template <bool Wide>
    [[gnu::always_inline]] static void storeColour(Pixel& out, const double* colour, const OutputStep& step);
    [[gnu::always_inline]] static void storeColourWide(Pixel& out, const double* colour, const OutputStep& step);
    [[gnu::always_inline]] static void storeColourByChannel(Pixel& out, const double* colour, const OutputStep& step);
    [[gnu::noinline]] bool windowHoldsNonzero(int x, const std::int64_t* counts, std::int64_t* prefix,
                                              bool& prefixReady) const;
    template <class Lanes, bool Wide, class HoldsSample>
    void storeEncodedBlock(Pixel* out, int x0, int x1, const double (*means)[4], const OutputStep& step,
                           const HoldsSample& holdsSample) const;
    template <int Rows>
    void outputRows(const int* rows, const double* const* sums, const std::int64_t* const* counts,
                    std::int64_t* prefixes) const;
    void outputItem(int first, int count, int chunk) const;

    double* chunkSums(int chunk, int k) const
    {
        return sums_ + (static_cast<std::size_t>(chunk % 2) * kChunkRows + k) * width_ * 4;
    }
    std::int64_t* chunkCounts(int chunk, int k) const
    {
        return counts_ + (static_cast<std::size_t>(chunk % 2) * kChunkRows + k) * width_;
    }
    StripCache cacheOf(int strip) const
    {
        const std::size_t slots = static_cast<std::size_t>(ringRows_) + StripCache::kSlots;
        return {cacheSamples_ + strip * slots * kStripWidth * 4, cacheNonzero_ + strip * slots * kStripWidth,
                cacheRows_ + strip * slots};
    }
    double* slotSamples(const StripCache& cache, int slot) const
    {
        return cache.samples + static_cast<std::size_t>(slot) * kStripWidth * 4;
    }
    std::uint8_t* slotNonzero(const StripCache& cache, int slot) const
    {
        return cache.nonzero + static_cast<std::size_t>(slot) * kStripWidth;
    }
    FetchedRow slotOf(const StripCache& cache, int slot) const
    {
        return {slotSamples(cache, slot), slotNonzero(cache, slot)};
    }
    // Row `row` of the strip fetched into slot `slot`.
    FetchedRow fillSlot(const StripCache& cache, int slot, int strip, int row) const
    {
        fetchStrip(row, strip, slotSamples(cache, slot), slotNonzero(cache, slot));
        cache.rows[slot] = row;
        return slotOf(cache, slot);
    }

    int width_ = 0;
    int height_ = 0;
    int modeX_ = EdgeClamp;
    int modeY_ = EdgeClamp;
    Window wx_;
    Window wy_;
    // Whole-pixel windows over samples that are all finite and at least +0.
    bool wholeRows_ = false;
    bool wholeColumns_ = false;
    double k_ = 1;
    LinearLightCurve<MAX> decode_;
    LinearLightCurve<MAX> encode_;
    const double* decodedValues_ = nullptr;   // integer depths: the decoded value of each code
    const double* premultipliedValues_ = nullptr;   // 8-bit: those premultiplied, per alpha
    const Channel* encodedCodes_ = nullptr;   // integer table form: each encode entry as stored
    const double* rowCounts_ = nullptr;       // how often row j stands among rows 1 − n … n − 1
    const double* columnCounts_ = nullptr;    // the same for the columns
    const int* windowColumnIndices_ = nullptr;   // the columns whose count is above 0
    int windowColumns_ = 0;
    const int* columns_[4] = {};              // per x: columns x + n + 1, x + n, x − n + 1, x − n
    double* sums_ = nullptr;                  // two chunks of column sums per row
    std::int64_t* counts_ = nullptr;          // and of nonzero samples in them
    std::int64_t* rowPrefixes_ = nullptr;     // per row of the chunk written: prefix sums of counts
    double* cacheSamples_ = nullptr;
    std::uint8_t* cacheNonzero_ = nullptr;
    int* cacheRows_ = nullptr;
    int ringRows_ = 0;                        // slots of each strip's ring (0: no ring)
    int step_ = 0;                            // pipeline step in work
};

// Decoded as stored, then premultiplied when the source is straight.
template <class Array, int precise>
Channels QuadsoftFilter<Array, precise>::fetch(const Pixel& p) const
{
    Channels c = readSample(p);
    if constexpr (MAX == 255) {
        if (!source.premultiplied) {
            // decoded × (alpha × 1/MAX) for every alpha and code, as premultiply computes it.
            const double* row = premultipliedValues_ + 256 * p.alpha();
            c.r = row[p.red()];
            c.g = row[p.green()];
            c.b = row[p.blue()];
            return c;
        }
    }
    if constexpr (Pixel::isInteger) {
        c.r = decodedValues_[p.red()];
        c.g = decodedValues_[p.green()];
        c.b = decodedValues_[p.blue()];
    } else {
        c.r = decode_(c.r);
        c.g = decode_(c.g);
        c.b = decode_(c.b);
    }
    if (!source.premultiplied)
        premultiply<MAX>(c);
    return c;
}

// Whether any of four channels is nonzero (−0 counts as zero), from their bit patterns.
inline bool channelsNonzero(const double* channels)
{
    std::uint64_t bits[4];
    std::memcpy(bits, channels, sizeof bits);
    return ((bits[0] | bits[1] | bits[2] | bits[3]) << 1) != 0;
}

template <class Array, int precise>
void QuadsoftFilter<Array, precise>::fetchStrip(int row, int strip, double* samples,
                                                std::uint8_t* nonzero) const
{
    const Pixel* pixels = source.row(row);
    const int begin = stripBegin(strip);
    const int end = stripEnd(strip);
    // The next slide mostly asks for the row below: its pixels are brought in meanwhile.
    if (row + 1 < height_) {
        const char* next = reinterpret_cast<const char*>(source.row(row + 1) + begin);
        const std::size_t bytes = static_cast<std::size_t>(end - begin) * sizeof(Pixel);
        for (std::size_t offset = 0; offset < bytes; offset += 64)
            __builtin_prefetch(next + offset);
    }
    if constexpr (!Pixel::isInteger) {
        if (!decode_.table && decode_.gamma) {
            fetchStripByFormula(pixels, begin, end, samples, nonzero);
            return;
        }
        // Only the AVX2 build gains by taking a pixel's channels at once.
        if (!decode_.table && !decode_.gamma && useWideKernels()) {
            runKernel([&] { fetchFloatStripAsIs(pixels, begin, end, samples, nonzero); });
            return;
        }
    }
    fetchStripBySample(pixels, begin, end, samples, nonzero);
}

// One sample at a time, as fetch gives it.
template <class Array, int precise>
void QuadsoftFilter<Array, precise>::fetchStripBySample(const Pixel* pixels, int begin, int end, double* samples,
                                                        std::uint8_t* nonzero) const
{
    for (int x = begin; x < end; ++x) {
        const Channels c = fetch(pixels[x]);
        double* s = samples + 4 * (x - begin);
        s[0] = c.a;
        s[1] = c.r;
        s[2] = c.g;
        s[3] = c.b;
        nonzero[x - begin] = channelsNonzero(s);
    }
}

// Float samples averaged as they are stored, a pixel's four channels at once as fetch gives them:
// non-finite channels read as 0, then a straight source's colour times alpha × 1/MAX (alpha
// times exactly 1).
template <class Array, int precise>
inline void QuadsoftFilter<Array, precise>::fetchFloatStripAsIs(const Pixel* pixels, int begin, int end,
                                                                double* samples, std::uint8_t* nonzero) const
{
    using Layout = typename Pixel::layout_type;
    using FloatQuad = float __attribute__((vector_size(16)));
    static_assert(sizeof(Pixel) == sizeof(FloatQuad));
    const bool straight = !source.premultiplied;
    for (int x = begin; x < end; ++x) {
        FloatQuad stored;
        std::memcpy(&stored, pixels + x, sizeof stored);
        ChannelQuad c = __builtin_convertvector(
            __builtin_shufflevector(stored, stored, Layout::alpha, Layout::red, Layout::green, Layout::blue),
            ChannelQuad);
        // x − x is 0 exactly where x is finite.
        c = c - c == 0.0 ? c : ChannelQuad{0, 0, 0, 0};
        if (straight) {
            const double factor = c[0] * inverseMax<MAX>();
            c = c * ChannelQuad{1.0, factor, factor, factor};
        }
        double* s = samples + 4 * (x - begin);
        storeQuad(s, c);
        nonzero[x - begin] = channelsNonzero(s);
    }
}

// As fetch gives each sample, with the curve taken over the whole strip at once.
template <class Array, int precise>
void QuadsoftFilter<Array, precise>::fetchStripByFormula(const Pixel* pixels, int begin, int end, double* samples,
                                                         std::uint8_t* nonzero) const
{
    const int count = end - begin;
    double colours[3 * kStripWidth];
    for (int i = 0; i < count; ++i) {
        const Channels c = readSample(pixels[begin + i]);
        samples[4 * i] = c.a;
        colours[3 * i] = c.r;
        colours[3 * i + 1] = c.g;
        colours[3 * i + 2] = c.b;
    }
    decodeLinearRun<MAX>(colours, 3 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Channels c{samples[4 * i], colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]};
        if (!source.premultiplied)
            premultiply<MAX>(c);
        double* s = samples + 4 * i;
        s[0] = c.a;
        s[1] = c.r;
        s[2] = c.g;
        s[3] = c.b;
        nonzero[i] = channelsNonzero(s);
    }
}

// Row `row` of the strip, fetched unless the cache holds it; the rows in `keep` (those the
// caller needs at the same time) stay where they are.
template <class Array, int precise>
typename QuadsoftFilter<Array, precise>::FetchedRow
QuadsoftFilter<Array, precise>::cachedRow(int strip, int row, const int (&keep)[StripCache::kSlots]) const
{
    const StripCache cache = cacheOf(strip);
    const auto kept = [&](int held) { return std::find(std::begin(keep), std::end(keep), held) != std::end(keep); };
    if (ringRows_ > 0) {
        const int slot = row % ringRows_;
        const int held = cache.rows[slot];
        // A slot taken by another row needed now happens only where wrapped rows meet.
        if (held == row)
            return slotOf(cache, slot);
        if (held < 0 || !kept(held))
            return fillSlot(cache, slot, strip, row);
    }
    const int spare = ringRows_;
    for (int s = spare; s < spare + StripCache::kSlots; ++s)
        if (cache.rows[s] == row)
            return slotOf(cache, s);
    // Four rows are kept at most and the one asked for is among them, so a slot is free.
    int s = spare;
    while (cache.rows[s] >= 0 && kept(cache.rows[s]))
        ++s;
    return fillSlot(cache, s, strip, row);
}

// The column sums (and nonzero counts) of row y + 1 from those of row y. Where the outer rows
// weigh 0 and the inner ones 1 and every sample is finite and at least +0 (8/16-bit samples),
// c − 0 × s0 − 1 × s1 + 1 × s2 + 0 × s3 is exactly c − s1 + s2, since no sum is ever −0, so the
// outer rows are not even fetched.
template <class Array, int precise>
void QuadsoftFilter<Array, precise>::slideStrip(int strip, int y, const double* sums,
                                                const std::int64_t* counts, double* nextSums,
                                                std::int64_t* nextCounts) const
{
    const int n = wy_.n;
    const int rows[StripCache::kSlots] = {rowAt(y - n), rowAt(y - n + 1), rowAt(y + n), rowAt(y + n + 1)};
    const bool whole = wholeRows_;
    const FetchedRow S1 = cachedRow(strip, rows[1], rows);
    const FetchedRow S2 = cachedRow(strip, rows[2], rows);
    const FetchedRow S0 = whole ? S1 : cachedRow(strip, rows[0], rows);
    const FetchedRow S3 = whole ? S2 : cachedRow(strip, rows[3], rows);
    const double fy = wy_.f;
    const double gy = wy_.inner;
    const int begin = stripBegin(strip);
    const int count = stripEnd(strip) - begin;
    const double* C = sums + 4 * begin;
    double* next = nextSums + 4 * begin;
    runKernelWithBuild([&](auto wide) {
        using Lanes = LanesOf<decltype(wide)>;
        if (whole) {
            for (int i = 0; i < 4 * count; i += 4) {
                Lanes c, s1, s2;
                loadLanes(C + i, c);
                loadLanes(S1.samples + i, s1);
                loadLanes(S2.samples + i, s2);
                const Lanes v = c - s1 + s2;
                storeLanes(next + i, v);
            }
            return;
        }
        for (int i = 0; i < 4 * count; i += 4) {
            Lanes c, s0, s1, s2, s3;
            loadLanes(C + i, c);
            loadLanes(S0.samples + i, s0);
            loadLanes(S1.samples + i, s1);
            loadLanes(S2.samples + i, s2);
            loadLanes(S3.samples + i, s3);
            const Lanes v = c - fy * s0 - gy * s1 + gy * s2 + fy * s3;
            storeLanes(next + i, v);
        }
    });
    // Exact integers: with whole rows the outer ones count 0 times.
    const std::int64_t outer = wy_.outerCounts;
    const std::int64_t inner = 1 - outer;
    for (int i = 0; i < count; ++i)
        nextCounts[begin + i] = counts[begin + i] - outer * S0.nonzero[i] - inner * S1.nonzero[i] +
                                inner * S2.nonzero[i] + outer * S3.nonzero[i];
}

// The inverse of the fetch: back to straight colour first (when the destination is straight),
// then encoded, so that a window of one pixel gives that pixel back. The mean colours of a block
// first, dividing by the alphas of two pixels at once:
template <class Array, int precise>
template <class Lanes>
inline void QuadsoftFilter<Array, precise>::meanColours(double (*colours)[4], const double (*sums)[4], int count,
                                                        const OutputStep& step)
{
    const double k = step.k;
    // Times 1 leaves a channel exactly as it is, alpha always and colour where alpha is not
    // above 0.
    double factors[kOutputBlock];
    if (step.straight) {
        int i = 0;
        for (; i + 2 <= count; i += 2) {
            const DoublePair a = DoublePair{sums[i][0], sums[i + 1][0]} * k;
            const DoublePair quotient = double(MAX) / a;
            const DoublePair factor = a > 0.0 ? quotient : DoublePair{1.0, 1.0};
            std::memcpy(factors + i, &factor, sizeof factor);
        }
        for (; i < count; ++i) {
            const double a = sums[i][0] * k;
            factors[i] = a > 0 ? MAX / a : 1.0;
        }
    }
    for (int i = 0; i < count; ++i) {
        Lanes c;
        loadLanes(sums[i], c);
        c = c * k;
        if (step.straight) {
            Lanes scale;
            setLanes(scale, 1.0, factors[i], factors[i], factors[i]);
            c = c * scale;
        }
        storeLanes(colours[i], c);
    }
}

// Four channel values as ints, and their bytes.
using IntQuad = int __attribute__((vector_size(16)));
using ByteQuad = std::uint8_t __attribute__((vector_size(16)));

// A pixel's four channels as one vector.
template <class Channel>
struct PackedChannels;
template <>
struct PackedChannels<std::uint8_t> {
    typedef std::uint8_t type __attribute__((vector_size(4)));
};
template <>
struct PackedChannels<std::uint16_t> {
    typedef std::uint16_t type __attribute__((vector_size(8)));
};
template <>
struct PackedChannels<float> {
    typedef float type __attribute__((vector_size(16)));
};

// The channel (0 a, 1 r, 2 g, 3 b) held at each position of a pixel.
template <class Layout>
struct ChannelAtPosition {
    static constexpr int of(int position)
    {
        return Layout::alpha == position ? 0 : Layout::red == position ? 1 : Layout::green == position ? 2 : 3;
    }
    static constexpr int at0 = of(0), at1 = of(1), at2 = of(2), at3 = of(3);
};

// Four values in the order a, r, g, b written into a pixel with one store, each converted to
// the channel type as a cast converts it.
template <class Pixel, class Quad>
[[gnu::always_inline]] inline void storePixelQuad(Pixel& out, const Quad& channels)
{
    using Channel = typename Pixel::channel_type;
    using Packed = typename PackedChannels<Channel>::type;
    using At = ChannelAtPosition<typename Pixel::layout_type>;
    static_assert(sizeof(Pixel) == sizeof(Packed));
    if constexpr (std::is_integral_v<Channel>) {
        // Converting an int to a narrower unsigned type keeps its low bytes: picked with one
        // byte shuffle, where a conversion lane by lane takes a dozen scalar instructions.
        static_assert(std::endian::native == std::endian::little);
        static_assert(std::is_same_v<Quad, IntQuad>);
        const ByteQuad bytes = __builtin_bit_cast(ByteQuad, channels);
        Packed packed;
        if constexpr (sizeof(Channel) == 1) {
            packed = __builtin_shufflevector(bytes, bytes, 4 * At::at0, 4 * At::at1, 4 * At::at2, 4 * At::at3);
        } else {
            static_assert(sizeof(Channel) == 2);
            packed = __builtin_bit_cast(Packed, __builtin_shufflevector(bytes, bytes, 4 * At::at0, 4 * At::at0 + 1,
                                                                        4 * At::at1, 4 * At::at1 + 1, 4 * At::at2,
                                                                        4 * At::at2 + 1, 4 * At::at3, 4 * At::at3 + 1));
        }
        std::memcpy(&out, &packed, sizeof packed);
    } else {
        const Packed packed = __builtin_convertvector(
            __builtin_shufflevector(channels, channels, At::at0, At::at1, At::at2, At::at3), Packed);
        std::memcpy(&out, &packed, sizeof packed);
    }
}

// Four channel values already of the channel type, in the order a, r, g, b, written with one
// store.
template <class Pixel>
[[gnu::always_inline]] inline void storePixelCodes(Pixel& out, const typename Pixel::channel_type (&codes)[4])
{
    using At = ChannelAtPosition<typename Pixel::layout_type>;
    const typename PackedChannels<typename Pixel::channel_type>::type packed{codes[At::at0], codes[At::at1],
                                                                            codes[At::at2], codes[At::at3]};
    std::memcpy(&out, &packed, sizeof packed);
}

// Integer channels limited to [0, MAX] (NaN as 0), lifted by MAX × 2^-20 and truncated, four
// at once as integerStore does each.
template <class Pixel>
[[gnu::always_inline]] inline void storeIntegerQuad(Pixel& out, const ChannelQuad& value)
{
    constexpr int Max = Pixel::MAX;
    constexpr double max = Max;
    ChannelQuad v = value == value ? value : ChannelQuad{0, 0, 0, 0};   // NaN fails the test
    v = v < 0.0 ? ChannelQuad{0, 0, 0, 0} : v;
    v = v > max ? ChannelQuad{max, max, max, max} : v;
    v = v + Max * 0.00000095367431640625;
    storePixelQuad(out, __builtin_convertvector(v, IntQuad));
}

// Then stored: alpha limited to [0, MAX], colour encoded.
template <class Array, int precise>
template <bool Wide>
inline void QuadsoftFilter<Array, precise>::storeColour(Pixel& out, const double* c, const OutputStep& step)
{
    if constexpr (Wide)
        storeColourWide(out, c, step);
    else
        storeColourByChannel(out, c, step);
}

template <class Array, int precise>
inline void QuadsoftFilter<Array, precise>::storeColourWide(Pixel& out, const double* colour, const OutputStep& step)
{
    constexpr double max = MAX;
    ChannelQuad c;
    loadLanes(colour, c);
    if constexpr (Pixel::isInteger && !precise) {
        if (step.encodedCodes) {
            // The encode entries already stored as channel values; positions outside the table
            // (and NaN) take its ends.
            ChannelQuad position = c * linearTableIndexFactor<MAX>();
            constexpr double last = kLinearTableSize - 1;
            position = position > 0.0 ? position : ChannelQuad{0, 0, 0, 0};
            position = position >= last ? ChannelQuad{last, last, last, last} : position;
            const IntQuad index = __builtin_convertvector(position, IntQuad);
            const Channel codes[4] = {storeChannel<Pixel>(std::clamp(c[0], 0.0, max)), step.encodedCodes[index[1]],
                                      step.encodedCodes[index[2]], step.encodedCodes[index[3]]};
            storePixelCodes(out, codes);
            return;
        }
    }
    if (!step.encode.table && !step.encode.gamma) {
        if constexpr (Pixel::isInteger) {
            storeIntegerQuad(out, c);
        } else {
            // As storeColourByChannel: NaN stores 0, alpha is held to [0, MAX] and the colour
            // above 0, −0 staying; then every channel to the largest float.
            constexpr double largest = std::numeric_limits<float>::max();
            const ChannelQuad high{max, largest, largest, largest};
            c = c == c ? c : ChannelQuad{0, 0, 0, 0};
            c = c < 0.0 ? ChannelQuad{0, 0, 0, 0} : c;
            c = c > high ? high : c;
            storePixelQuad(out, c);
        }
        return;
    }
    storeColourByChannel(out, colour, step);
}

template <class Array, int precise>
inline void QuadsoftFilter<Array, precise>::storeColourByChannel(Pixel& out, const double* c, const OutputStep& step)
{
    constexpr double max = MAX;
    if constexpr (Pixel::isInteger && !precise) {
        if (step.encodedCodes) {
            out.alpha() = storeChannel<Pixel>(std::clamp(c[0], 0.0, max));
            out.red() = step.encodedCodes[linearTableIndex<MAX>(c[1])];
            out.green() = step.encodedCodes[linearTableIndex<MAX>(c[2])];
            out.blue() = step.encodedCodes[linearTableIndex<MAX>(c[3])];
            return;
        }
    }
    out.alpha() = storeChannel<Pixel>(std::clamp(c[0], 0.0, max));
    if constexpr (Pixel::isInteger) {
        out.red() = storeChannel<Pixel>(step.encode(c[1]));
        out.green() = storeChannel<Pixel>(step.encode(c[2]));
        out.blue() = storeChannel<Pixel>(step.encode(c[3]));
    } else {
        out.red() = storeChannel<Pixel>(std::max(step.encode(c[1]), 0.0));
        out.green() = storeChannel<Pixel>(std::max(step.encode(c[2]), 0.0));
        out.blue() = storeChannel<Pixel>(std::max(step.encode(c[3]), 0.0));
    }
}

// Whether the window of row sums around x holds any nonzero sample: the columns' counts summed
// over the window's runs of columns, from the row's prefix sums of those counts.
template <class Array, int precise>
bool QuadsoftFilter<Array, precise>::windowHoldsNonzero(int x, const std::int64_t* counts,
                                                        std::int64_t* prefix, bool& prefixReady) const
{
    // Most rows never ask, so their prefix sums are taken at the first question.
    if (!prefixReady) {
        prefix[0] = 0;
        for (int j = 0; j < width_; ++j)
            prefix[j + 1] = prefix[j] + counts[j];
        prefixReady = true;
    }
    for (const EdgeRun& run : edgeRuns(modeX_, width_, x - wx_.n + 1, x + wx_.n - 1, WrapRule::Resolve))
        if (prefix[run.first + run.length] - prefix[run.first] > 0)
            return true;
    if (wx_.outerCounts == 0)
        return false;
    int low = x - wx_.n;
    int high = x + wx_.n;
    resolveEdgeIndex(modeX_, width_, low);
    resolveEdgeIndex(modeX_, width_, high);
    return counts[low] > 0 || counts[high] > 0;
}

// The stores of a block of means whose colour is encoded by formula: the curve taken over the
// whole block at once, then stored as the identity curve would store it. holdsSample(x) tells
// whether pixel x takes its mean or 0.
template <class Array, int precise>
template <class Lanes, bool Wide, class HoldsSample>
void QuadsoftFilter<Array, precise>::storeEncodedBlock(Pixel* out, int x0, int x1, const double (*means)[4],
                                                       const OutputStep& step, const HoldsSample& holdsSample) const
{
    const int count = x1 - x0;
    double colours[kOutputBlock][4];
    double encoded[3 * kOutputBlock];
    meanColours<Lanes>(colours, means, count, step);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            encoded[3 * i + c] = colours[i][c + 1];
    encodeLinearRun<MAX>(encoded, 3 * static_cast<std::size_t>(count));
    const OutputStep stored{step.k, step.straight, nullptr, LinearLightCurve<MAX>{nullptr, false, LinearCurve::Encode}};
    for (int i = 0; i < count; ++i) {
        Pixel& p = out[x0 + i];
        if (holdsSample(x0 + i)) {
            for (int c = 0; c < 3; ++c)
                colours[i][c + 1] = encoded[3 * i + c];
            storeColour<Wide>(p, colours[i], stored);
        } else {
            p.alpha() = p.red() = p.green() = p.blue() = 0;
        }
    }
}

// Rows side by side, so that their row sums slide as independent chains; the means of a block
// of pixels first, then their stores. A window holding no nonzero sample is stored as 0: its
// sums would be 0 but for the rounding the sliding leaves. Only a mean alpha of rounding size
// asks, since any nonzero sample in the window otherwise shows in it.
template <class Array, int precise>
template <int Rows>
void QuadsoftFilter<Array, precise>::outputRows(const int* rows, const double* const* sums,
                                                const std::int64_t* const* counts, std::int64_t* prefixes) const
{
    const double fx = wx_.f;
    int low = -wx_.n;
    int high = wx_.n;
    resolveEdgeIndex(modeX_, width_, low);
    resolveEdgeIndex(modeX_, width_, high);
    double sum[Rows][4] = {};
    std::int64_t* prefix[Rows];
    bool prefixReady[Rows] = {};
    Pixel* out[Rows];
    for (int r = 0; r < Rows; ++r) {
        const double* C = sums[r];
        for (int i = 0; i < windowColumns_; ++i) {
            const int j = windowColumnIndices_[i];
            for (int c = 0; c < 4; ++c)
                sum[r][c] += columnCounts_[j] * C[4 * j + c];
        }
        for (int c = 0; c < 4; ++c)
            sum[r][c] = sum[r][c] + fx * (C[4 * low + c] + C[4 * high + c]);
        prefix[r] = prefixes + r * (static_cast<std::size_t>(width_) + 1);
        out[r] = destination.row(rows[r]);
    }
    const OutputStep outputStep{k_, !destination.premultiplied, encodedCodes_, encode_};
    runKernelWithBuild([&](auto wide) {
        constexpr bool Wide = decltype(wide)::value;
        using Lanes = LanesOf<decltype(wide)>;
        // Copies of their own: read through the capture, every value would be read again after
        // each pixel store, which may alias anything.
        const OutputStep step = outputStep;
        const double rounding = 1e-9 * MAX / k_;
        const bool encodeByFormula = !encode_.table && encode_.gamma;
        const bool wholeColumns = wholeColumns_;
        const int* const enters = columns_[0];
        const int* const grows = columns_[1];
        const int* const shrinks = columns_[2];
        const int* const leaves = columns_[3];
        const int width = width_;
        const double outerWeight = wx_.f;
        const double innerWeight = wx_.inner;
        const double* rowSums[Rows];
        Pixel* rowOut[Rows];
        for (int r = 0; r < Rows; ++r) {
            rowSums[r] = sums[r];
            rowOut[r] = out[r];
        }
        Lanes lanes[Rows];
        for (int r = 0; r < Rows; ++r)
            loadLanes(sum[r], lanes[r]);
        double means[Rows][kOutputBlock][4];
        for (int x0 = 0; x0 < width; x0 += kOutputBlock) {
            const int x1 = std::min(width, x0 + kOutputBlock);
            for (int x = x0; x < x1; ++x) {
                const int enter = 4 * enters[x], grow = 4 * grows[x], shrink = 4 * shrinks[x],
                          leave = 4 * leaves[x];
                for (int r = 0; r < Rows; ++r) {
                    storeLanes(means[r][x - x0], lanes[r]);
                    const double* C = rowSums[r];
                    Lanes e, g, s, l;
                    loadLanes(C + grow, g);
                    loadLanes(C + shrink, s);
                    if (wholeColumns) {
                        // As in slideStrip: the outer columns add exactly nothing.
                        lanes[r] = lanes[r] + g - s;
                        continue;
                    }
                    loadLanes(C + enter, e);
                    loadLanes(C + leave, l);
                    lanes[r] = lanes[r] + outerWeight * e + innerWeight * g - innerWeight * s - outerWeight * l;
                }
            }
            for (int r = 0; r < Rows; ++r) {
                if (encodeByFormula) {
                    storeEncodedBlock<Lanes, Wide>(rowOut[r], x0, x1, means[r], step, [&](int x) {
                        return std::fabs(means[r][x - x0][0]) >= rounding ||
                               windowHoldsNonzero(x, counts[r], prefix[r], prefixReady[r]);
                    });
                    continue;
                }
                // The colours of the whole block first: independent of each other, they overlap.
                double colours[kOutputBlock][4];
                meanColours<Lanes>(colours, means[r], x1 - x0, step);
                for (int x = x0; x < x1; ++x) {
                    Pixel& p = rowOut[r][x];
                    if (std::fabs(means[r][x - x0][0]) >= rounding ||
                        windowHoldsNonzero(x, counts[r], prefix[r], prefixReady[r]))
                        storeColour<Wide>(p, colours[x - x0], step);
                    else
                        p.alpha() = p.red() = p.green() = p.blue() = 0;
                }
            }
        }
    });
}

// Up to kRowsPerItem rows of chunk `chunk` from `first` on.
template <class Array, int precise>
void QuadsoftFilter<Array, precise>::outputItem(int first, int count, int chunk) const
{
    int rows[kRowsPerItem];
    const double* sums[kRowsPerItem];
    const std::int64_t* counts[kRowsPerItem];
    for (int r = 0; r < count; ++r) {
        rows[r] = first + r;
        sums[r] = chunkSums(chunk, (first + r) % kChunkRows);
        counts[r] = chunkCounts(chunk, (first + r) % kChunkRows);
    }
    std::int64_t* prefixes = rowPrefixes_ + (first % kChunkRows) * (static_cast<std::size_t>(width_) + 1);
    static_assert(kRowsPerItem <= 4 && kChunkRows % kRowsPerItem == 0);
    switch (count) {
    case 4: outputRows<4>(rows, sums, counts, prefixes); break;
    case 3: outputRows<3>(rows, sums, counts, prefixes); break;
    case 2: outputRows<2>(rows, sums, counts, prefixes); break;
    default: outputRows<1>(rows, sums, counts, prefixes); break;
    }
}

// Column sums of row 0: rows 1 − n … n − 1 at weight 1 (each as often as it stands there), then
// rows −n and n at weight f.
template <class Array, int precise>
int QuadsoftFilter<Array, precise>::setUpStrip(int strip, int, int)
{
    const int begin = stripBegin(strip);
    const int count = stripEnd(strip) - begin;
    double* C = chunkSums(0, 0) + 4 * begin;
    std::int64_t* N = chunkCounts(0, 0) + begin;
    std::fill(C, C + 4 * count, 0.0);
    std::fill(N, N + count, 0);
    for (int row = 0; row < height_; ++row) {
        const double times = rowCounts_[row];
        if (times > 0) {
            const FetchedRow S = cachedRow(strip, row, {row, -1, -1, -1});
            for (int i = 0; i < 4 * count; ++i)
                C[i] += times * S.samples[i];
            for (int i = 0; i < count; ++i)
                N[i] += static_cast<std::int64_t>(times) * S.nonzero[i];
        }
    }
    const double fy = wy_.f;
    for (int outerRow : {rowAt(-wy_.n), rowAt(wy_.n)}) {
        const FetchedRow S = cachedRow(strip, outerRow, {outerRow, -1, -1, -1});
        for (int i = 0; i < 4 * count; ++i)
            C[i] = C[i] + fy * S.samples[i];
        for (int i = 0; i < count; ++i)
            N[i] += wy_.outerCounts * S.nonzero[i];
    }
    return host->noError();
}

// Step s slides the column sums of chunk s (one item per strip) and writes the rows of chunk
// s − 1 (one item per kRowsPerItem rows); each reads only what the step before finished.
template <class Array, int precise>
int QuadsoftFilter<Array, precise>::pipelineItem(int item, int, int)
{
    const int chunk = step_;
    const int strips = chunk < chunkCount() ? stripCount() : 0;
    if (item < strips) {
        const int first = chunk * kChunkRows;
        const int last = std::min(height_, first + kChunkRows);
        for (int y = std::max(first, 1); y < last; ++y) {
            const int previousChunk = (y - 1) / kChunkRows;
            slideStrip(item, y - 1, chunkSums(previousChunk, (y - 1) % kChunkRows),
                       chunkCounts(previousChunk, (y - 1) % kChunkRows),
                       chunkSums(chunk, y % kChunkRows), chunkCounts(chunk, y % kChunkRows));
        }
        return host->noError();
    }
    const int written = chunk - 1;
    const int first = written * kChunkRows + kRowsPerItem * (item - strips);
    const int end = std::min(height_, (written + 1) * kChunkRows);
    outputItem(first, std::min(kRowsPerItem, end - first), written);
    return host->noError();
}

template <class Array, int precise>
int QuadsoftFilter<Array, precise>::run(int pass, int passCount)
{
    setPass(pass, passCount);
    int result = host->noError();
    width_ = std::min(source.width, destination.width);
    height_ = std::min(source.height, destination.height);
    if (!source.hasPixels() || !destination.hasPixels() || width_ <= 0 || height_ <= 0)
        return result;
    const int w = width_;
    const int h = height_;
    modeX_ = blurEdgeMode(edgeModeX);
    modeY_ = blurEdgeMode(edgeModeY);
    const double Rx = pixelRadius(radiusX, pixelSizeX) + 1;
    const double Ry = pixelRadius(radiusY, pixelSizeY) + 1;
    wx_ = window(Rx);
    wy_ = window(Ry);
    wholeRows_ = Pixel::isInteger && wy_.f == 0;
    wholeColumns_ = Pixel::isInteger && wx_.f == 0;
    k_ = 1 / (2 * Rx - 1) * (1 / (2 * Ry - 1));

    LinearLightTables<MAX> tables;
    if constexpr (!precise) {
        // A refused table or a stopped fill ends the filter before the destination is touched.
        if (const int error = tables.build(host, gamma); stopped(error))
            return error;
        decode_ = tables.decoder();
        encode_ = tables.encoder();
    } else {
        decode_ = {nullptr, gamma, LinearCurve::Decode};
        encode_ = {nullptr, gamma, LinearCurve::Encode};
    }
    constexpr std::size_t codes = Pixel::isInteger ? std::size_t(1) << (8 * sizeof(Channel)) : 1;
    const std::size_t strips = static_cast<std::size_t>(stripCount());
    // A window's rows: −n … n + 1 at the widest slide.
    const std::size_t windowRows = std::min(static_cast<std::size_t>(h), 2 * static_cast<std::size_t>(wy_.n) + 2);
    const std::size_t ringBytes = windowRows * strips * kStripWidth * (4 * sizeof(double) + 1);
    ringRows_ = ringBytes <= rowRingBudget ? static_cast<int>(windowRows) : 0;
    const std::size_t slots = static_cast<std::size_t>(ringRows_) + StripCache::kSlots;
    const std::size_t cacheCells = strips * slots * kStripWidth;
    HostBuffer<double> columnSums(host, 2 * kChunkRows * static_cast<std::size_t>(w) * 4);
    HostBuffer<std::int64_t> nonzeroCounts(host, 2 * kChunkRows * static_cast<std::size_t>(w));
    HostBuffer<double> cacheSamples(host, cacheCells * 4);
    HostBuffer<std::uint8_t> cacheNonzero(host, cacheCells);
    HostBuffer<int> cacheRows(host, strips * slots);
    HostBuffer<double> windowCounts(host, static_cast<std::size_t>(w) + h);
    HostBuffer<int> columnIndices(host, static_cast<std::size_t>(w) * 4);
    HostBuffer<int> windowColumnList(host, static_cast<std::size_t>(w));
    HostBuffer<double> decoded(host, codes);
    HostBuffer<double> premultipliedCodes(host, MAX == 255 ? codes * codes : 1);
    HostBuffer<Channel> encoded(host, Pixel::isInteger && !precise && gamma ? kLinearTableSize : 1);
    HostBuffer<std::int64_t> rowPrefixes(host, kChunkRows * (static_cast<std::size_t>(w) + 1));
    if (!columnSums || !nonzeroCounts || !cacheSamples || !cacheNonzero || !cacheRows || !windowCounts ||
        !columnIndices || !windowColumnList || !decoded || !premultipliedCodes || !encoded || !rowPrefixes)
        return host->outOfMemoryError();
    rowPrefixes_ = rowPrefixes.get();
    sums_ = columnSums.get();
    counts_ = nonzeroCounts.get();
    cacheSamples_ = cacheSamples.get();
    cacheNonzero_ = cacheNonzero.get();
    cacheRows_ = cacheRows.get();
    std::fill(cacheRows_, cacheRows_ + strips * slots, -1);
    if constexpr (Pixel::isInteger) {
        for (std::size_t code = 0; code < codes; ++code)
            decoded[code] = decode_(static_cast<double>(code));
        decodedValues_ = decoded.get();
        if constexpr (MAX == 255) {
            for (std::size_t alpha = 0; alpha < codes; ++alpha) {
                for (std::size_t code = 0; code < codes; ++code) {
                    Channels c{static_cast<double>(alpha), decoded[code], 0, 0};
                    premultiply<MAX>(c);
                    premultipliedCodes[alpha * codes + code] = c.r;
                }
            }
            premultipliedValues_ = premultipliedCodes.get();
        }
        encodedCodes_ = nullptr;
        if constexpr (!precise) {
            if (encode_.table) {
                for (int i = 0; i < kLinearTableSize; ++i)
                    encoded[i] = storeChannel<Pixel>(encode_.table[i]);
                encodedCodes_ = encoded.get();
            }
        }
    }

    double* rowCounts = windowCounts.get();
    double* columnCounts = windowCounts.get() + h;
    std::fill(rowCounts, rowCounts + w + h, 0.0);
    for (const EdgeRun& run : edgeRuns(modeY_, h, 1 - wy_.n, wy_.n - 1, WrapRule::Resolve))
        for (int i = 0; i < run.length; ++i)
            rowCounts[run.first + i] += static_cast<double>(run.count);
    for (const EdgeRun& run : edgeRuns(modeX_, w, 1 - wx_.n, wx_.n - 1, WrapRule::Resolve))
        for (int i = 0; i < run.length; ++i)
            columnCounts[run.first + i] += static_cast<double>(run.count);
    rowCounts_ = rowCounts;
    columnCounts_ = columnCounts;
    windowColumns_ = 0;
    for (int x = 0; x < w; ++x)
        if (columnCounts[x] > 0)
            windowColumnList[windowColumns_++] = x;
    windowColumnIndices_ = windowColumnList.get();
    const int offsets[4] = {wx_.n + 1, wx_.n, 1 - wx_.n, -wx_.n};
    for (int i = 0; i < 4; ++i) {
        int* column = columnIndices.get() + static_cast<std::size_t>(i) * w;
        for (int x = 0; x < w; ++x) {
            column[x] = x + offsets[i];
            resolveEdgeIndex(modeX_, w, column[x]);
        }
        columns_[i] = column;
    }

    result = iterateRows(stripCount(), &QuadsoftFilter::setUpStrip);
    if (stopped(result))
        return result;
    // The set-up is the first half of the progress, the rows written the second. One report
    // per set-up row; a set-up taller than the image reports only the rows within one image
    // height of row 0, so the reports stay few and inside this pass's share (the first may be
    // negative).
    for (int y = std::max(1 - wy_.n, 1 - h); y <= std::min(wy_.n - 1, h - 1); ++y) {
        result = reportSubPass(y, h, 0, 2, 0);
        if (stopped(result))
            return result;
    }
    for (step_ = 0; step_ <= chunkCount(); ++step_) {
        const int strips = step_ < chunkCount() ? stripCount() : 0;
        const int written = step_ - 1;
        const int rowsWritten = written < 0 ? 0 : std::min(h, step_ * kChunkRows) - written * kChunkRows;
        result = iterateRows(strips + (rowsWritten + kRowsPerItem - 1) / kRowsPerItem, &QuadsoftFilter::pipelineItem);
        if (stopped(result))
            return result;
        for (int i = 0; i < rowsWritten; ++i) {
            result = reportSubPass(written * kChunkRows + i, h, 1, 2, 0);
            if (stopped(result))
                return result;
        }
    }
    return result;
}

} // namespace quorvane
