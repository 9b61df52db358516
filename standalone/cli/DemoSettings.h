#pragma once
// The settings `quorvane demo` renders besides each effect's defaults: one to three per
// effect, chosen to show what it does. Each is an ordinary `quorvane render` of the sample
// frame, so the index can show the command that reproduces it.

#include <string>
#include <vector>

namespace quorvane {

struct DemoSetting {
    std::string suffix;                 // output file: <effect>-<suffix>.png
    std::string caption;
    std::vector<std::string> sets;      // NAME=VALUE, as given to --set
};

// The settings of the effect named `effect` (lower case); none for an unknown effect.
const std::vector<DemoSetting>& demoSettings(const std::string& effect);

// The `quorvane render` command that renders `setting` of `effect` into `image`
// (an empty setting: the defaults).
std::string demoCommand(const std::string& effect, const std::string& image,
                        const std::vector<std::string>& sets);

} // namespace quorvane
