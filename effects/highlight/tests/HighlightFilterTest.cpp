// The streak filter: the direct walk of the lines as the reference, the worked cases of the
// radius regimes, the uniform image, the upward-only single streak, pixels no line reaches,
// the pixel aspect, and the chunks that run side by side never touching the same pixel.

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "StreakTestSupport.h"

namespace quorvane::highlighttest {
namespace {

constexpr double kPi = 3.141592653589793;

struct ReferenceCase {
    const char* name;
    int width;
    int height;
    StreakSettings settings;
};

const ReferenceCase kReferenceCases[] = {
    {"defaults", 11, 7, {20, 7, 0, 1, 1}},
    {"one streak", 11, 7, {3, 1, 0, 1, 1}},
    {"turned", 9, 13, {6, 5, -33 * kPi / 180, 1, 1}},
    {"square spokes", 11, 7, {5, 4, 0, 1, 1}},
    {"diagonal spokes", 10, 10, {4, 8, 0, 1, 1}},
    {"pixel aspect 2", 11, 7, {4, 3, 0.3, 2, 1}},
    {"downsampled", 12, 9, {9, 6, 1.1, 0.5, 0.5}},
    {"radius 0", 11, 7, {0, 3, 0, 1, 1}},
    {"huge radius", 11, 7, {1e17, 7, 0, 1, 1}},
    {"one pixel", 1, 1, {20, 7, 0, 1, 1}},
    {"one column", 1, 9, {4, 5, 0.2, 1, 1}},
    {"one row", 12, 1, {4, 5, 0.2, 1, 1}},
    {"many spokes", 6, 5, {2, 100, 0, 1, 1}},
    {"flat lines in several batches", 31, 23, {6, 2, kPi / 2, 1, 1}},
};

TEST(HighlightFilter, AgreesWithTheLinesWalkedDirectly)
{
    for (const ReferenceCase& c : kReferenceCases) {
        SCOPED_TRACE(c.name);
        TestImage image = noiseLight(c.width, c.height, 7);
        const std::vector<Channels> expected = referenceStreaks(image, c.settings);
        QuorvaneHost host("", "", "", 1, 0, 0);
        runStreaks(host, image, c.settings);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const Channels e = expected[std::size_t(y) * c.width + x];
                const Channels a = readChannels(image.at(x, y));
                for (auto [actual, wanted] : {std::pair{a.a, e.a}, std::pair{a.r, e.r},
                                              std::pair{a.g, e.g}, std::pair{a.b, e.b}})
                    ASSERT_NEAR(actual, wanted, 2e-5 * std::max(1.0, std::fabs(wanted)))
                        << "pixel (" << x << ", " << y << ")";
            }
    }
}

// Away from the side facing each F the running value reaches v × radius / pixel size, each
// direction gives about 2v / N and the star about 2v.
TEST(HighlightFilter, AUniformImageComesOutAboutTwiceAsBright)
{
    TestImage image(64, 64);
    image.fill(100);
    QuorvaneHost host("", "", "", 1, 0, 0);
    runStreaks(host, image, {4, 7, 0, 1, 1});
    for (int y = 28; y < 36; ++y)
        for (int x = 28; x < 36; ++x)
            for (float c : image.at(x, y).channels)
                EXPECT_NEAR(c, 200, 2) << x << ", " << y;
}

// Between pixel size / N and the pixel size the decay is 0 and each direction gives the
// resampled image times 2 × pixel size / (radius × N); below pixel size / N the weight stops
// at 2, so the star is 2N times the image; a radius of 0 is the same.
TEST(HighlightFilter, SmallRadiiGiveTheImageTimesAFixedGain)
{
    struct Regime {
        double radius;
        double gain;
    };
    for (const Regime r : {Regime{0.5, 4}, Regime{0.8, 2.5}, Regime{0.2, 8}, Regime{0.01, 8},
                           Regime{0, 8}}) {
        SCOPED_TRACE(::testing::Message() << "radius " << r.radius);
        const TestImage original = noiseLight(11, 7, 3);
        TestImage image = original;
        QuorvaneHost host("", "", "", 1, 0, 0);
        runStreaks(host, image, {r.radius, 4, 0, 1, 1});
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 11; ++x)
                for (int c = 0; c < 4; ++c)
                    // Lines lean by a millionth per row: a trace of the neighbours mixes in.
                    EXPECT_NEAR(image.at(x, y).channels[c], r.gain * original.at(x, y).channels[c],
                                1e-4 * r.gain * 255)
                        << x << ", " << y;
    }
}

