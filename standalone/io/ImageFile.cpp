/*
 * Maps image files to the three formats and routes reading and writing to the per-format readers
 * and writers. When reading, the format comes only from the content's leading bytes; when writing,
 * it comes from the extension, so outputProblem can refuse a path and depth before any rendering.
 * readImage loads the whole input through readInputBytes and hands the bytes to decodeImage.
 * writeImage checks the path, writes to a PendingOutput temporary through writeImageAs and renames
 * it into place only when the writer returns. std::bad_alloc from reading, decoding and the
 * per-format writers is turned into OutOfMemory naming the file.
 */
#include "ImageFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "ImageFormats.h"
#include "InputBytes.h"
#include "PendingOutput.h"

namespace quorvane {

namespace {

std::string lowerExtension(const std::string& path)
{
    // Only '/' counts as a separator. A dot before the last slash belongs to a directory, so
    // "out.d/frame" has no extension, and a path ending in a dot gives an empty one. For example,
    // "a/B.PNG" gives "png".
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

std::optional<ImageFormat> formatFromSignature(const unsigned char* bytes, std::size_t count)
{
    static const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static const unsigned char exr[] = {0x76, 0x2f, 0x31, 0x01};
    // Each comparison first checks that enough bytes are present, so short input is never read
    // past its end; fewer than four bytes always gives nullopt.
    if (count >= sizeof png && std::memcmp(bytes, png, sizeof png) == 0)
        return ImageFormat::Png;
    if (count >= sizeof exr && std::memcmp(bytes, exr, sizeof exr) == 0)
        return ImageFormat::Exr;
    // Classic and big TIFF, either byte order.
    if (count >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0) ||
                       (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43))))
        return ImageFormat::Tiff;
    return std::nullopt;
}


std::optional<ImageFormat> formatFromExtension(const std::string& path)
{
    const std::string extension = lowerExtension(path);
    if (extension == "png")
        return ImageFormat::Png;
    if (extension == "tif" || extension == "tiff")
        return ImageFormat::Tiff;
    if (extension == "exr")
        return ImageFormat::Exr;
    return std::nullopt;
}

const char* formatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        return "PNG";
    case ImageFormat::Tiff:
        return "TIFF";
    case ImageFormat::Exr:
        return "EXR";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

bool formatHoldsDepth(ImageFormat format, int depth)
{
    switch (format) {
    case ImageFormat::Png:
        return depth == 8 || depth == 16;
    case ImageFormat::Tiff:
        return isValidDepth(depth);
    case ImageFormat::Exr:
        return depth == 32;
    }
    return false;
}

std::string outputProblem(const std::string& path, int depth)
{
    const auto format = formatFromExtension(path);
    if (!format)
        return path + ": unknown output format (use .png, .tif, .tiff or .exr)";
    if (formatHoldsDepth(*format, depth))
        return {};
    const std::string depthText = depth == 32 ? "float" : std::to_string(depth) + "-bit";
    if (*format == ImageFormat::Png)
        return path + ": PNG cannot hold " + depthText + " pixels (use .tif or .exr, or --depth 8 or 16)";
    return path + ": " + formatName(*format) + " is written as float only, not " + depthText +
           " (use --depth 32, or .png or .tif)";
}

void decodeImage(const std::uint8_t* bytes, std::size_t size, const std::string& name, ImageBuffer& image,
                 std::vector<std::string>* warnings)
{
    const auto format = formatFromSignature(bytes, size);
    if (!format)
        throw ImageError(name + (size == 0 ? ": the file is empty" : ": not a PNG, TIFF or EXR image"));
    try {
        switch (*format) {
        case ImageFormat::Png:
            readPng(bytes, size, name, image);
            break;
        case ImageFormat::Tiff:
            readTiff(bytes, size, name, image);
            break;
        case ImageFormat::Exr:
            readExr(bytes, size, name, image, warnings);
            break;
        }
    } catch (const std::bad_alloc&) {
        // Memory exhaustion while decoding becomes the host's OutOfMemory rather than an
        // ImageError blamed on the file.
        throw OutOfMemory("decoding " + name);
    }
}

void readImage(const std::string& path, ImageBuffer& image, std::vector<std::string>* warnings)
{
    std::vector<std::uint8_t> bytes;
    try {
        // bytes is declared outside the try so it outlives it. Only the read's bad_alloc is mapped
        // here; decodeImage maps its own.
        bytes = readInputBytes(path);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("reading " + inputName(path));
    }
    decodeImage(bytes.data(), bytes.size(), inputName(path), image, warnings);
}

ImageBuffer readImage(const std::string& path)
{
    // A fresh image, so the decoder's reshape always allocates.
    ImageBuffer image;
    readImage(path, image);
    return image;
}

void writeImageAs(const std::string& path, ImageFormat format, const ImageBuffer& image,
                  const std::string& name)
{
    // The format is taken as given, with no extension check; writeImage derives it, and other
    // callers must pass one the image's depth suits.
    try {
        switch (format) {
        case ImageFormat::Png:
            writePng(path, image, name);
            break;
        case ImageFormat::Tiff:
            writeTiff(path, image, name);
            break;
        case ImageFormat::Exr:
            writeExr(path, image, name);
            break;
        }
    } catch (const std::bad_alloc&) {
        throw OutOfMemory("writing " + name);
    }
}

void writeImage(const std::string& path, const ImageBuffer& image)
{
    // Checked before a PendingOutput exists, so an unusable path or depth leaves no temporary file
    // behind.
    if (const std::string problem = outputProblem(path, image.depth()); !problem.empty())
        throw ImageError(problem);
    PendingOutput output(path);
    // outputProblem returned empty, which proves the extension maps to a format, so the
    // dereference holds. The temporary path is written, but messages name the real path.
    writeImageAs(output.temporaryPath(), *formatFromExtension(path), image, path);
    // If the writer throws, commit is skipped and PendingOutput's destructor removes the
    // temporary, leaving any existing target untouched.
    output.commit();
}

} // namespace quorvane
