// Built with AVX (see dsp/CMakeLists.txt). Only plain doubles and intrinsics here: no function of
// another file is instantiated, so nothing compiled for AVX can be shared with baseline code.

#include "dsp/HalfbandStageWide.h"

#if defined(__AVX__)

#include <immintrin.h>

namespace
{

// Stereo: two outputs per vector. A load at the newer output's sample j holds, in its low half,
// the next output's sample j (one sample older) and, in its high half, this output's.
void stereoProducts (const double* b, uint32_t length, const double* history, int32_t newest,
                     double* out, uint32_t stride, uint32_t n) noexcept
{
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8)
    {
        // Pair p holds outputs i + 2p + 1 (low half) and i + 2p (high half).
        const double* h = history + 2 * (newest - (int32_t) i - 7);
        __m256d e0 = _mm256_setzero_pd(), e1 = e0, e2 = e0, e3 = e0, o0 = e0, o1 = e0, o2 = e0, o3 = e0;
        for (uint32_t j = 0; j < length; j += 2, h += 4)
        {
            const __m256d ce = _mm256_broadcast_sd (b + j), co = _mm256_broadcast_sd (b + j + 1);
            e3 = _mm256_add_pd (e3, _mm256_mul_pd (_mm256_loadu_pd (h), ce));
            e2 = _mm256_add_pd (e2, _mm256_mul_pd (_mm256_loadu_pd (h + 4), ce));
            e1 = _mm256_add_pd (e1, _mm256_mul_pd (_mm256_loadu_pd (h + 8), ce));
            e0 = _mm256_add_pd (e0, _mm256_mul_pd (_mm256_loadu_pd (h + 12), ce));
            o3 = _mm256_add_pd (o3, _mm256_mul_pd (_mm256_loadu_pd (h + 2), co));
            o2 = _mm256_add_pd (o2, _mm256_mul_pd (_mm256_loadu_pd (h + 6), co));
            o1 = _mm256_add_pd (o1, _mm256_mul_pd (_mm256_loadu_pd (h + 10), co));
            o0 = _mm256_add_pd (o0, _mm256_mul_pd (_mm256_loadu_pd (h + 14), co));
        }
        const __m256d sums[4] = { _mm256_add_pd (e0, o0), _mm256_add_pd (e1, o1),
                                  _mm256_add_pd (e2, o2), _mm256_add_pd (e3, o3) };
        for (uint32_t p = 0; p < 4; ++p)
        {
            _mm_store_pd (out + 2 * (i + 2 * p) * stride, _mm256_extractf128_pd (sums[p], 1));
            _mm_store_pd (out + 2 * (i + 2 * p + 1) * stride, _mm256_castpd256_pd128 (sums[p]));
        }
    }

    for (; i < n; ++i)
    {
        const double* h = history + 2 * (newest - (int32_t) i);
        __m128d e = _mm_setzero_pd(), o = e;
        for (uint32_t j = 0; j < length; j += 2, h += 4)
        {
            e = _mm_add_pd (e, _mm_mul_pd (_mm_load_pd (h), _mm_set1_pd (b[j])));
            o = _mm_add_pd (o, _mm_mul_pd (_mm_load_pd (h + 2), _mm_set1_pd (b[j + 1])));
        }
        _mm_store_pd (out + 2 * i * stride, _mm_add_pd (e, o));
    }
}

// Mono: four outputs per vector. A load at the newest of four outputs' sample j holds the four
// outputs' samples j, oldest output first.
void monoProducts (const double* b, uint32_t length, const double* history, int32_t newest,
                   double* out, uint32_t stride, uint32_t n) noexcept
{
    uint32_t i = 0;
    for (; i + 16 <= n; i += 16)
    {
        // Quad q holds outputs i + 4q + 3 down to i + 4q.
        const double* h = history + (newest - (int32_t) i - 15);
        __m256d e0 = _mm256_setzero_pd(), e1 = e0, e2 = e0, e3 = e0, o0 = e0, o1 = e0, o2 = e0, o3 = e0;
        for (uint32_t j = 0; j < length; j += 2, h += 2)
        {
            const __m256d ce = _mm256_broadcast_sd (b + j), co = _mm256_broadcast_sd (b + j + 1);
            e3 = _mm256_add_pd (e3, _mm256_mul_pd (_mm256_loadu_pd (h), ce));
            e2 = _mm256_add_pd (e2, _mm256_mul_pd (_mm256_loadu_pd (h + 4), ce));
            e1 = _mm256_add_pd (e1, _mm256_mul_pd (_mm256_loadu_pd (h + 8), ce));
            e0 = _mm256_add_pd (e0, _mm256_mul_pd (_mm256_loadu_pd (h + 12), ce));
            o3 = _mm256_add_pd (o3, _mm256_mul_pd (_mm256_loadu_pd (h + 1), co));
            o2 = _mm256_add_pd (o2, _mm256_mul_pd (_mm256_loadu_pd (h + 5), co));
            o1 = _mm256_add_pd (o1, _mm256_mul_pd (_mm256_loadu_pd (h + 9), co));
            o0 = _mm256_add_pd (o0, _mm256_mul_pd (_mm256_loadu_pd (h + 13), co));
        }
        const __m256d sums[4] = { _mm256_add_pd (e0, o0), _mm256_add_pd (e1, o1),
                                  _mm256_add_pd (e2, o2), _mm256_add_pd (e3, o3) };
        for (uint32_t q = 0; q < 4; ++q)
        {
            double s[4];
            _mm256_storeu_pd (s, sums[q]);
            for (uint32_t k = 0; k < 4; ++k)
                out[(i + 4 * q + k) * stride] = s[3 - k];
        }
    }

    for (; i < n; ++i)
    {
        const double* h = history + (newest - (int32_t) i);
        double e = 0.0, o = 0.0;
        for (uint32_t j = 0; j < length; j += 2)
        {
            e += h[j] * b[j];
            o += h[j + 1] * b[j + 1];
        }
        out[i * stride] = e + o;
    }
}

} // namespace

namespace halfbandwide
{

bool usable() noexcept
{
    static const bool avx = __builtin_cpu_supports ("avx");
    return avx;
}

void branchProducts (const double* branch, uint32_t length, const double* history, int32_t newest,
                     double* out, uint32_t stride, uint32_t n, int lanes) noexcept
{
    if (lanes == 2)
        stereoProducts (branch, length, history, newest, out, stride, n);
    else
        monoProducts (branch, length, history, newest, out, stride, n);
}

} // namespace halfbandwide

#else

namespace halfbandwide
{

bool usable() noexcept { return false; }

void branchProducts (const double*, uint32_t, const double*, int32_t, double*, uint32_t, uint32_t, int) noexcept {}

} // namespace halfbandwide

#endif
