/*
 * Tests for reading frame sequences from the command line. They cover frame-number patterns in
 * file names and parsing --frames, with its duplicates and limits. They also cover splitting the
 * frame list into --shard parts, and parsing --downsample and --pixel-aspect. Every bad input must
 * throw UsageError.
 */
#include <gtest/gtest.h>
#include <numeric>

#include "CommandErrors.h"
#include "FrameSequence.h"
#include "RenderSettings.h"

namespace quorvane {
namespace {

TEST(FramePattern, HashesAndPrintfStyle)
{
    // The number of hashes sets the minimum width: 7 fills four digits, while 1234 in "##" is not
    // truncated.
    EXPECT_EQ(FramePattern("shot.####.exr").forFrame(7), "shot.0007.exr");
    EXPECT_EQ(FramePattern("shot.##.exr").forFrame(1234), "shot.1234.exr");
    EXPECT_EQ(FramePattern("out.%04d.png").forFrame(12), "out.0012.png");
    EXPECT_EQ(FramePattern("out_%d.tif").forFrame(12), "out_12.tif");
    // The "#1" in the directory is ignored because only the file name is searched for a pattern.
    EXPECT_EQ(FramePattern("dir#1/%03d.png").forFrame(5), "dir#1/005.png");   // only the file name counts
    const FramePattern still("still.png");
    EXPECT_FALSE(still.hasPattern());
    EXPECT_EQ(still.forFrame(9), "still.png");
    // A '%' not followed by a valid d conversion is not a pattern, so the name is used as is.
    EXPECT_FALSE(FramePattern("100%.png").hasPattern());
    // Widths beyond 18 digits are no pattern, however many digits they run to.
    EXPECT_FALSE(FramePattern("out.%019d.png").hasPattern());
    EXPECT_FALSE(FramePattern("out.%035033353555d.png").hasPattern());
}

TEST(FrameList, RangesAndSingleFrames)
{
    // Ranges include both ends.
    EXPECT_EQ(parseFrameList("3-6"), (std::vector<long>{3, 4, 5, 6}));
    EXPECT_EQ(parseFrameList("1-2,7,10-11"), (std::vector<long>{1, 2, 7, 10, 11}));
    // Refused: empty, non-numeric, reversed, negative, open-ended, empty item, three-part range,
    // exponent and overflowing inputs.
    for (const char* bad : {"", "a", "5-3", "-3", "1-", "1,,2", "1-2-3", "1e3", "99999999999999999999"})
        EXPECT_THROW(parseFrameList(bad), UsageError) << bad;
}

TEST(FrameList, EachFrameOnceInTheOrderFirstListed)
{
    // Repeats are dropped, and each frame keeps the position of its first appearance.
    EXPECT_EQ(parseFrameList("1-2,2,1"), (std::vector<long>{1, 2}));
    EXPECT_EQ(parseFrameList("20,1-3,20,2"), (std::vector<long>{20, 1, 2, 3}));
}

// Refused at once, without building the list: frame numbers near the 64-bit limit used to loop
// for ever (the range's end never passed), growing the list until memory ran out.
TEST(FrameList, FramesAndListsBeyondTheLimitsAreRefused)
{
    const std::string largest = std::to_string(kMaxFrameNumber);
    // kMaxFrameNumber itself is accepted, and a list of exactly kMaxFrameCount frames is accepted.
    EXPECT_EQ(parseFrameList(largest), (std::vector<long>{kMaxFrameNumber}));
    EXPECT_EQ(parseFrameList("0-" + std::to_string(kMaxFrameCount - 1)).size(), static_cast<std::size_t>(kMaxFrameCount));
    // "0-600000,0-600000" has only 600001 distinct frames yet is refused, so the length limit
    // applies to the frames as listed, before repeats are dropped.
    for (const std::string& bad : std::vector<std::string>{"9223372036854775807", "9223372036854775806-9223372036854775807",
                                  std::to_string(kMaxFrameNumber + 1), "0-" + std::to_string(kMaxFrameCount),
                                  "0-600000,0-600000"}) {
        try {
            parseFrameList(bad);
            ADD_FAILURE() << bad;
        } catch (const UsageError& e) {
            EXPECT_TRUE(std::string(e.what()).find("frame numbers go from 0 to 9999999") != std::string::npos ||
                        std::string(e.what()).find("is too long (at most 1000000 frames)") != std::string::npos)
                << e.what();
        }
    }
    try {
        parseFrameList("");
        ADD_FAILURE();
    } catch (const UsageError& e) {
        EXPECT_NE(std::string(e.what()).find("--frames is empty"), std::string::npos) << e.what();
    }
}

TEST(FrameList, ShardsCoverEveryFrameOnceInOrder)
{
    // Frames 1 to 100 are split into n parts. Joined, the parts must give back the whole list in
    // order, and no part may exceed 100/n+1 frames. With n = 130 some parts are empty.
    std::vector<long> frames(100);
    std::iota(frames.begin(), frames.end(), 1);
    for (int n : {1, 3, 7, 100, 130}) {
        std::vector<long> joined;
        for (int k = 1; k <= n; ++k) {
            const auto part = shardOf(frames, std::to_string(k) + "/" + std::to_string(n));
            EXPECT_LE(part.size(), 100u / n + 1);
            joined.insert(joined.end(), part.begin(), part.end());
        }
        EXPECT_EQ(joined, frames) << n;
    }
    // 100 frames in 4 parts gives 25 each, so part 2 starts at frame 26.
    EXPECT_EQ(shardOf(frames, "2/4").front(), 26);
    for (const char* bad : {"0/4", "5/4", "1", "a/b", "1/0"})
        EXPECT_THROW(shardOf(frames, bad), UsageError) << bad;
    // Shard numbers as large as a long holds: no overflow in the split.
    EXPECT_EQ(shardOf(frames, "9223372036854775807/9223372036854775807"), (std::vector<long>{100}));
}

TEST(RenderSettings, DownsampleAndPixelAspect)
{
    EXPECT_EQ(parseDownsample("2").x, 2);
    EXPECT_EQ(parseDownsample("2,3").y, 3);
    // The downsample factor must be a whole number from 1 to 64, given once or as X,Y.
    for (const char* bad : {"0", "65", "1.5", "2,", "x"})
        EXPECT_THROW(parseDownsample(bad), UsageError) << bad;
    const auto fraction = parsePixelAspect("10/11");
    EXPECT_EQ(fraction.num, 10);
    EXPECT_EQ(fraction.den, 11u);
    const auto decimal = parsePixelAspect("1.5");
    // 1.5 is stored as the reduced fraction 3/2. "0.9091" keeps all four decimals, giving
    // numerator 9091.
    EXPECT_EQ(decimal.num, 3);
    EXPECT_EQ(decimal.den, 2u);
    EXPECT_EQ(parsePixelAspect("0.9091").num, 9091);
    // Refused: zero, negative, zero denominator, non-numeric, too large (1000), a lone dot and an
    // incomplete fraction.
    for (const char* bad : {"0", "-1", "1/0", "abc", "1000", ".", "2/"})
        EXPECT_THROW(parsePixelAspect(bad), UsageError) << bad;
}

} // namespace
} // namespace quorvane
