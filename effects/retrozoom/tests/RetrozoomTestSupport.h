#pragma once
// Retrozoom driven two ways: the filter on a plain host, and the linked entry point through
// the simulated host with its controls set by id.

#include "RetrozoomFilter.h"
#include "RetrozoomReference.h"
#include "hostsim/testing/LinkedEffect.h"
#include "image/Angles.h"

namespace quorvane::retrozoomtest {

using namespace hostsim::testing::linked;
using hostsim::testing::nearImage;

// The stored ids of the controls (18 is not used; 22 is the outside colour's alpha slider).
enum ControlId {
    kSelectedLayer = 1,
    kOrigin,
    kDirection,
    kSize,
    kRepeatX,
    kRepeatY,
    kOriginOffsetX,
    kOriginOffsetY,
    kRotationOffsetX,
    kRotationOffsetY,
    kAspect,
    kShearAxis,
    kShearStrength,
    kPlane,
    kZAxis,
    kFalloff,
    kFalloffCurve,
    kOutsideX = 19,
    kOutsideY,
    kOutsideColour,
    kOutsideAlpha,
    kAntiAliasing,
};

// The image descriptor the render entry would build for a host image.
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

// Calls f.template operator()<Array>() with the pixel array type of the depth.
template <class F>
void withArrayOf(int depth, F&& f)
{
    switch (depth) {
    case 8: f.template operator()<Image8>(); break;
    case 16: f.template operator()<Image16>(); break;
    default: f.template operator()<ImageFloat>(); break;
    }
}

// The filter's fields as the render fills them from the settings.
template <class Array>
void configure(RetrozoomFilter<Array>& filter, const Settings& s, const OutputFrame& out)
{
    filter.centreX = s.centreX;
    filter.centreY = s.centreY;
    filter.repeatX = s.repeatX + 0.5;
    filter.repeatY = s.repeatY + 0.5;
    filter.direction = radiansFromDegrees(s.direction);
    filter.plane = radiansFromDegrees(s.plane);
    filter.zAxis = -radiansFromDegrees(s.zAxis);
    filter.shearAxis = radiansFromDegrees(s.shearAxis);
    filter.scale = 1 / s.size;
    filter.aspect = s.aspect;
    filter.rotationOffsetX = s.rotationOffsetX;
    filter.rotationOffsetY = s.rotationOffsetY;
    filter.originOffsetX = s.originOffsetX;
    filter.originOffsetY = s.originOffsetY;
    filter.falloff = s.falloff;
    filter.falloffCurve = s.falloffCurve;
    filter.shearStrength = s.shearStrength;
    filter.outsideModeX = s.outsideX;
    filter.outsideModeY = s.outsideY;
    filter.pixelSizeX = out.pixelSizeX;
    filter.pixelSizeY = out.pixelSizeY;
    filter.outsideAlpha = s.alpha;
    filter.outsideRed = s.red;
    filter.outsideGreen = s.green;
    filter.outsideBlue = s.blue;
    filter.samples = s.samples;
    filter.output.premultiplied = out.premultiplied;
    filter.output.originX = out.originX;
    filter.output.originY = out.originY;
}

// The filter run on a plain host: `picture` zoomed into an output of `width` x `height`.
inline HostImage runFilter(const Settings& s, const HostImage& picture, int width, int height,
                           OutputFrame out = {})
{
    HostImage output(width, height, picture.depth());
    withArrayOf(picture.depth(), [&]<class Array>() {
        QuorvaneHost host("", "", "", 1, 0, 0);
        RetrozoomFilter<Array> filter(&host);
        filter.source = Array(describe(picture.view()));
        filter.output = Array(describe(output.view()));
        configure(filter, s, out);
        EXPECT_EQ(filter.run(0, 1), 0);
    });
    return output;
}

inline OutputFrame frameFor(int depth, OutputFrame out = {})
{
    out.max = fullScale(depth);
    return out;
}

// The largest difference a render may show against the reference: one level at 8 and 16
// bits (a last-bit difference of a position may tip a truncation), a float rounding in float.
inline double toleranceFor(int depth) { return depth == 32 ? 2e-6 : 1.0; }

// Sets every control but the selected layer through the simulated host. The origin is given
// in pixels of the render at full resolution (downsampling scales it as the host does).
inline void apply(HostSimulation& sim, const Settings& s)
{
    auto at = [&](ControlId id) { return sim.indexOfId(id); };
    sim.setPoint(at(kOrigin), s.centreX, s.centreY);
    sim.setAngle(at(kDirection), s.direction);
    sim.setFloat(at(kSize), s.size);
    sim.setFloat(at(kRepeatX), s.repeatX);
    sim.setFloat(at(kRepeatY), s.repeatY);
    sim.setFloat(at(kOriginOffsetX), s.originOffsetX);
    sim.setFloat(at(kOriginOffsetY), s.originOffsetY);
    sim.setFloat(at(kRotationOffsetX), s.rotationOffsetX);
    sim.setFloat(at(kRotationOffsetY), s.rotationOffsetY);
    sim.setFloat(at(kAspect), s.aspect);
    sim.setAngle(at(kShearAxis), s.shearAxis);
    sim.setFloat(at(kShearStrength), s.shearStrength);
    sim.setAngle(at(kPlane), s.plane);
    sim.setAngle(at(kZAxis), s.zAxis);
    sim.setFloat(at(kFalloff), s.falloff);
    sim.setFloat(at(kFalloffCurve), s.falloffCurve);
    sim.setInt(at(kOutsideX), s.outsideX);
    sim.setInt(at(kOutsideY), s.outsideY);
    sim.setColor(at(kOutsideColour), s.red, s.green, s.blue);
    sim.setFloat(at(kOutsideAlpha), s.alpha);
    sim.setInt(at(kAntiAliasing), s.samples);
}

// A tilted, turned, sheared setting that reaches past the picture on every side.
inline Settings tiltedSettings()
{
    Settings s;
    s.direction = 30;
    s.size = 0.6;
    s.repeatX = 1.5;
    s.repeatY = 2;
    s.originOffsetX = 0.25;
    s.rotationOffsetY = 0.125;
    s.aspect = 0.25;
    s.shearAxis = 45;
    s.shearStrength = 0.5;
    s.plane = 50;
    s.zAxis = 20;
    s.falloff = 1.5;
    s.falloffCurve = 2;
    s.outsideX = 2;
    s.outsideY = 1;
    s.red = 0.25;
    s.green = 0.5;
    s.blue = 0.75;
    s.alpha = 0.5;
    s.samples = 3;
    return s;
}

} // namespace quorvane::retrozoomtest
