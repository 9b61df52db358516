// PNG through libpng. libpng reports errors by longjmp: every function that calls it sets the
// jump point itself and keeps only trivially destructible locals between the jump point and
// the calls (buffers belong to the caller), so nothing is skipped when it jumps.

#include <csetjmp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

#include "FileSamples.h"
#include "ImageFormats.h"

namespace quorvane {

namespace {

struct PngErrorState {
    // A fixed array, so the message outlives the longjmp and needs no destructor.
    char message[256] = {};
};

void onPngError(png_structp png, png_const_charp text)
{
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    // The text is copied before jumping, through "%s" so it is never taken as a format, and
    // truncated to 255 characters. png_longjmp does not return; control resumes at the setjmp in
    // the function that called libpng.
    std::snprintf(state->message, sizeof state->message, "%s", text ? text : "unknown error");
    png_longjmp(png, 1);
}

// Warnings are discarded.
void onPngWarning(png_structp, png_const_charp) {}

class File {
public:
    File(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {}
    ~File()
    {
        if (file_)
            std::fclose(file_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    std::FILE* get() const { return file_; }
    // Closes and reports whether everything buffered reached the file.
    bool close()
    {
        // fclose flushes the buffer, so its result tells whether every byte reached the file.
        // file_ is cleared so the destructor does not close it again.
        const bool ok = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }

private:
    std::FILE* file_;
};

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    int bitDepth = 0;
    bool interlaced = false;
};

// The file being decoded, in memory.
struct PngSource {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t position;
};

void readFromMemory(png_structp png, png_bytep to, png_size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Compared against the bytes remaining rather than position + count, so the sum cannot
    // overflow. png_error jumps away, so the memcpy never runs past the end.
    if (count > source->size - source->position)
        png_error(png, "the file ends too early");
    std::memcpy(to, source->bytes + source->position, count);
    source->position += count;
}

// Reads the header and sets the transforms that give 8- or 16-bit grey, GA, RGB or RGBA.
bool readPngHeader(png_structp png, png_infop info, PngSource* source, PngHeader* header)
{
    // setjmp returns nonzero when onPngError jumps back; false then means the error state holds
    // libpng's reason.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, readFromMemory);
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    // Palette, low-bit grey and tRNS transparency are expanded, so the updated header reports 1 to
    // 4 channels of 8 or 16 bits.
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // libpng returns the number of passes, so more than one means the image is interlaced. The
    // call must come before png_read_update_info.
    header->interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->channels = png_get_channels(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    return true;
}

bool readPngRows(png_structp png, png_bytepp rows, png_uint_32 height, bool wholeImage,
                 png_bytep rowBuffer, void (*consume)(void*, png_uint_32), void* context)
{
    // In the row-by-row mode each row lands in rowBuffer and is passed on through a plain function
    // pointer and context, so nothing needing destruction lives across the jump.
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (wholeImage) {
        png_read_image(png, rows);
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, rowBuffer, nullptr);
            consume(context, y);
        }
    }
    return true;
}

struct RowTarget {
    ImageBuffer* image;
    SampleLayout layout;
    std::vector<std::uint8_t>* row;
};

// 16-bit PNG samples are big-endian.
void toNativeOrder(std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // Each value is rebuilt from its big-endian bytes, and memcpy stores it in host order. For
        // example, bytes 0x01 0x02 become 0x0102.
        std::uint16_t v = static_cast<std::uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
        std::memcpy(bytes + 2 * i, &v, 2);
    }
}

void storePngRow(const RowTarget& target, const std::uint8_t* bytes, png_uint_32 y)
{
    std::vector<std::uint8_t>& row = *target.row;
    // In the row-by-row path libpng already wrote into row, so the copy is needed only for rows of
    // the interlaced buffer.
    if (bytes != row.data())
        std::memcpy(row.data(), bytes, row.size());
    if (target.layout.type == SampleType::U16)
        toNativeOrder(row.data(), row.size() / 2);
    // storeRow converts the file samples described by layout into the image's pixels at row y.
    storeRow(row.data(), target.layout, *target.image, static_cast<int>(y));
}

void consumeRow(void* context, png_uint_32 y)
{
    const auto* target = static_cast<RowTarget*>(context);
    storePngRow(*target, target->row->data(), y);
}

// libpng's read or write structures with our error handlers, destroyed on every path.
template <bool Writing>
class PngStructures {
public:
    // errors_ is declared before png_, so it is constructed first and its address is valid when
    // handed to libpng.
    PngStructures()
        : png_(Writing ? png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors_, onPngError, onPngWarning)
                       : png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors_, onPngError, onPngWarning))
    {
        // If either creation fails, info_ stays null, so callers check only info().
        if (png_)
            info_ = png_create_info_struct(png_);
    }
    ~PngStructures()
    {
        if constexpr (Writing)
            png_destroy_write_struct(&png_, &info_);
        else
            png_destroy_read_struct(&png_, &info_, nullptr);
    }
    PngStructures(const PngStructures&) = delete;
    PngStructures& operator=(const PngStructures&) = delete;
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }
    const char* message() const { return errors_.message; }

private:
    PngErrorState errors_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

using PngReader = PngStructures<false>;

