#pragma once
// Tilefield's controls: the only source of their labels, ids, defaults, ranges and short names.

#include "parameters/BoundParameters.h"

namespace quorvane {

class TilefieldParameters : public xParameterList {
public:
    TilefieldParameters();

    // What the map layer changes, items of mapTarget.
    static constexpr int kMapCellSize = 1;
    static constexpr int kMapDirection = 2;
    static constexpr int kMapPlane = 3;
    static constexpr int kMapTiltAxis = 4;

    xPoint2d origin;
    xAngle direction;
    xFloat resolution;
    xFloat gridOffsetX;
    xFloat gridOffsetY;
    xFloat rotationOffsetX;
    xFloat rotationOffsetY;
    xFloat aspect;
    xAngle shearAxis;
    xFloat shearStrength;
    xAngle plane;
    xAngle tiltAxis;
    xIntSlider antiAliasing;
    xGroup mapGroup;
    xLayer map;
    xChoice mapTarget;
    xFloat mapStrength;
    xGroupEnd mapGroupEnd;
};

} // namespace quorvane
