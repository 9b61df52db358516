// The command run as a script runs it, on the probe plug-in: an identity effect that records
// what the host handed it. These check the command's own work: files at the boundary, how
// values are stored, the host it simulates, sequences, exit codes and messages, and that a
// failed or interrupted render leaves nothing under the output name.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <zlib.h>

#include "CommandTestSupport.h"
#include "FileSamples.h"
#include "ImageFile.h"
#include "TestDirectory.h"

namespace quorvane {
namespace {

using testing::CommandResult;
using testing::describe;

class ProbeCommand : public ::testing::Test {
protected:
    // Runs the command with the test directory as its working directory, so every relative name in
    // the arguments resolves there. It also sets QUORVANE_PROBE_RECORD so the probe plug-in writes
    // its record to record.txt, which is where record() reads it. The options are taken by value,
    // so a caller's interruptWhen or signal is kept and only these two settings are added.
    CommandResult run(std::vector<std::string> arguments, testing::RunOptions options = {})
    {
        options.directory = dir.path();
        options.environment.push_back("QUORVANE_PROBE_RECORD=" + dir.file("record.txt"));
        return testing::runQuorvane(arguments, options);
    }

    // render PROBE ARGS...
    CommandResult render(std::vector<std::string> arguments)
    {
        // Prepends the command, the probe library's path and -q, so a test passes only the render
        // options, such as {"-i", "in.png", "-o", "out.png"}.
        arguments.insert(arguments.begin(), {"render", PROBE_PLUGIN, "-q"});
        return run(arguments);
    }

    // Parses record.txt into a map of each line's first word to the rest of that line, so a line
    // "layer 200 120" gives r["layer"] == "200 120". Each render rewrites the file, so the map
    // reflects the latest render that reached the probe. A missing file gives an empty map. A line
    // with no space wraps blank + 1 to zero, making the whole line both key and value. A repeated
    // key keeps its last value.
    std::map<std::string, std::string> record()
    {
        std::ifstream in(dir.file("record.txt"));
        std::map<std::string, std::string> fields;
        std::string line;
        while (std::getline(in, line)) {
            const auto blank = line.find(' ');
            fields[line.substr(0, blank)] = line.substr(blank + 1);
        }
        return fields;
    }

    void writeInput(const std::string& name, const ImageBuffer& image) { writeImage(dir.file(name), image); }

    testing::TestDirectory dir;
};

// One round-trip case: the file extension chosen for the input and output and the bit depth of the
// pattern written.
struct FormatCase {
    const char* extension;
    int depth;
};

// Runs the round-trip test once for each FormatCase listed in INSTANTIATE_TEST_SUITE_P below, with
// the fixture's directory and helpers.
class ProbeRoundTrip : public ProbeCommand, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ProbeRoundTrip, AnIdentityEffectGivesBackTheInputFile)
{
    const std::string in = std::string("in.") + GetParam().extension;
    const std::string out = std::string("out.") + GetParam().extension;
    // Odd sizes such as 61 x 37 catch row-stride or padding slips that an even size could hide.
    const ImageBuffer image = testing::patternImage(61, 37, GetParam().depth);
    writeInput(in, image);
    const CommandResult result = render({"-i", in, "-o", out});
    ASSERT_EQ(result.status, 0) << describe(result);
    // Exact equality: for every format and depth, the identity effect plus the write must
    // reproduce the pixels read in, with no rounding.
    EXPECT_TRUE(readImage(dir.file(out)) == image);
}

INSTANTIATE_TEST_SUITE_P(Formats, ProbeRoundTrip,
                         ::testing::Values(FormatCase{"png", 8}, FormatCase{"png", 16}, FormatCase{"tif", 8},
                                           FormatCase{"tif", 16}, FormatCase{"tif", 32}, FormatCase{"exr", 32}),
                         [](const auto& info) {
                             // Gives each instance a readable name, such as png8 or tif32, built
                             // from the extension and depth.
                             return std::string(info.param.extension) + std::to_string(info.param.depth);
                         });

// The grey level at pixel (x, y). In the 9 x 5 images below it goes up to 8 × 16 + 4 = 132, so it
// never wraps.
unsigned char greyValue(int x, int y, int)
{
    return static_cast<unsigned char>(x * 16 + y);
}

unsigned char rgbValue(int x, int y, int c)
{
    // Channel c of pixel (x, y). At x = 8, y = 4, c = 2 the sum is 160 + 12 + 140 = 312, which
    // wraps to 56 in the cast. Writer and check both call this function, so they wrap alike.
    return static_cast<unsigned char>(x * 20 + y * 3 + c * 70);
}

TEST_F(ProbeCommand, GreyAndRgbInputsWithoutAlphaAreExpandedAndOpaque)
{
    // The true flag selects a one-channel grey PNG and false an RGB one. Neither has alpha, so the
    // command must add an opaque alpha and, for grey, copy the level into all three colours.
    testing::writeOpaquePng(dir.file("grey.png"), 9, 5, true, greyValue);
    testing::writeOpaquePng(dir.file("rgb.png"), 9, 5, false, rgbValue);
    ASSERT_EQ(render({"-i", "grey.png", "-o", "grey-out.png"}).status, 0);
    ASSERT_EQ(render({"-i", "rgb.png", "-o", "rgb-out.png"}).status, 0);
    const ImageBuffer grey = readImage(dir.file("grey-out.png"));
    const ImageBuffer rgb = readImage(dir.file("rgb-out.png"));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) {
            const Pixel8 g = grey.row<Pixel8>(y)[x];
            EXPECT_EQ(g.alpha(), 255);
            EXPECT_EQ(g.red(), greyValue(x, y, 0));
            EXPECT_EQ(g.green(), greyValue(x, y, 0));
            EXPECT_EQ(g.blue(), greyValue(x, y, 0));
            const Pixel8 c = rgb.row<Pixel8>(y)[x];
            EXPECT_EQ(c.alpha(), 255);
            EXPECT_EQ(c.red(), rgbValue(x, y, 0));
            EXPECT_EQ(c.blue(), rgbValue(x, y, 2));
        }
}

