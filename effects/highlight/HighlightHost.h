/*
 * Turns a host base class into the Highlight effect by also inheriting its control list, which it
 * hands back as the parameters, and by answering the host's enabling, layer-input and render
 * calls. All three render depths go through one template. It fills a HighlightEffect from the
 * current control values, the selection layer (or the source when that layer is not valid) and the
 * output's pixel sizes, then runs it. Enabling first applies the shared rules and stops at the
 * first non-zero result.
 */
#pragma once
// Highlight's logic over a host type: its controls, their enabling, the selection layer input
// and the render at each depth.

#include <string>

#include "HighlightEffect.h"
#include "HighlightParameters.h"
#include "host/RenderDescriptors.h"
#include "image/Angles.h"
#include "image/PixelSizes.h"

namespace quorvane {

template <class Host>
class HighlightHost : public Host, public HighlightParameters {
public:
    HighlightHost(std::string displayName, std::string category, std::string description,
                  int versionMajor, int versionMinor, int versionBugfix)
        : Host(std::move(displayName), std::move(category), std::move(description), versionMajor,
               versionMinor, versionBugfix)
    {
    }
    ~HighlightHost() override = default;

    // The controls live in this object's HighlightParameters base, so the host sees the same
    // controls the render reads.
    xParameterList* parameters() override { return static_cast<HighlightParameters*>(this); }

    // The shared rules grey the channel weights, colour offsets, their groups and the
    // selection controls; the effect's own controls but the view and the angle need the
    // normal view.
    void updateParameterUI() override
    {
        const int v = view.value();
        const bool normal = v == kViewNormal;
        // A non-zero result from the shared rules or from any setEnabled ends the pass at once,
        // leaving the remaining controls as they were.
        if (enableSharedControls(shared.refs(), v) != 0)
            return;
        for (xParameterBase* control : {static_cast<xParameterBase*>(&radius),
                                        static_cast<xParameterBase*>(&amount),
                                        static_cast<xParameterBase*>(&gamma),
                                        static_cast<xParameterBase*>(&streakCount),
                                        static_cast<xParameterBase*>(&blendMode)})
            if (control->setEnabled(normal) != 0)
                return;
    }

    int layerInput(int i, std::string* name) override
    {
        // Input 0, the selection layer, is the only layer input; any other index returns -1 and
        // leaves *name untouched.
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
    template <class Array>
    int render(const ImageInfo& source, const ImageInfo& output, const InputImages& inputs)
    {
        const ImageInfo layer = inputs.get(shared.selectionLayer.def.key);
        HighlightEffect<Array> effect(this);
        effect.source = Array(source);
        effect.output = Array(output);
        // Without a valid selection layer the source stands in, so the selection is taken from the
        // image being processed.
        effect.selection = Array(layer.valid ? layer : source);
        readLook(effect.look);
        effect.view = view.value();
        effect.streakCount = streakCount.value();
        effect.angle = negatedRadiansFromDegrees(angle.value());
        effect.radius = radius.value();
        const PixelSizes sizes = renderPixelSizes(output);
        effect.pixelSizeX = sizes.x;
        effect.pixelSizeY = sizes.y;
        // The selection parameters are read for the view stored just above, so this step must
        // follow the assignment of effect.view.
        effect.selectionParams = readSelectionParams(shared.refs(), effect.view);
        return effect.run(0, 1);
    }

    void readLook(HighlightLook& look)
    {
        look.amount = amount.value();
        // The look stores the reciprocal: a gamma of 2 gives 0.5, and a gamma of 0, which the
        // control's range admits, gives infinity.
        look.inverseGamma = 1 / gamma.value();
        look.channelsEnabled = shared.channelEnable.value();
        look.redWeight = shared.channelRed.value();
        look.greenWeight = shared.channelGreen.value();
        look.blueWeight = shared.channelBlue.value();
        look.alphaWeight = shared.channelAlpha.value();
        look.offsetEnabled = shared.offsetEnable.value();
        // The offsets are narrowed to float for the look; the channel weights are copied as they
        // are.
        look.offsetHue = static_cast<float>(shared.offsetHue.value());
        look.offsetSaturation = static_cast<float>(shared.offsetSaturation.value());
        look.offsetLuminance = static_cast<float>(shared.offsetLuminance.value());
        look.blendMode = blendMode.value();
    }
};

} // namespace quorvane