bool saysOutOfMemory(const char* message)
{
    // libpng's allocation failures are matched in any case so that they become OutOfMemory instead
    // of a complaint about the file.
    return strcasestr(message, "out of memory") != nullptr || strcasestr(message, "insufficient memory") != nullptr;
}

[[noreturn]] void pngReadError(const std::string& path, const char* what, const char* message)
{
    if (saysOutOfMemory(message))
        throw OutOfMemory("decoding " + path);
    throw ImageError(path + ": " + what + " (" + message + ")");
}
using PngWriter = PngStructures<true>;

// Writes through stdio, and says why a write failed (libpng's own says only "Write Error").
void writeToFile(png_structp png, png_bytep data, png_size_t count)
{
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    // Reports the stdio reason for a short write, and png_error jumps out to writePngRows' setjmp.
    if (std::fwrite(data, 1, count, file) != count)
        png_error(png, std::strerror(errno));
}

void flushFile(png_structp png)
{
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fflush(file) != 0)
        png_error(png, std::strerror(errno));
}

bool writePngRows(png_structp png, png_infop info, std::FILE* file, const ImageBuffer& image,
                  const SampleLayout& layout, png_bytep row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, file, writeToFile, flushFile);
    // Always written as RGBA, 8 or 16 bits per sample according to layout, not interlaced, at
    // compression level 6.
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
                 static_cast<png_uint_32>(image.height()), layout.type == SampleType::U8 ? 8 : 16,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    if (layout.type == SampleType::U16)
        png_set_swap(png);   // our samples are little-endian, PNG stores big-endian
    for (int y = 0; y < image.height(); ++y) {
        // loadRow converts image row y into layout's samples in the caller's buffer, which libpng
        // then writes.
        loadRow(image, y, layout, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

} // namespace

void readPng(const std::uint8_t* bytes, std::size_t size, const std::string& path, ImageBuffer& image)
{
    PngSource source{bytes, size, 0};
    PngReader reader;
    if (!reader.info())
        throw OutOfMemory("reading " + path);
    PngHeader header;
    if (!readPngHeader(reader.png(), reader.info(), &source, &header))
        pngReadError(path, "not a valid PNG file", reader.message());
    // Checked before reshape, so a header claiming a huge size is refused before any pixel storage
    // is allocated.
    checkImageSize(header.width, header.height, path);

    RowTarget target;
    target.image = &image;
    // The image's depth follows the file: 16-bit files give 16-bit images. Grey-alpha (2 channels)
    // and RGBA (4) carry alpha; 1 or 2 channels count as one colour channel.
    target.layout.type = header.bitDepth == 16 ? SampleType::U16 : SampleType::U8;
    target.layout.colourChannels = header.channels >= 3 ? 3 : 1;
    target.layout.hasAlpha = header.channels == 2 || header.channels == 4;
    image.reshape(static_cast<int>(header.width), static_cast<int>(header.height),
                  depthOf(target.layout.type));
    const std::size_t rowBytes = static_cast<std::size_t>(target.layout.rowBytes(image.width()));
    std::vector<std::uint8_t> row(rowBytes);
    target.row = &row;

    // Interlaced images arrive in passes over the whole picture, so they need it all in memory.
    std::vector<std::uint8_t> whole;
    std::vector<png_bytep> rows;
    if (header.interlaced) {
        // Holds the whole file image. For example, a row of 8000 bytes and a height of 1000 need
        // 8,000,000 bytes here, besides the image itself.
        whole.resize(rowBytes * header.height);
        for (png_uint_32 y = 0; y < header.height; ++y)
            rows.push_back(whole.data() + y * rowBytes);
    }
    // rows is empty, and its data() unused, when the image is not interlaced.
    if (!readPngRows(reader.png(), rows.data(), header.height, header.interlaced, row.data(),
                     consumeRow, &target))
        pngReadError(path, "corrupt or truncated PNG file", reader.message());
    // Rows are stored only after every pass is complete, since earlier passes leave them
    // unfinished.
    if (header.interlaced)
        for (png_uint_32 y = 0; y < header.height; ++y)
            storePngRow(target, rows[y], y);
}

void writePng(const std::string& path, const ImageBuffer& image, const std::string& name)
{
    // Checked here too, since writeImageAs passes the format through without asking outputProblem.
    if (image.depth() == 32)
        throw ImageError(name + ": PNG cannot hold float pixels (use .tif or .exr, or --depth 8 or 16)");
    SampleLayout layout;
    layout.type = sampleTypeOf(image.depth());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(layout.rowBytes(image.width())));
    File file(path, "wb");
    if (!file.get())
        throw ImageError(name + ": cannot write (" + std::strerror(errno) + ")");
    PngWriter writer;
    if (!writer.info())
        throw OutOfMemory("writing " + name);
    if (!writePngRows(writer.png(), writer.info(), file.get(), image, layout, row.data()))
        throw ImageError(name + ": cannot write the PNG file (" + writer.message() + ")");
    // A write error may surface only when fclose flushes the last buffer, so its result is checked
    // separately.
    if (!file.close())
        throw ImageError(name + ": cannot write (" + std::strerror(errno) + ")");
}

} // namespace quorvane