TEST_F(ProbeCommand, RenderDepthFollowsTheInputUnlessGiven)
{
    writeInput("in.png", testing::patternImage(8, 4, 8));
    // An 8-bit input rendered with --depth 16 must come out as 16-bit, whatever the input depth.
    ASSERT_EQ(render({"-i", "in.png", "-o", "deep.tif", "--depth", "16"}).status, 0);
    const ImageBuffer deep = readImage(dir.file("deep.tif"));
    const ImageBuffer input = readImage(dir.file("in.png"));
    EXPECT_EQ(deep.depth(), 16);
    // The 8-to-16-bit mapping is round(v × 32768 / 255) with halves rounded up. For example, v =
    // 255 gives (16711680 + 255) / 510 = 32768, and v = 1 gives 65791 / 510 = 129.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(deep.row<Pixel16>(1)[x].green(), (input.row<Pixel8>(1)[x].green() * 65536 + 255) / 510);
    // The sample frame renders at 8 bits, in float for EXR.
    ASSERT_EQ(render({"-o", "sample.exr"}).status, 0);
    // With no -i, the built-in sample frame renders at 8 bits, and writing it as EXR turns it into
    // float, so the file reads back at depth 32.
    EXPECT_EQ(readImage(dir.file("sample.exr")).depth(), 32);
}

TEST_F(ProbeCommand, ValuesAreStoredAsTheHostHandsThemOver)
{
    writeInput("in.png", testing::patternImage(100, 60, 8));
    const CommandResult result =
        render({"-i", "in.png", "-o", "out.png", "--downsample", "2", "--set", "strength=3.25", "--set",
                "旋转=45.5", "--set", "103=1", "--set", "Choice=3", "--set", "centre=100,50", "--set", "tint=1,0.5,0"});
    ASSERT_EQ(result.status, 0) << describe(result);
    auto r = record();
    EXPECT_EQ(r["strength"], "3.25");
    // Angles reach the plug-in as 16.16 fixed point: 45.5 × 65536 = 2981888.
    EXPECT_EQ(r["turn"], "2981888");            // round(45.5 × 65536)
    EXPECT_EQ(r["check"], "1");
    EXPECT_EQ(r["choice"], "3");
    // Points are given in full-resolution pixels and scaled by the downsample before conversion to
    // fixed point. For example, x = 100 gives 100 × 1/2 × 65536 = 3276800.
    EXPECT_EQ(r["centre"], "3276800 1638400");  // round(100 × 1/2 × 65536), round(50 × 1/2 × 65536)
    // Colour components between 0 and 1 are scaled to 0..255 and rounded half up: 0.5 × 255 =
    // 127.5 gives 128.
    EXPECT_EQ(r["tint"], "255 128 0");          // round(0.5 × 255)
    EXPECT_EQ(r["layer"], "200 120");           // the full-resolution layer
    EXPECT_EQ(r["downsample"], "1/2 1/2");

    // Defaults as registered: a point at its percentage of the full-resolution layer.
    ASSERT_EQ(render({"-i", "in.png", "-o", "out.png", "--downsample", "2,1"}).status, 0);
    r = record();
    EXPECT_EQ(r["strength"], "2.5");
    // The turn default of 45 degrees in fixed point: 45 × 65536 = 2949120.
    EXPECT_EQ(r["turn"], "2949120");
    EXPECT_EQ(r["choice"], "2");
    // 50% of 200 at half horizontal resolution, 25% of 60 at full.
    EXPECT_EQ(r["centre"], std::to_string(50 * 65536) + " " + std::to_string(15 * 65536));
    EXPECT_EQ(r["downsample"], "1/2 1/1");
}

