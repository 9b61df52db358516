/*
 * Binds Retrozoom's controls to a host type and turns each render call into one RetrozoomFilter
 * pass. The host reads controls through parameters(), which is the mixed-in RetrozoomParameters.
 * inputRect and layerInput tell the host which inputs to fetch. render8, render16 and renderFloat
 * all go through render with the matching array type. render copies each control into the filter,
 * converting degrees to radians, size to its reciprocal and each repeat count by half a picture,
 * then runs the filter as a single pass.
 */
#pragma once
// Retrozoom's logic over a host type: its controls, the selected layer as an input, the
// inputs it needs whole, and the render at each depth.

#include <string>

#include "RetrozoomFilter.h"
#include "RetrozoomParameters.h"
#include "host/RenderDescriptors.h"
#include "image/Angles.h"
#include "image/PixelSizes.h"

namespace quorvane {

template <class Host>
class RetrozoomHost : public Host, public RetrozoomParameters {
public:
    // Passes the identity and version fields to the host base unchanged; RetrozoomParameters
    // builds its controls in its own constructor.
    RetrozoomHost(std::string displayName, std::string category, std::string description,
                  int versionMajor, int versionMinor, int versionBugfix)
        : Host(std::move(displayName), std::move(category), std::move(description), versionMajor,
               versionMinor, versionBugfix)
    {
    }

    // The cast picks the RetrozoomParameters base, the list the host registers and reads values
    // from.
    xParameterList* parameters() override { return static_cast<RetrozoomParameters*>(this); }

    // Any output pixel may show any part of the picture: the source and the selected layer
    // are needed whole.
    void inputRect(std::string inputName, Rect* needed, Rect outputRect, ImageScale*,
                   ImageScale*, ImageScale) override
    {
        // Any other input name leaves *needed as the caller set it.
        if (inputName == this->sourceName() || inputName == selectedLayer.def.key)
            *needed = outputRect;
    }

    int layerInput(int i, std::string* name) override
    {
        // Only index 0 exists; any other index returns -1 and leaves name untouched.
        if (i != 0)
            return -1;
        *name = selectedLayer.def.key;
        // The caller gets both the key used later to look the layer up in InputImages and the
        // host's index for it.
        return selectedLayer.hostIndex;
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
    // The selected layer when it holds pixels, else the effect's own input.
    const ImageInfo& picture(const ImageInfo& source, const ImageInfo& layer) const
    {
        // An unchecked or zero-sized layer falls back to the effect's own input instead of giving
        // the filter an empty picture.
        const bool usable =
            layer.valid && layer.data != nullptr && layer.width > 0 && layer.height > 0;
        return usable ? layer : source;
    }

    template <class Array>
    int render(const ImageInfo& source, const ImageInfo& output, const InputImages& inputs)
    {
        const ImageInfo layer = inputs.get(selectedLayer.def.key);
        RetrozoomFilter<Array> filter(this);
        filter.source = Array(picture(source, layer));
        filter.output = Array(output);
        double x = 0;
        double y = 0;
        origin.value(&x, &y);
        // The origin control is in layer coordinates; subtracting the input's origin moves it into
        // the source buffer's coordinates, e.g. origin (960, 540) with source origin (-20, 0)
        // gives centreX 980.
        filter.centreX = x - source.originX;
        filter.centreY = y - source.originY;
        // The filter keeps a hit only while |X − W/2| < repeatX · W. A control value of 0 becomes
        // 0.5 · W, which is the picture itself. The control's floor of −0.5 becomes 0, and then no
        // ray is kept.
        filter.repeatX = repeatX.value() + 0.5;
        filter.repeatY = repeatY.value() + 0.5;
        filter.direction = radiansFromDegrees(direction.value());
        filter.plane = radiansFromDegrees(plane.value());
        // degrees × −1/360 × 2π: the sign flip is exact, so this is that product.
        filter.zAxis = -radiansFromDegrees(zAxis.value());
        filter.shearAxis = radiansFromDegrees(shearAxis.value());
        // run replaces any scale whose magnitude is below 0.00001 with 0.00001, so a very large
        // size such as 200000 (scale 0.000005) is raised to that floor.
        filter.scale = 1 / size.value();
        filter.aspect = aspect.value();
        filter.rotationOffsetX = rotationOffsetX.value();
        filter.rotationOffsetY = rotationOffsetY.value();
        filter.originOffsetX = originOffsetX.value();
        filter.originOffsetY = originOffsetY.value();
        filter.falloff = falloff.value();
        filter.falloffCurve = falloffCurve.value();
        filter.shearStrength = shearStrength.value();
        filter.outsideModeX = outsideX.value();
        filter.outsideModeY = outsideY.value();
        // The pixel sizes come from the output record, so non-square pixels stretch every distance
        // the filter computes.
        const PixelSizes sizes = renderPixelSizes(output);
        filter.pixelSizeX = sizes.x;
        filter.pixelSizeY = sizes.y;
        outsideColour.value(&filter.outsideRed, &filter.outsideGreen, &filter.outsideBlue);
        filter.outsideAlpha = outsideColour.alpha();
        // The count is per side: 3 casts 3 × 3 = 9 rays per output pixel.
        filter.samples = antiAliasing.value();
        // One pass that spans the whole progress range: start 0, count 1.
        return filter.run(0, 1);
    }
};

} // namespace quorvane
