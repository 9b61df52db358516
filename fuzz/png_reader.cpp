/*
 * Runs readPng on the fuzzer's bytes through fuzzReader, which lets only ImageError and
 * OutOfMemory through.
 */
#include "ReaderFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return quorvane::fuzzReader(data, size, [](const std::uint8_t* d, std::size_t n, quorvane::ImageBuffer& image) {
        quorvane::readPng(d, n, "fuzz.png", image);
    });
}
