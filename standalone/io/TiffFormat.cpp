// TIFF through libtiff: 8/16-bit unsigned and 32-bit float samples, grey or RGB, with an
// optional alpha (associated or not), in strips or tiles, interleaved or planar. libtiff's
// messages are collected per file instead of going to stderr.

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <tiffio.h>
#include <vector>

#include "FileSamples.h"
#include "ImageFormats.h"

namespace quorvane {

namespace {

struct TiffMessages {
    std::string first;   // the first error usually names the cause; later ones are follow-ups
};

// Error handler given to libtiff for each open file: it keeps only the first message and drops
// every later one. The message is formatted into a 512-byte buffer, so longer text is cut at 511
// characters. It is prefixed with "module: " when libtiff names a module. A null user pointer is
// tolerated.
int collectError(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* messages = static_cast<TiffMessages*>(user);
    if (messages && messages->first.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        messages->first = module && *module ? std::string(module) + ": " + text : text;
    }
    return 1;   // handled: keep it off stderr
}

// Warnings are dropped completely. As with collectError, returning 1 tells libtiff the message is
// handled, so it is not passed on.
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// Messages without a file (while opening) would otherwise reach the process-wide handlers,
// which print to stderr.
void silenceGlobalHandlers()
{
    // call_once makes this process-wide change exactly once, even when several threads open files
    // at the same time. Removing the default handlers affects every TIFF handle in the process,
    // not just those opened here.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// A TIFF file held in memory, read through libtiff's client procedures.
struct TiffSource {
    // Not owned. These bytes must stay valid until the TiffFile reading from them is closed.
    const std::uint8_t* bytes;
    std::uint64_t size;
    // A seek may move this past size; readSource treats that as end of data.
    std::uint64_t position;
};

// Copies up to count bytes from the current position and advances it. Near the end it returns
// fewer bytes, and at or past the end it returns 0. For example, size 100, position 90 and count
// 16 copy 10 bytes and leave the position at 100.
tmsize_t readSource(thandle_t handle, void* to, tmsize_t count)
{
    auto* source = static_cast<TiffSource*>(handle);
    if (count < 0)
        return -1;
    const std::uint64_t available = source->size - std::min(source->position, source->size);
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), available);
    if (n > 0)
        std::memcpy(to, source->bytes + source->position, n);
    source->position += n;
    return static_cast<tmsize_t>(n);
}

// The source is read-only, so any write libtiff attempts is reported as a failure.
tmsize_t refuseWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

// Behaves like lseek: the base comes from whence (0 for SEEK_SET), and the result is the new
// position or -1.
toff_t seekSource(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<TiffSource*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? source->position : whence == SEEK_END ? source->size : 0;
    // A position that wraps around is refused, as lseek refuses a negative one; past the end
    // is allowed and reads nothing.
    const std::uint64_t target = base + offset;
    if (target < base && whence != SEEK_SET)
        return static_cast<toff_t>(-1);
    source->position = target;
    return target;
}

// Nothing to release: the bytes belong to the caller.
int closeSource(thandle_t)
{
    return 0;
}

toff_t sizeOfSource(thandle_t handle)
{
    return static_cast<TiffSource*>(handle)->size;
}

// Returning 0 reports that no mapping is available, so libtiff reads through readSource;
// noUnmapping is the matching no-op.
int noMapping(thandle_t, void**, toff_t*)
{
    return 0;
}

void noUnmapping(thandle_t, void*, toff_t) {}

// The caller owns the returned options and must free them with TIFFOpenOptionsFree after the open
// call, as both TiffFile constructors do. Warnings are ignored and errors are collected into
// messages.
TIFFOpenOptions* openOptions(TiffMessages* messages)
{
    silenceGlobalHandlers();
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, collectError, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, nullptr);
    return options;
}

