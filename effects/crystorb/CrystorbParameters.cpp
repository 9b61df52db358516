/*
 * The constructor builds the definition of each Crystorb control, gives every one except the two
 * group ends a short name, and appends all 28 to the list. Ids run from 1 to 28 in the same order
 * as the append call, with the light and material controls placed between their group and
 * group-end entries. Angle and colour definitions come from two local helpers, so all angles share
 * their ranges and all colours share every argument except label, key, id and short name.
 */
#include "CrystorbParameters.h"

#include <limits>

namespace quorvane {

namespace {

// Takes the definition by value, sets its short name and returns the copy; this works for any
// definition type with a shortName field.
template <class Def>
Def named(Def def, const char* shortName)
{
    def.shortName = shortName;
    return def;
}

// Serves as the valid bound where a control takes values past its slider range.
constexpr double kLargest = std::numeric_limits<double>::max();

// Angles keep any value; the slider shows one turn.
xAngleDef angle(const char* label, const char* key, int id, double degrees, const char* shortName)
{
    return named(xAngleDef(label, key, id, degrees, 0, 360, -kLargest, kLargest, 2), shortName);
}

// A colour without an alpha slider.
xRGBADef colour(const char* label, const char* key, int id, const char* shortName)
{
    return named(xRGBADef(label, key, id, 1, 1, 1, "", 0, 1), shortName);
}

} // namespace

CrystorbParameters::CrystorbParameters()
{
    centre.def = named(xPoint2dDef("原点", "", 1, 0.5, 0.5, false), "centre");
    direction.def = angle("方向", "", 2, 0, "direction");
    radiusX.def = named(xFloatDef("半径 x", "", 3, 35, 0, 100, 0, kLargest, 3), "radius_x");
    radiusY.def = named(xFloatDef("半径 y", "", 4, 50, 0, 100, 0, kLargest, 3), "radius_y");
    refraction.def =
        named(xFloatDef("折射", "", 5, 4, -300, 300, -kLargest, kLargest, 3), "refraction");
    // A default of 1 sub-sample per side still gives rim pixels 5, since samplesPerSide raises
    // counts below 5 on the rim.
    antiAliasing.def = named(xIntSliderDef("抗锯齿", "", 6, 1, 1, 5, 1, 20), "anti_aliasing");

    // The four items follow OutsideMode 1 to 4, and readSettings copies the chosen value straight
    // into outsideMode, so reordering them changes what each mode does.
    xChoiceDef outsideDef("外部 采取", "", 7, OutsideEdgeColour);
    outsideDef.addItem("边框颜色");
    outsideDef.addItem("镜像");
    outsideDef.addItem("重复图片");
    outsideDef.addItem("外部颜色");
    outside.def = named(outsideDef, "outside");
    outsideColour.def = colour("外部颜色", "", 8, "outside_colour");
    refractionLayer.def = named(xLayerDef("折射层", "", 9, false, false), "refraction_layer");

    lightGroup.def = named(xGroupDef("-> 灯光...", "灯光组", 10), "light");
    lightDirection.def = angle("方向", "灯光方向", 11, 340, "light_direction");
    lightTilt.def = angle("倾斜", "灯光倾斜", 12, 25, "light_tilt");
    lightColour.def = colour("颜色", "灯光颜色", 13, "light_colour");
    diffuse.def = named(xFloatDef("漫反射", "灯光漫反射", 14, 0.1, 0, 2, 0, kLargest, 3), "diffuse");
    specular.def =
        named(xFloatDef("高光反射", "灯光 高光反射", 15, 1, 0, 2, 0, kLargest, 3), "specular");
    shininess.def =
        named(xFloatDef("光泽度", "灯光光泽度", 16, 4, 0, 20, 0, kLargest, 3), "shininess");
    backlight.def = named(xFloatDef("背光", "灯光背光", 17, 1, 0, 1, 0, 1, 3), "backlight");
    lightFresnel.def =
        named(xFloatDef("菲涅尔", "灯光 菲涅尔", 18, 0.7, 0, 1, 0, 1, 3), "light_fresnel");
    lightFresnelCurve.def = named(
        xFloatDef("菲涅尔曲线", "灯光 菲涅尔 曲线", 19, 1, 0, 3, 0, kLargest, 3), "light_fresnel_curve");
    // Group ends get no short name.
    lightGroupEnd.def = xGroupEndDef("", "灯光组结束", 20);

    materialGroup.def = named(xGroupDef("-> 材质...", "材质组", 21), "material");
    materialColour.def = colour("颜色", "材质颜色", 22, "material_colour");
    colourFresnel.def =
        named(xFloatDef("颜色菲涅尔", "材质颜色菲涅尔", 23, 0, 0, 1, 0, 1, 3), "colour_fresnel");
    colourCurve.def =
        named(xFloatDef("颜色曲线", "材质颜色曲线", 24, 1, 0, 3, 0, kLargest, 3), "colour_curve");
    transparency.def =
        named(xFloatDef("透明度", "材质透明度", 25, 1, 0, 1, 0, 1, 3), "transparency");
    // A negative value here is not a weaker effect: readSettings takes its magnitude and sets
    // invertTransparency.
    transparencyFresnel.def = named(
        xFloatDef("透明度菲涅尔", "材质透明度菲涅尔", 26, 0, -1, 1, -1, 1, 3), "transparency_fresnel");
    transparencyCurve.def = named(
        xFloatDef("菲涅尔曲线", "材质菲涅尔曲线", 27, 1, 0, 3, 0, kLargest, 2), "transparency_curve");
    materialGroupEnd.def = xGroupEndDef("", "材质组结束", 28);

    // This order is the list order; each group's controls stay between its group and group-end
    // entries.
    append({&centre, &direction, &radiusX, &radiusY, &refraction, &antiAliasing, &outside,
            &outsideColour, &refractionLayer, &lightGroup, &lightDirection, &lightTilt,
            &lightColour, &diffuse, &specular, &shininess, &backlight, &lightFresnel,
            &lightFresnelCurve, &lightGroupEnd, &materialGroup, &materialColour, &colourFresnel,
            &colourCurve, &transparency, &transparencyFresnel, &transparencyCurve,
            &materialGroupEnd});
}

} // namespace quorvane
