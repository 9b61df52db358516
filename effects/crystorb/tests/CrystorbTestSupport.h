/*
 * Connects the tests to Crystorb through the simulated host. It declares the effect's entry point,
 * sets each control of a Look at its stored id, and builds frame setups that apply those controls.
 * Tests hand frameOf or their own FrameSetup to the harness and judge the output against
 * referenceRender within toleranceOf.
 */
#pragma once
// Crystorb driven through the simulated host: its entry point linked in, the controls set
// from a Look, small synthetic frames.

#include <memory>

#include <gtest/gtest.h>

#include "CrystorbReference.h"
#include "host/ae/AeInterface.h"
#include "hostsim/HostSimulation.h"
#include "hostsim/testing/EffectHarness.h"
#include "hostsim/testing/ImageFixtures.h"
#include "hostsim/testing/NothingOutstanding.h"

// The effect's entry point, linked into the test binary and handed to EffectHarness.
extern "C" PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamDef* params[], PF_LayerDef* output, void* extra);

namespace quorvane::crystorbtest {

using hostsim::FrameRequest;
using hostsim::HostConfig;
using hostsim::HostSimulation;
using hostsim::ImageView;
using hostsim::RenderPath;
using hostsim::testing::allFinite;
using hostsim::testing::ControlClockScope;
using hostsim::testing::EffectHarness;
using hostsim::testing::FrameSetup;
using hostsim::testing::fullScale;
using hostsim::testing::kSetups;
using hostsim::testing::nearImage;
using hostsim::testing::noiseImage;
using hostsim::testing::RenderSetup;
using hostsim::testing::sameImage;
using hostsim::testing::setupName;

// The stored ids of the controls.
enum ControlId {
    // Ids start at 1 and follow declaration order; kRefractionLayer also keys FrameSetup::layers.
    kCentre = 1,
    kDirection,
    kRadiusX,
    kRadiusY,
    kRefraction,
    kAntiAliasing,
    kOutside,
    kOutsideColour,
    kRefractionLayer,
    // Group start and end markers take ids too, so the controls after them are numbered past them;
    // apply never sets the markers.
    kLightGroup,
    kLightDirection,
    kLightTilt,
    kLightColour,
    kDiffuse,
    kSpecular,
    kShininess,
    kBacklight,
    kLightFresnel,
    kLightFresnelCurve,
    kLightGroupEnd,
    kMaterialGroup,
    kMaterialColour,
    kColourFresnel,
    kColourCurve,
    kTransparency,
    kTransparencyFresnel,
    kTransparencyCurve,
    kMaterialGroupEnd,
};

inline void apply(HostSimulation& sim, const Look& look)
{
    // Each stored id is turned into the simulation's parameter index before its value is set.
    auto at = [&](ControlId id) { return sim.indexOfId(id); };
    sim.setPoint(at(kCentre), look.centreX, look.centreY);
    sim.setAngle(at(kDirection), look.direction);
    sim.setFloat(at(kRadiusX), look.radiusX);
    sim.setFloat(at(kRadiusY), look.radiusY);
    sim.setFloat(at(kRefraction), look.refraction);
    sim.setInt(at(kAntiAliasing), look.antiAliasing);
    sim.setInt(at(kOutside), look.outside);
    sim.setColor(at(kOutsideColour), look.outsideColour[0], look.outsideColour[1],
                 look.outsideColour[2]);
    // Angles stay in degrees and colours in fractions, as a Look holds them.
    sim.setAngle(at(kLightDirection), look.lightDirection);
    sim.setAngle(at(kLightTilt), look.lightTilt);
    sim.setColor(at(kLightColour), look.lightColour[0], look.lightColour[1], look.lightColour[2]);
    sim.setFloat(at(kDiffuse), look.diffuse);
    sim.setFloat(at(kSpecular), look.specular);
    sim.setFloat(at(kShininess), look.shininess);
    sim.setFloat(at(kBacklight), look.backlight);
    sim.setFloat(at(kLightFresnel), look.fresnel);
    sim.setFloat(at(kLightFresnelCurve), look.fresnelCurve);
    sim.setColor(at(kMaterialColour), look.materialColour[0], look.materialColour[1],
                 look.materialColour[2]);
    sim.setFloat(at(kColourFresnel), look.colourFresnel);
    sim.setFloat(at(kColourCurve), look.colourCurve);
    sim.setFloat(at(kTransparency), look.transparency);
    sim.setFloat(at(kTransparencyFresnel), look.transparencyFresnel);
    sim.setFloat(at(kTransparencyCurve), look.transparencyCurve);
}

// A frame of the harness with the look's controls.
inline FrameSetup frameOf(const Look& look, const RenderSetup& setup = {8, RenderPath::Smart})
{
    // Width and height are left unset here; callers that need a particular size set their own.
    FrameSetup frame;
    frame.depth = setup.depth;
    frame.path = setup.path;
    frame.controls = [look](HostSimulation& sim) { apply(sim, look); };
    return frame;
}

// The tolerance of a render against the reference: one level at 8 bits, two at 16, and a
// little more than single-precision rounding in float.
inline double toleranceOf(int depth) { return depth == 8 ? 1.0 : depth == 16 ? 2.0 : 2e-6; }

} // namespace quorvane::crystorbtest
