#pragma once
// Glow's controls: the only source of their labels, ids, defaults, ranges and short names.
// Controls 1-8 are glow's own; 9-46 are the shared selection, channel and colour-offset groups.

#include "parameters/BoundParameters.h"
#include "parameters/BoundSharedControls.h"

namespace quorvane {

class GlowParameters : public xParameterList {
public:
    GlowParameters();

    // View pop-up items.
    static constexpr int kViewNormal = 1;
    static constexpr int kViewSelectedParts = 2;
    static constexpr int kViewSelectionOnly = 3;

    // Glow mode pop-up items; any other value spreads as kModeAberration.
    static constexpr int kModeStandard = 1;
    static constexpr int kModeAngular = 2;
    static constexpr int kModeBox = 3;
    static constexpr int kModeAberration = 4;

    xChoice view;
    xFloat radius;
    xFloat amount;
    xFloat gamma;
    xFloat direction;
    xAngle directionAngle;
    xChoice glowMode;
    xChoice blendMode;
    BoundSharedControls shared;
};

} // namespace quorvane
