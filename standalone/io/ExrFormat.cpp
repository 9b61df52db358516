// OpenEXR through the general scan-line interface, so float channels stay exact and half
// channels are widened by the library; luminance/chroma files (Y, RY, BY) through the RGBA
// interface, which converts them to RGB. The picture is the first part's data window. Colour
// in EXR is premultiplied; FileSamples converts at the boundary.

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/Iex.h>
#include <OpenEXR/ImfIO.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfMultiPartInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <set>
#include <vector>

#include "FileSamples.h"
#include "ImageFormats.h"

namespace quorvane {

namespace {

// Rows converted per library call: large enough for the library's own chunks, small beside
// the image.
constexpr int kRowsPerChunk = 64;

// The file being decoded, in memory.
class MemoryStream : public Imf::IStream {
public:
    // Keeps only a pointer to the caller's bytes, so they must outlive the stream and every file
    // object read from it.
    MemoryStream(const std::uint8_t* bytes, std::size_t size, const std::string& name)
        : Imf::IStream(name.c_str()), bytes_(bytes), size_(size)
    {
    }
    bool read(char c[], int n) override
    {
        // The min() clamps the position, so a seek past the end leaves zero bytes remaining
        // instead of wrapping. For example, with size 100 and position 120, any positive n throws.
        if (n < 0 || static_cast<std::uint64_t>(n) > size_ - std::min<std::uint64_t>(position_, size_))
            throw IEX_NAMESPACE::InputExc("the file ends too early");
        std::memcpy(c, bytes_ + position_, static_cast<std::size_t>(n));
        position_ += static_cast<std::uint64_t>(n);
        // Returns false once the read reaches the end. With size 10, position 6 and n = 4, the
        // bytes are copied, the position becomes 10 and the result is false.
        return position_ < size_;
    }
    std::uint64_t tellg() override { return position_; }
    // Seeks are not range-checked here; a seek past the end is caught by the next read.
    void seekg(std::uint64_t position) override { position_ = position; }
    // The stream keeps no error flags, since every failure is thrown, so there is nothing to
    // reset.
    void clear() override {}

private:
    const std::uint8_t* bytes_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

// The order of `names` fixes the interleaving in the chunk buffer and must match `layout`, which
// storeRow uses to read each row.
struct ExrChannels {
    std::vector<const char*> names;   // in the order of the interleaved samples
    SampleLayout layout;
    bool luminanceChroma = false;     // Y with RY and/or BY: read through the RGBA interface
};

// A subsampled channel holds fewer samples than pixels and would not fit the one-sample-per-pixel
// chunk, so chooseChannels rejects it.
bool fullResolution(const Imf::Channel* channel)
{
    return channel->xSampling == 1 && channel->ySampling == 1;
}

// Any R, G or B channel selects RGB, even when Y is also present. Y with RY or BY and no RGB
// selects luminance/chroma, and Y alone gives grey. A file with only some of R, G and B still
// lists all three; the absent ones get the slice fill value, which is zero here.
ExrChannels chooseChannels(const std::string& path, const Imf::Header& header)
{
    const Imf::ChannelList& list = header.channels();
    ExrChannels chosen;
    chosen.layout.type = SampleType::F32;
    const bool rgb = list.findChannel("R") || list.findChannel("G") || list.findChannel("B");
    // A file with Y and RY takes this branch, while one with Y and A only falls through to grey
    // with alpha.
    if (!rgb && list.findChannel("Y") && (list.findChannel("RY") || list.findChannel("BY"))) {
        chosen.names = {"Y", "RY", "BY", "A"};
        chosen.layout.colourChannels = 3;
        chosen.layout.hasAlpha = true;   // the RGBA interface gives 1 where the file has no alpha
        // The RGBA interface returns premultiplied colour, like any EXR.
        chosen.layout.premultiplied = true;
        chosen.luminanceChroma = true;
        return chosen;
    }
    if (rgb) {
        chosen.names = {"R", "G", "B"};
        chosen.layout.colourChannels = 3;
    } else if (list.findChannel("Y")) {
        chosen.names = {"Y"};
        chosen.layout.colourChannels = 1;
    } else {
        // The error lists the channels the file has, or "none" for an empty list.
        std::string present;
        for (auto it = list.begin(); it != list.end(); ++it)
            present += (present.empty() ? "" : ", ") + std::string(it.name());
        throw ImageError(path + ": unsupported EXR file (no R, G, B or Y channel; it has " +
                         (present.empty() ? std::string("none") : present) + ")");
    }
    chosen.layout.hasAlpha = list.findChannel("A") != nullptr;
    // Without alpha there is nothing to divide by, so the colour is not treated as premultiplied.
    chosen.layout.premultiplied = chosen.layout.hasAlpha;
    if (chosen.layout.hasAlpha)
        chosen.names.push_back("A");
    for (const char* name : chosen.names)
        if (const Imf::Channel* channel = list.findChannel(name); channel && !fullResolution(channel))
            throw ImageError(path + ": unsupported EXR file (subsampled channel " + name + ")");
    return chosen;
}

// Slice::Make offsets each base by the origin, so file pixel (left, top) lands at chunk[i]. With
// three names and width 100, the pixel stride is 12 bytes and the row stride is 1200.
Imf::FrameBuffer chunkBuffer(const std::vector<const char*>& names, float* chunk, int left, int top,
                             int width, int rows)
{
    Imf::FrameBuffer buffer;
    const std::size_t pixelStride = names.size() * sizeof(float);
    for (std::size_t i = 0; i < names.size(); ++i)
        buffer.insert(names[i], Imf::Slice::Make(Imf::FLOAT, chunk + i, Imath::V2i(left, top), width,
                                                 rows, pixelStride, pixelStride * width));
    return buffer;
}

// "name.exr: EXR channels ignored: N.x, Z" and "name.exr: EXR parts after the first ignored (the
// file has 3)".
void noteIgnored(const std::string& path, const Imf::Header& header, const ExrChannels& channels, int parts,
                 std::vector<std::string>* warnings)
{
    // A null list means the caller does not collect warnings.
    if (!warnings)
        return;
    const std::set<std::string> used(channels.names.begin(), channels.names.end());
    std::string ignored;
    for (auto it = header.channels().begin(); it != header.channels().end(); ++it)
        if (!used.count(it.name()))
            ignored += (ignored.empty() ? "" : ", ") + std::string(it.name());
    if (!ignored.empty())
        warnings->push_back(path + ": EXR channels ignored: " + ignored);
    if (parts > 1)
        warnings->push_back(path + ": EXR parts after the first ignored (the file has " + std::to_string(parts) +
                            ")");
}

// Reads in the same chunks as the scan-line path. The library converts Y/RY/BY to RGB halves,
// which are widened to float here in R, G, B, A order to match the layout.
void readLuminanceChroma(MemoryStream& stream, const ExrChannels& channels, ImageBuffer& image)
{
    Imf::RgbaInputFile file(stream);
    const Imath::Box2i window = file.dataWindow();
    const int width = image.width();
    std::vector<Imf::Rgba> chunk(static_cast<std::size_t>(width) * kRowsPerChunk);
    std::vector<float> row(static_cast<std::size_t>(width) * 4);
    for (int first = 0; first < image.height(); first += kRowsPerChunk) {
        const int rows = std::min(kRowsPerChunk, image.height() - first);
        const int top = window.min.y + first;
        // The frame buffer is addressed by file coordinates: its origin lies before the chunk
        // (an address the library only adds to, never reads).
        const std::ptrdiff_t origin = -(static_cast<std::ptrdiff_t>(window.min.x) +
                                        static_cast<std::ptrdiff_t>(top) * width);
        // The origin is applied through an integer so that no pointer outside the chunk is formed.
        // With window.min.x = 10, top = 64 and width 100, the origin is −6410 pixels and pixel
        // (10, 64) maps to chunk[0].
        const auto base = reinterpret_cast<std::uintptr_t>(chunk.data()) +
                          static_cast<std::uintptr_t>(origin * static_cast<std::ptrdiff_t>(sizeof(Imf::Rgba)));
        // The strides are given in Rgba units: 1 per pixel and `width` per row.
        file.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, static_cast<std::size_t>(width));
        // Both row bounds are inclusive.
        file.readPixels(top, top + rows - 1);
        for (int r = 0; r < rows; ++r) {
            for (int x = 0; x < width; ++x) {
                const Imf::Rgba& p = chunk[static_cast<std::size_t>(r) * width + x];
                const float v[4] = {p.r, p.g, p.b, p.a};
                std::memcpy(row.data() + 4 * x, v, sizeof v);
            }
            storeRow(row.data(), channels.layout, image, first + r);
        }
    }
}

void readExrFile(const std::uint8_t* bytes, std::size_t size, const std::string& path, ImageBuffer& image,
                 std::vector<std::string>* warnings)
{
    MemoryStream stream(bytes, size, path);
    // The multi-part reader is used only to count parts. Its scope ends it before the stream is
    // rewound and reread as a single-part file, which sees only the first part.
    int parts = 1;
    {
        Imf::MultiPartInputFile multi(stream);
        parts = multi.parts();
    }
    stream.seekg(0);
    Imf::InputFile file(stream);
    const Imath::Box2i window = file.header().dataWindow();
    // Computed in 64 bits so that extreme window coordinates cannot overflow. For example, min.x =
    // −5 and max.x = 94 give 100, and checkImageSize vets the size before the narrowing casts
    // below.
    const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
    const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
    checkImageSize(width, height, path);
    const ExrChannels channels = chooseChannels(path, file.header());
    noteIgnored(path, file.header(), channels, parts, warnings);
    // The buffer is always 32-bit float, whatever the file's half or float channels.
    image.reshape(static_cast<int>(width), static_cast<int>(height), 32);
    if (channels.luminanceChroma) {
        // RgbaInputFile reads the header again from the start.
        stream.seekg(0);
        readLuminanceChroma(stream, channels, image);
        return;
    }
    // A width of 100 with R, G, B and A gives 400 floats per row.
    const int samplesPerRow = static_cast<int>(width) * channels.layout.channels();
    std::vector<float> chunk(static_cast<std::size_t>(samplesPerRow) * kRowsPerChunk);
    // A height of 130 is read as chunks of 64, 64 and 2 rows.
    for (int first = 0; first < height; first += kRowsPerChunk) {
        const int rows = std::min<int>(kRowsPerChunk, static_cast<int>(height) - first);
        const int top = window.min.y + first;
        file.setFrameBuffer(chunkBuffer(channels.names, chunk.data(), window.min.x, top,
                                        static_cast<int>(width), rows));
        file.readPixels(top, top + rows - 1);
        for (int r = 0; r < rows; ++r)
            storeRow(chunk.data() + static_cast<std::size_t>(r) * samplesPerRow, channels.layout,
                     image, first + r);
    }
}

// Always writes float R, G, B and A with ZIP compression, and a data window starting at (0, 0)
// with the image's size.
void writeExrFile(const std::string& path, const ImageBuffer& image)
{
    Imf::Header header(image.width(), image.height());
    header.compression() = Imf::ZIP_COMPRESSION;
    const std::vector<const char*> names = {"R", "G", "B", "A"};
    for (const char* name : names)
        header.channels().insert(name, Imf::Channel(Imf::FLOAT));
    Imf::OutputFile file(path.c_str(), header);
    SampleLayout layout;
    layout.type = SampleType::F32;
    layout.premultiplied = true;
    const int samplesPerRow = image.width() * layout.channels();
    std::vector<float> chunk(static_cast<std::size_t>(samplesPerRow) * kRowsPerChunk);
    for (int first = 0; first < image.height(); first += kRowsPerChunk) {
        const int rows = std::min(kRowsPerChunk, image.height() - first);
        // loadRow fills the chunk with premultiplied float samples in R, G, B, A order.
        for (int r = 0; r < rows; ++r)
            loadRow(image, first + r, layout, chunk.data() + static_cast<std::size_t>(r) * samplesPerRow);
        // writePixels writes the next rows in sequence, so each chunk's buffer is rebuilt with its
        // origin at row `first`.
        file.setFrameBuffer(chunkBuffer(names, chunk.data(), 0, first, image.width(), rows));
        file.writePixels(rows);
    }
}

} // namespace

void readExr(const std::uint8_t* bytes, std::size_t size, const std::string& path, ImageBuffer& image,
             std::vector<std::string>* warnings)
{
    // ImageError and OutOfMemory are caught ahead of the general handler so that they pass through
    // unchanged. bad_alloc becomes OutOfMemory, and any other std::exception becomes an ImageError
    // that names the path.
    try {
        readExrFile(bytes, size, path, image, warnings);
    } catch (const ImageError&) {
        throw;
    } catch (const OutOfMemory&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("decoding " + path);
    } catch (const std::exception& e) {
        throw ImageError(path + ": cannot read the EXR file (" + e.what() + ")");
    }
}

void writeExr(const std::string& path, const ImageBuffer& image, const std::string& name)
{
    // Checked before the output file is opened, so a wrong depth creates no file. `name` is used
    // in messages and `path` is where the file is written.
    if (image.depth() != 32)
        throw ImageError(name + ": EXR holds float pixels only (render with --depth 32)");
    try {
        writeExrFile(path, image);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("writing " + name);
    } catch (const std::exception& e) {
        throw ImageError(name + ": cannot write the EXR file (" + e.what() + ")");
    }
}

} // namespace quorvane
