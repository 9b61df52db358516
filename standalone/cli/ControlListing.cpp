/*
 * Lists a plug-in's controls for the command line, either as an aligned text table or as a JSON
 * array. Both walk the ControlInfo entries in order and read the registered PF_ParamDef by kind:
 * detailsOf gives the table's texts and jsonValues the JSON fields, with "-" or null where a kind
 * has no such field. Numbers go through `number` for the shortest text that reads back, and a
 * float slider's valid limits go through `limit`, so an infinite limit shows as the largest
 * double. The table's columns are measured with displayWidth, which counts wide East Asian
 * characters as two columns so UTF-8 labels line up.
 */
#include "ControlListing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace quorvane {

namespace {

// The shortest text that reads back as the value: single-precision values as floats (5, not
// 5.0000000001).
template <class T>
std::string number(T v)
{
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    char buffer[64];
    // With no precision given, to_chars writes the shortest text that parses back to exactly v in
    // its own type, so a float 0.1 prints as 0.1 and not as its double expansion.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// A float slider's valid limit: as registered (single precision), an infinite one as the
// largest double it stands for.
std::string limit(float registered, double used)
{
    // For example, a valid_max registered as the largest double arrives as float +inf, and
    // validMaximum turns it back into 1.7976931348623157e+308. A finite limit prints in float
    // precision.
    return std::isinf(registered) ? number(used) : number(registered);
}

std::string range(const std::string& low, const std::string& high)
{
    return low + " to " + high;
}

// The texts of one row after ID, name, index, kind, label and key.
struct Details {
    // Every field starts as "-" so that a kind lacking it, such as Layer with no slider, still
    // fills its column. `items` starts empty and leaves only trailing spaces, which controlTable
    // trims.
    std::string defaultValue = "-";
    std::string slider = "-";
    std::string valid = "-";
    std::string precision = "-";
    std::string items;
};

std::string itemList(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    // Items are numbered from 1, as popup values are given on the command line: {"Low", "High"}
    // with ", " gives "1 Low, 2 High".
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? separator : "") + std::to_string(i + 1) + " " + items[i];
    return text;
}

Details detailsOf(const ControlInfo& c)
{
    const PF_ParamDef& d = c.registered;
    Details out;
    switch (c.kind) {
    case ControlKind::Float:
        out.defaultValue = number(d.u.fs_d.dephault);
        out.slider = range(number(d.u.fs_d.slider_min), number(d.u.fs_d.slider_max));
        out.valid = range(limit(d.u.fs_d.valid_min, validMinimum(c)), limit(d.u.fs_d.valid_max, validMaximum(c)));
        out.precision = std::to_string(d.u.fs_d.precision);
        break;
    case ControlKind::IntSlider:
        out.defaultValue = std::to_string(d.u.sd.dephault);
        out.slider = range(std::to_string(d.u.sd.slider_min), std::to_string(d.u.sd.slider_max));
        out.valid = range(std::to_string(d.u.sd.valid_min), std::to_string(d.u.sd.valid_max));
        break;
    case ControlKind::Angle:
        // Angles are stored in 16.16 fixed point: a stored 5898240 / 65536 shows as "90 deg".
        out.defaultValue = number(d.u.ad.dephault / 65536.0) + " deg";
        out.valid = "any";
        break;
    case ControlKind::Checkbox:
        out.defaultValue = d.u.bd.dephault ? "1 (on)" : "0 (off)";
        out.valid = "0 or 1";
        break;
    case ControlKind::Popup:
        out.defaultValue = std::to_string(d.u.pd.dephault);
        out.valid = range("1", std::to_string(d.u.pd.num_choices));
        out.items = itemList(c.items, ", ");
        break;
    case ControlKind::Point:
        // The point default is a percentage in 16.16 fixed point: 3276800 / 65536 shows as 50%.
        out.defaultValue = number(d.u.td.x_dephault / 65536.0) + "%," + number(d.u.td.y_dephault / 65536.0) + "% of the layer";
        out.valid = d.u.td.restrict_bounds ? "inside the layer" : "any";
        break;
    case ControlKind::Colour:
        // Channels are stored as 0 to 255 and shown as fractions, the form a colour value takes on
        // the command line: 255 shows as 1.
        out.defaultValue = number(d.u.cd.dephault.red / 255.0) + "," + number(d.u.cd.dephault.green / 255.0) + "," +
                           number(d.u.cd.dephault.blue / 255.0);
        out.valid = "0 to 1 each";
        break;
    case ControlKind::Layer:
        out.defaultValue = "none";
        break;
    case ControlKind::GroupStart:
    case ControlKind::GroupEnd:
        break;
    }
    return out;
}

std::string padded(const std::string& text, int width)
{
    // Pads by display columns, not bytes, so multi-byte and wide characters keep the alignment.
    // Text already as wide as `width` or wider gets no padding.
    return text + std::string(static_cast<std::size_t>(std::max(0, width - displayWidth(text))), ' ');
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        // Only the quote, the backslash and bytes below 0x20 are escaped; bytes from 0x80 up pass
        // through, so UTF-8 text stays as it is.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// JSON has no infinity: an open end of a range is null.
template <class T>
std::string jsonNumber(T v)
{
    // NaN fails isfinite as well and is written as null.
    return std::isfinite(v) ? number(v) : "null";
}

std::string jsonPair(const std::string& a, const std::string& b)
{
    return "[" + a + ", " + b + "]";
}

std::string jsonValues(const ControlInfo& c)
{
    const PF_ParamDef& d = c.registered;
    std::string defaultValue = "null", slider = "null", valid = "null", precision = "null", items = "null";
    switch (c.kind) {
    case ControlKind::Float:
        defaultValue = jsonNumber(d.u.fs_d.dephault);
        slider = jsonPair(jsonNumber(d.u.fs_d.slider_min), jsonNumber(d.u.fs_d.slider_max));
        // The valid pair goes through limit and not jsonNumber, so an infinite registered limit is
        // written as the largest double rather than null.
        valid = jsonPair(limit(d.u.fs_d.valid_min, validMinimum(c)), limit(d.u.fs_d.valid_max, validMaximum(c)));
        precision = std::to_string(d.u.fs_d.precision);
        break;
    case ControlKind::IntSlider:
        defaultValue = std::to_string(d.u.sd.dephault);
        slider = jsonPair(std::to_string(d.u.sd.slider_min), std::to_string(d.u.sd.slider_max));
        valid = jsonPair(std::to_string(d.u.sd.valid_min), std::to_string(d.u.sd.valid_max));
        break;
    case ControlKind::Angle:
        defaultValue = jsonNumber(d.u.ad.dephault / 65536.0);
        break;
    case ControlKind::Checkbox:
        defaultValue = d.u.bd.dephault ? "1" : "0";
        valid = "[0, 1]";
        break;
    case ControlKind::Popup: {
        defaultValue = std::to_string(d.u.pd.dephault);
        valid = jsonPair("1", std::to_string(d.u.pd.num_choices));
        items = "[";
        for (std::size_t i = 0; i < c.items.size(); ++i)
            items += (i ? ", " : "") + jsonString(c.items[i]);
        items += "]";
        break;
    }
    case ControlKind::Point:
        defaultValue = "{\"x_percent\": " + jsonNumber(d.u.td.x_dephault / 65536.0) +
                       ", \"y_percent\": " + jsonNumber(d.u.td.y_dephault / 65536.0) +
                       ", \"restrict_to_layer\": " + (d.u.td.restrict_bounds ? "true" : "false") + "}";
        break;
    case ControlKind::Colour:
        defaultValue = "[" + jsonNumber(d.u.cd.dephault.red / 255.0) + ", " + jsonNumber(d.u.cd.dephault.green / 255.0) +
                       ", " + jsonNumber(d.u.cd.dephault.blue / 255.0) + "]";
        valid = "[0, 1]";
        break;
    case ControlKind::Layer:
    case ControlKind::GroupStart:
    case ControlKind::GroupEnd:
        break;
    }
    // The text begins with ", " so that controlJson can append it right after the "key" field. All
    // five fields are always present, null where the kind has none.
    return ", \"default\": " + defaultValue + ", \"slider\": " + slider + ", \"valid\": " + valid +
           ", \"precision\": " + precision + ", \"items\": " + items;
}

} // namespace

int displayWidth(const std::string& utf8)
{
    int width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, below 0xF0
        // three, otherwise four. A stray continuation byte (0x80 to 0xBF) counts as a two-byte
        // lead.
        const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // 0x7F >> length keeps the lead byte's payload bits: 5 for two bytes (0x1F), 4 for three
        // (0x0F), 3 for four (0x07).
        char32_t code = length == 1 ? c : c & (0x7F >> length);
        // The bound on i + k stops at the end of the string, so a cut-off sequence still counts as
        // one character.
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        // Characters in the Hangul, CJK, fullwidth and related ranges take two columns, and all
        // others one: "你好" has width 4.
        const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                          (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                          (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                          (code >= 0xFFE0 && code <= 0xFFE6);
        width += wide ? 2 : 1;
        i += static_cast<std::size_t>(length);
    }
    return width;
}

std::string controlTable(const std::vector<ControlInfo>& controls)
{
    std::vector<std::vector<std::string>> rows = {
        {"ID", "NAME", "INDEX", "KIND", "LABEL", "KEY", "DEFAULT", "SLIDER", "VALID", "PRECISION", "ITEMS"}};
    for (const ControlInfo& c : controls) {
        const Details d = detailsOf(c);
        rows.push_back({std::to_string(c.id), c.shortName.empty() ? "-" : c.shortName, std::to_string(c.index),
                        kindName(c.kind), c.label.empty() ? "-" : c.label, c.key.empty() ? "-" : c.key,
                        d.defaultValue, d.slider, d.valid, d.precision, d.items});
    }
    // The header row fixes the column count at 11, and every row pushed above has the same 11
    // cells.
    std::vector<int> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], displayWidth(row[i]));
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? padded(row[i], widths[i] + 2) : row[i];
        // Trimming drops the padding that empty trailing cells leave behind, such as ITEMS on a
        // non-popup row.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\n";
    }
    return text;
}

std::string controlJson(const std::vector<ControlInfo>& controls)
{
    std::string text = "[\n";
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlInfo& c = controls[i];
        // Each object but the last gets a comma, since JSON allows no trailing comma in an array.
        text += "  {\"id\": " + std::to_string(c.id) + ", \"name\": " + jsonString(c.shortName) +
                ", \"index\": " + std::to_string(c.index) + ", \"kind\": " + jsonString(kindName(c.kind)) +
                ", \"label\": " + jsonString(c.label) + ", \"key\": " + jsonString(c.key) + jsonValues(c) + "}" +
                (i + 1 < controls.size() ? ",\n" : "\n");
    }
    return text + "]\n";
}

} // namespace quorvane
