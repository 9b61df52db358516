#pragma once
// Spokewash's controls: the only source of their labels, ids, defaults, ranges and short names.

#include "parameters/BoundParameters.h"
#include "parameters/BoundSharedControls.h"

namespace quorvane {

class SpokewashParameters : public xParameterList {
public:
    SpokewashParameters();

    // View pop-up items.
    static constexpr int kViewNormal = 1;
    static constexpr int kViewSelectedFootage = 2;
    static constexpr int kViewSelectionOnly = 3;
    // Mode pop-up items.
    static constexpr int kModePlain = 1;
    static constexpr int kModeColourSplit = 2;

    xChoice view;
    xPoint2d origin;
    xFloat brightness;
    xFloat strength;
    xFloat start;
    xFloat resistanceRadius;
    xFloat contrast;
    xFloat gamma;
    xCheckbox gammaCorrection;
    xChoice mode;
    xCheckbox invertGradient;
    xChoice blendMode;
    xGroup lightColourGroup;
    xRGBA lowColour;
    xRGBA highColour;
    xFloat colourBalance;
    xGroupEnd lightColourGroupEnd;
    BoundSharedControls shared;
};

} // namespace quorvane