// Owns one TIFF handle and the first error libtiff reported for it. get() is null when opening
// failed, and message() then gives the reason.
class TiffFile {
public:
    // A file to write.
    TiffFile(const std::string& path, const char* mode)
    {
        TIFFOpenOptions* options = openOptions(&messages_);
        // TIFFOpenExt returns null on failure, which leaves tiff_ null for the caller to check
        // through get().
        tiff_ = TIFFOpenExt(path.c_str(), mode, options);
        TIFFOpenOptionsFree(options);
    }
    // A file in memory to read.
    TiffFile(const std::string& name, TiffSource* source)
    {
        TIFFOpenOptions* options = openOptions(&messages_);
        // "m": no memory mapping, the bytes are read through the procedures.
        tiff_ = TIFFClientOpenExt(name.c_str(), "rm", source, readSource, refuseWrite, seekSource, closeSource,
                                  sizeOfSource, noMapping, noUnmapping, options);
        TIFFOpenOptionsFree(options);
    }
    // Closes only a handle that close() has not already closed, so a handle is never closed twice.
    // This also closes the file when an exception leaves a reader early.
    ~TiffFile()
    {
        if (tiff_)
            TIFFClose(tiff_);
    }
    // Copying is refused because libtiff's error handler writes through a pointer to this object's
    // messages_, and two owners would both close the handle.
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* get() const { return tiff_; }
    std::string message() const { return messages_.first.empty() ? "unknown error" : messages_.first; }
    // Flushes and closes; false when libtiff reported an error along the way.
    bool close()
    {
        // Requires an open handle; writeTiff calls this only after checking get(). Buffered data
        // is written here, so write errors may only appear at this point.
        TIFFClose(tiff_);
        tiff_ = nullptr;
        // first is never cleared, so an error reported at any earlier point also makes this false.
        return messages_.first.empty();
    }

private:
    TiffMessages messages_;
    TIFF* tiff_ = nullptr;
};

// Grey or RGB, alpha and a few extra samples; more would only make the read buffers, sized
// from the header, large.
constexpr std::uint16_t kMaxSamplesPerPixel = 16;

// Result of readLayout, which readStrips, readTiles and keepChannels use to size buffers and pick
// samples.
struct TiffLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int samplesPerPixel = 0;   // in the file, possibly more than we use
    // True for PLANARCONFIG_SEPARATE, where each sample is stored in its own plane of strips or
    // tiles.
    bool planar = false;
    SampleLayout samples;      // what we keep: grey/RGB and the first alpha
};

[[noreturn]] void unsupported(const std::string& path, const std::string& what)
{
    throw ImageError(path + ": unsupported TIFF file (" + what + ")");
}

