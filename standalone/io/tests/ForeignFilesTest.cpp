// Files written by the libraries themselves in layouts our writer never produces (grey, no
// alpha, palette, associated alpha, planar, tiled, half, luminance), and files of ours read
// with the libraries, so the conventions at the file boundary are checked against the files
// and not only against our own reader.

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <Imath/half.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "FileSamples.h"
#include "ImageFile.h"
#include "TestDirectory.h"

namespace quorvane {
namespace {

using testing::TestDirectory;

// A PNG of the given colour type and depth from rows of file bytes (16-bit big-endian).
void writePngFixture(const std::string& path, int width, int height, int colourType, int bitDepth,
                     const std::vector<std::uint8_t>& bytes, const std::vector<png_color>& palette = {})
{
    // ASSERT_NE returns only from this helper, not from the calling test.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Must be set before png_write_info, which writes the header chunks, including PLTE.
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    // Every row has the same length, so the bytes are split evenly. A 2 × 1 grey 8-bit fixture is
    // one row of 2 bytes; a 1 × 1 16-bit RGB fixture is one row of 6 bytes, big-endian per sample.
    const std::size_t rowBytes = bytes.size() / height;
    for (int y = 0; y < height; ++y)
        png_write_row(png, bytes.data() + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Reads one 8-bit pixel; y defaults to row 0 for the one-row fixtures.
Pixel8 pixel8(const ImageBuffer& image, int x, int y = 0)
{
    return image.row<Pixel8>(y)[x];
}

TEST(ForeignPng, GreyAndGreyAlphaExpandToRgb)
{
    TestDirectory dir;
    // Grey 10 and 250. Grey is copied into red, green and blue, and alpha becomes the 8-bit full
    // scale of 255.
    writePngFixture(dir.file("g.png"), 2, 1, PNG_COLOR_TYPE_GRAY, 8, {10, 250});
    ImageBuffer grey = readImage(dir.file("g.png"));
    EXPECT_EQ(grey.depth(), 8);
    EXPECT_EQ(pixel8(grey, 1).red(), 250);
    EXPECT_EQ(pixel8(grey, 1).green(), 250);
    EXPECT_EQ(pixel8(grey, 1).blue(), 250);
    EXPECT_EQ(pixel8(grey, 1).alpha(), 255);

    // One 16-bit grey-alpha pixel: grey 0xFFFF and alpha 0x8000, big-endian. Grey 0xFFFF is
    // expected as 32768, the 16-bit host full scale, while alpha is checked through
    // hostFrom16BitFile.
    writePngFixture(dir.file("ga.png"), 1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0xFF, 0xFF, 0x80, 0x00});
    ImageBuffer ga = readImage(dir.file("ga.png"));
    EXPECT_EQ(ga.depth(), 16);
    EXPECT_EQ(ga.row<Pixel16>(0)[0].blue(), 32768);
    EXPECT_EQ(ga.row<Pixel16>(0)[0].alpha(), hostFrom16BitFile(0x8000));
}

TEST(ForeignPng, RgbWithoutAlphaIsOpaqueAndPaletteIsExpanded)
{
    TestDirectory dir;
    // The big-endian bytes give samples 0x1234, 0x5678 and 0x9ABC.
    writePngFixture(dir.file("rgb.png"), 1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    ImageBuffer rgb = readImage(dir.file("rgb.png"));
    const Pixel16 p = rgb.row<Pixel16>(0)[0];
    EXPECT_EQ(p.red(), hostFrom16BitFile(0x1234));
    EXPECT_EQ(p.green(), hostFrom16BitFile(0x5678));
    EXPECT_EQ(p.blue(), hostFrom16BitFile(0x9ABC));
    // The file has no alpha, so the pixel reads as opaque at the 16-bit host full scale of 32768.
    EXPECT_EQ(p.alpha(), 32768);

    // Index 1 maps to (200, 100, 50) and index 0 to (1, 2, 3), so pixel 0 reads red 200 and pixel
    // 1 reads blue 3.
    writePngFixture(dir.file("p.png"), 2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{1, 2, 3}, {200, 100, 50}});
    ImageBuffer indexed = readImage(dir.file("p.png"));
    EXPECT_EQ(pixel8(indexed, 0).red(), 200);
    EXPECT_EQ(pixel8(indexed, 1).blue(), 3);
    EXPECT_EQ(pixel8(indexed, 1).alpha(), 255);
}

TEST(ForeignPng, OurSixteenBitFileHoldsTheMappedValues)
{
    TestDirectory dir;
    ImageBuffer image(2, 1, 16);
    // Two pixels in host order A, R, G, B. Pixel 0 has alpha 32768 with R 1, G 0, B 16384; pixel 1
    // has alpha 40000.
    const std::uint16_t host[] = {32768, 1, 0, 16384, 40000, 12345, 7, 32767};
    std::memcpy(image.data(), host, sizeof host);
    writeImage(dir.file("o.png"), image);

    std::FILE* file = std::fopen(dir.file("o.png").c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    // The 16-bit image is expected as 16-bit RGBA in the file.
    EXPECT_EQ(png_get_bit_depth(png, info), 16);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGBA);
    std::vector<std::uint8_t> row(png_get_rowbytes(png, info));
    png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    // File order R, G, B, A, big-endian; host order A, R, G, B.
    auto fileValue = [&](int i) { return (row[2 * i] << 8) | row[2 * i + 1]; };
    // File channel c (R, G, B, A) comes from host slot order[c]: red from slot 1, alpha from slot
    // 0.
    const int order[] = {1, 2, 3, 0};
    for (int pixel = 0; pixel < 2; ++pixel)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(fileValue(pixel * 4 + c), fileFrom16BitHost(host[pixel * 4 + order[c]]));
    EXPECT_EQ(fileValue(0), 2);        // host 1 -> round(65535 / 32768)
    EXPECT_EQ(fileValue(3), 65535);    // host 32768 -> full scale
    EXPECT_EQ(fileValue(7), 65535);    // host 40000 is above full scale: clamped
}

// One TIFF layout written with libtiff. The tags are written as given, so layouts the reader
// refuses can be made too.
struct TiffFixture {
    int samplesPerPixel;
    int bitsPerSample;
    int sampleFormat;
    int photometric;
    int extraSample;           // -1: none written
    bool planar;
    bool tiled;
};

// Writes a 20 × 18 TIFF whose sample s of pixel (x, y) is value(x, y, s).
template <class T>
void writeTiffFixture(const std::string& path, const TiffFixture& f, T (*value)(int, int, int))
{
    // With these sizes, 16 × 16 tiles and partial strips and tiles at the edges are both
    // exercised.
    constexpr int W = 20, H = 18;
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, f.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, f.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, f.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, f.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, f.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (f.extraSample >= 0) {
        const std::uint16_t extra[] = {static_cast<std::uint16_t>(f.extraSample)};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // Planar files have one plane per sample, each pixel one sample wide; contiguous files have a
    // single plane holding every sample.
    const int planes = f.planar ? f.samplesPerPixel : 1;
    const int perPixel = f.planar ? 1 : f.samplesPerPixel;
    // With 16 × 16 tiles the 20 × 18 image takes 2 × 2 tiles. The right and bottom tiles reach
    // past the image, so value() is also called for outside coordinates, with x and y up to 31.
    if (f.tiled) {
        constexpr int S = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, S);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, S);
        std::vector<T> tile(S * S * perPixel);
        for (int plane = 0; plane < planes; ++plane)
            for (int top = 0; top < H; top += S)
                for (int left = 0; left < W; left += S) {
                    for (int y = 0; y < S; ++y)
                        for (int x = 0; x < S; ++x)
                            for (int s = 0; s < perPixel; ++s)
                                tile[(y * S + x) * perPixel + s] = value(left + x, top + y, plane + s);
                    TIFFWriteTile(tiff, tile.data(), left, top, 0, static_cast<std::uint16_t>(plane));
                }
    } else {
        std::vector<T> row(W * perPixel);
        // Planar strip files are written plane by plane, with all rows of plane 0 before plane 1.
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x)
                    for (int s = 0; s < perPixel; ++s)
                        row[x * perPixel + s] = value(x, y, plane + s);
                TIFFWriteScanline(tiff, row.data(), y, static_cast<std::uint16_t>(plane));
            }
    }
    // Closing writes the buffered data and the directory; before that, the file is not complete
    // for readImage.
    TIFFClose(tiff);
}

