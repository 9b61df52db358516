/*
 * Binds Tilefield's controls to a host type and turns each render call into one
 * FakeResolutionFilter run. parameters() exposes the control list. layerInput reports the single
 * map layer. Each depth-specific render entry point forwards to one template that copies the
 * current control values into the filter. When the map layer provides pixels the filter runs with
 * the map; otherwise it runs plain.
 */
#pragma once
// Tilefield's logic over a host type: its controls, the map layer input and the render at each
// depth. No control is ever disabled, so there is no update-UI logic.

#include <string>

#include "FakeResolutionFilter.h"
#include "TilefieldParameters.h"
#include "host/RenderDescriptors.h"
#include "image/Angles.h"
#include "image/PixelSizes.h"

namespace quorvane {

template <class Host>
class TilefieldHost : public Host, public TilefieldParameters {
public:
    TilefieldHost(std::string displayName, std::string category, std::string description,
                  int versionMajor, int versionMinor, int versionBugfix)
        : Host(std::move(displayName), std::move(category), std::move(description), versionMajor,
               versionMinor, versionBugfix)
    {
    }

    // The host reads the control list through the TilefieldParameters base of this same object.
    xParameterList* parameters() override { return static_cast<TilefieldParameters*>(this); }

    int layerInput(int i, std::string* name) override
    {
        // Only input 0 exists. It is named by the map control's key and returns that control's
        // host index; any other index gives −1.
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
        // The map image is looked up by the same key layerInput reports. Its data is null when no
        // layer is set, which selects run() below.
        const ImageInfo mapImage = inputs.get(map.def.key);
        FakeResolutionFilter<Array> filter(this);
        filter.source = Array(source);
        filter.output = Array(output);
        double x = 0;
        double y = 0;
        origin.value(&x, &y);
        // The filter takes the origin relative to the source image. For example, an origin at
        // (100, 50) over a source whose origin is (20, 10) becomes (80, 40).
        filter.originX = x - source.originX;
        filter.originY = y - source.originY;
        // The grid direction and the tilt axis turn the other way: × −2π is −(× 2π) exactly.
        filter.direction = -radiansFromDegrees(direction.value());
        filter.plane = radiansFromDegrees(plane.value());
        filter.tiltAxis = -radiansFromDegrees(tiltAxis.value());
        filter.shearAxis = radiansFromDegrees(shearAxis.value());
        filter.resolution = resolution.value();
        filter.aspect = aspect.value();
        filter.rotationOffsetX = rotationOffsetX.value();
        filter.rotationOffsetY = rotationOffsetY.value();
        filter.gridOffsetX = gridOffsetX.value();
        filter.gridOffsetY = gridOffsetY.value();
        filter.shearStrength = shearStrength.value();
        filter.samples = antiAliasing.value();
        // Pixel sizes come from the output image's description, not the source's.
        const PixelSizes sizes = renderPixelSizes(output);
        filter.pixelSizeX = sizes.x;
        filter.pixelSizeY = sizes.y;
        filter.mapStrength = mapStrength.value();
        filter.mapTarget = mapTarget.value();
        // The map is wrapped only when it has data. Otherwise filter.map is left untouched and the
        // plain run is used.
        if (mapImage.data) {
            filter.map = Array(mapImage);
            return filter.runWithMap(0, 1);
        }
        return filter.run(0, 1);
    }
};

} // namespace quorvane
