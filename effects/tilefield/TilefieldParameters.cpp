/*
 * Builds the definition of each Tilefield control: label, id, default, slider and hard ranges,
 * decimals and short name. Two helpers cover the angle and cell-offset controls that share a
 * shape. append then registers all the controls in their display order.
 */
#include "TilefieldParameters.h"

#include <limits>

namespace quorvane {

namespace {

// Used as ± the hard limit for controls meant to be unbounded.
constexpr double kLargest = std::numeric_limits<double>::max();

template <class Def>
Def named(Def def, const char* shortName)
{
    // The def is taken by value, so the copy with its short name set is what gets returned.
    def.shortName = shortName;
    return def;
}

// An angle with a 0 … 360 slider, unbounded, two decimals.
xAngleDef angle(const char* label, int id, const char* shortName)
{
    return named(xAngleDef(label, "", id, 0, 0, 360, -kLargest, kLargest, 2), shortName);
}

// An unbounded offset in cells with a −5 … 5 slider.
xFloatDef cellOffset(const char* label, int id, const char* shortName)
{
    return named(xFloatDef(label, "", id, 0, -5, 5, -kLargest, kLargest, 2), shortName);
}

} // namespace

TilefieldParameters::TilefieldParameters()
{
    origin.def = named(xPoint2dDef("原点", "", 1, 0.5, 0.5, false), "origin");
    direction.def = angle("方向", 2, "direction");
    // Resolution's hard minimum is 0 with no upper bound.
    resolution.def = named(xFloatDef("分辨率", "", 3, 15, 0, 100, 0, kLargest, 2), "cell_size");
    gridOffsetX.def = cellOffset("原点偏移 x", 4, "grid_offset_x");
    gridOffsetY.def = cellOffset("原点偏移 y", 5, "grid_offset_y");
    rotationOffsetX.def = cellOffset("旋转偏移 x", 6, "rotation_offset_x");
    rotationOffsetY.def = cellOffset("旋转偏移 y", 7, "rotation_offset_y");
    // Aspect is held to −1 … 1 with three decimals. At either end setAspect makes one factor
    // infinite, so every sample is dropped.
    aspect.def = named(xFloatDef("长宽", "", 8, 0, -1, 1, -1, 1, 3), "aspect");
    shearAxis.def = angle("共享轴", 9, "shear_axis");
    shearStrength.def =
        named(xFloatDef("切变强度", "", 10, 0, -10, 10, -kLargest, kLargest, 3), "shear_strength");
    plane.def = angle("平面", 11, "plane_tilt");
    tiltAxis.def = angle("z 轴", 12, "tilt_axis");
    antiAliasing.def = named(xIntSliderDef("抗锯齿", "", 14, 1, 1, 3, 1, 999), "anti_aliasing");
    mapGroup.def = named(xGroupDef("-> 偏移层...", "偏移组", 15), "map_group");
    map.def = named(xLayerDef("偏移层", "", 16, false, false), "map_layer");

    // The choice defaults to kMapCellSize. Its four items are added in the order of kMapCellSize
    // through kMapTiltAxis, so item n matches constant n.
    xChoiceDef targetDef("改变", "", 17, kMapCellSize);
    targetDef.addItem("大小");
    targetDef.addItem("旋转");
    targetDef.addItem("平面");
    targetDef.addItem("轴");
    mapTarget.def = named(targetDef, "map_target");

    mapStrength.def =
        named(xFloatDef("偏移量比例", "", 18, 1, -2, 2, -kLargest, kLargest, 3), "map_strength");
    mapGroupEnd.def = xGroupEndDef("", "偏移组结束", 19);

    // The list order is the order the controls are registered in. mapGroup and mapGroupEnd enclose
    // map, mapTarget and mapStrength.
    append({&origin, &direction, &resolution, &gridOffsetX, &gridOffsetY, &rotationOffsetX,
            &rotationOffsetY, &aspect, &shearAxis, &shearStrength, &plane, &tiltAxis,
            &antiAliasing, &mapGroup, &map, &mapTarget, &mapStrength, &mapGroupEnd});
}

} // namespace quorvane
