/*
 * Binds Quadsoft's controls to the host class it is instantiated over. The host reads the control
 * list, asks which controls to enable and which layer input exists, and calls one render per
 * depth. Each render copies the current control values and the output's pixel sizes into a fresh
 * QuadsoftEffect for that pixel type and returns its result.
 */
#pragma once
// Quadsoft's logic over a host type: its controls, their enabling, the map layer input and the
// render at each depth.

#include <string>

#include "QuadsoftEffect.h"
#include "QuadsoftParameters.h"
#include "host/RenderDescriptors.h"
#include "image/PixelSizes.h"

namespace quorvane {

template <class Host>
class QuadsoftHost : public Host, public QuadsoftParameters {
public:
    QuadsoftHost(std::string displayName, std::string category, std::string description,
                 int versionMajor, int versionMinor, int versionBugfix)
        : Host(std::move(displayName), std::move(category), std::move(description), versionMajor,
               versionMinor, versionBugfix)
    {
    }

    xParameterList* parameters() override { return static_cast<QuadsoftParameters*>(this); }

    void updateParameterUI() override
    {
        // Inversion applies only outside normal mode. Map channel and focus apply only while a map
        // layer is connected.
        const bool extended = mode.value() != kModeNormal;
        invertX.setEnabled(extended);
        invertY.setEnabled(extended);
        const bool mapChosen = map.isConnected();
        mapChannel.setEnabled(mapChosen);
        focus.setEnabled(mapChosen);
    }

    int layerInput(int i, std::string* name) override
    {
        // Only input 0 exists, and it reports the map's key as its name along with its host index.
        // Any other index gets −1 and leaves name untouched.
        if (i != 0)
            return -1;
        *name = map.def.key;
        return map.hostIndex;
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
        QuadsoftEffect<Array> effect(this);
        effect.source = Array(source);
        effect.output = Array(output);
        // The input is looked up by the map control's key, so it is the same input that layerInput
        // reports. In mode 1 the effect falls back to the plain blur when this array is not valid.
        effect.map = Array(inputs.get(map.def.key));
        effect.radius = radius.value();
        effect.aspect = aspect.value();
        effect.gamma = gamma.value();
        effect.edgeModeX = edgeX.value();
        effect.edgeModeY = edgeY.value();
        effect.mode = mode.value();
        effect.invertX = invertX.value();
        effect.invertY = invertY.value();
        effect.mapChannel = mapChannel.value();
        effect.focus = focus.value() * 0.00392156862745098;
        // One rendered pixel in full-resolution square pixels.
        const PixelSizes sizes = renderPixelSizes(output);
        effect.pixelSizeX = sizes.x;
        effect.pixelSizeY = sizes.y;
        return effect.run(0, 1);
    }
};

} // namespace quorvane
