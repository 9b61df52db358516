/*
 * Gives each output a temporary file beside its target, renamed over the target only on commit,
 * and lets a signal handler remove temporaries still pending. The constructor creates the
 * temporary exclusively and records its path in a fixed table of slots guarded by atomic flags.
 * commit renames and releases the slot; discard, also run by the destructor, releases the slot and
 * unlinks the file. removePendingOutputsNow reads only ready slots. A path too long for a slot, or
 * an output started while all eight slots are taken, gets slot -1 and is never seen by the
 * handler.
 */
#include "PendingOutput.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ImageBuffer.h"

namespace quorvane {

namespace {

// Paths a signal handler may remove. A slot is claimed, its path written, then marked
// ready; the handler reads only ready slots.
constexpr int kSlots = 8;
constexpr std::size_t kPathBytes = 4096;
char g_paths[kSlots][kPathBytes];
std::atomic<bool> g_claimed[kSlots];
std::atomic<bool> g_ready[kSlots];

int claimSlot(const std::string& path)
{
    // A path must fit with its terminator. For example, 4095 characters fit, 4096 do not.
    if (path.size() >= kPathBytes)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        // The exchange claims a free slot atomically. ready is set only after the memcpy, so the
        // handler never reads a half-written path.
        if (g_claimed[i].compare_exchange_strong(expected, true)) {
            std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
            g_ready[i].store(true);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot < 0)
        return;
    // ready is cleared before claimed, so a slot being reclaimed and overwritten is never marked
    // ready.
    g_ready[slot].store(false);
    g_claimed[slot].store(false);
}

std::string directoryOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    // The trailing slash is kept so that directory + name forms the full path. A bare name gives
    // an empty directory, meaning the current one.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseNameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The longest file name the directory takes (255 on the usual file systems).
std::size_t longestName(const std::string& directory)
{
    const long longest = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

// ".NAME.<pid>-<attempt>.part", with NAME cut short when the whole would be longer than the
// directory allows: every name the directory takes can be written.
std::string temporaryName(const std::string& base, std::size_t longest, int attempt)
{
    // For example, base "frame.png", pid 1234 and attempt 0 give ".frame.png.1234-0.part". The
    // suffix is 12 characters, so with a limit of 255 the room is 255 − 12 − 1 = 242, and substr
    // leaves shorter names whole.
    const std::string suffix = "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".part";
    const std::size_t room = longest > suffix.size() + 1 ? longest - suffix.size() - 1 : 0;
    return "." + base.substr(0, room) + suffix;
}

} // namespace

PendingOutput::PendingOutput(std::string target) : target_(std::move(target))
{
    const std::string directory = directoryOf(target_);
    struct stat info {};
    // stat failing is normal for a target that does not exist yet; only an existing directory is
    // refused.
    if (::stat(target_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw ImageError(target_ + ": is a directory (give a file name)");
    const std::size_t longest = longestName(directory);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = directory + temporaryName(baseNameOf(target_), longest, attempt);
        // O_EXCL makes the open fail on any existing name, so a file already there is never
        // reused. EEXIST moves on to the next attempt number, and any other error ends the search
        // at once.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            // The descriptor is closed at once, because the writer reopens the temporary by path.
            // The slot is claimed only once the file exists.
            temporary_ = candidate;
            slot_ = claimSlot(temporary_);
            return;
        }
        if (errno != EEXIST)
            throw ImageError(target_ + ": cannot write here (" + std::strerror(errno) + ")");
    }
    throw ImageError(target_ + ": cannot create a temporary file beside it");
}

PendingOutput::~PendingOutput()
{
    discard();
}

void PendingOutput::commit()
{
    if (done_)
        return;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        // errno is saved before discard, whose unlink may change it.
        const int error = errno;
        discard();
        throw ImageError(target_ + ": cannot write (" + std::strerror(error) + ")");
    }
    releaseSlot(slot_);
    // Setting done_ keeps the destructor from unlinking the path or releasing the slot a second
    // time.
    done_ = true;
}

void PendingOutput::discard()
{
    if (done_)
        return;
    releaseSlot(slot_);
    ::unlink(temporary_.c_str());
    done_ = true;
}

void removePendingOutputsNow()
{
    // Only atomic loads and unlink on fixed arrays, so it allocates nothing and touches no
    // std::string.
    for (int i = 0; i < kSlots; ++i)
        if (g_ready[i].load())
            ::unlink(g_paths[i]);
}

} // namespace quorvane
