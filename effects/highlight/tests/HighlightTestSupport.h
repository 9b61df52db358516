#pragma once
// Highlight driven through the simulated host: its entry point linked in, controls set by id,
// small synthetic frames, and the effect run directly on the same pixels as the reference.

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "HighlightEffect.h"
#include "host/QuorvaneHost.h"
#include "host/RenderDescriptors.h"
#include "host/ae/AeInterface.h"
#include "hostsim/HostSimulation.h"
#include "hostsim/testing/EffectHarness.h"
#include "hostsim/testing/ImageFixtures.h"
#include "hostsim/testing/NothingOutstanding.h"
#include "image/Angles.h"

extern "C" PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamDef* params[], PF_LayerDef* output, void* extra);

namespace quorvane::highlighttest {

using hostsim::FrameRequest;
using hostsim::HostImage;
using hostsim::HostSimulation;
using hostsim::ImageView;
using hostsim::RenderPath;
using hostsim::testing::ControlClockScope;
using hostsim::testing::EffectHarness;
using hostsim::testing::FrameSetup;
using hostsim::testing::fullScale;
using hostsim::testing::kSetups;
using hostsim::testing::noiseImage;
using hostsim::testing::RenderSetup;
using hostsim::testing::sameImage;
using hostsim::testing::setupName;

// Stored ids of the controls the tests set.
enum ControlId {
    kView = 1,
    kRadius,
    kAmount,
    kGamma,
    kStreakCount,
    kAngle,
    kBlendMode,
    kSelectionGroup,
    kSelectionEnable,
    kSelectionLayer,
    kLuminanceStart = 12,
    kChannelEnable = 34,
    kRedWeight,
    kGreenWeight,
    kBlueWeight,
    kAlphaWeight,
    kOffsetEnable = 41,
    kOffsetHue,
    kOffsetSaturation,
    kOffsetLuminance,
};

// Values of the effect's own controls and a few shared ones, as the user sets them.
struct Controls {
    int view = 1;
    double radius = 20;
    double amount = 4;
    double gamma = 1;
    int streakCount = 7;
    double angle = 0;
    int blendMode = 3;
    bool selection = true;
    double luminanceStart = 200;
    bool channels = false;
    double redWeight = 1;
    double alphaWeight = 1;
    bool offset = false;
    double offsetHue = 0;

    void apply(HostSimulation& sim) const
    {
        sim.setInt(sim.indexOfId(kView), view);
        sim.setFloat(sim.indexOfId(kRadius), radius);
        sim.setFloat(sim.indexOfId(kAmount), amount);
        sim.setFloat(sim.indexOfId(kGamma), gamma);
        sim.setInt(sim.indexOfId(kStreakCount), streakCount);
        sim.setAngle(sim.indexOfId(kAngle), angle);
        sim.setInt(sim.indexOfId(kBlendMode), blendMode);
        sim.setInt(sim.indexOfId(kSelectionEnable), selection ? 1 : 0);
        sim.setFloat(sim.indexOfId(kLuminanceStart), luminanceStart);
        sim.setInt(sim.indexOfId(kChannelEnable), channels ? 1 : 0);
        sim.setFloat(sim.indexOfId(kRedWeight), redWeight);
        sim.setFloat(sim.indexOfId(kAlphaWeight), alphaWeight);
        sim.setInt(sim.indexOfId(kOffsetEnable), offset ? 1 : 0);
        sim.setFloat(sim.indexOfId(kOffsetHue), offsetHue);
    }
    std::function<void(HostSimulation&)> setter() const
    {
        return [c = *this](HostSimulation& sim) { c.apply(sim); };
    }
};

// The image descriptor the render entry builds for a host image at an origin.
inline ImageInfo describe(const ImageView& view, int originX = 0, int originY = 0)
{
    ImageInfo info;
    info.data = view.data;
    info.width = view.width;
    info.height = view.height;
    info.rowBytes = view.rowBytes;
    info.depth = view.depth;
    info.originX = originX;
    info.originY = originY;
    info.fullWidth = view.width;
    info.fullHeight = view.height;
    info.valid = view.data != nullptr;
    return info;
}

// The frame as the effect should render it, run directly on a plain host: the selection
// layer laid centred on the source, the controls converted as the host template does.
inline void referenceFrame(const Controls& c, const HostImage& source, const HostImage* layer,
                           HostImage& output, double pixelSizeX = 1, double pixelSizeY = 1)
{
    auto run = [&]<class Array>() {
        QuorvaneHost host("", "", "", 1, 0, 0);
        HighlightEffect<Array> effect(&host);
        effect.source = Array(describe(source.view()));
        effect.output = Array(describe(output.view()));
        effect.selection = effect.source;
        if (layer && layer->view().hasPixels())
            effect.selection = Array(describe(layer->view(), (source.width() - layer->width()) / 2,
                                              (source.height() - layer->height()) / 2));
        effect.look.amount = c.amount;
        effect.look.inverseGamma = 1 / c.gamma;
        effect.look.channelsEnabled = c.channels;
        effect.look.redWeight = c.redWeight;
        effect.look.alphaWeight = c.alphaWeight;
        effect.look.offsetEnabled = c.offset;
        effect.look.offsetHue = static_cast<float>(c.offsetHue);
        effect.look.blendMode = c.blendMode;
        effect.view = c.view;
        effect.streakCount = c.streakCount;
        // The host hands angles over in 16.16 fixed point.
        effect.angle = negatedRadiansFromDegrees(std::round(c.angle * 65536) / 65536);
        effect.radius = c.radius;
        effect.pixelSizeX = pixelSizeX;
        effect.pixelSizeY = pixelSizeY;
        effect.selectionParams.selectionOnly = c.view == 3;
        effect.selectionParams.enabled = c.selection;
        effect.selectionParams.lumStart = c.luminanceStart / 255;
        ASSERT_EQ(effect.run(0, 1), 0);
    };
    switch (source.depth()) {
    case 8: run.template operator()<Image8>(); break;
    case 16: run.template operator()<Image16>(); break;
    default: run.template operator()<ImageFloat>(); break;
    }
}

} // namespace quorvane::highlighttest