// Alpha (sample 3) is 100 + x, so it changes from column to column. The other samples wrap to 8
// bits, e.g. (19, 17, 2) gives 133 + 51 + 100 = 284, stored as 28.
std::uint8_t byteValue(int x, int y, int s)
{
    return static_cast<std::uint8_t>(s == 3 ? 100 + x : x * 7 + y * 3 + s * 50);
}

// In the 20 × 18 strip fixture the largest value is 19 × 3000 + 17 × 100 + 2 × 7 = 58714, which
// fits in 16 bits.
std::uint16_t wordValue(int x, int y, int s)
{
    return static_cast<std::uint16_t>(x * 3000 + y * 100 + s * 7);
}

float floatValue(int x, int y, int s)
{
    // Multiples of 0.125 are exact in float, so dividing by alpha 0.5 is exact and the tests can
    // compare with EXPECT_EQ. For example, (6, 4, 0) is 1.5 − 0.5 = 1.0.
    return s == 3 ? 0.5f : x * 0.25f - y * 0.125f + s;
}

// Parameterised over the layouts listed in INSTANTIATE_TEST_SUITE_P below.
class ForeignTiff : public ::testing::TestWithParam<TiffFixture> {};

TEST_P(ForeignTiff, EightBitRgbaInEveryLayout)
{
    TestDirectory dir;
    writeTiffFixture<std::uint8_t>(dir.file("t.tif"), GetParam(), byteValue);
    const ImageBuffer image = readImage(dir.file("t.tif"));
    ASSERT_EQ(image.width(), 20);
    ASSERT_EQ(image.height(), 18);
    // ASSERT stops at the first mismatching pixel instead of reporting up to 360 failures.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 20; ++x) {
            const Pixel8 p = pixel8(image, x, y);
            ASSERT_EQ(p.red(), byteValue(x, y, 0));
            ASSERT_EQ(p.green(), byteValue(x, y, 1));
            ASSERT_EQ(p.blue(), byteValue(x, y, 2));
            ASSERT_EQ(p.alpha(), byteValue(x, y, 3));
        }
}