TEST_F(ProbeCommand, ValuesOutsideTheValidRangeAreClampedWithAWarning)
{
    writeInput("in.png", testing::patternImage(40, 20, 8));
    const CommandResult result =
        render({"-i", "in.png", "-o", "out.png", "--set", "strength=20", "--set", "centre=-5,10"});
    ASSERT_EQ(result.status, 0) << describe(result);
    // A value outside the valid range is not an error: the render still exits 0, with one warning
    // per clamped value naming the range and the value used.
    EXPECT_NE(result.err.find("warning: strength: 20 is outside the valid range 0 to 10, using 10"), std::string::npos)
        << result.err;
    // The valid range of a point's x follows the layer width, 0 to 40 here, not a fixed slider
    // range.
    EXPECT_NE(result.err.find("warning: centre x: -5 is outside the valid range 0 to 40, using 0"), std::string::npos)
        << result.err;
    auto r = record();
    EXPECT_EQ(r["strength"], "10");
    // x is clamped to 0, and y stays at 10, which is 10 × 65536 = 655360 in fixed point.
    EXPECT_EQ(r["centre"], "0 655360");
}

TEST_F(ProbeCommand, TheHostItSimulates)
{
    writeInput("in.png", testing::patternImage(30, 20, 8));
    // With no host options, the host is reported as FXTC 12.5, using the smart render path,
    // iteration 1 and square pixels.
    ASSERT_EQ(render({"-i", "in.png", "-o", "ae.png"}).status, 0);
    auto r = record();
    EXPECT_EQ(r["application"], "FXTC");
    EXPECT_EQ(r["version"], "12.5");
    EXPECT_EQ(r["path"], "smart");
    EXPECT_EQ(r["iteration"], "1");
    EXPECT_EQ(r["aspect"], "1/1");

    // Premiere as the host, 0 threads, the legacy path and a pixel aspect of 0.9. The probe sees
    // these as PrMr 12.4, legacy, iteration 0 and the ratio 9/10.
    ASSERT_EQ(render({"-i", "in.png", "-o", "pr.png", "--host", "premiere", "--threads", "0", "--render", "legacy",
                      "--pixel-aspect", "0.9"}).status, 0);
    r = record();
    EXPECT_EQ(r["application"], "PrMr");
    EXPECT_EQ(r["version"], "12.4");
    EXPECT_EQ(r["path"], "legacy");
    EXPECT_EQ(r["iteration"], "0");
    EXPECT_EQ(r["aspect"], "9/10");
    // None of these host settings may change an identity render's pixels.
    EXPECT_TRUE(readImage(dir.file("pr.png")) == readImage(dir.file("ae.png")));
}

TEST_F(ProbeCommand, ExtraLayersOfAnySize)
{
    writeInput("in.png", testing::patternImage(30, 20, 8));
    writeInput("map.tif", testing::patternImage(12, 8, 16));   // converted to the render depth
    ASSERT_EQ(render({"-i", "in.png", "-o", "out.png", "--layer", "extra=map.tif"}).status, 0);
    // A layer of another size than the input, 12 x 8 against 30 x 20, reaches the plug-in at its
    // own size.
    EXPECT_EQ(record()["extra"], "12 8");
    ASSERT_EQ(render({"-i", "in.png", "-o", "out.png"}).status, 0);
    // With no --layer given, the layer control still reports a layer, of size 0 x 0.
    EXPECT_EQ(record()["extra"], "0 0");
}

