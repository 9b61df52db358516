// Quadsoft's pictures held exactly: a fixed grid of settings rendered at every depth, each
// picture reduced to a 64-bit FNV-1a digest of its stored channels and compared with the
// digest recorded when the grid was laid down. Every render path and thread count must give the
// recorded picture too. A change to any blur that moves a single channel by one unit shows here.
// To record a new grid, run with QUADSOFT_PRINT_DIGESTS set and paste what it prints.

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "QuadsoftEffect.h"
#include "QuadsoftTestSupport.h"
#include "hostsim/testing/EffectHarness.h"

namespace quorvane::quadsofttest {
namespace {

using hostsim::testing::EffectHarness;
using hostsim::testing::FrameSetup;

constexpr int kDepths[3] = {8, 16, 32};

// FNV-1a over every stored channel, pixel by pixel in the order alpha, red, green, blue: the
// integer value (two bytes) at 8 and 16 bits, the float's bit pattern at 32.
std::uint64_t digest(const HostImage& image)
{
    std::uint64_t hash = 14695981039346656037ull;
    auto add = [&](std::uint32_t bits, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash ^= (bits >> (8 * i)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 4; ++c) {
                const double v = image.channel(x, y, c);
                if (image.depth() == 32) {
                    const float f = static_cast<float>(v);
                    std::uint32_t bits;
                    std::memcpy(&bits, &f, sizeof bits);
                    add(bits, 4);
                } else {
                    add(static_cast<std::uint32_t>(v), 2);
                }
            }
        }
    }
    return hash;
}

bool printing() { return std::getenv("QUADSOFT_PRINT_DIGESTS") != nullptr; }

void print(const char* name, const std::uint64_t (&found)[3])
{
    std::printf("    // %s\n    {0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull},\n",
                name, found[0], found[1], found[2]);
}

// One setting of the grid.
struct GridCase {
    const char* name;
    Controls controls;
    int width = 13;
    int height = 9;
    int mapWidth = 0;        // 0: no map layer
    int mapHeight = 0;
    bool opaque = false;
    PF_RationalScale downsample{1, 1};   // both axes
    PF_RationalScale pixelAspect{1, 1};
};

Controls set(double radius, double aspect, bool gamma, int edgeX, int edgeY, int mode = 1,
             int mapChannel = 1, double focus = 0, bool invertX = false, bool invertY = false)
{
    Controls c;
    c.radius = radius;
    c.aspect = aspect;
    c.gamma = gamma;
    c.edgeX = edgeX;
    c.edgeY = edgeY;
    c.mode = mode;
    c.mapChannel = mapChannel;
    c.focus = focus;
    c.invertX = invertX;
    c.invertY = invertY;
    return c;
}

constexpr double kWide = 1e6;   // wider than any image of the grid

const GridCase kGrid[] = {
    // The plain blur: each radius with gamma on and off, the edge modes in turn.
    {"PlainRadius0Gamma", set(0, 0.3, true, 1, 2)},
    {"PlainRadius0Linear", set(0, -0.2, false, 2, 3)},
    {"PlainRadius2.5Gamma", set(2.5, 0, true, 3, 1)},
    {"PlainRadius2.5Linear", set(2.5, 0.4, false, 1, 1)},
    {"PlainRadius37.3Gamma", set(37.3, -0.5, true, 2, 2)},
    {"PlainRadius37.3Linear", set(37.3, 0.1, false, 3, 3)},
    {"PlainWideGamma", set(kWide, 0, true, 1, 3)},
    {"PlainWideLinear", set(kWide, 0.7, false, 2, 1)},
    // The masked blur: every map channel, maps smaller and larger than the source.
    {"MaskedLuminance", set(2.5, 0, true, 1, 1, 1, 1, 60), 13, 9, 6, 5},
    {"MaskedAlpha", set(37.3, 0.2, false, 2, 3, 1, 2, 120), 13, 9, 17, 12},
    {"MaskedRed", set(2.5, -0.3, true, 3, 2, 1, 3, 0), 13, 9, 9, 9},
    {"MaskedGreen", set(kWide, 0, false, 1, 2, 1, 4, 255), 13, 9, 6, 5},
    {"MaskedBlue", set(37.3, 0.5, true, 2, 1, 1, 5, -300), 13, 9, 17, 12},
    {"MaskedRadius0", set(0, 0, true, 3, 3, 1, 1, 30), 13, 9, 6, 5},
    {"MaskedWideMirror", set(kWide, -0.4, true, 2, 2, 1, 3, 90), 13, 9, 6, 5},
    // The aberrated blur without a map: the radii, each inversion.
    {"AberratedRadius0", set(0, 0, true, 1, 1, 2)},
    {"AberratedRadius2.5InvertX", set(2.5, 0.2, false, 2, 3, 2, 1, 40, true, false)},
    {"AberratedRadius37.3InvertY", set(37.3, -0.3, true, 3, 1, 2, 1, 0, false, true)},
    {"AberratedWideInvertBoth", set(kWide, 0, false, 1, 2, 2, 1, 0, true, true)},
    // The aberrated blur with a map: every map channel.
    {"AberratedLuminance", set(2.5, 0, true, 1, 3, 2, 1, 100), 13, 9, 6, 5},
    {"AberratedAlpha", set(37.3, 0.4, false, 2, 2, 2, 2, 10, true, false), 13, 9, 17, 12},
    {"AberratedRed", set(2.5, -0.6, true, 3, 3, 2, 3, 200, false, true), 13, 9, 9, 9},
    {"AberratedGreen", set(kWide, 0, true, 2, 1, 2, 4, 50, true, true), 13, 9, 6, 5},
    {"AberratedBlue", set(4.25, 0.1, false, 1, 1, 2, 5, 0), 13, 9, 17, 12},
    // Opaque sources.
    {"PlainOpaque", set(3.5, 0.2, true, 2, 3), 13, 9, 0, 0, true},
    {"MaskedOpaque", set(3.5, 0, true, 1, 2, 1, 2, 128), 13, 9, 6, 5, true},
    {"AberratedOpaque", set(3.5, -0.1, true, 3, 1, 2, 3, 64), 13, 9, 6, 5, true},
    // Half resolution and pixel aspect 10/11.
    {"PlainHalf", set(6, 0.25, true, 1, 2), 12, 8, 0, 0, false, {1, 2}},
    {"MaskedHalf", set(6, 0, true, 2, 1, 1, 1, 70), 12, 8, 7, 5, false, {1, 2}},
    {"AberratedHalf", set(6, -0.25, false, 3, 3, 2, 4, 70), 12, 8, 7, 5, false, {1, 2}},
    {"PlainAspect", set(4.5, 0, true, 2, 2), 12, 8, 0, 0, false, {1, 1}, {10, 11}},
    {"MaskedAspect", set(4.5, 0.3, false, 3, 1, 1, 5, 20), 12, 8, 5, 5, false, {1, 1}, {10, 11}},
    {"AberratedAspect", set(4.5, 0, true, 1, 3, 2, 1, 0), 12, 8, 5, 5, false, {1, 2}, {10, 11}},
    // Odd sizes: one pixel, one column, one row, a flat strip.
    {"PlainOnePixel", set(7, 0, true, 2, 3), 1, 1},
    {"MaskedOnePixel", set(5, 0, true, 3, 2, 1, 1, 128), 1, 1, 1, 1},
    {"AberratedOnePixel", set(5, 0, true, 2, 2, 2), 1, 1},
    {"PlainOneColumn", set(2.5, -0.5, true, 2, 2), 1, 7},
    {"MaskedOneColumn", set(300, 0, false, 1, 3, 1, 3, 0), 1, 7, 1, 3},
    {"AberratedOneRow", set(40, 0, true, 2, 1, 2, 2, 0), 9, 1, 3, 1},
    {"PlainStrip", set(37.3, 0.6, true, 3, 2), 17, 3},
    {"MaskedStrip", set(2.5, 0, true, 2, 3, 1, 4, 45), 17, 3, 5, 2},
    {"AberratedStrip", set(2.5, 0.5, true, 3, 2, 2, 1, 0, true, false), 17, 3},
};

// Recorded from the blurs as they stood when this grid was laid down: 8, 16 and 32 bits.
const std::uint64_t kGridDigests[][3] = {
    // PlainRadius0Gamma
    {0x15ec9ddaca620cc7ull, 0x8e29772ab9f5a775ull, 0x0e50284725606864ull},
    // PlainRadius0Linear
    {0x0e8361054398ff96ull, 0x4d63371e221e14ccull, 0xf79cbd41b107cc37ull},
    // PlainRadius2.5Gamma
    {0x44f65e48b2ba4b84ull, 0x625355aa33ef6c7eull, 0xff061dfea1bfaa5cull},
    // PlainRadius2.5Linear
    {0xeffb6e9493983c4eull, 0x4d72b3df206d7862ull, 0x84e550dc68e28eccull},
    // PlainRadius37.3Gamma
    {0x739ddb4ad1ec1febull, 0xcbc44946a22b5836ull, 0xc2d3b4ace0df9164ull},
    // PlainRadius37.3Linear
    {0xad9d34708a147aa6ull, 0x5e127b5c94c84233ull, 0x26084bdea6a6331dull},
    // PlainWideGamma
    {0x69a0a5d5fff2574cull, 0x7a9cd8cf81950144ull, 0x6fcd1ee0e873a193ull},
    // PlainWideLinear
    {0x1bb60800dd95e3daull, 0xc9dfb92258e512adull, 0x0a673115d0bec0f2ull},
    // MaskedLuminance
    {0x677d883df843c2eeull, 0xec3de827feb791dcull, 0xaa5a4ac2f9b4f83dull},
    // MaskedAlpha
    {0x26e3c3fa8fa12ab1ull, 0x4a97ce37abea4718ull, 0x9208be4da8a9f8b3ull},
    // MaskedRed
    {0x552dc7ef28da1ef2ull, 0xee1e63618e99c961ull, 0xd89171cc4c0acc59ull},
    // MaskedGreen
    {0x3cc7f5797fed3e56ull, 0x7f936cd528f1b635ull, 0x03ba0ea7df87b9edull},
    // MaskedBlue
    {0x5e43f49376918a1full, 0x19b4b2411eed2740ull, 0xf1fcdf6df58c9b6cull},
    // MaskedRadius0
    {0x601dbab037bd8d07ull, 0xe4e6281ebcaa060bull, 0x0e50284725606864ull},
    // MaskedWideMirror
    {0x1943456a265d9c63ull, 0x955a4d0399e0f1d9ull, 0x72680103cdef8919ull},
    // AberratedRadius0
    {0x01a2c85636cf5d87ull, 0x8ff03b787656b8f9ull, 0x8dc50e949529a1d1ull},
    // AberratedRadius2.5InvertX
    {0x321dae6520195334ull, 0x0d13557ea9b9016eull, 0x984a1e6aa1484485ull},
    // AberratedRadius37.3InvertY
    {0x0afb2f9e9cb99e8dull, 0x6d5b8a11d764ad45ull, 0xdcc146727e3f889bull},
    // AberratedWideInvertBoth
    {0xcf34fcc7426e0e72ull, 0xfc659ab4180fcba1ull, 0x1cd690d787ffebfbull},
    // AberratedLuminance
    {0x324151ce5f7e1931ull, 0x0d1fac11062c259full, 0xcf355a587029b57full},
    // AberratedAlpha
    {0xb130ad60d5c0269full, 0x5d1e0d10d9bbb559ull, 0x8328b98245fd59a9ull},
    // AberratedRed
    {0xb95c1c3d94fec6dcull, 0x0ae07ec7b47e4d1eull, 0x80202277fe3942b1ull},
    // AberratedGreen
    {0x415ab8b5632641acull, 0xb9f83aea8c6f45a3ull, 0xf959588f561c6869ull},
    // AberratedBlue
    {0x65bccabd85b8d222ull, 0x52dfc48e0fca8e31ull, 0xd1213ba4231ec15aull},
    // PlainOpaque
    {0x8d5dd5a6f83bcf62ull, 0xe2f2a9850274d808ull, 0x78d915f065aeb7edull},
    // MaskedOpaque
    {0x8d368ea3e903cc63ull, 0x6aa26a8c7321831dull, 0x2d7240b859708e07ull},
    // AberratedOpaque
    {0xee9afde2ca5e6e41ull, 0x9dc95ab85e6bf89cull, 0x815f6673fcef171dull},
    // PlainHalf
    {0x99b10a1d08a5a068ull, 0x96c068484d5df6cfull, 0x14b0ab19edb68e8aull},
    // MaskedHalf
    {0xc630359a02bd3193ull, 0x7d9161e489def4a6ull, 0x3a53f1ba5293c6deull},
    // AberratedHalf
    {0x5211a2af5d4315ecull, 0x9a05bd7b3dcf58b3ull, 0xeeea97d9fe47e055ull},
    // PlainAspect
    {0x34f3f0c7e4a7ddd7ull, 0x32b3404da5f82cf9ull, 0x05fd51ec7a71bf60ull},
    // MaskedAspect
    {0xd4340cd84f36c791ull, 0x1248da6dca041636ull, 0xf907921eca51e698ull},
    // AberratedAspect
    {0xa347f5f4a19f4361ull, 0x74724f07220d874full, 0x80dae9cf84ea6ae8ull},
    // PlainOnePixel
    {0xd29ebd5f7fa1ada3ull, 0x10a26c41e222e8beull, 0x6e417c41465d5376ull},
    // MaskedOnePixel
    {0x98c87a84697a7cb2ull, 0x2ab81cad9e26a509ull, 0x6e417c41465d5376ull},
    // AberratedOnePixel
    {0xd29ebd5f7fa1ada3ull, 0x15a55bfde12d4c98ull, 0x6e417c41465d5376ull},
    // PlainOneColumn
    {0xd62195d3e10afd93ull, 0xebe052889dd23dc2ull, 0xa17ef5db57e582c8ull},
    // MaskedOneColumn
    {0x1fd23bedb559ec6full, 0x127f200395e873c1ull, 0x54158e6de47d96fcull},
    // AberratedOneRow
    {0xce2c40aeab8b7e84ull, 0x3ad9723ba1c070d9ull, 0x6e16d62d9a293853ull},
    // PlainStrip
    {0xd7309d56bbf1de40ull, 0x3a706749c3ff3219ull, 0xeb1d603fa717fe7full},
    // MaskedStrip
    {0x8965df4d84a56e9dull, 0xe3495f1f32cde62bull, 0x4b024f7f14c30a7eull},
    // AberratedStrip
    {0xe161388a32c60178ull, 0xac15ff8359b7ba3dull, 0x7e6d6882061a0396ull},
};
static_assert(std::size(kGridDigests) == std::size(kGrid));

FrameSetup frameOf(const GridCase& c, int depth, const HostImage* map)
{
    FrameSetup frame;
    frame.width = c.width;
    frame.height = c.height;
    frame.depth = depth;
    frame.seed = 11;
    frame.opaque = c.opaque;
    frame.downsampleX = c.downsample;
    frame.downsampleY = c.downsample;
    frame.pixelAspect = c.pixelAspect;
    frame.controls = [controls = c.controls](HostSimulation& sim) {
        sim.setFloat(sim.indexOfId(kRadius), controls.radius);
        sim.setFloat(sim.indexOfId(kAspect), controls.aspect);
        sim.setInt(sim.indexOfId(kGamma), controls.gamma ? 1 : 0);
        sim.setInt(sim.indexOfId(kEdgeX), controls.edgeX);
        sim.setInt(sim.indexOfId(kEdgeY), controls.edgeY);
        sim.setInt(sim.indexOfId(kMode), controls.mode);
        sim.setInt(sim.indexOfId(kInvertX), controls.invertX ? 1 : 0);
        sim.setInt(sim.indexOfId(kInvertY), controls.invertY ? 1 : 0);
        sim.setInt(sim.indexOfId(kMapChannel), controls.mapChannel);
        sim.setFloat(sim.indexOfId(kFocus), controls.focus);
    };
    if (map)
        frame.layers[kMapLayer] = map;
    return frame;
}

// Each setting at each depth gives its recorded picture on the smart path with one host
// thread, and the same picture with 2 and 16 host threads, on the plug-in's own pool and on
// the legacy path.
TEST(QuadsoftRegression, TheGridRendersAsRecorded)
{
    hostsim::testing::ControlClockScope clock;
    const EffectHarness harness(&EntryPointFunc);
    for (std::size_t i = 0; i < std::size(kGrid); ++i) {
        const GridCase& c = kGrid[i];
        SCOPED_TRACE(c.name);
        std::uint64_t found[3] = {};
        for (int d = 0; d < 3; ++d) {
            const int depth = kDepths[d];
            SCOPED_TRACE(::testing::Message() << depth << " bits");
            std::optional<HostImage> map;
            if (c.mapWidth > 0)
                map = noiseImage(c.mapWidth, c.mapHeight, depth, 23, false);
            FrameSetup frame = frameOf(c, depth, map ? &*map : nullptr);
            found[d] = digest(harness.renderWith(frame, 1));
            EXPECT_EQ(found[d], kGridDigests[i][d]);
            for (int threads : {2, 16, 0}) {
                SCOPED_TRACE(::testing::Message() << threads << " host threads");
                EXPECT_EQ(digest(harness.renderWith(frame, threads)), found[d]);
            }
            if (depth != 32) {
                frame.path = RenderPath::Legacy;
                EXPECT_EQ(digest(harness.renderWith(frame, 1)), found[d]) << "legacy path";
            }
        }
        if (printing())
            print(c.name, found);
    }
}

// Sources (and outputs) the host never hands over but a chain may: premultiplied. The effect
// runs directly on the plug-in's own pool.
struct PremultipliedCase {
    const char* name;
    Controls controls;
    bool premultipliedOutput = false;
};

const PremultipliedCase kPremultiplied[] = {
    {"Plain", set(2.5, 0.2, true, 1, 2)},
    {"PlainLinear", set(37.3, 0, false, 2, 3)},
    {"Masked", set(2.5, 0, true, 3, 1, 1, 1, 80)},
    {"MaskedLinear", set(4.5, 0.3, false, 2, 2, 1, 5, 20)},
    {"Aberrated", set(2.5, -0.2, true, 1, 3, 2, 2, 40, true, false)},
    {"AberratedLinear", set(kWide, 0, false, 3, 3, 2, 3, 0, false, true)},
    {"PlainBothPremultiplied", set(3.5, 0, true, 2, 1), true},
    {"MaskedBothPremultiplied", set(3.5, 0, true, 1, 3, 1, 4, 100), true},
    {"AberratedBothPremultiplied", set(3.5, 0, true, 2, 2, 2, 1, 0), true},
};

const std::uint64_t kPremultipliedDigests[][3] = {
    // Plain
    {0x4463e7fab276f1b2ull, 0x63321122cc901b14ull, 0x9a446533d165b374ull},
    // PlainLinear
    {0xb42552d0cfcde34eull, 0x6e61687280b561afull, 0x95a67cb3fc26a6b0ull},
    // Masked
    {0xf67a1063316bfbcaull, 0xc7c71c46694d61f1ull, 0x6919751730987e48ull},
    // MaskedLinear
    {0x2ca6c5276664510bull, 0xdf335757c26fa447ull, 0x4cbd500311209b8bull},
    // Aberrated
    {0x5a8708cd85eb2172ull, 0x5c41ddd59ecd02ceull, 0x2fb1384320aaa1c4ull},
    // AberratedLinear
    {0x9264f9d989135f3cull, 0x34dc54172bb6a73eull, 0x71de0e99bec297ddull},
    // PlainBothPremultiplied
    {0xe1ecd60061337767ull, 0x4d2e0a02e88fac90ull, 0xb61cbcbdbcb40d63ull},
    // MaskedBothPremultiplied
    {0x437055ad7348000bull, 0x30278fc2ae2e4903ull, 0xfcdadf8213a6c339ull},
    // AberratedBothPremultiplied
    {0x3acb49c9c515dcd5ull, 0x3897e6be3ab11530ull, 0xa5b6cae4694011a4ull},
};
static_assert(std::size(kPremultipliedDigests) == std::size(kPremultiplied));

// Noise whose colours are premultiplied: each colour scaled by alpha / full scale (whole units
// at the integer depths).
HostImage premultipliedNoise(int width, int height, int depth, std::uint32_t seed)
{
    HostImage image = noiseImage(width, height, depth, seed, false);
    const double max = fullScale(depth);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double a = image.channel(x, y, 0);
            double c[3];
            for (int ch = 1; ch < 4; ++ch) {
                c[ch - 1] = image.channel(x, y, ch) * a / max;
                if (depth != 32)
                    c[ch - 1] = std::floor(c[ch - 1]);
            }
            image.setPixel(x, y, a, c[0], c[1], c[2]);
        }
    }
    return image;
}

