/*
 * Binds Spokewash's controls and rendering to a host type. It gives the host the parameter list,
 * enables controls by view and mode, and names the one selection-layer input. Each render depth is
 * handled the same way. The control values are read into a SpokewashEffect with the depth's float
 * working image, and that effect is run. A selection layer that is not valid is replaced by the
 * source.
 */
#pragma once
// Spokewash's logic over a host type: its controls, their enabling, the selection layer input
// and the render at each depth.

#include <cmath>
#include <string>

#include "SpokewashEffect.h"
#include "SpokewashParameters.h"
#include "host/RenderDescriptors.h"

namespace quorvane {

template <class Host>
class SpokewashHost : public Host, public SpokewashParameters {
public:
    SpokewashHost(std::string displayName, std::string category, std::string description,
                  int versionMajor, int versionMinor, int versionBugfix)
        : Host(std::move(displayName), std::move(category), std::move(description), versionMajor,
               versionMinor, versionBugfix)
    {
    }
    ~SpokewashHost() override = default;

    xParameterList* parameters() override { return static_cast<SpokewashParameters*>(this); }

    void updateParameterUI() override
    {
        const int v = view.value();
        const bool normal = v == kViewNormal;
        // Invert gradient is enabled only in the normal view with a mode other than plain, which
        // is the only case where the colour-split kernel reads it.
        invertGradient.setEnabled(normal && mode.value() != kModePlain);
        for (xParameterBase* control : std::initializer_list<xParameterBase*>{
                 &origin, &brightness, &strength, &start,
              &resistanceRadius, &contrast, &gamma, &gammaCorrection, &mode, &blendMode,
              &lightColourGroup, &lowColour, &highColour, &colourBalance, &lightColourGroupEnd})
            control->setEnabled(normal);
        // The selection, channel and offset controls are enabled by their own rules for the view.
        enableSharedControls(shared.refs(), v);
    }

    int layerInput(int i, std::string* name) override
    {
        // Only input 0 exists, and any other index gets -1.
        if (i != 0)
            return -1;
        *name = shared.selectionLayer.def.key;
        return shared.selectionLayer.hostIndex;
    }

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
    // All three depths share this body. Only the host image type and its working image differ.
    template <class Array>
    int render(const ImageInfo& source, const ImageInfo& output, const InputImages& inputs)
    {
        using Mult = typename SpokewashImages<Array>::Mult;
        ImageInfo layer = inputs.get(shared.selectionLayer.def.key);
        if (!layer.valid)
            layer = source;
        SpokewashEffect<Array, Mult> effect(this);
        effect.source = Array(source);
        effect.output = Array(output);
        effect.selection = Array(layer);
        effect.strength = strength.value();
        effect.start = start.value();
        const double w = source.fullWidth;
        const double h = source.fullHeight;
        // The control is a fraction of half the full frame's diagonal. Example: at 1920×1080 the
        // half-diagonal is about 1101.4, so 0.2 gives about 220.3 pixels.
        effect.resistanceRadius = resistanceRadius.value() * std::sqrt(w * w + h * h) * 0.5;
        effect.invertGradient = invertGradient.value();
        effect.mode = mode.value();
        effect.view = view.value();
        // Writes both origin coordinates straight into the effect.
        origin.value(&effect.originX, &effect.originY);
        effect.selectionParams = readSelectionParams(shared.refs(), effect.view);
        readComposite(effect.composite);
        return effect.run(0, 1);
    }

    void readComposite(CompositeSettings& c)
    {
        c.brightness = brightness.value();
        c.colourBalance = colourBalance.value();
        lowColour.value(&c.lowColour[0], &c.lowColour[1], &c.lowColour[2]);
        highColour.value(&c.highColour[0], &c.highColour[1], &c.highColour[2]);
        c.contrast = contrast.value();
        // The composite uses the reciprocal of the gamma. A gamma of 2 gives a power of 0.5.
        c.inverseGamma = 1 / gamma.value();
        c.gammaCorrection = gammaCorrection.value();
        c.channelsEnabled = shared.channelEnable.value();
        c.redWeight = shared.channelRed.value();
        c.greenWeight = shared.channelGreen.value();
        c.blueWeight = shared.channelBlue.value();
        c.alphaWeight = shared.channelAlpha.value();
        c.offsetEnabled = shared.offsetEnable.value();
        c.offsetHue = shared.offsetHue.value();
        c.offsetSaturation = shared.offsetSaturation.value();
        c.offsetLuminance = shared.offsetLuminance.value();
        c.blendMode = blendMode.value();
    }
};

} // namespace quorvane