TEST_F(ProbeCommand, SequencesRenderEachFrameAtItsTime)
{
    writeInput("in.01.png", testing::patternImage(10, 6, 8));
    writeInput("in.02.png", testing::patternImage(6, 10, 8));
    // Input patterns use # for each digit and output patterns use printf's %04d, so frame 1 reads
    // in.01.png and writes out.0001.png. Each frame keeps its own size (10 x 6, then 6 x 10).
    CommandResult result = render({"-i", "in.##.png", "-o", "out.%04d.png", "--frames", "1-2"});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_TRUE(readImage(dir.file("out.0001.png")) == readImage(dir.file("in.01.png")));
    EXPECT_TRUE(readImage(dir.file("out.0002.png")) == readImage(dir.file("in.02.png")));
    EXPECT_NE(result.err.find("probe: 2 frames rendered, 0 skipped"), std::string::npos) << result.err;
    // The record holds the last frame rendered, frame 2. The frames value of 3 is one past the
    // largest frame listed, frames 0 to 2.
    EXPECT_EQ(record()["time"], "2 1 30");   // the last frame: time 2 in steps of 1 at 30 a second
    EXPECT_EQ(record()["frames"], "3");

    // A still input on every frame of a shard; existing frames skipped.
    writeInput("still.png", testing::patternImage(10, 6, 8));
    // Shard 2/3 of frames 1 to 6 renders frames 3 and 4, the middle third, as the checks below
    // show. The same still input feeds every frame.
    result = render({"-i", "still.png", "-o", "s.####.png", "--frames", "1-6", "--shard", "2/3"});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_TRUE(std::filesystem::exists(dir.file("s.0003.png")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("s.0004.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.0002.png")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("s.0005.png")));
    // Frames 3 and 4 already exist from the shard run, so only frame 5 renders, and the record
    // then shows time 5.
    result = render({"-i", "still.png", "-o", "s.####.png", "--frames", "3-5", "--skip-existing"});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_NE(result.err.find("1 frame rendered, 2 skipped"), std::string::npos) << result.err;
    EXPECT_EQ(record()["time"], "5 1 30");
}

// One refused command line and a piece of the one-line message it must print.
struct UsageCase {
    std::vector<std::string> arguments;
    std::string message;
};

