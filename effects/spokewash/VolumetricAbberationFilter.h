#pragma once
// Colour-split radial streaks: the rays of SpokewashFilter, with red, green and blue averaged
// over different parts of each window so streaks fan out into colour fringes.

#include "RayKernel.h"

namespace quorvane {

template <class C_Image, class C_ImageSelection>
class VolumetricAbberationFilter
    : public RayKernel<VolumetricAbberationFilter<C_Image, C_ImageSelection>, C_Image,
                       C_ImageSelection, VolumetricWindow> {
    using Base = RayKernel<VolumetricAbberationFilter, C_Image, C_ImageSelection, VolumetricWindow>;
    friend Base;

public:
    using Base::Base;

    bool invertGradient = false;   // mirrors the colour order

private:
    VolumetricWindow window(RaySample* arrays, int entries) const
    {
        return VolumetricWindow(arrays, entries, invertGradient);
    }

    static void logRun() {}
    static void logRunEnd() {}
    static void logJob(int, int, int) {}
    static void logJobEnd() {}
};

} // namespace quorvane
