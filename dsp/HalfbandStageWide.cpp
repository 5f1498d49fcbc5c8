// Built with AVX and FMA (see dsp/CMakeLists.txt). Only plain doubles and intrinsics here: no
// function of another file is instantiated, so nothing compiled for AVX can be shared with
// baseline code.

#include "dsp/HalfbandStageWide.h"

#if defined(__AVX__) && defined(__FMA__)

#include <immintrin.h>

#include <cmath>

namespace
{

// Each vector holds 4 / lanes outputs (two stereo or four mono ones): a load at the newest
// output's sample j holds the older outputs' samples j first. Blocks of four vectors, that is
// eight stereo or sixteen mono outputs, share each coefficient load; the rest go one by one.
template <int lanes>
void products (const double* b, uint32_t length, const double* history, int32_t newest,
               double* out, uint32_t stride, uint32_t n) noexcept
{
    constexpr uint32_t perVector = 4 / lanes;
    constexpr uint32_t block = 4 * perVector;

    uint32_t i = 0;
    for (; i + block <= n; i += block)
    {
        // Vector q holds outputs i + perVector·q + perVector − 1 (first lanes) down to
        // i + perVector·q; it starts 12 − 4q doubles above h.
        const double* h = history + lanes * (newest - (int32_t) (i + block - 1));
        __m256d e0 = _mm256_setzero_pd(), e1 = e0, e2 = e0, e3 = e0, o0 = e0, o1 = e0, o2 = e0, o3 = e0;
        for (uint32_t j = 0; j < length; j += 2, h += 2 * lanes)
        {
            const __m256d ce = _mm256_broadcast_sd (b + j), co = _mm256_broadcast_sd (b + j + 1);
            e3 = _mm256_fmadd_pd (_mm256_loadu_pd (h), ce, e3);
            e2 = _mm256_fmadd_pd (_mm256_loadu_pd (h + 4), ce, e2);
            e1 = _mm256_fmadd_pd (_mm256_loadu_pd (h + 8), ce, e1);
            e0 = _mm256_fmadd_pd (_mm256_loadu_pd (h + 12), ce, e0);
            o3 = _mm256_fmadd_pd (_mm256_loadu_pd (h + lanes), co, o3);
            o2 = _mm256_fmadd_pd (_mm256_loadu_pd (h + 4 + lanes), co, o2);
            o1 = _mm256_fmadd_pd (_mm256_loadu_pd (h + 8 + lanes), co, o1);
            o0 = _mm256_fmadd_pd (_mm256_loadu_pd (h + 12 + lanes), co, o0);
        }

        const __m256d sums[4] = { _mm256_add_pd (e0, o0), _mm256_add_pd (e1, o1),
                                  _mm256_add_pd (e2, o2), _mm256_add_pd (e3, o3) };
        for (uint32_t q = 0; q < 4; ++q)
        {
            double s[4];
            _mm256_storeu_pd (s, sums[q]);
            for (uint32_t k = 0; k < perVector; ++k)
                for (int l = 0; l < lanes; ++l)
                    out[lanes * (i + perVector * q + k) * stride + (uint32_t) l] = s[lanes * (perVector - 1 - k) + (uint32_t) l];
        }
    }

    for (; i < n; ++i)
    {
        const double* h = history + lanes * (newest - (int32_t) i);
        double e[lanes] = {}, o[lanes] = {};
        for (uint32_t j = 0; j < length; j += 2, h += 2 * lanes)
        {
            for (int l = 0; l < lanes; ++l)
            {
                e[l] = std::fma (h[l], b[j], e[l]);
                o[l] = std::fma (h[lanes + l], b[j + 1], o[l]);
            }
        }
        for (int l = 0; l < lanes; ++l)
            out[lanes * i * stride + (uint32_t) l] = e[l] + o[l];
    }
}

} // namespace

namespace halfbandwide
{

bool usable() noexcept
{
    static const bool avx = __builtin_cpu_supports ("avx") && __builtin_cpu_supports ("fma");
    return avx;
}

void branchProducts (const double* branch, uint32_t length, const double* history, int32_t newest,
                     double* out, uint32_t stride, uint32_t n, int lanes) noexcept
{
    if (lanes == 2)
        products<2> (branch, length, history, newest, out, stride, n);
    else
        products<1> (branch, length, history, newest, out, stride, n);
}

} // namespace halfbandwide

#else

namespace halfbandwide
{

bool usable() noexcept { return false; }

void branchProducts (const double*, uint32_t, const double*, int32_t, double*, uint32_t, uint32_t, int) noexcept {}

} // namespace halfbandwide

#endif
