#pragma once
// Plain radial streaks: every pixel becomes the mean of the image over a window along its ray
// from the origin, the window growing with the distance beyond the resistance radius.

#include <string>

#include "RayKernel.h"
#include "threads/DebugLog.h"

namespace quorvane {

template <class C_Image, class C_ImageSelection>
class SpokewashFilter
    : public RayKernel<SpokewashFilter<C_Image, C_ImageSelection>, C_Image, C_ImageSelection,
                       SpokewashWindow> {
    using Base = RayKernel<SpokewashFilter, C_Image, C_ImageSelection, SpokewashWindow>;
    friend Base;

public:
    using Base::Base;

private:
    SpokewashWindow window(RaySample* arrays, int entries) const
    {
        return SpokewashWindow(arrays, entries);
    }

    static void logRun()
    {
        DebugLog& log = DebugLog::process();
        log.write("SpokewashFilter<C_Image, C_ImageSelection>::render()\n");
        log.indent();
    }
    static void logRunEnd() { DebugLog::process().outdent(); }

    static void logJob(int index, int count, int threadIndex)
    {
        DebugLog& log = DebugLog::process();
        log.write("SpokewashFilter<C_Image, C_ImageSelection>::render_chunk(thread_index(" +
                  std::to_string(index) + "), thread_iterations(" + std::to_string(count) +
                  "), threadID(" + std::to_string(threadIndex) + "))\n");
        log.indent();
    }
    static void logJobEnd() { DebugLog::process().outdent(); }
};

} // namespace quorvane
