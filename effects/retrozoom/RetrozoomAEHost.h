#pragma once
// The object Retrozoom's entry point builds for each host command.

#include "RetrozoomHost.h"
#include "host/ae/AfterEffectsHost.h"

namespace quorvane {

class RetrozoomAEHost final : public RetrozoomHost<AfterEffectsHost> {
public:
    using RetrozoomHost<AfterEffectsHost>::RetrozoomHost;
    ~RetrozoomAEHost() override = default;
};

} // namespace quorvane
