#include "MessageText.h"

namespace quorvane {

namespace {
constexpr std::size_t kShownCharacters = 40;
}

std::string shortened(const std::string& text)
{
    if (text.size() <= kShownCharacters + 20)
        return "'" + text + "'";
    // Cut at a character boundary: UTF-8 continuation bytes are 10xxxxxx.
    std::size_t cut = kShownCharacters;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return "'" + text.substr(0, cut) + "...' (" + std::to_string(text.size()) + " characters)";
}

} // namespace quorvane