// Covers all four combinations of contiguous or planar with strips or tiles. The contiguous tiled
// case writes an unspecified extra sample, so its fourth sample must still come back as alpha
// unchanged.
INSTANTIATE_TEST_SUITE_P(Layouts, ForeignTiff,
                         ::testing::Values(TiffFixture{4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, false, false},
                                           TiffFixture{4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, true, false},
                                           TiffFixture{4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, EXTRASAMPLE_UNSPECIFIED, false, true},
                                           TiffFixture{4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, true, true}),
                         [](const auto& info) {
                             // Names are built from the layout, e.g. PlanarTiles. Each combination
                             // appears once, so the names don't collide.
                             return std::string(info.param.planar ? "Planar" : "Contig") +
                                    (info.param.tiled ? "Tiles" : "Strips");
                         });

TEST(ForeignTiffLayouts, SixteenBitRgbWithoutAlphaAndGrey)
{
    TestDirectory dir;
    // Three samples and no extra-sample tag: RGB without alpha.
    writeTiffFixture<std::uint16_t>(dir.file("rgb.tif"), {3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, -1, false, false}, wordValue);
    const ImageBuffer rgb = readImage(dir.file("rgb.tif"));
    EXPECT_EQ(rgb.depth(), 16);
    EXPECT_EQ(rgb.row<Pixel16>(5)[19].blue(), hostFrom16BitFile(wordValue(19, 5, 2)));
    // Missing alpha reads as the 16-bit full scale.
    EXPECT_EQ(rgb.row<Pixel16>(5)[19].alpha(), 32768);

    // One black-is-zero sample: grey, which must appear in green and blue too.
    writeTiffFixture<std::uint8_t>(dir.file("g.tif"), {1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, -1, false, false}, byteValue);
    const ImageBuffer grey = readImage(dir.file("g.tif"));
    EXPECT_EQ(pixel8(grey, 3, 2).green(), byteValue(3, 2, 0));
    EXPECT_EQ(pixel8(grey, 3, 2).blue(), byteValue(3, 2, 0));
}