// Reads the header, using libtiff's defaults for tags that may be absent. It rejects anything the
// readers cannot unpack before any buffer is sized from these values.
TiffLayout readLayout(const std::string& path, TIFF* tiff)
{
    TiffLayout layout;
    std::uint16_t spp = 1, bps = 1, format = SAMPLEFORMAT_UINT, photometric = 0, planar = 1;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    // When the photometric tag is missing, three or more samples are taken as RGB and fewer as
    // black-is-zero grey.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    checkImageSize(layout.width, layout.height, path);
    // Checked before spp sizes any buffer. For example, 20 samples fail with "20 samples a pixel;
    // at most 16 are read".
    if (spp > kMaxSamplesPerPixel)
        unsupported(path, std::to_string(spp) + " samples a pixel; at most " + std::to_string(kMaxSamplesPerPixel) +
                              " are read");

    // Only three depth and format pairs are accepted. Anything else is named in the error, e.g.
    // 8-bit SAMPLEFORMAT_INT gives "8-bit signed samples; 8/16-bit unsigned or 32-bit float are
    // read".
    if (bps == 8 && format == SAMPLEFORMAT_UINT)
        layout.samples.type = SampleType::U8;
    else if (bps == 16 && format == SAMPLEFORMAT_UINT)
        layout.samples.type = SampleType::U16;
    else if (bps == 32 && format == SAMPLEFORMAT_IEEEFP)
        layout.samples.type = SampleType::F32;
    else
        unsupported(path, std::to_string(bps) + "-bit " +
                              (format == SAMPLEFORMAT_IEEEFP ? "float" :
                               format == SAMPLEFORMAT_INT ? "signed" : "unsigned") +
                              " samples; 8/16-bit unsigned or 32-bit float are read");
    // Grey keeps one colour channel whatever spp is. RGB needs at least three samples, so an RGB
    // tag on a two-sample file falls through to "only grey and RGB pictures are read".
    if (photometric == PHOTOMETRIC_MINISBLACK)
        layout.samples.colourChannels = 1;
    else if (photometric == PHOTOMETRIC_RGB && spp >= 3)
        layout.samples.colourChannels = 3;
    else if (photometric == PHOTOMETRIC_MINISWHITE)
        unsupported(path, "white-is-zero grey is not read; only black-is-zero grey and RGB");
    else
        unsupported(path, "only grey and RGB pictures are read");

    // Defaulted tag: when it is absent the count stays 0 and the kinds pointer may be null, so
    // both are checked below.
    std::uint16_t extraCount = 0;
    std::uint16_t* extraKinds = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
    // Any sample beyond the colour ones makes the image have alpha: grey with 2 samples or RGB
    // with 4 has alpha. RGB with 5 samples keeps the fourth as alpha, and keepChannels drops the
    // fifth.
    layout.samples.hasAlpha = spp > layout.samples.colourChannels;
    // An extra sample of unspecified meaning right after the colour is taken as straight alpha.
    layout.samples.premultiplied =
        layout.samples.hasAlpha && extraCount > 0 && extraKinds && extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
    layout.samplesPerPixel = spp;
    layout.planar = planar == PLANARCONFIG_SEPARATE;
    return layout;
}

// Copies the kept channels of `count` file pixels (all samples interleaved, or one plane)
// into the interleaved row of kept channels.
void keepChannels(const std::uint8_t* from, std::uint8_t* to, std::uint32_t count,
                  const TiffLayout& layout, int plane)
{
    const int bytes = layout.samples.sampleBytes();
    const int kept = layout.samples.channels();
    // Interleaved: each file pixel is samplesPerPixel samples wide, but only the first `kept` are
    // copied. For example, 8-bit RGBA plus one extra sample (spp 5) reads pixel x from byte 5x and
    // writes it to byte 4x.
    if (!layout.planar) {
        for (std::uint32_t x = 0; x < count; ++x)
            std::memcpy(to + x * kept * bytes, from + x * layout.samplesPerPixel * bytes, kept * bytes);
    } else {
        for (std::uint32_t x = 0; x < count; ++x)
            std::memcpy(to + (x * kept + plane) * bytes, from + x * bytes, bytes);
    }
}

