#pragma once
// What an effect's tests need to drive the effect linked into them through the simulated
// host: its entry point, the host headers, and the names the tests use from the simulation.
// Typical use, inside the effect's test namespace:
//     using namespace hostsim::testing::linked;

#include <gtest/gtest.h>

#include "host/QuorvaneHost.h"
#include "host/RenderDescriptors.h"
#include "host/ae/AeInterface.h"
#include "hostsim/HostSimulation.h"
#include "hostsim/testing/EffectHarness.h"
#include "hostsim/testing/ImageFixtures.h"
#include "image/PixelArray.h"

// The effect's entry point, linked into its test binary.
extern "C" PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamDef* params[], PF_LayerDef* output, void* extra);

namespace quorvane::hostsim::testing::linked {

using hostsim::FrameRequest;
using hostsim::HostImage;
using hostsim::HostSimulation;
using hostsim::ImageView;
using hostsim::RenderPath;
using hostsim::testing::fullScale;
using hostsim::testing::noiseImage;
using hostsim::testing::sameImage;

} // namespace quorvane::hostsim::testing::linked
