/*
 * Declares the Crystorb controls as public members, so the host reads their values directly; the
 * constructor fills in each definition and lists them. Members follow the display order, with the
 * light and material controls placed between their group and group-end entries.
 */
#pragma once
// Crystorb's controls: the only source of their labels, keys, ids, defaults, ranges and short
// names.

#include "CrystorbSettings.h"
#include "parameters/BoundParameters.h"

namespace quorvane {

class CrystorbParameters : public xParameterList {
public:
    CrystorbParameters();

    xPoint2d centre;
    xAngle direction;
    xFloat radiusX;
    xFloat radiusY;
    xFloat refraction;
    xIntSlider antiAliasing;
    xChoice outside;
    xRGBA outsideColour;
    xLayer refractionLayer;

    xGroup lightGroup;
    xAngle lightDirection;
    xAngle lightTilt;
    xRGBA lightColour;
    xFloat diffuse;
    xFloat specular;
    xFloat shininess;
    xFloat backlight;
    xFloat lightFresnel;
    xFloat lightFresnelCurve;
    xGroupEnd lightGroupEnd;

    xGroup materialGroup;
    xRGBA materialColour;
    xFloat colourFresnel;
    xFloat colourCurve;
    xFloat transparency;
    xFloat transparencyFresnel;
    xFloat transparencyCurve;
    xGroupEnd materialGroupEnd;
};

} // namespace quorvane
