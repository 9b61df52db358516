#pragma once
// The object Tilefield's entry point builds for each host command.

#include "TilefieldHost.h"
#include "host/ae/AfterEffectsHost.h"

namespace quorvane {

class TilefieldAEHost final : public TilefieldHost<AfterEffectsHost> {
public:
    using TilefieldHost<AfterEffectsHost>::TilefieldHost;
    ~TilefieldAEHost() override = default;
};

} // namespace quorvane