TEST(ForeignTiffLayouts, AssociatedAlphaIsDividedOut)
{
    TestDirectory dir;
    // Float RGBA whose fourth sample is marked associated. Colour is expected divided by alpha,
    // e.g. at (6, 4) red 1.0 becomes 2.0.
    writeTiffFixture<float>(dir.file("f.tif"), {4, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA, false, false}, floatValue);
    const ImageBuffer image = readImage(dir.file("f.tif"));
    EXPECT_EQ(image.depth(), 32);
    const PixelFloat p = image.row<PixelFloat>(4)[6];
    EXPECT_EQ(p.alpha(), 0.5f);
    EXPECT_EQ(p.red(), floatValue(6, 4, 0) / 0.5f);
    EXPECT_EQ(p.blue(), floatValue(6, 4, 2) / 0.5f);
}

TEST(ForeignTiffLayouts, UnsupportedLayoutsAreNamed)
{
    TestDirectory dir;
    // Each case is written with libtiff and must fail with its text somewhere inside the
    // ImageError message.
    const struct {
        TiffFixture fixture;
        const char* message;
    } cases[] = {
        {{1, 8, SAMPLEFORMAT_INT, PHOTOMETRIC_MINISBLACK, -1, false, false}, "unsupported TIFF file (8-bit signed samples"},
        {{1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, -1, false, false},
         "unsupported TIFF file (white-is-zero grey is not read; only black-is-zero grey and RGB)"},
        // A header claiming thousands of samples a pixel would make the strip buffers huge.
        {{20, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, -1, false, false},
         "unsupported TIFF file (20 samples a pixel; at most 16 are read)"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file.
        writeTiffFixture<std::uint8_t>(dir.file("s.tif"), c.fixture, byteValue);
        try {
            readImage(dir.file("s.tif"));
            // Reached only when readImage did not throw.
            ADD_FAILURE() << c.message;
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(ForeignTiffLayouts, OurFloatFileIsUnassociatedRgba)
{
    TestDirectory dir;
    ImageBuffer image(1, 1, 32);
    PixelFloat& p = image.row<PixelFloat>(0)[0];
    p.alpha() = 0.5f;
    p.red() = 0.3f;
    p.green() = 2.0f;
    p.blue() = -1.0f;
    writeImage(dir.file("o.tif"), image);
    TIFF* tiff = TIFFOpen(dir.file("o.tif").c_str(), "r");
    std::uint16_t format = 0, count = 0, *kinds = nullptr;
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    // libtiff fills a count and a pointer into its own array, so kinds is read before TIFFClose
    // below.
    TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds);
    EXPECT_EQ(format, SAMPLEFORMAT_IEEEFP);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(kinds[0], EXTRASAMPLE_UNASSALPHA);
    float row[4];
    // File row 0 is R, G, B, A holding the floats set above: red 0.3 is not multiplied by alpha
    // 0.5.
    TIFFReadScanline(tiff, row, 0, 0);
    TIFFClose(tiff);
    EXPECT_EQ(row[0], 0.3f);
    EXPECT_EQ(row[1], 2.0f);
    EXPECT_EQ(row[2], -1.0f);
    EXPECT_EQ(row[3], 0.5f);
}

TEST(ForeignExr, HalfRgbaIsWidenedAndDividedByAlpha)
{
    TestDirectory dir;
    Imf::Header header(2, 1);
    for (const char* name : {"R", "G", "B", "A"})
        header.channels().insert(name, Imf::Channel(Imf::HALF));
    // Premultiplied in the file: R 0.25 at alpha 0.5 is straight 0.5.
    half pixels[2][4] = {{half(0.25f), half(0.75f), half(3.0f), half(0.5f)},
                         {half(0.125f), half(0.0f), half(0.0f), half(0.0f)}};
    {
        Imf::OutputFile file(dir.file("h.exr").c_str(), header);
        Imf::FrameBuffer buffer;
        const char* names[] = {"R", "G", "B", "A"};
        for (int c = 0; c < 4; ++c)
            buffer.insert(names[c], Imf::Slice(Imf::HALF, reinterpret_cast<char*>(&pixels[0][c]), sizeof pixels[0], 0));
        file.setFrameBuffer(buffer);
        file.writePixels(1);
    }
    const ImageBuffer image = readImage(dir.file("h.exr"));
    ASSERT_EQ(image.depth(), 32);
    const PixelFloat a = image.row<PixelFloat>(0)[0];
    // Each colour is divided by alpha 0.5: 0.25 → 0.5, 0.75 → 1.5 and 3.0 → 6.0, all exact as
    // halves and floats.
    EXPECT_EQ(a.red(), 0.5f);
    EXPECT_EQ(a.green(), 1.5f);
    EXPECT_EQ(a.blue(), 6.0f);
    EXPECT_EQ(a.alpha(), 0.5f);
    EXPECT_EQ(image.row<PixelFloat>(0)[1].red(), 0.125f);   // alpha 0: as stored
}

TEST(ForeignExr, LuminanceOnlyIsGreyAndOpaque)
{
    TestDirectory dir;
    Imf::Header header(1, 1);
    // Only a Y channel, stored as float.
    header.channels().insert("Y", Imf::Channel(Imf::FLOAT));
    float y = 0.625f;
    {
        Imf::OutputFile file(dir.file("y.exr").c_str(), header);
        Imf::FrameBuffer buffer;
        buffer.insert("Y", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(&y), sizeof y, 0));
        file.setFrameBuffer(buffer);
        file.writePixels(1);
    }
    const PixelFloat p = readImage(dir.file("y.exr")).row<PixelFloat>(0)[0];
    EXPECT_EQ(p.red(), 0.625f);
    EXPECT_EQ(p.green(), 0.625f);
    EXPECT_EQ(p.blue(), 0.625f);
    // Float full scale is 1.0, so a file without alpha reads as 1.0.
    EXPECT_EQ(p.alpha(), 1.0f);
}

// The EXR library's RGBA interface stores colour as luminance and subsampled chroma on request:
// such a file reads as colour, not as the grey of its Y channel.
TEST(ForeignExr, LuminanceChromaIsConvertedToRgb)
{
    TestDirectory dir;
    constexpr int kWidth = 8, kHeight = 6;
    // One uniform colour over 8 × 6 means chroma subsampling has no edges to blur. The 0.02
    // tolerance covers the luminance and chroma round trip in half precision.
    std::vector<Imf::Rgba> pixels(kWidth * kHeight, Imf::Rgba(0.8f, 0.3f, 0.1f, 1.0f));
    {
        // WRITE_YC makes the RGBA interface store luminance and chroma channels instead of R, G
        // and B.
        Imf::RgbaOutputFile file(dir.file("yc.exr").c_str(), Imf::Header(kWidth, kHeight), Imf::WRITE_YC);
        file.setFrameBuffer(pixels.data(), 1, kWidth);
        file.writePixels(kHeight);
    }
    std::vector<std::string> warnings;
    ImageBuffer image;
    // This overload also collects warnings; none are expected when all the file's channels are
    // understood.
    readImage(dir.file("yc.exr"), image, &warnings);
    // gtest evaluates the streamed message only on failure, so front() is called only when the
    // vector is not empty.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const PixelFloat p = image.row<PixelFloat>(y)[x];
            EXPECT_NEAR(p.red(), 0.8f, 0.02f);
            EXPECT_NEAR(p.green(), 0.3f, 0.02f);
            EXPECT_NEAR(p.blue(), 0.1f, 0.02f);
            EXPECT_EQ(p.alpha(), 1.0f);
        }
}

TEST(ForeignExr, IgnoredChannelsAreNamedInAWarning)
{
    TestDirectory dir;
    Imf::Header header(1, 1);
    // Z and N.x are not colour channels; the reader should ignore them and mention them in one
    // warning.
    for (const char* name : {"R", "G", "B", "Z", "N.x"})
        header.channels().insert(name, Imf::Channel(Imf::FLOAT));
    float values[5] = {0.5f, 0.25f, 0.125f, 7, 1};
    {
        Imf::OutputFile file(dir.file("extra.exr").c_str(), header);
        Imf::FrameBuffer buffer;
        int i = 0;
        for (const char* name : {"R", "G", "B", "Z", "N.x"})
            buffer.insert(name, Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(&values[i++]), sizeof(float), 0));
        file.setFrameBuffer(buffer);
        file.writePixels(1);
    }
    std::vector<std::string> warnings;
    ImageBuffer image;
    readImage(dir.file("extra.exr"), image, &warnings);
    ASSERT_EQ(warnings.size(), 1u);
    // Exactly one warning, naming the file and listing N.x before Z.
    EXPECT_EQ(warnings[0], dir.file("extra.exr") + ": EXR channels ignored: N.x, Z");
    // Ignoring the extra channels leaves G at its stored 0.25.
    EXPECT_EQ(image.row<PixelFloat>(0)[0].green(), 0.25f);
}

