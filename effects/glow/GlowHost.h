/*
 * Binds glow's control list to a host base class. Through it the host reads the controls, greys
 * out glow's own controls whenever the view is not normal, asks for the one layer input (the
 * selection layer) and calls a render entry point for each depth. Each of those entry points fills
 * a GlowEffect for its pixel array type from the controls' current values and runs it. The
 * controls live in the GlowParameters base, so at render time they hold whatever values the host
 * last set.
 */
#pragma once
// Glow's logic over a host type: its controls, their enabling, the selection layer input and
// the render at each depth.

#include <cmath>
#include <initializer_list>
#include <string>

#include "GlowEffect.h"
#include "GlowParameters.h"
#include "host/RenderDescriptors.h"
#include "image/Angles.h"
#include "image/PixelSizes.h"
#include "parameters/SharedControls.h"

namespace quorvane {

// Host supplies the virtuals overridden here and a six-argument constructor. GlowParameters is a
// second base, so the one object is both the plugin and its control list.
template <class Host>
class GlowHost : public Host, public GlowParameters {
public:
    GlowHost(std::string displayName, std::string category, std::string description,
             int versionMajor, int versionMinor, int versionBugfix)
        : Host(std::move(displayName), std::move(category), std::move(description), versionMajor,
               versionMinor, versionBugfix)
    {
    }

    // The cast picks the GlowParameters base out of the two bases, and that base is the list the
    // host reads.
    xParameterList* parameters() override { return static_cast<GlowParameters*>(this); }

    void updateParameterUI() override
    {
        const int shown = view.value();
        const bool normal = shown == kViewNormal;
        // Glow's own seven controls are enabled only in the normal view (item 1). In views 2 and 3
        // they are greyed out.
        const std::initializer_list<xParameterBase*> glowControls = {
            &radius, &amount, &gamma, &direction, &directionAngle, &glowMode, &blendMode};
        for (xParameterBase* control : glowControls)
            control->setEnabled(normal);
        // The shared groups are enabled by their own rules for the current view, which the
        // controls test spells out id by id.
        enableSharedControls(shared.refs(), shown);
    }

    int layerInput(int i, std::string* name) override
    {
        // Only index 0 names a layer. Any other index gets -1 and leaves name untouched.
        if (i != 0)
            return -1;
        *name = shared.selectionLayer.def.key;
        return shared.selectionLayer.hostIndex;
    }

    // Each depth entry dereferences all three pointers, so none may be null, and all three share
    // the one templated render.
    int render8(ImageInfo* source, ImageInfo* output, InputImages* inputs) override
    {
        return render<Image8>(*source, *output, *inputs);
    }
    int render16(ImageInfo* source, ImageInfo* output, InputImages* inputs) override
    {
        return render<Image16>(*source, *output, *inputs);
    }
    int renderFloat(ImageInfo* source, ImageInfo* output, InputImages* inputs) override
    {
        return render<ImageFloat>(*source, *output, *inputs);
    }

private:
    template <class Array>
    int render(const ImageInfo& source, const ImageInfo& output, const InputImages& inputs)
    {
        GlowEffect<Array> effect(this);
        effect.source = Array(source);
        effect.output = Array(output);
        const Array chosen(inputs.get(shared.selectionLayer.def.key));
        // An input that is missing or has no pixels falls back to the source. So an empty
        // selection layer renders exactly like no layer, as AnEmptySelectionLayerMeansTheSource
        // checks.
        effect.layer = chosen.valid && chosen.hasPixels() ? chosen : effect.source;

        const int shown = view.value();
        const double r = radius.value();
        const double d = direction.value();
        const double degrees = directionAngle.value();
        effect.view = shown;
        effect.amount = amount.value();
        effect.inverseGamma = 1 / gamma.value();
        // Direction d in [-1, 1] stretches one axis and shrinks the other. For example, r = 5 and
        // d = 0.4 give radiusX 7 and radiusY 3, and d = 1 gives 10 and 0.
        effect.radiusX = r * (1 + d);
        effect.radiusY = r * (1 - d);
        effect.angle = radiansFromDegrees(degrees);
        // Whole turns leave the picture as it is; turning and back would resample it twice.
        effect.rotates = std::fmod(degrees, 360.0) != 0;
        effect.glowMode = glowMode.value();
        effect.blendMode = blendMode.value();
        effect.channelWeights = shared.channelEnable.value();
        effect.redWeight = shared.channelRed.value();
        effect.greenWeight = shared.channelGreen.value();
        effect.blueWeight = shared.channelBlue.value();
        effect.alphaWeight = shared.channelAlpha.value();
        effect.colourShift = shared.offsetEnable.value();
        effect.hueShift = static_cast<float>(shared.offsetHue.value());
        effect.saturationShift = static_cast<float>(shared.offsetSaturation.value());
        effect.lightnessShift = static_cast<float>(shared.offsetLuminance.value());
        effect.selection = readSelectionParams(shared.refs(), shown);
        // The pixel sizes come from the output's description; GlowRadius.h divides radii by them
        // to get pixels of the image at hand.
        const PixelSizes sizes = renderPixelSizes(output);
        effect.pixelSizeX = sizes.x;
        effect.pixelSizeY = sizes.y;
        // The effect's status goes back to the host unchanged. The bench treats any nonzero result
        // as a failure.
        return effect.run(0, 1);
    }
};

} // namespace quorvane
