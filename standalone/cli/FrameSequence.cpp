/*
 * Implements frame-numbered file names, parsing of the --frames list and splitting a list into
 * shards. FramePattern finds the number placeholder once, at construction, and keeps the text
 * before it, the text after it and the zero-padding width; forFrame then splices each frame number
 * in. parseFrameList reads comma-separated items, checks the limits before expanding any range,
 * and drops repeats. shardOf cuts the resulting list into contiguous parts. readLong backs both
 * parsers.
 */
#include "FrameSequence.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <unordered_set>

#include "CommandErrors.h"
#include "MessageText.h"

namespace quorvane {

namespace {


// Accepts only unsigned decimal text that fills the whole string. The leading-digit test rejects
// "-5", "+5" and " 5"; the ptr test rejects trailing text such as "5x"; a value that overflows
// long sets ec.
bool readLong(const std::string& text, long& value)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

} // namespace

FramePattern::FramePattern(std::string name) : name_(std::move(name))
{
    // The last run of '#' in the file name part, else the last %d / %0Nd.
    const auto slash = name_.find_last_of('/');
    // Placeholders in the directory part are ignored. For example, "out.####.png" gives before
    // "out.", after ".png" and width 4.
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const auto lastHash = name_.find_last_of('#');
    if (lastHash != std::string::npos && lastHash >= base) {
        std::size_t first = lastHash;
        // Walks back from the last '#' to the start of its run, so the whole run sets the width.
        while (first > base && name_[first - 1] == '#')
            --first;
        before_ = name_.substr(0, first);
        after_ = name_.substr(lastHash + 1);
        width_ = static_cast<int>(lastHash - first + 1);
        hasPattern_ = true;
        return;
    }
    // Scans the '%' signs from right to left. The at == 0 test ends the scan before at - 1 would
    // wrap around.
    for (std::size_t at = name_.rfind('%'); at != std::string::npos && at >= base;
         at = at == 0 ? std::string::npos : name_.rfind('%', at - 1)) {
        std::size_t end = at + 1;
        int width = 0;
        // "%05d" gives width 5. A plain "%d" keeps width 0, which means no padding. "%4d" is not a
        // pattern: the 'd' test fails, and the scan moves to an earlier '%'.
        if (end < name_.size() && name_[end] == '0') {
            ++end;
            // Held at 19 (already too wide), so a long run of digits cannot overflow.
            while (end < name_.size() && std::isdigit(static_cast<unsigned char>(name_[end])))
                width = std::min(width * 10 + (name_[end++] - '0'), 19);
            // "%0d" or any width above 18 is not a pattern, and the scan goes on to an earlier
            // '%'.
            if (width == 0 || width > 18)
                continue;
        }
        if (end < name_.size() && name_[end] == 'd') {
            before_ = name_.substr(0, at);
            after_ = name_.substr(end + 1);
            width_ = width;
            hasPattern_ = true;
            return;
        }
    }
}

std::string FramePattern::forFrame(long frame) const
{
    if (!hasPattern_)
        return name_;
    std::string digits = std::to_string(frame);
    // Only pads and never truncates: with width 4, frame 7 gives "0007" and frame 12345 gives
    // "12345".
    if (static_cast<int>(digits.size()) < width_)
        digits.insert(0, static_cast<std::size_t>(width_) - digits.size(), '0');
    return before_ + digits + after_;
}

std::vector<long> parseFrameList(const std::string& text)
{
    if (text.empty())
        throw UsageError("--frames is empty (give frames and ranges such as 1-100 or 1-10,20)");
    const std::string shown = shortened(text);
    const std::string problem = "bad frame list " + shown + " (expected frames and ranges such as 1-100 or 1-10,20)";
    std::vector<long> frames;
    // Each frame once, in the order first listed.
    std::unordered_set<long> listed;
    long listedCount = 0;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        // With no comma left, substr takes the rest of the text. An empty item, as in "1,,2" or a
        // trailing comma, fails readLong and throws.
        const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        // The first '-' splits a range. "5-3" fails the last < first test, and in "1-2-3" the text
        // "2-3" fails readLong.
        const auto dash = item.find('-');
        long first = 0, last = 0;
        if (dash == std::string::npos) {
            if (!readLong(item, first))
                throw UsageError(problem);
            last = first;
        } else if (!readLong(item.substr(0, dash), first) || !readLong(item.substr(dash + 1), last) || last < first) {
            throw UsageError(problem);
        }
        // Checking last is enough, because first is never negative and never above last.
        if (last > kMaxFrameNumber)
            throw UsageError("frame list " + shown + ": frame numbers go from 0 to " + std::to_string(kMaxFrameNumber));
        // Counted with repeats, so that no list takes long to go through.
        listedCount += last - first + 1;
        // Both limits are checked before any frame is expanded. For example, "0-9999999" spans
        // 9,999,999 >= 1,000,000 and throws at once.
        if (last - first >= kMaxFrameCount || listedCount > kMaxFrameCount)
            throw UsageError("frame list " + shown + " is too long (at most " + std::to_string(kMaxFrameCount) +
                             " frames)");
        // Repeats keep their first position: "1-3,2-5" gives 1, 2, 3, 4, 5.
        for (long f = first; f <= last; ++f)
            if (listed.insert(f).second)
                frames.push_back(f);
        if (comma == std::string::npos)
            return frames;
        start = comma + 1;
    }
}

std::vector<long> shardOf(const std::vector<long>& frames, const std::string& shard)
{
    const auto slash = shard.find('/');
    long k = 0, n = 0;
    if (slash == std::string::npos || !readLong(shard.substr(0, slash), k) || !readLong(shard.substr(slash + 1), n) ||
        k < 1 || n < 1 || k > n)
        throw UsageError("bad shard " + shortened(shard) + " (expected K/N with 1 <= K <= N, such as 2/8)");
    // In 128 bits: K and N may be as large as a long holds.
    const auto count = static_cast<__int128>(frames.size());
    // For example, 10 frames split into 3 shards give [0,3), [3,6) and [6,10), so the parts hold
    // 3, 3 and 4 frames. With more shards than frames, some parts are empty.
    const auto begin = static_cast<std::size_t>(count * (k - 1) / n);
    const auto end = static_cast<std::size_t>(count * k / n);
    return std::vector<long>(frames.begin() + static_cast<std::ptrdiff_t>(begin),
                             frames.begin() + static_cast<std::ptrdiff_t>(end));
}

} // namespace quorvane
