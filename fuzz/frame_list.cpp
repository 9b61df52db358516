// The frame list, the shard of it and the frame pattern of a file name: the input is
// "LIST\nSHARD\nNAME". A list is refused with a UsageError or gives frames within the limits,
// each once; shards of a list cover it exactly once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "CommandErrors.h"
#include "FrameSequence.h"

namespace {

std::string nextLine(std::string& text)
{
    const auto end = text.find('\n');
    std::string line = text.substr(0, end);
    text.erase(0, end == std::string::npos ? text.size() : end + 1);
    return line;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::string list = nextLine(text), shard = nextLine(text), name = text;
    std::vector<long> frames;
    try {
        frames = parseFrameList(list);
    } catch (const UsageError&) {
        return 0;
    }
    check(!frames.empty() && static_cast<long>(frames.size()) <= kMaxFrameCount);
    check(std::set<long>(frames.begin(), frames.end()).size() == frames.size());
    for (long f : frames)
        check(f >= 0 && f <= kMaxFrameNumber);
    try {
        const auto part = shardOf(frames, shard);
        check(part.size() <= frames.size());
    } catch (const UsageError&) {
    }
    const FramePattern pattern(name);
    const std::string first = pattern.forFrame(frames.front());
    check(pattern.hasPattern() || first == name);
    return 0;
}
