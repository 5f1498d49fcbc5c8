// Built with AVX and without FMA (see dsp/CMakeLists.txt).

#include "dsp/GainLawWide.h"

#if defined(__AVX__)

#include "dsp/GainLawWideLoop.h"

#include <immintrin.h>

namespace gainlawwide
{

bool usable() noexcept
{
    static const bool avx = __builtin_cpu_supports ("avx");
    return avx;
}

namespace
{
    struct Avx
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
        static __m256d max (__m256d a, __m256d b) noexcept { return _mm256_max_pd (a, b); }
        static __m256d min (__m256d a, __m256d b) noexcept { return _mm256_min_pd (a, b); }

        // a < b ? ifLess : otherwise, per lane, as the two-lane road's selectLess.
        static __m256d selectLess (__m256d a, __m256d b, __m256d ifLess, __m256d otherwise) noexcept
        {
            const __m256d mask = _mm256_cmp_pd (a, b, _CMP_LT_OS);
            return _mm256_or_pd (_mm256_and_pd (mask, ifLess), _mm256_andnot_pd (mask, otherwise));
        }
    };
}

void ratiosAndGains (const double* band, const double* whole, double* ratios, double* gains, int count,
                     const Law& law) noexcept
{
    ratiosAndGainsIn<Avx> (band, whole, ratios, gains, count, law);
}

} // namespace gainlawwide

#else

namespace gainlawwide
{

bool usable() noexcept { return false; }

void ratiosAndGains (const double*, const double*, double*, double*, int, const Law&) noexcept {}

} // namespace gainlawwide

#endif
