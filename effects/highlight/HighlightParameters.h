#pragma once
// Highlight's controls: the only source of their labels, ids, defaults, ranges and short names.

#include "parameters/BoundParameters.h"
#include "parameters/BoundSharedControls.h"

namespace quorvane {

class HighlightParameters : public xParameterList {
public:
    HighlightParameters();

    // View pop-up items.
    static constexpr int kViewNormal = 1;
    static constexpr int kViewSelectedFootage = 2;
    static constexpr int kViewSelectionOnly = 3;

    xChoice view;
    xFloat radius;
    xFloat amount;
    xFloat gamma;
    xIntSlider streakCount;
    xAngle angle;
    xChoice blendMode;
    BoundSharedControls shared;
};

} // namespace quorvane
