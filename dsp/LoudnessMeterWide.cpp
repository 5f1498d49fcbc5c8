// Built with AVX and without contraction (see dsp/CMakeLists.txt). Only plain doubles and
// intrinsics here: no function of another file is instantiated.

#include "dsp/LoudnessMeterWide.h"

#if defined(__AVX__)

#include <immintrin.h>

namespace
{

// A section over the pass: y = (c0·x + c1·x1 + c2·x2 + fb2·y2) + fb1·y1, summed left to right
// as the two-lane road sums it.
struct Section
{
    __m256d c0, c1, c2, fb1, fb2, x1, x2, y1, y2;

    Section (const double (&c)[5][2], const double (&s)[4][4]) noexcept
        : c0 (spread (c[0])), c1 (spread (c[1])), c2 (spread (c[2])), fb1 (spread (c[3])), fb2 (spread (c[4])),
          x1 (_mm256_load_pd (s[0])), x2 (_mm256_load_pd (s[1])), y1 (_mm256_load_pd (s[2])), y2 (_mm256_load_pd (s[3]))
    {
    }

    static __m256d spread (const double (&m)[2]) noexcept { return _mm256_setr_pd (m[0], m[0], m[1], m[1]); }

    __m256d step (__m256d x) noexcept
    {
        const __m256d feedForward = _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (c0, x), _mm256_mul_pd (c1, x1)), _mm256_mul_pd (c2, x2));
        const __m256d y = _mm256_add_pd (_mm256_add_pd (feedForward, _mm256_mul_pd (fb2, y2)), _mm256_mul_pd (fb1, y1));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void store (double (&s)[4][4]) const noexcept
    {
        _mm256_store_pd (s[0], x1);
        _mm256_store_pd (s[1], x2);
        _mm256_store_pd (s[2], y1);
        _mm256_store_pd (s[3], y2);
    }
};

} // namespace

namespace loudnesswide
{

bool usable() noexcept
{
    static const bool avx = __builtin_cpu_supports ("avx");
    return avx;
}

void measurePair (MeterPair& pair, const double* first, double* firstLevels,
                  const double* second, double* secondLevels, int n) noexcept
{
    Section shelf (pair.coefficients[0], pair.state[0]);
    Section highPass (pair.coefficients[1], pair.state[1]);
    Section lowPass (pair.coefficients[2], pair.state[2]);
    const __m256d zero = _mm256_setzero_pd();
    for (int i = 0; i < n; ++i)
    {
        const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (first + 2 * i)), _mm_loadu_pd (second + 2 * i), 1);
        const __m256d weighted = highPass.step (shelf.step (x));
        const __m256d meanSquare = lowPass.step (_mm256_mul_pd (weighted, weighted));
        // max (meanSquare, 0) with the operands as the two-lane road orders them: a NaN or
        // either zero gives +0.
        const __m256d level = _mm256_sqrt_pd (_mm256_max_pd (meanSquare, zero));
        _mm_storeu_pd (firstLevels + 2 * i, _mm256_castpd256_pd128 (level));
        _mm_storeu_pd (secondLevels + 2 * i, _mm256_extractf128_pd (level, 1));
    }
    shelf.store (pair.state[0]);
    highPass.store (pair.state[1]);
    lowPass.store (pair.state[2]);
}

} // namespace loudnesswide

#else

namespace loudnesswide
{

bool usable() noexcept { return false; }

void measurePair (MeterPair&, const double*, double*, const double*, double*, int) noexcept {}

} // namespace loudnesswide

#endif
