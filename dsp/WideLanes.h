#pragma once
// The element-wise operations of the four- and eight-lane roads, in the shape the slice loops
// (GainLawWideLoop.h, CoreKernelsWideLoops.h) take as their Lanes parameter: AvxLanes in the
// translation units built for AVX, Avx512Lanes in those built for AVX-512F. The structs live in
// an unnamed namespace, so units built with other options never share their code.
#include <immintrin.h>

namespace
{
#if defined(__AVX__)
struct AvxLanes
{
    using Vector = __m256d;
    static constexpr int lanes = 4;
    static __m256d set (double v) noexcept { return _mm256_set1_pd (v); }
    static __m256d load (const double* p) noexcept { return _mm256_loadu_pd (p); }
    static void store (double* p, __m256d v) noexcept { _mm256_storeu_pd (p, v); }
    static __m256d add (__m256d a, __m256d b) noexcept { return _mm256_add_pd (a, b); }
    static __m256d sub (__m256d a, __m256d b) noexcept { return _mm256_sub_pd (a, b); }
    static __m256d mul (__m256d a, __m256d b) noexcept { return _mm256_mul_pd (a, b); }
    static __m256d div (__m256d a, __m256d b) noexcept { return _mm256_div_pd (a, b); }
    static __m256d sqrt (__m256d a) noexcept { return _mm256_sqrt_pd (a); }

    // maxpd and minpd: the second operand where either is not a number, as on the two-lane road.
    static __m256d max (__m256d a, __m256d b) noexcept { return _mm256_max_pd (a, b); }
    static __m256d min (__m256d a, __m256d b) noexcept { return _mm256_min_pd (a, b); }

    // a < b ? ifLess : otherwise, per lane, as the two-lane road's selectLess.
    static __m256d selectLess (__m256d a, __m256d b, __m256d ifLess, __m256d otherwise) noexcept
    {
        const __m256d mask = _mm256_cmp_pd (a, b, _CMP_LT_OS);
        return _mm256_or_pd (_mm256_and_pd (mask, ifLess), _mm256_andnot_pd (mask, otherwise));
    }
};
#endif

#if defined(__AVX512F__)
struct Avx512Lanes
{
    using Vector = __m512d;
    static constexpr int lanes = 8;
    static __m512d set (double v) noexcept { return _mm512_set1_pd (v); }
    static __m512d load (const double* p) noexcept { return _mm512_loadu_pd (p); }
    static void store (double* p, __m512d v) noexcept { _mm512_storeu_pd (p, v); }
    static __m512d add (__m512d a, __m512d b) noexcept { return _mm512_add_pd (a, b); }
    static __m512d sub (__m512d a, __m512d b) noexcept { return _mm512_sub_pd (a, b); }
    static __m512d mul (__m512d a, __m512d b) noexcept { return _mm512_mul_pd (a, b); }
    static __m512d div (__m512d a, __m512d b) noexcept { return _mm512_div_pd (a, b); }
    static __m512d sqrt (__m512d a) noexcept { return _mm512_sqrt_pd (a); }

    // maxpd and minpd: the second operand where either is not a number, as on the two-lane road.
    static __m512d max (__m512d a, __m512d b) noexcept { return _mm512_max_pd (a, b); }
    static __m512d min (__m512d a, __m512d b) noexcept { return _mm512_min_pd (a, b); }

    // a < b ? ifLess : otherwise, per lane, as the two-lane road's selectLess.
    static __m512d selectLess (__m512d a, __m512d b, __m512d ifLess, __m512d otherwise) noexcept
    {
        return _mm512_mask_blend_pd (_mm512_cmp_pd_mask (a, b, _CMP_LT_OS), otherwise, ifLess);
    }
};
#endif
} // namespace
