// Non-finite and huge float pixels in every mode: a NaN or infinite channel of the source or of
// the map layer renders exactly as that channel at 0, and one pixel at 3e38 leaves every output
// pixel finite.

#include <cmath>
#include <limits>

#include "QuadsoftTestSupport.h"

namespace quorvane::quadsofttest {
namespace {

using hostsim::testing::allFinite;
using hostsim::testing::noiseImage;
using hostsim::testing::sameImage;

// A mode and whether a map layer is set; the four rows cover modes 1 and 2, each with and without
// a map.
struct ModeCase {
    const char* name;
    int mode;
    bool withMap;
};

const ModeCase kModes[] = {{"plain", 1, false}, {"map", 1, true}, {"aberrated", 2, false},
                           {"aberrated map", 2, true}};

class QuadsoftNonFiniteTest : public QuadsoftFixture {
protected:
    // A fresh host for each render, so no state carries over between the two frames being
    // compared. The output is always 32-bit, so float pixels reach the effect as given.
    static HostImage frame(const Controls& c, const HostImage& source, const HostImage* map)
    {
        auto sim = setUpHost();
        apply(*sim, c);
        HostImage output(source.width(), source.height(), 32);
        EXPECT_EQ(render(*sim, RenderPath::Smart, source, output, map), PF_Err_NONE);
        expectNothingOutstanding(*sim);
        return output;
    }

    // Radius 3.5 and focus 40 are fixed, so only the mode, the map and gamma vary between cases.
    static Controls controls(const ModeCase& m, bool gamma)
    {
        Controls c;
        c.radius = 3.5;
        c.mode = m.mode;
        c.gamma = gamma;
        c.focus = 40;
        return c;
    }
};

TEST_F(QuadsoftNonFiniteTest, NonFiniteChannelsRenderAsZero)
{
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    const HostImage map = noiseImage(11, 7, 32, 5, true);
    for (const ModeCase& m : kModes) {
        for (bool gamma : {false, true}) {
            const Controls c = controls(m, gamma);
            for (int channel = 0; channel < 4; ++channel) {
                for (double value : bad) {
                    SCOPED_TRACE(::testing::Message() << m.name << " gamma " << gamma << " channel " << channel
                                                      << " value " << value);
                    // Source and zeroed share seed 3, so they differ only in the channel written
                    // at pixel (4, 3).
                    HostImage source = noiseImage(11, 7, 32, 3, false);
                    HostImage zeroed = noiseImage(11, 7, 32, 3, false);
                    writeChannel(source.view(), 4, 3, channel, value);
                    writeChannel(zeroed.view(), 4, 3, channel, 0);
                    const HostImage* usedMap = m.withMap ? &map : nullptr;
                    EXPECT_TRUE(sameImage(frame(c, source, usedMap), frame(c, zeroed, usedMap)));
                    // The map check uses the zeroed source, so any difference comes only from the
                    // bad value at map pixel (6, 2).
                    if (m.withMap) {
                        HostImage badMap = noiseImage(11, 7, 32, 5, true);
                        HostImage zeroedMap = noiseImage(11, 7, 32, 5, true);
                        writeChannel(badMap.view(), 6, 2, channel, value);
                        writeChannel(zeroedMap.view(), 6, 2, channel, 0);
                        EXPECT_TRUE(sameImage(frame(c, zeroed, &badMap), frame(c, zeroed, &zeroedMap)));
                    }
                }
            }
        }
    }
}

TEST_F(QuadsoftNonFiniteTest, HugePixelLeavesTheOutputFinite)
{
    const HostImage map = noiseImage(11, 7, 32, 5, true);
    for (const ModeCase& m : kModes) {
        for (bool gamma : {false, true}) {
            SCOPED_TRACE(::testing::Message() << m.name << " gamma " << gamma);
            HostImage source = noiseImage(11, 7, 32, 3, true);
            // Alpha is 1 and each colour is 3e38, close to the largest float, so sums over the
            // blur's window can overflow unless the effect guards them.
            source.setPixel(4, 3, 1, 3e38, 3e38, 3e38);
            EXPECT_TRUE(allFinite(frame(controls(m, gamma), source, m.withMap ? &map : nullptr)));
        }
    }
}

} // namespace
} // namespace quorvane::quadsofttest