TEST(ForeignExr, OurFileStoresPremultipliedFloat)
{
    TestDirectory dir;
    ImageBuffer image(1, 1, 32);
    PixelFloat& p = image.row<PixelFloat>(0)[0];
    p.alpha() = 0.5f;
    p.red() = 0.5f;
    p.green() = 3.0f;
    p.blue() = 0.0f;
    writeImage(dir.file("o.exr"), image);
    Imf::InputFile file(dir.file("o.exr").c_str());
    EXPECT_EQ(file.header().channels().findChannel("R")->type, Imf::FLOAT);
    float rgba[4] = {};
    Imf::FrameBuffer buffer;
    const char* names[] = {"R", "G", "B", "A"};
    for (int c = 0; c < 4; ++c)
        buffer.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(&rgba[c]), sizeof rgba, 0));
    file.setFrameBuffer(buffer);
    // Reads scanline 0 only.
    file.readPixels(0, 0);
    // Straight 0.5 and 3.0 at alpha 0.5 are stored premultiplied as 0.25 and 1.5, and alpha is
    // stored unchanged.
    EXPECT_EQ(rgba[0], 0.25f);
    EXPECT_EQ(rgba[1], 1.5f);
    EXPECT_EQ(rgba[3], 0.5f);
}

// A PNG whose header claims 40000 × 40000 pixels: refused from the header, before any pixel
// memory is taken.
TEST(HugeImages, AreRefusedFromTheHeader)
{
    TestDirectory dir;
    // The eight-byte PNG signature, given its length explicitly.
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    // IHDR type followed by its 13 data bytes. Width and height are 0x00009C40 = 40000 each,
    // big-endian, then bit depth 8, colour type 6 (RGBA), and compression, filter and interlace 0.
    const unsigned char ihdr[] = {'I', 'H', 'D', 'R', 0, 0, 0x9c, 0x40, 0, 0, 0x9c, 0x40, 8, 6, 0, 0, 0};
    // The CRC covers the chunk type and data, as PNG requires, so libpng accepts the header.
    const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, ihdr, sizeof ihdr));
    // Chunk length 13, big-endian.
    bytes += std::string("\0\0\0\x0d", 4);
    bytes += std::string(reinterpret_cast<const char*>(ihdr), sizeof ihdr);
    // The CRC is appended big-endian.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((crc >> shift) & 0xff);
    // The header is read up to the first image data; what follows is never looked at.
    const unsigned char idat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e};
    // An IDAT chunk of zero length followed by its four CRC bytes.
    bytes += std::string(reinterpret_cast<const char*>(idat), sizeof idat);
    testing::writeBytes(dir.file("huge.png"), bytes);

    // An EXR of the same size with one half channel. The file is closed without writing any
    // pixels, so it holds only the header.
    Imf::Header header(40000, 40000);
    header.channels().insert("R", Imf::Channel(Imf::HALF));
    { Imf::OutputFile file(dir.file("huge.exr").c_str(), header); }

    // Both files must be refused with the same size message.
    for (const char* name : {"huge.png", "huge.exr"}) {
        try {
            readImage(dir.file(name));
            FAIL() << name;
        } catch (const ImageError& e) {
            EXPECT_NE(std::string(e.what()).find("40000 x 40000 pixels is too large"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace quorvane
