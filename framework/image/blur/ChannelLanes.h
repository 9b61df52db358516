#pragma once
// Four double channels (a, r, g, b) as one vector. Every operation works lane by lane in the
// order written, so results equal the same expression written per channel, whether the
// compiler spreads the vector over two SSE2 registers or holds it in one AVX register.
//
// Values of this type are handed between functions by reference only: passed by value, the
// baseline build would pass the four doubles differently from a wide build.

#include <cstring>

namespace quorvane {

using ChannelQuad = double __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void loadQuad(const double* p, ChannelQuad& v) { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void storeQuad(double* p, const ChannelQuad& v) { std::memcpy(p, &v, sizeof v); }

static_assert(sizeof(ChannelQuad) == 4 * sizeof(double));

} // namespace quorvane
