/*
 * Turns the text given for a control on the command line into a ParsedValue, then hands that value
 * to the host simulation. parseControlValue chooses the parse by the control's kind. parseNumber
 * and parseInteger read single values, and `numbers` splits the comma lists of points and colours.
 * `clamped` pulls values outside the valid range back in and appends a warning line. Text that
 * cannot be parsed, and kinds that take no value, throw UsageError, either through badValue or
 * directly. applyControlValue passes the fields that match the value's kind to the matching host
 * setter.
 */
#include "ControlValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "CommandErrors.h"
#include "MessageText.h"

namespace quorvane {

namespace {

// The largest magnitude a 16.16 fixed-point value holds.
constexpr double kFixedLimit = 32767.0;

std::string trimmed(const std::string& text)
{
    // Only spaces and tabs are trimmed. All-blank text gives an empty string, which parseNumber
    // and parseInteger refuse.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string formatNumber(double v)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

[[noreturn]] void badValue(const ControlInfo& control, const std::string& text, const std::string& expected)
{
    throw UsageError("bad value " + shortened(text) + " for " + displayName(control) + " (" +
                     kindName(control.kind) + "): expected " + expected);
}

// Clamps into [low, high] and says so when it had to.
double clamped(const ControlInfo& control, const std::string& what, double v, double low, double high,
               std::vector<std::string>& warnings)
{
    // Values already in range come back unchanged, with no warning.
    if (v >= low && v <= high)
        return v;
    const double result = std::clamp(v, low, high);
    // `what` is appended to the control's name, as in "center x: 2500 is outside the valid range 0
    // to 1920, using 1920".
    warnings.push_back(displayName(control) + what + ": " + formatNumber(v) + " is outside the valid range " +
                       formatNumber(low) + " to " + formatNumber(high) + ", using " + formatNumber(result));
    return result;
}

std::vector<std::string> splitCommas(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto comma = text.find(',', start);
        // When no comma is left, substr with npos takes the rest of the text. "1,,2" gives three
        // parts with an empty middle one, and a trailing comma gives an empty last part;
        // parseNumber refuses both.
        parts.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

std::vector<double> numbers(const ControlInfo& control, const std::string& text, std::size_t count,
                            const std::string& expected)
{
    const std::vector<std::string> parts = splitCommas(text);
    // A wrong count is refused before any number is read: "1,2,3" for a point is refused for its
    // count alone.
    if (parts.size() != count)
        badValue(control, text, expected);
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i)
        if (!parseNumber(parts[i], values[i]))
            badValue(control, text, expected);
    return values;
}

bool parseCheckbox(const std::string& text, long& value)
{
    static const char* const on[] = {"1", "on", "true", "yes"};
    static const char* const off[] = {"0", "off", "false", "no"};
    // Matches are exact and case-sensitive, so "ON" is refused; the caller trims the text first.
    for (const char* word : on)
        if (text == word)
            return value = 1, true;
    for (const char* word : off)
        if (text == word)
            return value = 0, true;
    return false;
}

} // namespace

bool parseNumber(const std::string& text, double& value)
{
    std::string t = trimmed(text);
    // One leading '+' is dropped, since from_chars accepts only '-'. "++1" still fails.
    if (!t.empty() && t.front() == '+')
        t.erase(0, 1);
    if (t.empty())
        return false;
    double parsed = 0;
    // The general format accepts exponents and "inf" but not hex. "nan" parses, and the isnan test
    // below refuses it.
    const auto result = std::from_chars(t.data(), t.data() + t.size(), parsed, std::chars_format::general);
    // The whole text must be consumed, so "1.5x" is refused. This test runs before the error code
    // because from_chars also sets ptr for out-of-range numbers.
    if (result.ptr != t.data() + t.size() || std::isnan(parsed))
        return false;
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the double range: infinity (clamped to the valid range) or zero, as strtod gives.
        parsed = std::strtod(t.c_str(), nullptr);
    } else if (result.ec != std::errc()) {
        return false;
    }
    value = parsed;
    return true;
}

bool parseInteger(const std::string& text, long& value)
{
    std::string t = trimmed(text);
    if (!t.empty() && t.front() == '+')
        t.erase(0, 1);
    // Decimal only: "2.5" stops at the dot and is refused, and a value too large for long gives an
    // error code, which is refused too.
    const auto result = std::from_chars(t.data(), t.data() + t.size(), value);
    return !t.empty() && result.ec == std::errc() && result.ptr == t.data() + t.size();
}

ParsedValue parseControlValue(const ControlInfo& control, const std::string& text, int layerWidth,
                              int layerHeight, std::vector<std::string>& warnings)
{
    ParsedValue value;
    value.kind = control.kind;
    const PF_ParamDef& def = control.registered;
    switch (control.kind) {
    case ControlKind::Float:
        if (!parseNumber(text, value.number))
            badValue(control, text, "a number");
        value.number = clamped(control, "", value.number, validMinimum(control), validMaximum(control), warnings);
        break;
    case ControlKind::IntSlider: {
        double number = 0;
        // Any whole number text passes, such as "3.0" or "1e2"; "2.5" is refused. Infinity equals
        // its own floor, so "inf" passes here and is clamped to the valid limits below.
        if (!parseNumber(text, number) || number != std::floor(number))
            badValue(control, text, "a whole number");
        // The cast comes after the clamp, so it only sees values between valid_min and valid_max.
        value.integer = static_cast<long>(
            clamped(control, "", number, def.u.sd.valid_min, def.u.sd.valid_max, warnings));
        break;
    }
    case ControlKind::Angle:
        if (!parseNumber(text, value.number))
            badValue(control, text, "an angle in degrees");
        // ±32767 keeps degrees × 65536 within the range of 16.16 fixed point.
        value.number = clamped(control, "", value.number, -kFixedLimit, kFixedLimit, warnings);
        break;
    case ControlKind::Checkbox:
        if (!parseCheckbox(trimmed(text), value.integer))
            badValue(control, text, "0 or 1");
        break;
    case ControlKind::Popup: {
        // With 0 choices no item is valid, and every number fails the range test below.
        const long count = def.u.pd.num_choices;
        if (!parseInteger(text, value.integer))
            badValue(control, text, "an item number from 1 to " + std::to_string(count));
        // An item number that parses but is out of range gets its own message, which names the
        // valid range.
        if (value.integer < 1 || value.integer > count)
            throw UsageError(displayName(control) + " has no item " + std::to_string(value.integer) + " (its items are 1 to " +
                             std::to_string(count) + ")");
        break;
    }
    case ControlKind::Point: {
        const auto xy = numbers(control, text, 2, "X,Y in pixels of the layer");
        const bool inside = def.u.td.restrict_bounds != 0;
        // A restricted point is clamped to 0 through the layer's width or height in
        // full-resolution pixels, so x 2500 on a 1920-wide layer becomes 1920. Other points are
        // clamped to ±32767.
        value.x = clamped(control, " x", xy[0], inside ? 0.0 : -kFixedLimit, inside ? layerWidth : kFixedLimit, warnings);
        value.y = clamped(control, " y", xy[1], inside ? 0.0 : -kFixedLimit, inside ? layerHeight : kFixedLimit, warnings);
        break;
    }
    case ControlKind::Colour: {
        const auto rgb = numbers(control, text, 3, "R,G,B as fractions from 0 to 1");
        // Each channel is clamped on its own and warns on its own.
        value.red = clamped(control, " red", rgb[0], 0.0, 1.0, warnings);
        value.green = clamped(control, " green", rgb[1], 0.0, 1.0, warnings);
        value.blue = clamped(control, " blue", rgb[2], 0.0, 1.0, warnings);
        break;
    }
    case ControlKind::Layer:
        throw UsageError(displayName(control) + " is a layer control: give its image with --layer " +
                         displayName(control) + "=FILE");
    case ControlKind::GroupStart:
    case ControlKind::GroupEnd:
        throw UsageError(displayName(control) + " is a group of controls and has no value");
    }
    return value;
}

void applyControlValue(hostsim::HostSimulation& host, const ControlInfo& control, const ParsedValue& value)
{
    // The switch is on value.kind, so the value decides which setter runs. Layer and group kinds
    // set nothing, since parseControlValue throws for them.
    switch (value.kind) {
    case ControlKind::Float:
        host.setFloat(control.index, value.number);
        break;
    case ControlKind::Angle:
        host.setAngle(control.index, value.number);
        break;
    case ControlKind::IntSlider:
    case ControlKind::Checkbox:
    case ControlKind::Popup:
        // Integer sliders, checkboxes and popups all go through setInt. Their parsed values are
        // already limited to the slider's limits, to 0 or 1, or to 1 through the number of
        // choices.
        host.setInt(control.index, static_cast<A_long>(value.integer));
        break;
    case ControlKind::Point:
        host.setPoint(control.index, value.x, value.y);
        break;
    case ControlKind::Colour:
        host.setColor(control.index, value.red, value.green, value.blue);
        break;
    case ControlKind::Layer:
    case ControlKind::GroupStart:
    case ControlKind::GroupEnd:
        break;
    }
}

} // namespace quorvane