// Strip by strip: each strip decodes on its own, so planar files (one strip per plane for the
// same rows) need no random access within a compressed stream.
void readStrips(const std::string& path, TiffFile& file, const TiffLayout& layout, ImageBuffer& image)
{
    std::uint32_t rowsPerStrip = layout.height;
    TIFFGetFieldDefaulted(file.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // The clamp keeps the loop step at least 1 and the buffers at most `height` rows, even when
    // the tag holds 0 or a value larger than the image.
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, layout.height);
    // For planar files libtiff's scanline size covers one sample per pixel, which matches one
    // plane.
    const std::size_t fileRowBytes = static_cast<std::size_t>(TIFFScanlineSize64(file.get()));
    std::vector<std::uint8_t> strip(fileRowBytes * rowsPerStrip);
    const std::size_t rowBytes = static_cast<std::size_t>(layout.samples.rowBytes(image.width()));
    std::vector<std::uint8_t> rows(rowBytes * rowsPerStrip);
    // In planar files only the first `channels()` planes are read; further extra-sample planes are
    // skipped.
    const int planes = layout.planar ? layout.samples.channels() : 1;
    // Example: height 18 with 8 rows per strip gives strips starting at rows 0, 8 and 16. The last
    // holds 2 rows and is read as 2 × fileRowBytes.
    for (std::uint32_t top = 0; top < layout.height; top += rowsPerStrip) {
        const std::uint32_t count = std::min(rowsPerStrip, layout.height - top);
        for (int plane = 0; plane < planes; ++plane) {
            // Finds the strip that holds row `top` in plane `plane`. In planar files the strips of
            // each plane follow those of the previous plane.
            const tstrip_t index = TIFFComputeStrip(file.get(), top, static_cast<std::uint16_t>(plane));
            const tmsize_t read = TIFFReadEncodedStrip(file.get(), index, strip.data(),
                                                       static_cast<tmsize_t>(fileRowBytes * count));
            // A short read, or libtiff's -1, is treated as corruption, and the error quotes
            // libtiff's first message if there is one.
            if (read < static_cast<tmsize_t>(fileRowBytes * count))
                throw ImageError(path + ": corrupt or truncated TIFF file (" + file.message() + ")");
            for (std::uint32_t r = 0; r < count; ++r)
                keepChannels(strip.data() + r * fileRowBytes, rows.data() + r * rowBytes, layout.width,
                             layout, plane);
        }
        // Rows are stored only after every plane has filled its channel slot in `rows`.
        for (std::uint32_t r = 0; r < count; ++r)
            storeRow(rows.data() + r * rowBytes, layout.samples, image, static_cast<int>(top + r));
    }
}

void readTiles(const std::string& path, TiffFile& file, const TiffLayout& layout, ImageBuffer& image)
{
    std::uint32_t tileWidth = 0, tileHeight = 0;
    // Absent tags leave the sizes at 0, which the check below catches.
    TIFFGetField(file.get(), TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(file.get(), TIFFTAG_TILELENGTH, &tileHeight);
    // The cap bounds the band buffer, which is sized from tileHeight.
    if (tileWidth == 0 || tileHeight == 0 || tileWidth > 65536 || tileHeight > 65536)
        throw ImageError(path + ": corrupt TIFF file (bad tile size)");
    const int bytes = layout.samples.sampleBytes();
    // In planar tiles each pixel holds one sample, so a tile row is tileWidth samples wide.
    const std::size_t filePixelBytes = static_cast<std::size_t>(layout.planar ? 1 : layout.samplesPerPixel) * bytes;
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize64(file.get())));
    // The copy loop below treats the tile as tileHeight rows of tileWidth × filePixelBytes bytes,
    // so the buffer must be at least that big. For example, 16 × 16 contiguous 8-bit RGBA needs
    // 1024 bytes.
    if (tile.size() < std::size_t{tileWidth} * tileHeight * filePixelBytes)
        throw ImageError(path + ": corrupt TIFF file (bad tile size)");
    // One band of tile rows, in kept channels, then stored row by row.
    const std::size_t rowBytes = static_cast<std::size_t>(layout.samples.rowBytes(image.width()));
    std::vector<std::uint8_t> band(rowBytes * tileHeight);
    const int planes = layout.planar ? layout.samples.channels() : 1;
    const int kept = layout.samples.channels();
    // Tiles are read one band (row of tiles) at a time. For example, 20 × 18 with 16 × 16 tiles
    // gives bands at rows 0 (16 rows) and 16 (2 rows), each with tiles at columns 0 (16 wide) and
    // 16 (4 wide).
    for (std::uint32_t top = 0; top < layout.height; top += tileHeight) {
        const std::uint32_t rows = std::min(tileHeight, layout.height - top);
        for (std::uint32_t left = 0; left < layout.width; left += tileWidth) {
            const std::uint32_t columns = std::min(tileWidth, layout.width - left);
            for (int plane = 0; plane < planes; ++plane) {
                // TIFFReadTile takes pixel coordinates inside the wanted tile, not a tile index,
                // and returns -1 on failure.
                if (TIFFReadTile(file.get(), tile.data(), left, top, 0, static_cast<std::uint16_t>(plane)) < 0)
                    throw ImageError(path + ": corrupt or truncated TIFF file (" + file.message() + ")");
                // Edge tiles are full size in the file, but only `rows` × `columns` are copied,
                // stepping by the full tile row width.
                for (std::uint32_t r = 0; r < rows; ++r)
                    keepChannels(tile.data() + r * tileWidth * filePixelBytes,
                                 band.data() + r * rowBytes + std::size_t{left} * kept * bytes, columns,
                                 layout, plane);
            }
        }
        // A band is complete only after all its tiles and planes have been read.
        for (std::uint32_t r = 0; r < rows; ++r)
            storeRow(band.data() + r * rowBytes, layout.samples, image, static_cast<int>(top + r));
    }
}

} // namespace

