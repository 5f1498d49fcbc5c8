#pragma once

// Four doubles in one AVX vector, for the translation units built for AVX only. Everything here
// is in an anonymous namespace: each such file gets its own copy, so nothing compiled for AVX can
// stand in for baseline code elsewhere in the program.

#if ! defined(__AVX__)
 #error "dsp/Quad.h belongs to translation units built for AVX"
#endif

#include <immintrin.h>

namespace
{

struct Quad
{
    __m256d v;
};

inline Quad operator+ (Quad a, Quad b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
inline Quad operator- (Quad a, Quad b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
inline Quad operator* (Quad a, Quad b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
inline Quad operator- (Quad a) noexcept         { return { _mm256_xor_pd (a.v, _mm256_set1_pd (-0.0)) }; }

} // namespace
