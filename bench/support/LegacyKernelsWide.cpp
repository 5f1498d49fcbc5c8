// The yardstick's four-lane kernels, built with AVX as they were (see bench/CMakeLists.txt).

#include "bench/support/LegacyKernels.h"

#if defined(__AVX__)

#include "dsp/Quad.h"

#include <immintrin.h>

namespace legacy
{

// Built with AVX (see dsp/CMakeLists.txt). The kernel is instantiated only with Quad, whose
// anonymous namespace gives every function compiled here internal linkage.





// The first bank's left and right in the low half, the second bank's in the high half.
template <> struct BankLanes<S_Sample, Quad>
{
    static constexpr int banks = 2;

    static Quad join (const S_Sample* v) noexcept
    {
        return { _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_load_pd (&v[0].left)), _mm_load_pd (&v[1].left), 1) };
    }

    static void split (const Quad& x, S_Sample* v) noexcept
    {
        _mm_store_pd (&v[0].left, _mm256_castpd256_pd128 (x.v));
        _mm_store_pd (&v[1].left, _mm256_extractf128_pd (x.v, 1));
    }

    static Quad coefficients (const double* c) noexcept { return { _mm256_setr_pd (c[0], c[0], c[1], c[1]) }; }
};

namespace detectorwide
{

bool usable() noexcept
{
    static const bool avx = __builtin_cpu_supports ("avx");
    return avx;
}

void bandEnergies (DetectorBank<S_Sample>* const* banks, SampleChunk<S_Sample>* const* inputs,
                   S_Sample (*energies)[4][SampleChunk<S_Sample>::numSlots], int n) noexcept
{
    DetectorBank<S_Sample>::bandEnergies<Quad> (banks, inputs, energies, n);
}

} // namespace detectorwide


// Built with AVX (see dsp/CMakeLists.txt). Only plain doubles and intrinsics here: no function of
// another file is instantiated, so nothing compiled for AVX can be shared with baseline code.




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
            e3 = _mm256_add_pd (e3, _mm256_mul_pd (_mm256_loadu_pd (h), ce));
            e2 = _mm256_add_pd (e2, _mm256_mul_pd (_mm256_loadu_pd (h + 4), ce));
            e1 = _mm256_add_pd (e1, _mm256_mul_pd (_mm256_loadu_pd (h + 8), ce));
            e0 = _mm256_add_pd (e0, _mm256_mul_pd (_mm256_loadu_pd (h + 12), ce));
            o3 = _mm256_add_pd (o3, _mm256_mul_pd (_mm256_loadu_pd (h + lanes), co));
            o2 = _mm256_add_pd (o2, _mm256_mul_pd (_mm256_loadu_pd (h + 4 + lanes), co));
            o1 = _mm256_add_pd (o1, _mm256_mul_pd (_mm256_loadu_pd (h + 8 + lanes), co));
            o0 = _mm256_add_pd (o0, _mm256_mul_pd (_mm256_loadu_pd (h + 12 + lanes), co));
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
                e[l] += h[l] * b[j];
                o[l] += h[lanes + l] * b[j + 1];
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
    static const bool avx = __builtin_cpu_supports ("avx");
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


} // namespace legacy

#else

namespace legacy
{

namespace detectorwide
{
bool usable() noexcept { return false; }
void bandEnergies (DetectorBank<S_Sample>* const*, SampleChunk<S_Sample>* const*, S_Sample (*)[4][SampleChunk<S_Sample>::numSlots], int) noexcept {}
} // namespace detectorwide

namespace halfbandwide
{
bool usable() noexcept { return false; }
void branchProducts (const double*, uint32_t, const double*, int32_t, double*, uint32_t, uint32_t, int) noexcept {}
} // namespace halfbandwide

} // namespace legacy

#endif
