#pragma once
// The whole content of an input image, read once into memory: a regular file, a pipe, a FIFO
// or standard input ("-") alike, so a stream is never opened twice. The first bytes must be
// those of a PNG, TIFF or EXR file; anything else is refused before more is read (so
// /dev/zero is refused at once).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// The most an input may hold.
constexpr std::uint64_t kMaxInputBytes = std::uint64_t{4} << 30;

// "standard input" for "-", else the path.
std::string inputName(const std::string& path);

// Throws ImageError: cannot open (with the reason; "Interrupted system call" when a signal
// stopped the wait for a FIFO's writer), a directory, empty, not an image, too large.
std::vector<std::uint8_t> readInputBytes(const std::string& path);

} // namespace quorvane
