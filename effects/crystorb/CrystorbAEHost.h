#pragma once
// The object Crystorb's entry point builds for each host command.

#include "CrystorbHost.h"
#include "host/ae/AfterEffectsHost.h"

namespace quorvane {

class CrystorbAEHost final : public CrystorbHost<AfterEffectsHost> {
public:
    using CrystorbHost<AfterEffectsHost>::CrystorbHost;
    ~CrystorbAEHost() override = default;
};

} // namespace quorvane
