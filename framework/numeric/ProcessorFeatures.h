#pragma once
// Code built for a wider instruction set beside the plain code, chosen at run time. The wide
// build must do the same operations in the same order as the plain one (no fused multiply-add,
// no approximate instructions), so both give the same bits; tests run both on the same data.

#include <type_traits>

namespace quorvane {

#if defined(__GNUC__) && defined(__x86_64__)
#define QUORVANE_WIDE_KERNELS 1
#define QUORVANE_TARGET_AVX2 [[gnu::target("avx2")]]
inline bool processorHasAvx2()
{
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#else
#define QUORVANE_TARGET_AVX2
inline bool processorHasAvx2() { return false; }
#endif

// Tests switch the wide builds off to run the plain ones on the same data; nothing else does.
inline bool& wideKernelsAllowed()
{
    static bool allowed = true;
    return allowed;
}

// Whether a kernel with a wide build should run it.
inline bool useWideKernels() { return wideKernelsAllowed() && processorHasAvx2(); }

#if defined(QUORVANE_WIDE_KERNELS)
// Everything body calls is compiled into this one function, for AVX2.
template <class Body>
[[gnu::target("avx2"), gnu::flatten]] inline void runWideBuild(const Body& body)
{
    body();
}
#endif

// Runs body's AVX2 build where the processor has AVX2, else its plain build.
template <class Body>
inline void runKernel(const Body& body)
{
#if defined(QUORVANE_WIDE_KERNELS)
    if (useWideKernels()) {
        runWideBuild(body);
        return;
    }
#endif
    body();
}

// As runKernel, telling body which build runs (std::true_type for the AVX2 one), so that each
// build can hold its values in the vector types that suit it.
template <class Body>
inline void runKernelWithBuild(const Body& body)
{
#if defined(QUORVANE_WIDE_KERNELS)
    if (useWideKernels()) {
        runWideBuild([&] { body(std::true_type{}); });
        return;
    }
#endif
    body(std::false_type{});
}

} // namespace quorvane
