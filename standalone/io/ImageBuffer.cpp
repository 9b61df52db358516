/*
 * Checks image sizes and depths, and owns the packed pixel storage of an ImageBuffer. That storage
 * is allocated with 64-byte alignment and grows only when a reshape needs more bytes than
 * capacity_ records. reshape checks depth and size before changing anything, so a refused request
 * throws and leaves the image as it was. fill and operator== work over byteCount() bytes, so they
 * rely on reshape having sized the storage for the current width, height and depth.
 */
#include "ImageBuffer.h"

#include <cstring>
#include <new>

namespace quorvane {

namespace {
constexpr std::align_val_t kAlignment{64};
}

void checkImageSize(std::int64_t width, std::int64_t height, const std::string& what)
{
    if (width <= 0 || height <= 0)
        throw ImageError(what + ": the image has no pixels (" + std::to_string(width) + " x " +
                         std::to_string(height) + ")");
    // The product is computed only when both sides pass the per-side test, so it stays within
    // int64 range. For example, 30000 × 30000 passes each side but is 900,000,000 pixels, over
    // kMaxImagePixels, and is refused.
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels)
        throw ImageError(what + ": " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels is too large (at most " + std::to_string(kMaxImageSide) +
                         " pixels a side and " + std::to_string(kMaxImagePixels / 1'000'000) +
                         " megapixels)");
}

int bytesPerPixel(int depth)
{
    // Four channels of 1, 2 or 4 bytes each. Any depth other than 8 or 16 gets 16, so callers test
    // isValidDepth first.
    return depth == 8 ? 4 : depth == 16 ? 8 : 16;
}

bool isValidDepth(int depth)
{
    return depth == 8 || depth == 16 || depth == 32;
}

void ImageBuffer::AlignedDelete::operator()(std::uint8_t* p) const
{
    ::operator delete[](p, kAlignment);
}

void ImageBuffer::reshape(int width, int height, int depth)
{
    if (!isValidDepth(depth))
        throw ImageError("unsupported image depth " + std::to_string(depth));
    checkImageSize(width, height, "image");
    // Computed in size_t. For example, 1920 × 1080 at depth 16 is 1920 × 1080 × 8 = 16,588,800
    // bytes.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                              static_cast<std::size_t>(bytesPerPixel(depth));
    if (bytes > capacity_) {
        // The old block is released before the new one is requested, so the two are never held at
        // once. capacity_ is zeroed so that a failed allocation leaves no stale capacity.
        storage_.reset();
        capacity_ = 0;
        // The nothrow form returns null instead of throwing, so a failure can be reported as
        // OutOfMemory with the image's size and depth.
        auto* block = static_cast<std::uint8_t*>(::operator new[](bytes, kAlignment, std::nothrow));
        if (!block)
            throw OutOfMemory("allocating a " + std::to_string(width) + " x " + std::to_string(height) + " " +
                              (depth == 32 ? "float" : std::to_string(depth) + "-bit") + " image");
        storage_.reset(block);
        capacity_ = bytes;
    }
    width_ = width;
    height_ = height;
    depth_ = depth;
}

void ImageBuffer::fill(std::uint8_t byte)
{
    // A default image has no storage, so memset is skipped when there are no bytes.
    if (!empty())
        std::memset(data(), byte, byteCount());
}

bool operator==(const ImageBuffer& a, const ImageBuffer& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.depth() != b.depth())
        return false;
    // Equal dimensions with no pixels compare equal without touching the data pointers.
    return a.empty() || std::memcmp(a.data(), b.data(), a.byteCount()) == 0;
}

} // namespace quorvane
