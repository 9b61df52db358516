#pragma once
// Readers and writers of the three file formats. Readers decode a whole file held in memory
// and fill `image` (reshaped to the file's size and depth); writers take the image at a depth the format holds and write the file at
// `path` (a temporary name, see ImageFile.h), naming the file `name` in messages. All throw
// ImageError with a text that names the file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ImageBuffer.h"

namespace quorvane {

void readPng(const std::uint8_t* bytes, std::size_t size, const std::string& name, ImageBuffer& image);
void writePng(const std::string& path, const ImageBuffer& image, const std::string& name);

void readTiff(const std::uint8_t* bytes, std::size_t size, const std::string& name, ImageBuffer& image);
void writeTiff(const std::string& path, const ImageBuffer& image, const std::string& name);

// Warnings (channels and parts ignored) are appended when `warnings` is given.
void readExr(const std::uint8_t* bytes, std::size_t size, const std::string& name, ImageBuffer& image,
             std::vector<std::string>* warnings);
void writeExr(const std::string& path, const ImageBuffer& image, const std::string& name);

} // namespace quorvane
