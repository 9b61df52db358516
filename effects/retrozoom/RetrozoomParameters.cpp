/*
 * Builds Retrozoom's control list. Each control gets its label, id, defaults, ranges and a short
 * name, then all are appended in one fixed order. Small helpers share the repeated shapes: the
 * angle, the unbounded float and the outside pop-up.
 */
#include "RetrozoomParameters.h"

#include <limits>

namespace quorvane {

namespace {

// Used as the ± valid bounds of controls that must not clip; the controls test expects these
// bounds to reach the host as float infinity.
constexpr double kLargest = std::numeric_limits<double>::max();

// Takes the definition by value, so each call returns a copy with the short name set.
template <class Def>
Def named(Def def, const char* shortName)
{
    def.shortName = shortName;
    return def;
}

// What the picture shows beyond its borders: EdgeClamp, EdgeMirror, EdgeWrap in that order.
xChoiceDef outsideChoice(const char* label, int id, const char* shortName)
{
    // Default 3 picks the third item, matching the filter's EdgeWrap default; the item order has
    // to follow the edge mode values.
    xChoiceDef def(label, "", id, 3);
    def.addItem("边框颜色");
    def.addItem("镜像的图像");
    def.addItem("重复的图像");
    return named(def, shortName);
}

// An angle in degrees: only the default reaches the host; the ranges are kept with it.
xAngleDef angle(const char* label, int id, const char* shortName)
{
    return named(xAngleDef(label, "", id, 0, 0, 360, -kLargest, kLargest, 2), shortName);
}

// A float with three decimals and no bounds of its own.
xFloatDef unbounded(const char* label, int id, double dflt, double sliderMin, double sliderMax,
                    const char* shortName)
{
    return named(xFloatDef(label, "", id, dflt, sliderMin, sliderMax, -kLargest, kLargest, 3),
                 shortName);
}

} // namespace

RetrozoomParameters::RetrozoomParameters()
{
    selectedLayer.def = named(xLayerDef("选择图层", "", 1, false, false), "selected_layer");
    // The default (0.5, 0.5) is checked by the controls test as 50 << 16 on both axes.
    origin.def = named(xPoint2dDef("原点", "", 2, 0.5, 0.5, false), "origin");
    direction.def = angle("方向", 3, "direction");
    size.def = unbounded("大小", 4, 0.75, 0, 5, "size");
    // The valid minimum −0.5 keeps repeatX + 0.5 in render from going below 0.
    repeatX.def = named(xFloatDef("重复 x", "", 5, 5, -0.5, 5, -0.5, kLargest, 3), "repeat_x");
    repeatY.def = named(xFloatDef("重复 y", "", 6, 5, -0.5, 5, -0.5, kLargest, 3), "repeat_y");
    originOffsetX.def = unbounded("原点偏移 x", 7, 0, -5, 5, "origin_offset_x");
    originOffsetY.def = unbounded("原点偏移 y", 8, 0, -5, 5, "origin_offset_y");
    rotationOffsetX.def = unbounded("旋转偏移 x", 9, 0, -5, 5, "rotation_offset_x");
    rotationOffsetY.def = unbounded("旋转偏移 y", 10, 0, -5, 5, "rotation_offset_y");
    aspect.def = named(xFloatDef("长宽", "", 11, 0, -1, 1, -1, 1, 3), "aspect");
    shearAxis.def = angle("扭曲 轴", 12, "shear_axis");
    shearStrength.def = unbounded("扭曲强度", 13, 0, -10, 10, "shear_strength");
    plane.def = angle("平面", 14, "plane");
    zAxis.def = angle("z 轴", 15, "z_axis");
    // The valid minimum is 0; run multiplies the value by 0.005 before use.
    falloff.def = named(xFloatDef("距离衰减", "", 16, 0.2, 0, 2, 0, kLargest, 3), "falloff");
    falloffCurve.def =
        named(xFloatDef("衰减曲线", "", 17, 1.5, 0, 3, 0, kLargest, 3), "falloff_curve");
    // ID 18 is not used.
    outsideX.def = outsideChoice("外部 x 采取", 19, "outside_x");
    outsideY.def = outsideChoice("外部 y 采取", 20, "outside_y");
    // One definition gives two host controls: the colour with id 21 and its alpha slider with id
    // 22, whose default is 1.
    outsideColour.def =
        named(xRGBADef("外部颜色", "", 21, 0, 0, 0, "外部颜色 alpha", 22, 1), "outside_colour");
    // The default 1 casts one ray per pixel. Values past the slider's 5 are valid up to 999, which
    // means 999 × 999 rays per pixel.
    antiAliasing.def = named(xIntSliderDef("抗锯齿", "", 23, 1, 1, 5, 1, 999), "anti_aliasing");

    // This order is the host's parameter order. The test checks registrations against kControls in
    // this sequence, with the alpha slider following the colour.
    append({&selectedLayer, &origin, &direction, &size, &repeatX, &repeatY, &originOffsetX,
            &originOffsetY, &rotationOffsetX, &rotationOffsetY, &aspect, &shearAxis,
            &shearStrength, &plane, &zAxis, &falloff, &falloffCurve, &outsideX, &outsideY,
            &outsideColour, &antiAliasing});
}

} // namespace quorvane
