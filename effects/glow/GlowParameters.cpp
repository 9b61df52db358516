// Compiled with GBK narrow literals: every text here is handed to the host.

#include "GlowParameters.h"

#include <limits>

#include "parameters/SharedControls.h"

namespace quorvane {

namespace {

// Sets a def's short name and returns the changed copy, so each def can be built and named in one
// expression.
template <class Def>
Def named(Def def, const char* shortName)
{
    def.shortName = shortName;
    return def;
}

} // namespace

GlowParameters::GlowParameters()
{
    // Serves as the valid upper bound (and, for the angle, the negated lower bound), so values
    // typed past a slider's range are still accepted.
    constexpr double largest = std::numeric_limits<double>::max();

    // The third argument is the id. Ids 1 to 8 follow the append order below, and the test expects
    // each control at the index equal to its id.
    xChoiceDef viewDef("显示", "", 1, kViewNormal);
    viewDef.addItem("正常");
    viewDef.addItem("所选的素材");
    viewDef.addItem("选择唯一");
    viewDef.supervised = true;
    view.def = named(viewDef, "view");

    // The arguments after the id are the default, the slider range, the valid range and the
    // precision. For example, radius defaults to 5 on a 0–100 slider.
    radius.def = named(xFloatDef("半径", "", 2, 5, 0, 100, 0, largest, 3), "radius");
    amount.def = named(xFloatDef("数量", "", 3, 1, 0, 5, 0, largest, 3), "amount");
    gamma.def = named(xFloatDef("伽玛", "", 4, 1, 0, 3, 0, largest, 3), "gamma");
    direction.def = named(xFloatDef("方向", "", 5, 0, -1, 1, -1, 1, 3), "direction");
    directionAngle.def =
        named(xAngleDef("方向角度", "", 6, 0, 0, 360, -largest, largest, 2), "direction_angle");

    xChoiceDef modeDef("辉光模式", "", 7, kModeStandard);
    modeDef.addItem("标准");
    modeDef.addItem("棱角");
    modeDef.addItem("盒");
    modeDef.addItem("扩展");
    glowMode.def = named(modeDef, "glow_mode");

    // The default is item 3 of the 23 items the shared helper appends.
    xChoiceDef blendDef("混合模式", "", 8, 3);
    appendBlendModeItems(blendDef);
    blendMode.def = named(blendDef, "blend_mode");

    // Glow's own controls are appended before the shared groups so that they take host positions 1
    // to 8.
    append({&view, &radius, &amount, &gamma, &direction, &directionAngle, &glowMode, &blendMode});
    defineSharedControls(shared.refs(), *this, SharedControlOptions::glow());
}

} // namespace quorvane
