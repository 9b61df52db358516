#pragma once
// Spokewash's one object of the process: every host command goes to it, so its host indices
// are assigned once and kept.

#include "SpokewashHost.h"
#include "host/ae/AfterEffectsHost.h"

namespace quorvane {

class SpokewashAEHost final : public SpokewashHost<AfterEffectsHost> {
public:
    using SpokewashHost<AfterEffectsHost>::SpokewashHost;
    ~SpokewashAEHost() override = default;
};

} // namespace quorvane