// Decodes an in-memory TIFF into `image`, reshaped to the file's size and to a depth chosen from
// its sample type. Every failure is thrown as an ImageError naming `path`.
void readTiff(const std::uint8_t* bytes, std::size_t size, const std::string& path, ImageBuffer& image)
{
    // Declared before `file` so that it outlives it: TiffFile's destructor closes the handle,
    // which reads through &source.
    TiffSource source{bytes, size, 0};
    TiffFile file(path, &source);
    if (!file.get())
        throw ImageError(path + ": corrupt or truncated TIFF file (" + file.message() + ")");
    const TiffLayout layout = readLayout(path, file.get());
    image.reshape(static_cast<int>(layout.width), static_cast<int>(layout.height),
                  depthOf(layout.samples.type));
    // Picks the reader by how the file is organised, since tiled files have no strips to read.
    if (TIFFIsTiled(file.get()))
        readTiles(path, file, layout, image);
    else
        readStrips(path, file, layout, image);
}

// Writes `image` as deflate-compressed RGBA with unassociated alpha at the image's own depth, one
// scanline at a time. `path` is the file opened, and `name` is the one quoted in errors.
void writeTiff(const std::string& path, const ImageBuffer& image, const std::string& name)
{
    SampleLayout layout;
    layout.type = sampleTypeOf(image.depth());
    TiffFile file(path, "w");
    if (!file.get())
        throw ImageError(name + ": cannot write (" + file.message() + ")");
    TIFF* tiff = file.get();
    // Example: a 16-bit image has two-byte samples, which gives 16 bits.
    const std::uint16_t bits = static_cast<std::uint16_t>(layout.sampleBytes() * 8);
    const std::uint16_t alpha[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height()));
    // Always four samples; the fourth is declared below as unassociated alpha.
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{4});
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT,
                 layout.type == SampleType::F32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, alpha);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Deflate with a predictor that suits the sample type: horizontal differencing for integers,
    // the floating-point predictor for float.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR,
                 layout.type == SampleType::F32 ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
    // Passing 0 to TIFFDefaultStripSize lets libtiff choose the rows per strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(layout.rowBytes(image.width())));
    // Scanlines are written top to bottom, the order libtiff needs when writing compressed strips.
    for (int y = 0; y < image.height(); ++y) {
        // Fills `row`, sized by layout.rowBytes, with row y in `layout`'s sample type.
        loadRow(image, y, layout, row.data());
        if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
            throw ImageError(name + ": cannot write the TIFF file (" + file.message() + ")");
    }
    // Data still buffered is written during close, so a failure there still raises an error. The
    // destructor will not close again, because close() clears the handle.
    if (!file.close())
        throw ImageError(name + ": cannot write the TIFF file (" + file.message() + ")");
}

} // namespace quorvane