// N = 1 at angle 0: F lies straight below, the bottom edge carries no lines, every line is
// walked upward from the bottom row, and a lit pixel streaks upward only.
TEST(HighlightFilter, OneSpokeAtAngleZeroStreaksUpwardOnly)
{
    const FarPoint far = farPoint(0, 1, 1);
    EXPECT_EQ(far.x, 0);
    EXPECT_EQ(far.y, 999999);
    std::vector<StreakLine> lines(maxStreakLines(11, 9));
    const int count = collectStreakLines(11, 9, far, lines.data());
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(lines[i].y == 8 && lines[i].x < 10) << "a line ends on the bottom edge";

    TestImage image(11, 9);
    image.at(5, 6) = {{200, 200, 100, 50}};
    QuorvaneHost host("", "", "", 1, 0, 0);
    runStreaks(host, image, {3, 1, 0, 1, 1});
    for (int y = 7; y < 9; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(image.at(x, y).alpha(), 0) << x << ", " << y;
    for (int y = 6; y > 0; --y)
        EXPECT_GT(image.at(5, y).alpha(), image.at(5, y - 1).alpha()) << "row " << y;
    EXPECT_GT(image.at(5, 0).alpha(), 0);
}

// In a one-row image at angle 0 the pixel (0, 0) ends no line: it gets nothing.
TEST(HighlightFilter, APixelNoLineReachesGetsNothing)
{
    TestImage image(5, 1);
    image.fill(50);
    QuorvaneHost host("", "", "", 1, 0, 0);
    runStreaks(host, image, {0, 1, 0, 1, 1});
    EXPECT_EQ(image.at(0, 0).red(), 0);
    for (int x = 1; x < 5; ++x)
        EXPECT_FLOAT_EQ(image.at(x, 0).red(), 100) << x;
}

// With pixels twice as wide as high a diagonal in full-resolution pixels climbs two rows per
// column, and the streak fades per full-resolution pixel alike on both axes.
TEST(HighlightFilter, PixelAspectTwoKeepsTheStarRound)
{
    auto brightestInRow = [](const TestImage& image, int y) {
        int best = 0;
        for (int x = 1; x < image.width; ++x)
            if (image.at(x, y).alpha() > image.at(best, y).alpha())
                best = x;
        return best;
    };
    for (auto [pixelSizeX, expected] : {std::pair{1.0, 14}, std::pair{2.0, 17}}) {
        SCOPED_TRACE(::testing::Message() << "pixel size x " << pixelSizeX);
        TestImage image(41, 41);
        image.at(20, 30) = {{255, 255, 255, 255}};
        QuorvaneHost host("", "", "", 1, 0, 0);
        runStreaks(host, image, {40, 1, kPi / 4, pixelSizeX, 1});
        EXPECT_EQ(brightestInRow(image, 24), expected);
    }

    // Decay per column at pixel size 2 is the decay per two rows at pixel size 1.
    const WalkConstants rows = walkConstants(1, 40, 4);
    const WalkConstants columns = walkConstants(2, 40, 4);
    EXPECT_NEAR(std::log(columns.decay), 2 * std::log(rows.decay), 1e-3);
    EXPECT_DOUBLE_EQ(columns.weight, 2 * rows.weight);
}

TEST(HighlightFilter, WalkConstantsFollowTheRadiusRegimes)
{
    struct Row {
        double pixelSize, radius;
        int n;
        double weight, decay;
    };
    const Row rows[] = {
        {1, 20, 7, 2.0 / 140, 0.95}, {1, 0.5, 4, 1, 0},  {1, 0.1, 4, 2, 0},
        {1, 0, 7, 2, 0},             {0.5, 2, 1, 0.5, 0.75},
    };
    for (const Row& r : rows) {
        const WalkConstants c = walkConstants(r.pixelSize, r.radius, r.n);
        EXPECT_DOUBLE_EQ(c.weight, r.weight) << r.radius;
        EXPECT_DOUBLE_EQ(c.decay, r.decay) << r.radius;
    }
}

// The chunks of one phase run side by side: the pixels their lines deposit into must be
// disjoint, for directions along the axes (whole edges collinear with F), diagonals, F close
// to the image and pixel aspects.
TEST(HighlightFilter, ChunksOfOnePhaseNeverTouchTheSamePixel)
{
    struct Case {
        int width, height;
        double theta, pixelSizeX, pixelSizeY;
    };
    const Case cases[] = {
        {200, 120, 0, 1, 1},         {200, 120, kPi / 2, 1, 1}, {120, 200, kPi / 4, 1, 1},
        {150, 150, 2.2, 2, 1},       {180, 90, -1.0, 1, 0.5},   {160, 100, 3.3, 0.001, 0.001},
        {160, 100, 0.7, 1e-5, 1e-5}, {90, 60, kPi, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " at " << c.theta);
        const FarPoint far = farPoint(c.theta, c.pixelSizeX, c.pixelSizeY);
        std::vector<StreakLine> lines(maxStreakLines(c.width, c.height));
        std::vector<int> starts(lines.size() + 1);
        const int count = collectStreakLines(c.width, c.height, far, lines.data());
        // Narrow chunks, so that small images have many.
        const int chunks =
            scheduleStreakLines(c.width, c.height, far, lines.data(), count, starts.data(), 8);
        ASSERT_EQ(starts[chunks], count);
        std::vector<int> owner(std::size_t(c.width) * c.height * 2, -1);   // by phase
        for (int chunk = 0; chunk < chunks; ++chunk) {
            std::set<int> touched;
            for (int i = starts[chunk]; i < starts[chunk + 1]; ++i) {
                const long long dx = lines[i].x - far.x;
                const long long dy = lines[i].y - far.y;
                auto touch = [&](double along, long long fixed, bool rowsWalk) {
                    const double g = std::floor(along);
                    const int limit = rowsWalk ? c.width : c.height;
                    if (!(g >= 0 && g < limit))
                        return;
                    for (int k : {int(g), std::min(int(g) + 1, limit - 1)})
                        touched.insert(rowsWalk ? int(fixed) * c.width + k
                                                : k * c.width + int(fixed));
                };
                if (std::llabs(dx) <= std::llabs(dy))
                    for (long long r = std::clamp<long long>(far.y, 0, c.height - 1);;
                         r += dy >= 0 ? 1 : -1) {
                        touch(double(r - lines[i].y) * double(dx) / double(dy) + lines[i].x, r, true);
                        if (r == lines[i].y)
                            break;
                    }
                else
                    for (long long col = std::clamp<long long>(far.x, 0, c.width - 1);;
                         col += dx >= 0 ? 1 : -1) {
                        touch(double(col - far.x) * double(dy) / double(dx) + double(far.y), col, false);
                        if (col == lines[i].x)
                            break;
                    }
            }
            for (int pixel : touched) {
                int& who = owner[std::size_t(pixel) * 2 + chunk % 2];
                ASSERT_EQ(who, -1) << "chunks " << who << " and " << chunk << " share pixel "
                                   << pixel;
                who = chunk;
            }
        }
        if (c.pixelSizeX >= 0.001) {
            EXPECT_GT(chunks, 2);
        }
    }
}

// The chunks of a phase in any order, on one thread or on the pool, give the same bits.
TEST(HighlightFilter, TheOrderOfTheJobsChangesNoBit)
{
    for (const StreakSettings& s : {StreakSettings{20, 7, 0, 1, 1}, StreakSettings{6, 4, 0.4, 2, 1}}) {
        const TestImage original = noiseLight(301, 203, 11);   // several chunks per phase
        TestImage forward = original;
        TestImage backward = original;
        TestImage pooled = original;
        OrderedHost forwardHost(false);
        OrderedHost backwardHost(true);
        QuorvaneHost poolHost("", "", "", 1, 0, 0);
        runStreaks(forwardHost, forward, s);
        runStreaks(backwardHost, backward, s);
        runStreaks(poolHost, pooled, s);
        EXPECT_EQ(0, std::memcmp(forward.pixels.data(), backward.pixels.data(),
                                 forward.pixels.size() * sizeof(PixelFloat255)));
        EXPECT_EQ(0, std::memcmp(forward.pixels.data(), pooled.pixels.data(),
                                 forward.pixels.size() * sizeof(PixelFloat255)));
    }
}

// The AVX code (where the processor has it) and the plain code give the same bits, on walks
// along rows and along columns.
TEST(HighlightFilter, TheWidthOfTheVectorsChangesNoBit)
{
    for (const StreakSettings& s : {StreakSettings{20, 7, 0, 1, 1}, StreakSettings{6, 4, 0.4, 2, 1}}) {
        const TestImage original = noiseLight(97, 61, 13);
        TestImage wide = original;
        TestImage plain = original;
        StreakSettings plainSettings = s;
        plainSettings.wideVectors = false;
        QuorvaneHost host("", "", "", 1, 0, 0);
        runStreaks(host, wide, s);
        runStreaks(host, plain, plainSettings);
        EXPECT_EQ(0, std::memcmp(wide.pixels.data(), plain.pixels.data(),
                                 wide.pixels.size() * sizeof(PixelFloat255)));
    }
}

// At the defaults the far point lies about a million pixels away: the products of the line
// formula exceed 32 bits and must stay exact.
TEST(HighlightFilter, TheFarPointLiesAMillionPixelsAway)
{
    const FarPoint far = farPoint(6.283185307179586 / 7, 1, 1);
    EXPECT_EQ(far.x, static_cast<long long>(std::sin(6.283185307179586 / 7) * 999999));
    EXPECT_EQ(far.y, static_cast<long long>(std::cos(6.283185307179586 / 7) * 999999));
    // Absurd pixel sizes stay inside 64 bits.
    const FarPoint huge = farPoint(1, 1e300, -1e300);
    EXPECT_EQ(huge.x, -1000000000000LL);
    EXPECT_EQ(huge.y, 1000000000000LL);
    const FarPoint nan = farPoint(std::nan(""), 1, 1);
    EXPECT_EQ(nan.x, 0);
    EXPECT_EQ(nan.y, 0);
}

} // namespace
} // namespace quorvane::highlighttest