std::uint64_t renderPremultiplied(const PremultipliedCase& c, int depth)
{
    const HostImage source = premultipliedNoise(13, 9, depth, 37);
    const HostImage map = noiseImage(6, 5, depth, 41, false);
    HostImage output(13, 9, depth);
    withArrayOf(depth, [&]<class Array>() {
        QuorvaneHost host("", "", "", 1, 0, 0);
        QuadsoftEffect<Array> effect(&host);
        ImageInfo sourceInfo = describe(source.view());
        sourceInfo.premultiplied = true;
        ImageInfo outputInfo = describe(output.view());
        outputInfo.premultiplied = c.premultipliedOutput;
        effect.source = Array(sourceInfo);
        effect.output = Array(outputInfo);
        effect.map = Array(describe(map.view(), 3, 2));
        effect.radius = c.controls.radius;
        effect.aspect = c.controls.aspect;
        effect.gamma = c.controls.gamma;
        effect.edgeModeX = c.controls.edgeX;
        effect.edgeModeY = c.controls.edgeY;
        effect.mode = c.controls.mode;
        effect.invertX = c.controls.invertX;
        effect.invertY = c.controls.invertY;
        effect.mapChannel = c.controls.mapChannel;
        effect.focus = c.controls.focus * 0.00392156862745098;
        ASSERT_EQ(effect.run(0, 1), 0);
    });
    return digest(output);
}

TEST(QuadsoftRegression, PremultipliedSourcesRenderAsRecorded)
{
    for (std::size_t i = 0; i < std::size(kPremultiplied); ++i) {
        const PremultipliedCase& c = kPremultiplied[i];
        SCOPED_TRACE(c.name);
        std::uint64_t found[3] = {};
        for (int d = 0; d < 3; ++d) {
            SCOPED_TRACE(::testing::Message() << kDepths[d] << " bits");
            found[d] = renderPremultiplied(c, kDepths[d]);
            EXPECT_EQ(found[d], kPremultipliedDigests[i][d]);
        }
        if (printing())
            print(c.name, found);
    }
}

} // namespace
} // namespace quorvane::quadsofttest
