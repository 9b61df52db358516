#pragma once
// The glow kernels' four channels of a pixel as one value, so that each arithmetic step acts
// on all four at once with the very operation (and rounding) it would apply to each channel
// alone. The kernels are built twice: for the baseline processor and, where the compiler and
// the processor allow it, with AVX2, whose wider registers hold four doubles at once. Both
// builds perform the same operations in the same order (no contraction into fused
// multiply-adds, no approximations), so they give the same bits.

#include <cstring>

namespace quorvane {

// Four doubles or four floats, one per channel.
typedef double Channels4d __attribute__((vector_size(32)));
typedef float Channels4f __attribute__((vector_size(16)));
typedef int Channels4i __attribute__((vector_size(16)));

// Values of these types are handed between functions by reference only: passed by value,
// the baseline build would pass the four doubles differently from the AVX2 build.

// The four channels starting at `c` as doubles (each converted exactly).
template <class Channel>
inline void loadChannels(const Channel* c, Channels4d& out)
{
    typedef Channel Stored __attribute__((vector_size(4 * sizeof(Channel))));
    Stored v;
    std::memcpy(&v, c, sizeof v);
    out = __builtin_convertvector(v, Channels4d);
}

// The four channels starting at `c` as floats (each converted as static_cast<float> would).
template <class Channel>
inline void loadChannels(const Channel* c, Channels4f& out)
{
    typedef Channel Stored __attribute__((vector_size(4 * sizeof(Channel))));
    Stored v;
    std::memcpy(&v, c, sizeof v);
    out = __builtin_convertvector(v, Channels4f);
}

// Whether the kernels may run their AVX2 build on this processor.
inline bool glowWideVectorsAvailable()
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

} // namespace quorvane

// Marks the AVX2 build of a kernel: everything it calls is compiled into it.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVANE_GLOW_WIDE 1
#define QUORVANE_GLOW_WIDE_BUILD __attribute__((target("avx2"), flatten))
#else
#define QUORVANE_GLOW_WIDE 0
#define QUORVANE_GLOW_WIDE_BUILD
#endif
