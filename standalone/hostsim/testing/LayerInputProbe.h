#pragma once
// An entry point that runs an effect's object for each command and then asks it, as the
// render entry does, for its first two layer inputs; and the check that the effect has
// exactly one. Typical use:
//     using Probe = LayerInputProbe<GlowAEHost, Deliverable::Glow>;
//     HostSimulation sim(&Probe::entryPoint);
//     ASSERT_EQ(sim.setUp(), PF_Err_NONE);
//     expectOnlyLayerInput(Probe::inputs, sim.indexOfId(kSelectionLayer), gbk::selectionLayer);

#include <string>

#include <gtest/gtest.h>

#include "host/ae/AeInterface.h"
#include "host/ae/EntryPoint.h"

namespace quorvane::hostsim::testing {

// What the effect answered for layer inputs 0 and 1 after the last command.
struct LayerInputs {
    int first = -2;
    std::string firstName;
    int second = -2;
    std::string secondName;
};

template <class AEHost, Deliverable D>
struct LayerInputProbe {
    static inline LayerInputs inputs;

    static PF_Err entryPoint(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra)
    {
        AEHost object = makeDeliverable<AEHost, D>();
        const PF_Err result = object.command(cmd, in, out, params, output, extra);
        inputs.firstName.clear();
        inputs.first = object.layerInput(0, &inputs.firstName);
        inputs.secondName = "untouched";
        inputs.second = object.layerInput(1, &inputs.secondName);
        return result;
    }
};

// The first layer input is host index `index` named `name`; there is no second, and asking
// for it leaves the name alone.
inline void expectOnlyLayerInput(const LayerInputs& inputs, int index, const std::string& name)
{
    EXPECT_EQ(inputs.first, index);
    EXPECT_EQ(inputs.firstName, name);
    EXPECT_EQ(inputs.second, -1);
    EXPECT_EQ(inputs.secondName, "untouched");
}

} // namespace quorvane::hostsim::testing
