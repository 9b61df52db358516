#pragma once
// A working image from the host's allocate, sized in pixels and returned by the destructor on
// every path. Its arrays have packed rows and are premultiplied, like every buffer a filter
// allocates.

#include <cstddef>
#include <limits>

#include "host/QuorvaneHost.h"
#include "image/PixelArray.h"

namespace quorvane {

template <class Array>
class WorkingImage {
public:
    using pixel_type = typename Array::pixel_type;

    explicit WorkingImage(QuorvaneHost* host) : host_(host) {}
    ~WorkingImage() { release(); }
    WorkingImage(const WorkingImage&) = delete;
    WorkingImage& operator=(const WorkingImage&) = delete;

    // Room for `pixels` pixels; the host's noError() or outOfMemoryError() (also for a request
    // beyond what the host's int sizes can express). Any earlier buffer is returned first.
    int allocatePixels(std::size_t pixels)
    {
        release();
        const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<int>::max());
        if (pixels == 0 || pixels > limit / sizeof(pixel_type))
            return host_->outOfMemoryError();
        data_ = host_->allocate(static_cast<int>(pixels * sizeof(pixel_type)));
        if (!data_)
            return host_->outOfMemoryError();
        capacity_ = pixels;
        return host_->noError();
    }

    // Room for width × height pixels, shaped as such (see array()).
    int allocate(int width, int height)
    {
        if (width <= 0 || height <= 0)
            return host_->outOfMemoryError();
        const int result =
            allocatePixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        if (result == host_->noError())
            shape(width, height);
        return result;
    }

    // Room for and the shape of `like` (its size and origin).
    template <class Other>
    int allocateLike(const Other& like)
    {
        const int result = allocate(like.width, like.height);
        if (result == host_->noError()) {
            array_.originX = like.originX;
            array_.originY = like.originY;
        }
        return result;
    }

    // Views the buffer as a packed width × height image at origin (0, 0); width × height must
    // not exceed the pixels allocated.
    Array& shape(int width, int height)
    {
        array_ = Array();
        array_.width = width;
        array_.height = height;
        array_.pixelBytes = static_cast<int>(sizeof(pixel_type));
        array_.rowBytes = width * array_.pixelBytes;
        array_.data = static_cast<std::uint8_t*>(data_);
        array_.valid = data_ != nullptr;
        array_.premultiplied = true;
        return array_;
    }

    void release()
    {
        if (data_)
            host_->deallocate(data_);
        data_ = nullptr;
        capacity_ = 0;
        array_ = Array();
    }

    explicit operator bool() const { return data_ != nullptr; }
    Array& array() { return array_; }
    const Array& array() const { return array_; }
    std::size_t capacity() const { return capacity_; }

private:
    QuorvaneHost* host_;
    void* data_ = nullptr;
    std::size_t capacity_ = 0;
    Array array_;
};

} // namespace quorvane
