// Built with AVX-512F and without FMA (see dsp/CMakeLists.txt).

#include "dsp/GainLawWide.h"

#if defined(__AVX512F__)

// GCC 12's 512-bit min and max intrinsics pass an uninitialised "undefined" vector as the unused
// merge operand, and -Wmaybe-uninitialized reports it wherever they are inlined.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wuninitialized"
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "dsp/GainLawWideLoop.h"

#include <immintrin.h>

namespace gainlawwide512
{

bool usable() noexcept
{
    static const bool avx512 = __builtin_cpu_supports ("avx512f");
    return avx512;
}

namespace
{
    struct Avx512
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

        // maxpd and minpd: the second operand where either is not a number, as on the two-lane
        // road.
        static __m512d max (__m512d a, __m512d b) noexcept { return _mm512_max_pd (a, b); }
        static __m512d min (__m512d a, __m512d b) noexcept { return _mm512_min_pd (a, b); }

        // a < b ? ifLess : otherwise, per lane, as the two-lane road's selectLess.
        static __m512d selectLess (__m512d a, __m512d b, __m512d ifLess, __m512d otherwise) noexcept
        {
            return _mm512_mask_blend_pd (_mm512_cmp_pd_mask (a, b, _CMP_LT_OS), otherwise, ifLess);
        }
    };
}

void ratiosAndGains (const double* band, const double* whole, double* ratios, double* gains, int count,
                     const gainlawwide::Law& law) noexcept
{
    ratiosAndGainsIn<Avx512> (band, whole, ratios, gains, count, law);
}

} // namespace gainlawwide512

#else

namespace gainlawwide512
{

bool usable() noexcept { return false; }

void ratiosAndGains (const double*, const double*, double*, double*, int, const gainlawwide::Law&) noexcept {}

} // namespace gainlawwide512

#endif
