// Built with AVX and without FMA (see dsp/CMakeLists.txt).

#include "dsp/GainLawWide.h"

#if defined(__AVX__)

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
    // a < b ? ifLess : otherwise, per lane, as the two-lane road's selectLess.
    inline __m256d selectLess (__m256d a, __m256d b, __m256d ifLess, __m256d otherwise) noexcept
    {
        const __m256d mask = _mm256_cmp_pd (a, b, _CMP_LT_OS);
        return _mm256_or_pd (_mm256_and_pd (mask, ifLess), _mm256_andnot_pd (mask, otherwise));
    }
}

void ratiosAndGains (const double* band, const double* whole, double* ratios, double* gains, int count,
                     const Law& law) noexcept
{
    const __m256d floor = _mm256_set1_pd (1e-8), zero = _mm256_setzero_pd(), one = _mm256_set1_pd (1.0);
    const __m256d start = _mm256_set1_pd (law.kneeStart), width = _mm256_set1_pd (law.kneeWidth);
    const __m256d end = _mm256_set1_pd (law.kneeEnd), ceiling = _mm256_set1_pd (law.ceiling);
    const __m256d d1 = _mm256_set1_pd (law.kneeCoefficients[0]), d2 = _mm256_set1_pd (law.kneeCoefficients[1]);
    const __m256d d3 = _mm256_set1_pd (law.kneeCoefficients[2]), d4 = _mm256_set1_pd (law.kneeCoefficients[3]);

    auto lawOf = [&] (__m256d b, __m256d w, __m256d& r) {
        // max (x, y) as the two-lane road takes it: maxpd with the operands swapped.
        const __m256d quotient = _mm256_div_pd (b, _mm256_max_pd (w, floor));
        r = _mm256_min_pd (_mm256_sqrt_pd (_mm256_max_pd (quotient, zero)), one);

        const __m256d t = _mm256_div_pd (_mm256_sub_pd (r, start), width);
        const __m256d t2 = _mm256_mul_pd (t, t);
        const __m256d t4 = _mm256_mul_pd (t2, t2);
        const __m256d t6 = _mm256_mul_pd (t4, t2);
        const __m256d t8 = _mm256_mul_pd (t4, t4);
        const __m256d t10 = _mm256_mul_pd (t8, t2);
        const __m256d sum = _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (_mm256_add_pd (one, _mm256_mul_pd (t4, d1)),
                                                                          _mm256_mul_pd (t6, d2)),
                                                            _mm256_mul_pd (t8, d3)),
                                              _mm256_mul_pd (t10, d4));
        const __m256d knee = _mm256_mul_pd (t, sum);
        const __m256d numerator = selectLess (end, r, ceiling, _mm256_add_pd (start, _mm256_mul_pd (width, knee)));
        return selectLess (r, start, one, _mm256_div_pd (numerator, r));
    };

    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m256d r;
        const __m256d g = lawOf (_mm256_loadu_pd (band + i), _mm256_loadu_pd (whole + i), r);
        _mm256_storeu_pd (ratios + i, r);
        _mm256_storeu_pd (gains + i, g);
    }
    if (i < count)
    {
        // The tail through the same lanes, padded with harmless values that are not stored.
        alignas (32) double b[4] = { 0.0, 0.0, 0.0, 0.0 }, w[4] = { 1.0, 1.0, 1.0, 1.0 }, r[4], g[4];
        for (int k = 0; i + k < count; ++k)
        {
            b[k] = band[i + k];
            w[k] = whole[i + k];
        }
        __m256d rv;
        _mm256_store_pd (g, lawOf (_mm256_load_pd (b), _mm256_load_pd (w), rv));
        _mm256_store_pd (r, rv);
        for (int k = 0; i + k < count; ++k)
        {
            ratios[i + k] = r[k];
            gains[i + k] = g[k];
        }
    }
}

} // namespace gainlawwide

#else

namespace gainlawwide
{

bool usable() noexcept { return false; }

void ratiosAndGains (const double*, const double*, double*, double*, int, const Law&) noexcept {}

} // namespace gainlawwide

#endif
