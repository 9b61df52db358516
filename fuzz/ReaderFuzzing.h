#pragma once
// One image reader on the fuzzer's bytes: any input either decodes or is refused with the
// reader's own error; anything else (a crash, a sanitizer report, another exception) is a find.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ImageBuffer.h"
#include "ImageFormats.h"

namespace quorvane {

template <class Read>
int fuzzReader(const std::uint8_t* data, std::size_t size, Read read)
{
    ImageBuffer image;
    try {
        read(data, size, image);
    } catch (const ImageError&) {
    } catch (const OutOfMemory&) {
    }
    return 0;
}

} // namespace quorvane
