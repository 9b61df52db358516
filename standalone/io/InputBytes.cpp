/*
 * Reads an input, a file or a stream, whole into one vector and refuses unsuitable inputs as early
 * as it can. InputDescriptor opens the path, or borrows standard input for "-" without ever
 * closing it. fstat then rejects directories, and regular files over kMaxInputBytes, before any
 * byte is read. Only the signature bytes are read and checked first; the rest follows in 1 MiB
 * chunks, with the size rechecked after each full chunk so a stream of unknown length still stops
 * past the limit.
 */
#include "InputBytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ImageBuffer.h"
#include "ImageFile.h"

namespace quorvane {

namespace {

constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kChunk = std::size_t{1} << 20;

class InputDescriptor {
public:
    explicit InputDescriptor(const std::string& path)
        : fd_(path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)), owned_(path != "-")
    {
    }
    ~InputDescriptor()
    {
        if (owned_ && fd_ >= 0)
            ::close(fd_);
    }
    InputDescriptor(const InputDescriptor&) = delete;
    InputDescriptor& operator=(const InputDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
    bool owned_;
};

// The error code is passed in so errno is captured at the call, before building the message can
// change it.
[[noreturn]] void failed(const std::string& name, const char* what, int error)
{
    throw ImageError(name + ": " + what + " (" + std::strerror(error) + ")");
}

// Reads until `bytes` holds `want` bytes or the input ends; false at the end of the input.
bool readUpTo(int fd, std::vector<std::uint8_t>& bytes, std::size_t want, const std::string& name)
{
    while (bytes.size() < want) {
        const std::size_t had = bytes.size();
        // The vector is grown to want so read can fill it in place, then cut back to what arrived;
        // on end or error it returns to its old size. For example, if had is 8, want is 8 + 1 MiB
        // and read gives 4096, the size becomes 4104 and the loop asks for the rest.
        bytes.resize(want);
        const ssize_t got = ::read(fd, bytes.data() + had, want - had);
        bytes.resize(had + static_cast<std::size_t>(got > 0 ? got : 0));
        // A short read is not the end; only a read of zero bytes is.
        if (got == 0)
            return false;
        if (got < 0)
            failed(name, "cannot read", errno);
    }
    return true;
}

} // namespace

std::string inputName(const std::string& path)
{
    return path == "-" ? "standard input" : path;
}

std::vector<std::uint8_t> readInputBytes(const std::string& path)
{
    const std::string name = inputName(path);
    const InputDescriptor input(path);
    if (input.get() < 0)
        failed(name, "cannot open", errno);
    struct stat info {};
    if (::fstat(input.get(), &info) != 0)
        failed(name, "cannot open", errno);
    if (S_ISDIR(info.st_mode))
        throw ImageError(name + ": is a directory (give an image file)");
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > kMaxInputBytes)
        throw ImageError(name + ": the file is too large (more than " + std::to_string(kMaxInputBytes >> 30) + " GiB)");

    std::vector<std::uint8_t> bytes;
    // The result is ignored. A file shorter than the signature still reaches the checks below,
    // which report it as empty or as not an image.
    readUpTo(input.get(), bytes, kSignatureBytes, name);
    if (bytes.empty())
        throw ImageError(name + ": the file is empty");
    if (!formatFromSignature(bytes.data(), bytes.size()))
        throw ImageError(name + ": not a PNG, TIFF or EXR image");
    if (S_ISREG(info.st_mode))
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    // The loop stops when readUpTo meets the end of the input. The size test runs only after each
    // chunk is filled completely.
    while (readUpTo(input.get(), bytes, bytes.size() + kChunk, name))
        if (bytes.size() > kMaxInputBytes)
            throw ImageError(name + ": the input is too large (more than " + std::to_string(kMaxInputBytes >> 30) +
                             " GiB)");
    return bytes;
}

} // namespace quorvane
