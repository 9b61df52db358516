#pragma once
// How messages quote what the user typed: in single quotes, and cut short when long, so a
// mistyped 100,000-character value does not flood the terminal.

#include <string>

namespace quorvane {

// "'text'", or "'first 40 characters...' (123456 characters)".
std::string shortened(const std::string& text);

} // namespace quorvane
