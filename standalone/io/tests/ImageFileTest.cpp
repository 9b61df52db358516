/*
 * Tests reading and writing PNG, TIFF and EXR images, and the PendingOutput step that writes to a
 * temporary file beside the target and renames it into place on commit. Round trips compare whole
 * buffers for equality, and the EXR case checks what premultiplied storage keeps. Error tests
 * require messages that name the file and the problem, for bad input and for special files such as
 * FIFOs, /dev/zero and /dev/full. Most tests work in a TestDirectory and end by listing its
 * entries, so a leftover temporary file fails the test.
 */
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "ImageFile.h"
#include "PendingOutput.h"
#include "TestDirectory.h"
#include "TestImages.h"

namespace quorvane {
namespace {

using testing::TestDirectory;

using testing::patternImage;

// The extension alone picks the format, matched without regard to case as the "TIF" and "TIFF"
// cases show; depth is the bits per channel handed to patternImage.
struct RoundTrip {
    const char* extension;
    int depth;
};

class ExactRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ExactRoundTrip, ReadsBackWhatWasWritten)
{
    TestDirectory dir;
    const std::string path = dir.file(std::string("picture.") + GetParam().extension);
    const ImageBuffer image = patternImage(37, 23, GetParam().depth);
    writeImage(path, image);
    const ImageBuffer back = readImage(path);
    EXPECT_TRUE(back == image);
    // Exactly one entry proves that the temporary file used while writing was renamed away and not
    // left beside the result.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{std::string("picture.") + GetParam().extension});
}

INSTANTIATE_TEST_SUITE_P(Formats, ExactRoundTrip,
                         ::testing::Values(RoundTrip{"png", 8}, RoundTrip{"png", 16}, RoundTrip{"tif", 8},
                                           RoundTrip{"tiff", 16}, RoundTrip{"TIF", 32}, RoundTrip{"exr", 32}),
                         [](const auto& info) {
                             // Gives names such as "png16" or "TIF32", so each extension and depth
                             // pair may appear only once in the list.
                             return std::string(info.param.extension) + std::to_string(info.param.depth);
                         });

TEST(ExrRoundTrip, PremultipliedStorageKeepsStraightColourWhereAlphaIsAboveZero)
{
    TestDirectory dir;
    ImageBuffer image(5, 1, 32);
    // Alphas 0.5 and 0.25 are powers of two, 0.3 and 0.9 are not, and 0.0 shows what
    // premultiplying loses.
    const float alphas[] = {0.5f, 0.25f, 0.3f, 0.9f, 0.0f};
    for (int x = 0; x < 5; ++x) {
        PixelFloat& p = image.row<PixelFloat>(0)[x];
        p.alpha() = alphas[x];
        p.red() = 0.7f;
        p.green() = 1.9f;
        p.blue() = -0.2f;
    }
    writeImage(dir.file("a.exr"), image);
    const ImageBuffer back = readImage(dir.file("a.exr"));
    // Stops before index 4, whose zero alpha cannot give back its colour.
    for (int x = 0; x < 4; ++x) {
        const PixelFloat& p = back.row<PixelFloat>(0)[x];
        EXPECT_EQ(p.alpha(), alphas[x]);
        // Multiplying by alpha and dividing back can round, so each bound is a few float steps at
        // that value's magnitude, wider for 1.9 than for -0.2.
        EXPECT_NEAR(p.red(), 0.7f, 2e-7f);
        EXPECT_NEAR(p.green(), 1.9f, 4e-7f);
        EXPECT_NEAR(p.blue(), -0.2f, 1e-7f);
    }
    // Powers of two divide back exactly.
    EXPECT_EQ(back.row<PixelFloat>(0)[0].green(), 1.9f);
    EXPECT_EQ(back.row<PixelFloat>(0)[1].blue(), -0.2f);
    // Premultiplied storage cannot keep colour under zero alpha.
    EXPECT_EQ(back.row<PixelFloat>(0)[4].red(), 0.0f);
}

TEST(WriteImage, RefusesADepthTheFormatCannotHoldAndLeavesNothing)
{
    TestDirectory dir;
    // Float into PNG, 8-bit into EXR and the unknown .jpg suffix are each refused before any file
    // is made, so the directory stays empty.
    EXPECT_THROW(writeImage(dir.file("f.png"), patternImage(4, 4, 32)), ImageError);
    EXPECT_THROW(writeImage(dir.file("e.exr"), patternImage(4, 4, 8)), ImageError);
    EXPECT_THROW(writeImage(dir.file("j.jpg"), patternImage(4, 4, 8)), ImageError);
    EXPECT_TRUE(dir.entries().empty());
    // outputProblem judges only the name and depth and returns an empty string when they fit, as
    // for the upper-case .TIFF with float data.
    EXPECT_NE(outputProblem("f.png", 32).find("PNG cannot hold float"), std::string::npos);
    EXPECT_NE(outputProblem("x.bmp", 8).find("unknown output format"), std::string::npos);
    EXPECT_EQ(outputProblem("x.TIFF", 32), "");
}

TEST(WriteImage, AFailedRenameLeavesNoTemporaryFile)
{
    TestDirectory dir;
    // A directory that is not empty cannot be replaced by a file.
    std::filesystem::create_directory(dir.file("out.png"));
    // The file inside makes the directory non-empty, so the final rename fails.
    testing::writeBytes(dir.file("out.png/keep"), "x");
    try {
        writeImage(dir.file("out.png"), patternImage(4, 4, 8));
        FAIL() << "expected an error";
    } catch (const ImageError& e) {
        // The message names the target path, not the temporary name.
        EXPECT_NE(std::string(e.what()).find("out.png"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find(".part"), std::string::npos);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"});
}

TEST(WriteImage, UnwritableDirectoryIsAClearError)
{
    EXPECT_THROW(writeImage("/nonexistent-quorvane-dir/out.png", patternImage(2, 2, 8)), ImageError);
}

TEST(PendingOutput, WithoutCommitTheTargetIsUntouched)
{
    TestDirectory dir;
    const std::string target = dir.file("out.tif");
    testing::writeBytes(target, "old");
    {
        // While the output is pending, the temporary file sits beside the old target, giving two
        // entries; leaving scope without commit removes it.
        PendingOutput output(target);
        testing::writeBytes(output.temporaryPath(), "half-written");
        EXPECT_EQ(dir.entries().size(), 2u);
    }
    EXPECT_EQ(testing::readBytes(target), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.tif"});
}

TEST(PendingOutput, CommitReplacesTheTargetAndKeepsOrdinaryPermissions)
{
    TestDirectory dir;
    const std::string target = dir.file("out.tif");
    PendingOutput output(target);
    testing::writeBytes(output.temporaryPath(), "new");
    // The rename replaces "old" content in place.
    output.commit();
    EXPECT_EQ(testing::readBytes(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // umask can only be read by setting it, so it is set to 0 and at once restored.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this expects 0644, the mode an ordinary new file would get.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(PendingOutput, RemovePendingOutputsNowDeletesTemporaryFiles)
{
    TestDirectory dir;
    PendingOutput output(dir.file("x.png"));
    // The temporary file is deleted even though output is still alive.
    removePendingOutputsNow();
    EXPECT_TRUE(dir.entries().empty());
}

class BadFiles : public ::testing::Test {
protected:
    // The message must name the file and say what is wrong.
    void expectError(const std::string& path, const std::string& words)
    {
        // Uses the overload that fills a caller's buffer.
        ImageBuffer image;
        try {
            readImage(path, image);
            FAIL() << "expected an error reading " << path;
        } catch (const ImageError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(path), std::string::npos) << text;
            EXPECT_NE(text.find(words), std::string::npos) << text;
        }
    }

    void truncateToHalf(const std::string& path)
    {
        const std::string bytes = testing::readBytes(path);
        // Keeps the first half of the bytes, rounding down for odd sizes.
        testing::writeBytes(path, bytes.substr(0, bytes.size() / 2));
    }

    TestDirectory dir;
};

TEST_F(BadFiles, MissingEmptyAndForeign)
{
    expectError(dir.file("missing.png"), "cannot open (No such file or directory)");
    testing::writeBytes(dir.file("empty.png"), "");
    expectError(dir.file("empty.png"), "empty");
    testing::writeBytes(dir.file("text.png"), "hello, this is not an image");
    expectError(dir.file("text.png"), "not a PNG, TIFF or EXR image");
    // The explicit length keeps the embedded zero bytes that would end a C string; the file holds
    // a TIFF header and no image data.
    testing::writeBytes(dir.file("header.tif"), std::string("II*\0\x08\0\0\0", 8));
    expectError(dir.file("header.tif"), "corrupt or truncated TIFF");
}

// Read once, so that a stream can be an input; a directory or an endless stream of zeros is
// refused at once, with what it is.
TEST_F(BadFiles, DirectoriesAndEndlessStreams)
{
    // The directory itself is passed as the image path.
    expectError(dir.path(), "is a directory");
    // An endless stream must be judged by its first bytes, not read to the end.
    expectError("/dev/zero", "not a PNG, TIFF or EXR image");
}

TEST(ReadImage, AFifoIsReadOnce)
{
    TestDirectory dir;
    const ImageBuffer image = patternImage(9, 7, 16);
    writeImage(dir.file("in.png"), image);
    const std::string bytes = testing::readBytes(dir.file("in.png"));
    // Opening a FIFO blocks until both ends are open, so the writer runs on its own thread while
    // readImage opens the reading end.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    std::thread writer([&] { testing::writeBytes(dir.file("fifo"), bytes); });
    // A FIFO cannot be reopened or rewound, so this passes only if the data is read in one pass.
    const ImageBuffer back = readImage(dir.file("fifo"));
    writer.join();
    EXPECT_TRUE(back == image);
}

TEST(WriteImage, AFullDiskIsNamed)
{
    try {
        // Writes straight to the device with an explicit format; every write to /dev/full fails
        // with ENOSPC.
        writeImageAs("/dev/full", ImageFormat::Png, patternImage(64, 64, 8), "full.png");
        FAIL();
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
}

// The temporary name adds to the target's: it is cut short so that every name the directory
// takes can be written.
TEST(PendingOutput, NamesAsLongAsTheDirectoryTakes)
{
    TestDirectory dir;
    // 255 is the usual limit for one name, so the temporary name must be shortened rather than
    // grow past it.
    for (const std::size_t length : {241u, 242u, 255u}) {
        const std::string name = std::string(length - 4, 'a') + ".png";
        writeImage(dir.file(name), patternImage(3, 2, 8));
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << length;
        // Removing each result lets the final check find the directory empty.
        std::filesystem::remove(dir.file(name));
    }
    EXPECT_TRUE(dir.entries().empty());
}

TEST(PendingOutput, ADirectoryUnderTheTargetNameIsRefused)
{
    TestDirectory dir;
    std::filesystem::create_directory(dir.file("out.png"));
    try {
        // The constructor itself refuses the target, before any temporary file exists.
        PendingOutput output(dir.file("out.png"));
        FAIL();
    } catch (const ImageError& e) {
        EXPECT_NE(std::string(e.what()).find("is a directory"), std::string::npos) << e.what();
    }
}

TEST_F(BadFiles, TruncatedFilesOfEachFormat)
{
    // Incompressible content, so half the file is half the pixels.
    for (const char* name : {"t.png", "t.tif", "t.exr"}) {
        // EXR only takes float data, while PNG and TIFF are written at 8 bits.
        const int depth = std::string(name) == "t.exr" ? 32 : 8;
        writeImage(dir.file(name), patternImage(300, 200, depth));
        truncateToHalf(dir.file(name));
    }
    expectError(dir.file("t.png"), "corrupt or truncated PNG");
    expectError(dir.file("t.tif"), "corrupt or truncated TIFF");
    // EXR failures come with a different wording from the other two formats.
    expectError(dir.file("t.exr"), "cannot read the EXR file");
}

TEST_F(BadFiles, DamagedPngHeaderSignatureOk)
{
    writeImage(dir.file("d.png"), patternImage(8, 8, 8));
    std::string bytes = testing::readBytes(dir.file("d.png"));
    // The 8-byte signature is untouched, so the file is still detected as PNG and the damage is
    // caught by the chunk check, not by detection.
    bytes[20] = static_cast<char>(bytes[20] ^ 0x55);   // inside IHDR: the CRC no longer matches
    testing::writeBytes(dir.file("d.png"), bytes);
    expectError(dir.file("d.png"), "not a valid PNG file");
}

} // namespace
} // namespace quorvane
