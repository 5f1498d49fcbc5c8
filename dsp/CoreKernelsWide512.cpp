// Built with AVX-512F and VL (the recursions' two-lane arithmetic in 32 registers) and without
// FMA (see dsp/CMakeLists.txt). Only plain doubles and intrinsics here: no function of another
// file is instantiated, so nothing compiled for AVX-512 can be shared with baseline code.

#include "dsp/CoreKernelsWide.h"

#if defined(__AVX512F__) && defined(__AVX512VL__)

#include "dsp/CoreKernelsWideLoops.h"

#include <immintrin.h>

namespace corewide512
{

bool usable() noexcept
{
    static const bool avx512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl");
    return avx512;
}

void bellLoopMatrices (const double* gains, const double* x, int count, const corewide::BellLoop& c,
                       const corewide::BellLoopMatrices& out) noexcept
{
    const __m512d one = _mm512_set1_pd (1.0), bandGain = _mm512_set1_pd (c.bandGain);
    const __m512d a11 = _mm512_set1_pd (c.a11), a12 = _mm512_set1_pd (c.a12);
    const __m512d a21 = _mm512_set1_pd (c.a21), a22 = _mm512_set1_pd (c.a22);
    const __m512d b1 = _mm512_set1_pd (c.b1), b2 = _mm512_set1_pd (c.b2);
    const __m512d b1c1 = _mm512_set1_pd (c.b1c1), b1c2 = _mm512_set1_pd (c.b1c2);
    const __m512d b2c1 = _mm512_set1_pd (c.b2c1), b2c2 = _mm512_set1_pd (c.b2c2);

    // The two-lane road's arithmetic on eight values, the operands in its order; the last block
    // is masked, its missing lanes given a harmless gain and never stored.
    for (int i = 0; i < count; i += 8)
    {
        const __mmask8 lanes = count - i >= 8 ? (__mmask8) 0xFF : (__mmask8) ((1u << (count - i)) - 1u);
        const __m512d g = _mm512_mask_loadu_pd (one, lanes, gains + i);
        const __m512d v = _mm512_maskz_loadu_pd (lanes, x + i);

        const __m512d k = _mm512_sub_pd (_mm512_div_pd (one, g), one);
        const __m512d q = _mm512_div_pd (one, _mm512_add_pd (one, _mm512_mul_pd (k, bandGain)));
        const __m512d e = _mm512_mul_pd (k, q);
        const __m512d ex = _mm512_mul_pd (e, v);
        _mm512_mask_storeu_pd (out.q + i, lanes, q);
        _mm512_mask_storeu_pd (out.m11 + i, lanes, _mm512_sub_pd (a11, _mm512_mul_pd (e, b1c1)));
        _mm512_mask_storeu_pd (out.m12 + i, lanes, _mm512_sub_pd (a12, _mm512_mul_pd (e, b1c2)));
        _mm512_mask_storeu_pd (out.m21 + i, lanes, _mm512_sub_pd (a21, _mm512_mul_pd (e, b2c1)));
        _mm512_mask_storeu_pd (out.m22 + i, lanes, _mm512_sub_pd (a22, _mm512_mul_pd (e, b2c2)));
        _mm512_mask_storeu_pd (out.n1 + i, lanes, _mm512_mul_pd (ex, b1));
        _mm512_mask_storeu_pd (out.n2 + i, lanes, _mm512_mul_pd (ex, b2));
    }
}

void smoothGains (const double* ratios, double* gains, int n, int lanes, const corewide::GainSmoothers& s) noexcept
{
    smoothGainsOfLanes (ratios, gains, n, lanes, s);
}

void threeBiquads (double* x, int n, int lanes, const corewide::Biquad* sections) noexcept
{
    threeBiquadsOfLanes (x, n, lanes, sections);
}

} // namespace corewide512

#else

namespace corewide512
{

bool usable() noexcept { return false; }

void bellLoopMatrices (const double*, const double*, int, const corewide::BellLoop&, const corewide::BellLoopMatrices&) noexcept {}

void smoothGains (const double*, double*, int, int, const corewide::GainSmoothers&) noexcept {}
void threeBiquads (double*, int, int, const corewide::Biquad*) noexcept {}

} // namespace corewide512

#endif
