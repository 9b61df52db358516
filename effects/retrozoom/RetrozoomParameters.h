#pragma once
// Retrozoom's controls: the only source of their labels, ids, defaults, ranges and short names.

#include "parameters/BoundParameters.h"

namespace quorvane {

class RetrozoomParameters : public xParameterList {
public:
    RetrozoomParameters();

    xLayer selectedLayer;
    xPoint2d origin;
    xAngle direction;
    xFloat size;
    xFloat repeatX;
    xFloat repeatY;
    xFloat originOffsetX;
    xFloat originOffsetY;
    xFloat rotationOffsetX;
    xFloat rotationOffsetY;
    xFloat aspect;
    xAngle shearAxis;
    xFloat shearStrength;
    xAngle plane;
    xAngle zAxis;
    xFloat falloff;
    xFloat falloffCurve;
    xChoice outsideX;
    xChoice outsideY;
    xRGBA outsideColour;   // with its alpha slider
    xIntSlider antiAliasing;
};

} // namespace quorvane
