/*
 * Each depth's render entry wraps the host's image records in pixel arrays of that depth, fills a
 * fresh CrystorbFilter with source, output, refraction layer and settings, and runs it as one pass
 * over all rows. readSettings converts control values into the filter's units: lengths are scaled
 * by referenceScale, angles become radians, the sample count is clamped and the transparency
 * Fresnel is split into magnitude and sign. The control list is this object itself, through its
 * CrystorbParameters base, so the render reads control values straight from those members.
 */
#pragma once
// Crystorb's logic over a host type: its controls, the outside colour's enabling, the
// refraction layer input, the whole inputs it asks for, and the render at each depth.

#include <algorithm>
#include <cmath>
#include <string>

#include "CrystorbFilter.h"
#include "CrystorbParameters.h"
#include "host/RenderDescriptors.h"
#include "image/Angles.h"
#include "image/PixelArray.h"
#include "image/PixelSizes.h"

namespace quorvane {

template <class Host>
class CrystorbHost : public Host, public CrystorbParameters {
public:
    CrystorbHost(std::string displayName, std::string category, std::string description,
                 int versionMajor, int versionMinor, int versionBugfix)
        : Host(std::move(displayName), std::move(category), std::move(description), versionMajor,
               versionMinor, versionBugfix)
    {
    }

    // Both bases are reached through this; the cast hands the host the CrystorbParameters one,
    // whose members readSettings reads.
    xParameterList* parameters() override { return static_cast<CrystorbParameters*>(this); }

    // Only mode 4 enables the outside colour, since readRefractedAt uses that colour only in that
    // mode.
    void updateParameterUI() override { outsideColour.setEnabled(outside.value() == OutsideColour); }

    // Refracted rays may land anywhere: the whole refraction layer and the whole source.
    void inputRect(std::string inputName, Rect* needed, Rect candidate, ImageScale*, ImageScale*,
                   ImageScale) override
    {
        // Requests for any other input leave needed as the host passed it.
        if (inputName == refractionLayer.def.key || inputName == this->sourceName())
            *needed = candidate;
    }

    int layerInput(int i, std::string* name) override
    {
        // The refraction layer is the sole layer input; every other index gets -1 and leaves name
        // untouched.
        if (i != 0)
            return -1;
        *name = refractionLayer.def.key;
        return refractionLayer.hostIndex;
    }

    // The three entries differ only in the array type, which sets the filter's Pixel and MAX.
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
    // The refraction layer's record, or the source's when no layer with pixels is chosen.
    ImageInfo refractionImage(const ImageInfo& source, const InputImages& inputs) const
    {
        const std::string& key = refractionLayer.def.key;
        if (inputs.contains(key)) {
            const ImageInfo layer = inputs.get(key);
            // A layer counts only when valid, with data and a positive size; otherwise the source
            // stands in, so the filter always has a refraction image.
            if (layer.valid && layer.data && layer.width > 0 && layer.height > 0)
                return layer;
        }
        return source;
    }

    // Lengths in the controls are relative to a 640 × 480 frame at full resolution.
    static double referenceScale(const ImageInfo& source)
    {
        // At full resolution a 640 × 480 frame gives 1 + 1 = 2, and a 1280 × 960 frame at
        // downsample 2 also gives 2.
        return source.fullWidth / (640 * source.downsampleX) +
               source.fullHeight / (480 * source.downsampleY);
    }

    CrystorbSettings readSettings(const ImageInfo& source, const ImageInfo& output)
    {
        CrystorbSettings s;
        const double scale = referenceScale(source);
        centre.value(&s.centreX, &s.centreY);
        // With a scale of 2, a radius control of 35 becomes 70.
        s.radiusX = radiusX.value() * scale;
        s.radiusY = radiusY.value() * scale;
        s.refraction = refraction.value() * scale;
        // The ellipse turns against the angle.
        s.direction = -radiansFromDegrees(direction.value());
        // Holding the value to the control's valid range keeps a stored out-of-range count from
        // reaching the filter's sub-sample grid.
        s.samples = std::clamp(antiAliasing.value(), antiAliasing.def.validMin,
                               antiAliasing.def.validMax);
        s.outsideMode = outside.value();
        s.diffuse = diffuse.value();
        s.specular = specular.value();
        s.shininess = shininess.value();
        s.fresnel = lightFresnel.value();
        s.fresnelCurve = lightFresnelCurve.value();
        s.backlight = backlight.value();
        s.transparency = transparency.value();
        const double fresnel = transparencyFresnel.value();
        // A control value of -0.4 becomes a magnitude of 0.4 with invertTransparency set.
        s.transparencyFresnel = std::fabs(fresnel);
        s.invertTransparency = fresnel < 0;
        s.transparencyCurve = transparencyCurve.value();
        s.colourFresnel = colourFresnel.value();
        s.colourCurve = colourCurve.value();
        // The default of 340° becomes π − 5.934 ≈ −2.793 radians; sphereFrame takes its sine and
        // cosine for the light vector's x and y.
        s.lightDirection = 3.141592653589793 - radiansFromDegrees(lightDirection.value());
        s.lightTilt = radiansFromDegrees(lightTilt.value());
        lightColour.value(&s.lightColour.r, &s.lightColour.g, &s.lightColour.b);
        outsideColour.value(&s.outsideColour.r, &s.outsideColour.g, &s.outsideColour.b);
        materialColour.value(&s.materialColour.r, &s.materialColour.g, &s.materialColour.b);
        const PixelSizes sizes = renderPixelSizes(output);
        s.pixelSizeX = sizes.x;
        s.pixelSizeY = sizes.y;
        return s;
    }

    template <class Array>
    int render(const ImageInfo& source, const ImageInfo& output, const InputImages& inputs)
    {
        // A new filter is built on each call, so nothing from one render carries into the next;
        // run(0, 1) makes it a single pass.
        CrystorbFilter<Array> filter(this);
        filter.source = Array(source);
        filter.output = Array(output);
        filter.refractionLayer = Array(refractionImage(source, inputs));
        filter.settings = readSettings(source, output);
        return filter.run(0, 1);
    }
};

} // namespace quorvane
