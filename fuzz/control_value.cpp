// A control value as given on the command line, for each kind of control and valid range the
// input chooses: refused with a UsageError, or a value inside the valid range (NaN never).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CommandErrors.h"
#include "ControlValues.h"

namespace {

// Aborts so that a broken property reaches the fuzzer as a crash instead of a quietly returned 0.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quorvane;
    // Kind, two limits (floats), then the text.
    if (size < 9)
        return 0;
    ControlInfo control;
    control.shortName = "value";
    // The first byte picks one of the ten ControlKind values, Layer and the group kinds included;
    // parseControlValue refuses those with a UsageError.
    control.kind = static_cast<ControlKind>(data[0] % 10);
    float low = 0, high = 0;
    std::memcpy(&low, data + 1, 4);
    std::memcpy(&high, data + 5, 4);
    // The checks below compare against these limits, so NaN or reversed limits are skipped: with
    // low 5 and high 2, no Float value could pass.
    if (std::isnan(low) || std::isnan(high) || low > high)
        return 0;
    PF_ParamDef& def = control.registered;
    def.u.fs_d.valid_min = low;
    def.u.fs_d.valid_max = high;
    if (control.kind == ControlKind::IntSlider) {
        // The float limits are held within ±1e9 before the cast, since converting a float outside
        // the integer type's range is undefined.
        def.u.sd.valid_min = static_cast<A_long>(std::fmax(std::fmin(low, 1e9f), -1e9f));
        def.u.sd.valid_max = static_cast<A_long>(std::fmax(std::fmin(high, 1e9f), -1e9f));
    }
    if (control.kind == ControlKind::Popup)
        def.u.pd.num_choices = static_cast<A_short>(data[1] % 20);
    if (control.kind == ControlKind::Point)
        def.u.td.restrict_bounds = data[1] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 9), size - 9);
    std::vector<std::string> warnings;
    ParsedValue value;
    try {
        // The 1920 × 1080 layer only bounds points restricted to the layer; the Point check below
        // tests finiteness only.
        value = parseControlValue(control, text, 1920, 1080, warnings);
    } catch (const UsageError&) {
        return 0;
    }
    switch (control.kind) {
    case ControlKind::Float:
        check(value.number >= validMinimum(control) && value.number <= validMaximum(control));
        break;
    case ControlKind::Angle:
        // parseControlValue clamps angles to ±32767, so even "inf" must come out finite.
        check(std::isfinite(value.number));
        break;
    case ControlKind::Point:
        check(std::isfinite(value.x) && std::isfinite(value.y));
        break;
    case ControlKind::Colour:
        for (double c : {value.red, value.green, value.blue})
            check(c >= 0 && c <= 1);
        break;
    case ControlKind::Popup:
        check(value.integer >= 1 && value.integer <= def.u.pd.num_choices);
        break;
    default:
        break;
    }
    return 0;
}
