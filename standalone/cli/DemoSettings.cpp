/*
 * Holds the fixed table of extra demo settings per effect and builds the render command line that
 * reproduces one demo image. table() builds its map once, on first use, as a function-local
 * static. demoSettings looks an effect up in that map and returns a reference into the static
 * data, so callers can keep pointers to entries. An effect missing from the table gets a static
 * empty list, so only its defaults are rendered.
 */
#include "DemoSettings.h"

#include <map>

namespace quorvane {

namespace {

// Keys are matched exactly against effect names. Each entry gives a file suffix, a caption for the
// index and the NAME=VALUE texts that are applied in order.
const std::map<std::string, std::vector<DemoSetting>>& table()
{
    // As a function-local static, the map is built once on the first call, and later calls return
    // the same object.
    static const std::map<std::string, std::vector<DemoSetting>> settings = {
        {"glow",
         {{"offset", "a glow with a colour offset",
           {"radius=25", "amount=1.5", "offset_enable=1", "offset_hue=0.3"}},
          {"streaks", "the angular glow turned by 30 degrees",
           {"glow_mode=2", "radius=40", "direction=0.9", "direction_angle=30", "amount=2"}}}},
        {"spokewash",
         {{"shafts", "streaks from an origin outside the frame",
           {"origin=1400,-300", "strength=1", "brightness=1.5", "selection_enable=1",
            "luminance_start=140", "blend_mode=3"}},
          {"split", "streaks split into colours",
           {"mode=2", "strength=0.8", "brightness=2", "blend_mode=3", "selection_enable=1",
            "luminance_start=120", "low_colour=1,0.6,0.3", "high_colour=0.6,0.8,1"}}}},
        {"quadsoft",
         {{"aberrated", "the channels offset against each other",
           {"radius=20", "mode=2"}}}},
        {"highlight",
         {{"cross", "a four-point star turned by 45 degrees",
           {"streak_count=4", "angle=45", "radius=80", "luminance_start=180"}},
          {"warm", "six warm streaks",
           {"streak_count=6", "angle=10", "radius=120", "amount=6", "luminance_start=230",
            "channel_enable=1", "channel_green=0.7", "channel_blue=0.35"}}}},
        {"tilefield",
         {{"tilted", "a mosaic on a tilted plane",
           {"plane_tilt=50", "tilt_axis=30", "cell_size=24", "direction=15", "anti_aliasing=3"}},
          {"sheared", "sheared cells",
           {"cell_size=40", "shear_strength=0.4", "shear_axis=30", "aspect=0.5",
            "plane_tilt=-35", "anti_aliasing=2"}}}},
        {"crystorb",
         {{"ball", "a mirrored glass ball, tinted",
           {"radius_x=60", "radius_y=60", "refraction=40", "anti_aliasing=3", "outside=2",
            "centre=1400,480", "material_colour=0.6,0.85,1", "colour_fresnel=0.6"}},
          {"lens", "a turned lens with the outside colour",
           {"direction=35", "radius_x=110", "radius_y=45", "refraction=-120", "outside=4",
            "outside_colour=0.1,0.2,0.4", "light_tilt=60", "shininess=1.5",
            "transparency_fresnel=-0.7", "anti_aliasing=2"}}}},
        {"retrozoom",
         {{"floor", "the picture tiled on a plane fading into the distance",
           {"plane=75", "size=0.3", "direction=45", "falloff=1", "outside_colour=0.55,0.7,0.95",
            "anti_aliasing=3", "repeat_x=40", "repeat_y=40"}},
          {"strips", "sheared, mirrored strips",
           {"size=0.35", "direction=30", "shear_strength=0.6", "shear_axis=90", "outside_x=2",
            "outside_y=2", "aspect=0.3", "repeat_x=2", "repeat_y=1.5",
            "outside_colour=0.1,0.1,0.15"}}}},
    };
    return settings;
}

} // namespace

const std::vector<DemoSetting>& demoSettings(const std::string& effect)
{
    static const std::vector<DemoSetting> none;
    const auto found = table().find(effect);
    // none is static, so the returned reference stays valid after the call returns.
    return found == table().end() ? none : found->second;
}

// For example, ("glow", "glow-offset.png", {"radius=25", "amount=1.5"}) gives "quorvane render
// glow -o glow-offset.png --set radius=25 --set amount=1.5". The values are joined with single
// spaces and no quoting.
std::string demoCommand(const std::string& effect, const std::string& image,
                        const std::vector<std::string>& sets)
{
    std::string command = "quorvane render " + effect + " -o " + image;
    for (const std::string& set : sets)
        command += " --set " + set;
    return command;
}

} // namespace quorvane
