// Compiled with GBK narrow literals: every text here is handed to the host.

#include "SpokewashParameters.h"

#include <limits>

namespace quorvane {

namespace {

// Works for any def type with a `shortName` member. The def is taken by value, so the caller's
// object is untouched and the named copy is returned.
template <class Def>
Def named(Def def, const char* shortName)
{
    def.shortName = shortName;
    return def;
}

// Builds a float def whose slider range can be narrower than its valid range. Brightness, for
// example, slides over 0 to 5 but accepts anything from 0 up to `largest`. The second string is
// always empty, and the last constructor argument is always 2.
xFloatDef value(const char* label, int id, double dflt, double sliderMin, double sliderMax,
                double validMin, double validMax, const char* shortName)
{
    return named(xFloatDef(label, "", id, dflt, sliderMin, sliderMax, validMin, validMax, 2),
                 shortName);
}

// A white colour without an alpha slider.
xRGBADef whiteColour(const char* label, int id, const char* shortName)
{
    return named(xRGBADef(label, "", id, 1, 1, 1, "", 0, 1), shortName);
}

} // namespace

SpokewashParameters::SpokewashParameters()
{
    // Used as a valid maximum, so a control given it has no practical upper bound.
    constexpr double largest = std::numeric_limits<double>::max();

    // The items are added in the order that matches `kViewNormal`, `kViewSelectedFootage` and
    // `kViewSelectionOnly` (1, 2, 3), so the default names the first item.
    xChoiceDef viewDef("显示", "", 1, kViewNormal);
    viewDef.addItem("正常");
    viewDef.addItem("所选的素材");
    viewDef.addItem("选择唯一");
    viewDef.supervised = true;
    view.def = named(viewDef, "view");

    // The benchmark locates controls by id (origin 2, strength 4, mode 9). Renumbering a control
    // changes which one it sets.
    origin.def = named(xPoint2dDef("原点", "", 2, 0.5, 0.5, false), "origin");
    brightness.def = value("亮度", 3, 1, 0, 5, 0, largest, "brightness");
    strength.def = value("强度", 4, 0.5, 0, 1, 0, 9999, "strength");
    start.def = value("起点", 5, 0.5, -0.5, 0.5, -9999, 9999, "start");
    resistanceRadius.def = value("抵抗半径", 6, 0.2, 0, 1, 0, largest, "resistance_radius");
    contrast.def = value("对比度", 7, 0, 0, 2, 0, largest, "contrast");
    gamma.def = value("伽玛", 8, 1, 0, 3, 0, largest, "gamma");
    gammaCorrection.def = named(xCheckboxDef("伽玛校正", "", 55, true), "gamma_correction");

    // The item order gives `kModePlain` 1 and `kModeColourSplit` 2, matching the header constants.
    xChoiceDef modeDef("模式", "", 9, kModePlain);
    modeDef.addItem("正常");
    modeDef.addItem("扩展");
    mode.def = named(modeDef, "mode");

    invertGradient.def = named(xCheckboxDef("反相渐变", "", 10, false), "invert_gradient");

    // The default 23 is an item number in the list `appendBlendModeItems` fills, so it depends on
    // that list's order.
    xChoiceDef blendDef("混合模式", "", 11, 23);
    appendBlendModeItems(blendDef);
    blendMode.def = named(blendDef, "blend_mode");

    // Low colour, high colour and colour balance are appended between this group and
    // `lightColourGroupEnd`.
    lightColourGroup.def = named(xGroupDef("-> 灯光颜色...", "灯光颜色组", 12), "light_colour_group");
    lowColour.def = whiteColour("低颜色", 13, "low_colour");
    highColour.def = whiteColour("高颜色", 14, "high_colour");
    colourBalance.def = value("色彩平衡", 15, 0, -1, 1, -1, 1, "colour_balance");
    lightColourGroupEnd.def = named(xGroupEndDef("", "", 16), "light_colour_group_end");

    append({&view, &origin, &brightness, &strength, &start, &resistanceRadius, &contrast, &gamma,
            &gammaCorrection, &mode, &invertGradient, &blendMode, &lightColourGroup, &lowColour,
            &highColour, &colourBalance, &lightColourGroupEnd});
    // The shared controls are defined after all of Spokewash's own controls have been appended.
    defineSharedControls(shared.refs(), *this, SharedControlOptions::spokewash());
}

} // namespace quorvane
