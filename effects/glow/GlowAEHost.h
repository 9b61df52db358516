#pragma once
// The object glow's entry point builds for each host command.

#include "GlowHost.h"
#include "host/ae/AfterEffectsHost.h"

namespace quorvane {

class GlowAEHost final : public GlowHost<AfterEffectsHost> {
public:
    using GlowHost<AfterEffectsHost>::GlowHost;
    ~GlowAEHost() override = default;
};

} // namespace quorvane