// Every one: exit 2, one line naming the problem, no output file.
TEST_F(ProbeCommand, UsageErrors)
{
    writeInput("in.png", testing::patternImage(30, 20, 8));
    // A valid PNG signature followed by junk, so the file is recognised as PNG but fails to
    // decode.
    testing::writeBytes(dir.file("broken.png"), "\x89PNG\r\n\x1a\n broken");
    // One pixel wider than the widest image the command accepts, going by the message expected
    // below.
    testing::writeOpaquePng(dir.file("wide.png"), 30001, 1, true, greyValue);
    // A directory given as the input, which must be refused as a directory rather than opened.
    std::filesystem::create_directory(dir.file("adir"));
    const std::string probe = PROBE_PLUGIN;
    const UsageCase cases[] = {
        {{"render", "nosuch", "-o", "out.png"}, "unknown effect 'nosuch'"},
        {{"render", "/no/such/plugin.so", "-o", "out.png"}, "no plug-in library at /no/such/plugin.so"},
        {{"render", dir.file("in.png"), "-o", "out.png"}, "not a loadable plug-in library"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--set", "nosuch=1"}, "probe has no control 'nosuch'"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--set", "strength=much"}, "bad value 'much' for strength"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--set", "choice=4"}, "choice has no item 4 (its items are 1 to 3)"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--set", "extra=in.png"}, "extra is a layer control"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--layer", "strength=in.png"}, "strength is not a layer control"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--set", "strength"}, "expected NAME=VALUE"},
        {{"render", probe, "-i", "missing.png", "-o", "out.png"}, "missing.png: cannot open (No such file or directory)"},
        {{"render", probe, "-i", "broken.png", "-o", "out.png"}, "broken.png: not a valid PNG file"},
        {{"render", probe, "-i", "wide.png", "-o", "out.png"}, "30001 x 1 pixels is too large"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--layer", "extra=missing.png"}, "missing.png: cannot open"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--depth", "32"}, "PNG cannot hold float pixels"},
        {{"render", probe, "-i", "in.png", "-o", "out.exr", "--depth", "8"}, "EXR is written as float only, not 8-bit"},
        {{"render", probe, "-i", "in.png", "-o", "out.jpg"}, "unknown output format"},
        {{"render", probe, "-i", "in.png", "-o", "out.tif", "--depth", "32", "--render", "legacy"}, "the legacy render has no float pixels"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--depth", "12"}, "--depth"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--threads", "-1"}, "--threads"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--host", "nuke"}, "--host"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--downsample", "0"}, "bad --downsample '0'"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--pixel-aspect", "1/0"}, "bad --pixel-aspect '1/0'"},
        {{"render", probe, "-i", "in.png", "-o", "out.####.png"}, "say which frames with --frames"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--frames", "1-3"}, "--frames needs a frame pattern"},
        {{"render", probe, "-i", "in.png", "-o", "out.####.png", "--frames", "3-1"}, "bad frame list '3-1'"},
        {{"render", probe, "-i", "in.png", "-o", "out.####.png", "--frames", "1-3", "--shard", "4/3"}, "bad shard '4/3'"},
        {{"render", probe, "-i", "in.png"}, "--output is required"},
        // Slips a new user makes, each named with what to do instead; all refused before rendering.
        {{"render", probe, "-i", "", "-o", "out.png"}, "--input is empty (leave -i out to render the built-in sample frame)"},
        {{"render", probe, "-i", "in.png", "-o", "out.####.png", "--frames", ""}, "--frames is empty"},
        {{"render", probe, "-i", "in.png", "-o", "out.####.png", "--frames", "9223372036854775806-9223372036854775807"},
         "frame numbers go from 0 to 9999999"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--threads", "abc"}, "'abc': expected a whole number from 0 to 64"},
        {{"render", probe, "-i", "in.png", "-i", "in.png", "-o", "out.png"}, "--input is given more than once"},
        {{"render", probe, "in.png", "-o", "out.png"}, "unexpected argument 'in.png': did you mean -i in.png?"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--set", "strength", "3"},
         "write --set NAME=VALUE, such as --set strength=3"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--bogus"}, "unknown option '--bogus'"},
        {{"render", probe, "-i", "adir", "-o", "out.png"}, "adir: is a directory"},
        {{"render", probe, "-i", "in.png", "-o", "nofolder/out.png"}, "nofolder/out.png: cannot write here (No such file or directory)"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--set", "strength=nan"}, "bad value 'nan' for strength"},
        {{"render", probe, "-i", "in.png", "-o", "out.png", "--set", "strength=" + std::string(100000, '7') + "x"},
         "(100001 characters)"},
        {{"controls"}, "EFFECT is required"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{}, "A subcommand is required"},
    };
    for (const UsageCase& c : cases) {
        // run, not render, so each case gives its command line whole, including cases with no
        // plug-in or no command at all.
        const CommandResult result = run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.message << "\n" << describe(result);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << describe(result);
        // Exactly one newline on standard error: a single line, with no extra usage text.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << describe(result);
        EXPECT_TRUE(result.out.empty()) << describe(result);
    }
    // After every case, only the four prepared entries remain. There is no record.txt, so the
    // probe never rendered, and no output or partial file was left behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"adir", "broken.png", "in.png", "wide.png"}));
}

TEST_F(ProbeCommand, APluginErrorExitsOneAndKeepsWhatWasThere)
{
    writeInput("in.png", testing::patternImage(30, 20, 8));
    testing::writeBytes(dir.file("out.png"), "an older file");
    // error=4 makes the probe fail its render, which is reported with exit 1 and the probe's error
    // text.
    CommandResult result = render({"-i", "in.png", "-o", "out.png", "--set", "error=4"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quorvane: probe failed: out of memory (4)\n");
    // The file already under the output name keeps its old bytes when the render fails.
    EXPECT_EQ(testing::readBytes(dir.file("out.png")), "an older file");

    // A refusal the user did not ask for is the plug-in's error, not an interruption.
    result = render({"-i", "in.png", "-o", "other.png", "--set", "error=517"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "quorvane: probe failed: render interrupted (517)\n");

    // In a sequence, the message names the failing frame.
    result = render({"-i", "in.png", "-o", "seq.####.png", "--frames", "1-2", "--set", "error=516"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("probe failed on frame 1: bad callback parameter"), std::string::npos) << result.err;
    // other.png and all seq files are absent: no failed frame leaves a file. record.txt exists
    // because the probe ran.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.png", "out.png", "record.txt"}));
}

TEST_F(ProbeCommand, CtrlCStopsTheRenderCleanly)
{
    writeInput("in.png", testing::patternImage(30, 20, 8));
    testing::RunOptions options;
    // The probe writes its record just before it starts its progress calls.
    options.interruptWhen = [this] { return std::filesystem::exists(dir.file("record.txt")); };
    // run rather than render, because the options with interruptWhen must be passed.
    const CommandResult result =
        run({"render", PROBE_PLUGIN, "-i", "in.png", "-o", "out.png", "--set", "spin=60000"}, options);
    // 130 is 128 + SIGINT (2), the usual status of a command stopped by Ctrl-C.
    EXPECT_EQ(result.status, 130) << describe(result);
    EXPECT_EQ(result.err, "quorvane: interrupted\n");
    // Only the input and the probe's record remain: there is no out.png and no other file left
    // from the stopped write.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.png", "record.txt"}));
}

// The layer lasts up to the largest frame of the whole list, whatever its order and whichever
// shard renders: every frame lies inside its layer and shards of one job agree. Listed twice,
// a frame renders once.
TEST_F(ProbeCommand, TheLayerLastsUpToTheLargestFrameListed)
{
    writeInput("still.png", testing::patternImage(10, 6, 8));
    // Frame 20 is listed first but the layer still lasts 21 frames. The record shows frame 3,
    // which rendered after frame 20, so frames render in the order listed.
    CommandResult result = render({"-i", "still.png", "-o", "a.####.png", "--frames", "20,1-3"});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(record()["frames"], "21");
    EXPECT_EQ(record()["time"], "3 1 30");
    // This shard of 1-3,20 may not hold frame 20, yet it reports the same 21-frame layer as the
    // full job.
    result = render({"-i", "still.png", "-o", "b.####.png", "--frames", "1-3,20", "--shard", "1/2"});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(record()["frames"], "21");
    // Frames 1 and 2 are each listed twice but render once each, hence 2 frames rendered.
    result = render({"-i", "still.png", "-o", "c.####.png", "--frames", "1-2,2,1"});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_NE(result.err.find("probe: 2 frames rendered, 0 skipped"), std::string::npos) << result.err;
}

// A closed terminal or ssh session (SIGHUP) and SIGQUIT stop the command like SIGTERM: with
// 128 + the signal and no half-written file, hidden or not.
TEST_F(ProbeCommand, HangUpAndQuitLeaveNothingBehind)
{
    writeInput("in.png", testing::patternImage(30, 20, 8));
    for (const int signal : {SIGHUP, SIGQUIT, SIGTERM}) {
        // Each run needs its own record.txt, or the predicate would fire at once on the record
        // left by the previous signal's run.
        std::filesystem::remove(dir.file("record.txt"));
        testing::RunOptions options;
        options.signal = signal;
        options.interruptWhen = [this] { return std::filesystem::exists(dir.file("record.txt")); };
        const CommandResult result =
            run({"render", PROBE_PLUGIN, "-q", "-i", "in.png", "-o", "out.png", "--set", "spin=60000"}, options);
        // For example, SIGHUP (1) gives 129, SIGQUIT (3) gives 131 and SIGTERM (15) gives 143.
        EXPECT_EQ(result.status, 128 + signal) << describe(result);
        // Ends with the signal number, so a failing check names the signal.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.png", "record.txt"})) << signal;
    }
}

TEST_F(ProbeCommand, CtrlCWhileWaitingForAFifosWriterIsAnInterruption)
{
    // No writer ever opens this FIFO, so the command's open of f.png waits until it is
    // interrupted.
    ASSERT_EQ(::mkfifo(dir.file("f.png").c_str(), 0600), 0);
    testing::RunOptions options;
    const auto start = std::chrono::steady_clock::now();
    // The interrupt condition is time alone, 300 ms after the start, because the probe never runs
    // and so writes no record to wait for.
    options.interruptWhen = [start] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); };
    const CommandResult result = run({"render", PROBE_PLUGIN, "-q", "-i", "f.png", "-o", "out.png"}, options);
    EXPECT_EQ(result.status, 130) << describe(result);
    // Stopping while still opening the input counts as an interruption, exit 130, not an input
    // error.
    EXPECT_EQ(result.err, "quorvane: interrupted\n");
}

// Read once into memory: standard input ("-"), a pipe or a FIFO works like a file.
TEST_F(ProbeCommand, InputFromStandardInputOrAFifo)
{
    const ImageBuffer image = testing::patternImage(13, 7, 8);
    writeInput("in.png", image);
    testing::RunOptions options;
    // Feeds in.png as the command's standard input, which -i - reads.
    options.standardInput = dir.file("in.png");
    CommandResult result = run({"render", PROBE_PLUGIN, "-q", "-i", "-", "-o", "stdin.png"}, options);
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_TRUE(readImage(dir.file("stdin.png")) == image);

    ASSERT_EQ(::mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
    const std::string bytes = testing::readBytes(dir.file("in.png"));
    // Opening a FIFO for writing waits for a reader, so the bytes are written on a thread while
    // the command reads them. The join must come after the render and before the test ends,
    // because the lambda refers to locals.
    std::thread writer([&] { testing::writeBytes(dir.file("fifo.png"), bytes); });
    result = render({"-i", "fifo.png", "-o", "fifo-out.png"});
    writer.join();
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_TRUE(readImage(dir.file("fifo-out.png")) == image);
}

TEST_F(ProbeCommand, OutputNamesAsLongAsTheFileSystemTakes)
{
    writeInput("in.png", testing::patternImage(5, 3, 8));
    // 251 + 4 = 255 characters, the usual limit for one file name on common Linux file systems.
    const std::string name = std::string(251, 'a') + ".png";
    const CommandResult result = render({"-i", "in.png", "-o", name});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_TRUE(std::filesystem::exists(dir.file(name)));
}

// Without --depth, a format that cannot hold the render's depth gets the nearest it holds, with
// a note; the render itself keeps the input's depth.
TEST_F(ProbeCommand, AnOutputFormatGetsTheNearestDepthItHolds)
{
    const ImageBuffer eight = testing::patternImage(11, 7, 8);
    writeInput("in.png", eight);
    // No --depth is given and EXR holds no 8-bit pixels, so the 8-bit render is written as float,
    // with one note line.
    CommandResult result = render({"-i", "in.png", "-o", "out.exr"});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(result.err, "quorvane: note: EXR holds no 8-bit pixels: the 8-bit render is written as float\n");
    // The expected file is built by converting the input to float and writing it as EXR too, so
    // both sides pass through the same EXR writer and reader before the comparison.
    writeInput("expected.exr", convertDepth(eight, 32));
    EXPECT_TRUE(readImage(dir.file("out.exr")) == readImage(dir.file("expected.exr")));

    const ImageBuffer floats = testing::patternImage(11, 7, 32);
    writeInput("in.exr", floats);
    // A float input into PNG is written as 16-bit, with values held to 0..1, as the note says.
    result = render({"-i", "in.exr", "-o", "out.png"});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(result.err,
              "quorvane: note: PNG holds no float pixels: the float render is written as 16-bit (values held to 0..1)\n");
    EXPECT_TRUE(readImage(dir.file("out.png")) == convertDepth(floats, 16));
}

TEST_F(ProbeCommand, NewUsersAreAnswered)
{
    writeInput("in.png", testing::patternImage(5, 3, 8));
    // run, not render: these commands take no plug-in.
    CommandResult result = run({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "quorvane 1.2.7\n");
    result = run({"help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("render"), std::string::npos) << describe(result);
    result = run({"help", "render"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--skip-existing"), std::string::npos) << describe(result);

    // Option values in any case, as effect names.
    result = render({"-i", "in.png", "-o", "pr.png", "--host", "PREMIERE", "--render", "Legacy"});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(record()["application"], "PrMr");
    EXPECT_EQ(record()["path"], "legacy");

    // pr.png was written by the render just above, so --skip-existing leaves it, exits 0 and says
    // so on one line.
    result = render({"-i", "in.png", "-o", "pr.png", "--skip-existing"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "quorvane: pr.png exists, skipped\n");

    writeInput("a.png", testing::patternImage(4, 2, 8));
    // extra is given twice: the last one, a.png, is used with a warning, so the probe sees a 4 x 2
    // layer.
    result = render({"-i", "in.png", "-o", "out.png", "--layer", "extra=in.png", "--layer", "extra=a.png"});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(result.err, "quorvane: warning: --layer extra given more than once: using 'a.png'\n");
    EXPECT_EQ(record()["extra"], "4 2");
}

// The host's own shortage of memory is exit 1 like the plug-in's, said as "out of memory: ...".
TEST_F(ProbeCommand, RunningOutOfMemoryIsExitOne)
{
#if defined(__SANITIZE_ADDRESS__)
    // Skipped under AddressSanitizer, which needs more address space than the limit below leaves.
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
    // A header of 10000 x 10000 pixels: 400 MB to hold, in a process limited to 300 MB.
    testing::writeOpaquePng(dir.file("header.png"), 1, 1, true, greyValue);
    std::string bytes = testing::readBytes(dir.file("header.png"));
    testing::RunOptions options;
    // 300 << 20 bytes is 300 MiB of address space, below the 10000 × 10000 × 4 = 400,000,000 bytes
    // the image needs.
    options.addressSpaceLimit = 300L << 20;
    std::string lying = bytes;   // width and height in IHDR, then its CRC
    const unsigned char size[8] = {0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10};
    // After the 8-byte PNG signature come the 4-byte IHDR length and the 4-byte type, so width and
    // height are the big-endian words at offsets 16 and 20.
    lying.replace(16, 8, reinterpret_cast<const char*>(size), 8);
    // A PNG chunk's CRC covers its type and data: 4 + 13 = 17 bytes of IHDR starting at offset 12.
    // crc32(0, nullptr, 0) gives zlib's starting value.
    const unsigned long crc = ::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const unsigned char*>(lying.data() + 12), 17);
    const unsigned char crcBytes[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                       static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    // The CRC follows the data at 12 + 17 = 29 and is stored big-endian. Without it the file would
    // fail as an invalid PNG before any allocation.
    lying.replace(29, 4, reinterpret_cast<const char*>(crcBytes), 4);
    testing::writeBytes(dir.file("big.png"), lying);
    const CommandResult result = run({"render", PROBE_PLUGIN, "-q", "-i", "big.png", "-o", "out.png"}, options);
    EXPECT_EQ(result.status, 1) << describe(result);
    // The host's own allocation failure is reported with exit 1, naming the size and depth it
    // tried to allocate.
    EXPECT_EQ(result.err, "quorvane: out of memory: allocating a 10000 x 10000 8-bit image\n");
#endif
}

TEST_F(ProbeCommand, DescribesAPluginGivenByPath)
{
    CommandResult result = run({"controls", PROBE_PLUGIN});
    ASSERT_EQ(result.status, 0) << describe(result);
    std::istringstream lines(result.out);
    std::string header, strength, turn;
    std::getline(lines, header);
    std::getline(lines, strength);
    std::getline(lines, turn);
    // find(...) == 0 checks that the line begins with this text, so the trailing columns may vary.
    EXPECT_EQ(header.find("ID   NAME      INDEX  KIND      LABEL     KEY       DEFAULT"), 0u) << header;
    EXPECT_EQ(strength.find("101  strength  1      float     Strength  Strength  2.5"), 0u) << strength;
    // The slider range, then the valid range, then the precision, found anywhere on the strength
    // row.
    EXPECT_NE(strength.find("0 to 10      0 to 10           2"), std::string::npos) << strength;
    EXPECT_EQ(turn.find("102  turn      2      angle     Turn      旋转      45 deg"), 0u) << turn;
    // Popup items are listed as number and name pairs.
    EXPECT_NE(result.out.find("1 A, 2 B, 3 C"), std::string::npos);

    result = run({"controls", PROBE_PLUGIN, "--json"});
    ASSERT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("{\"id\": 102, \"name\": \"turn\", \"index\": 2, \"kind\": \"angle\", \"label\": \"Turn\", "
                              "\"key\": \"旋转\", \"default\": 45"),
              std::string::npos) << result.out;
    // A point's default is given as percentages of the layer, together with whether it is
    // restricted to the layer.
    EXPECT_NE(result.out.find("\"default\": {\"x_percent\": 50, \"y_percent\": 25, \"restrict_to_layer\": true}"),
              std::string::npos);

    result = run({"about", PROBE_PLUGIN});
    // about prints the name and version on one line and the description on the next.
    EXPECT_EQ(result.out, "Probe  v1.0\nA test plug-in.\n");
    result = run({"render", "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--shard"), std::string::npos);
    EXPECT_NE(result.out.find("--skip-existing"), std::string::npos);
}

} // namespace
} // namespace quorvane
