#pragma once
// What a Crystorb render reads from its controls, in the units the sphere is drawn in, and
// the full-scale constants of each depth.

namespace quorvane {

// What refracted samples outside the refraction layer show: the edge modes 1 to 3 of the same
// number (EdgeClamp, EdgeMirror, EdgeWrap), or the outside colour.
enum OutsideMode { OutsideEdgeColour = 1, OutsideMirror = 2, OutsideRepeat = 3, OutsideColour = 4 };

struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

struct CrystorbSettings {
    double centreX = 0;          // render pixels of the layer
    double centreY = 0;
    double radiusX = 0;          // full-resolution pixels
    double radiusY = 0;
    double refraction = 0;
    double direction = 0;        // radians, turning the other way
    int samples = 1;             // sub-samples per pixel side
    int outsideMode = 1;         // 1 to 3: edge mode; 4: the outside colour
    double diffuse = 0;
    double specular = 0;
    double shininess = 0;
    double fresnel = 0;
    double fresnelCurve = 0;
    double backlight = 0;
    double transparency = 0;
    double transparencyFresnel = 0;   // magnitude
    double transparencyCurve = 0;
    bool invertTransparency = false;  // the curve runs on 1 − Z instead of Z
    double colourFresnel = 0;
    double colourCurve = 0;
    double lightDirection = 0;   // radians
    double lightTilt = 0;        // radians
    Rgb lightColour;             // fractions
    Rgb outsideColour;
    Rgb materialColour;
    double pixelSizeX = 1;       // one render pixel in full-resolution pixels
    double pixelSizeY = 1;
};

// MAX, its square and their reciprocals as the 8-bit and 16-bit paths write them; the float
// path's factors are all 1.
template <int Max>
struct DepthConstants;

template <>
struct DepthConstants<255> {
    static constexpr double max = 255;
    static constexpr double maxSquared = 65025;
    static constexpr double inverseMax = 0.00392156862745098;
    static constexpr double inverseMaxSquared = 0.000015378700499807765;
};

template <>
struct DepthConstants<32768> {
    static constexpr double max = 32768;
    static constexpr double maxSquared = 1073741824;
    static constexpr double inverseMax = 0.000030517578125;
    static constexpr double inverseMaxSquared = 0.000000000931322574615478515625;
};

template <>
struct DepthConstants<1> {
    static constexpr double max = 1;
    static constexpr double maxSquared = 1;
    static constexpr double inverseMax = 1;
    static constexpr double inverseMaxSquared = 1;
};

} // namespace quorvane
