#pragma once
// The object Highlight's entry point builds for each host command.

#include "HighlightHost.h"
#include "host/ae/AfterEffectsHost.h"

namespace quorvane {

class HighlightAEHost final : public HighlightHost<AfterEffectsHost> {
public:
    using HighlightHost<AfterEffectsHost>::HighlightHost;
    ~HighlightAEHost() override = default;
};

} // namespace quorvane
