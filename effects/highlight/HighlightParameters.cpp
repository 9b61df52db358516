// Compiled with GBK narrow literals: every text here is handed to the host.

#include "HighlightParameters.h"

#include <limits>

namespace quorvane {

namespace {

template <class Def>
Def named(Def def, const char* shortName)
{
    def.shortName = shortName;
    return def;
}

} // namespace

HighlightParameters::HighlightParameters()
{
    constexpr double largest = std::numeric_limits<double>::max();

    xChoiceDef viewDef("显示", "", 1, kViewNormal);
    viewDef.addItem("正常");
    viewDef.addItem("所选素材");
    viewDef.addItem("选择唯一");
    // The host reports changes at once, so the enabling follows the view.
    viewDef.supervised = true;
    view.def = named(viewDef, "view");

    radius.def = named(xFloatDef("半径", "", 2, 20, 0, 150, 0, largest, 2), "radius");
    amount.def = named(xFloatDef("数量", "", 3, 4, 0, 10, 0, largest, 3), "amount");
    gamma.def = named(xFloatDef("伽玛", "", 4, 1, 0, 3, 0, largest, 3), "gamma");
    streakCount.def = named(xIntSliderDef("条纹数量", "", 5, 7, 1, 20, 1, 100), "streak_count");
    angle.def = named(xAngleDef("角度", "", 6, 0, 0, 360, -largest, largest, 2), "angle");

    xChoiceDef blendDef("混合模式", "", 7, 3);
    appendBlendModeItems(blendDef);
    blendMode.def = named(blendDef, "blend_mode");

    append({&view, &radius, &amount, &gamma, &streakCount, &angle, &blendMode});
    defineSharedControls(shared.refs(), *this, SharedControlOptions::highlight());
}

} // namespace quorvane
