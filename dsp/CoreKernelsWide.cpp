// Built with AVX and FMA, without contraction (see dsp/CMakeLists.txt). Only plain doubles and intrinsics
// here: no function of another file is instantiated, so nothing compiled for AVX can be shared
// with baseline code.

#include "dsp/CoreKernelsWide.h"

#if defined(__AVX__) && defined(__FMA__)

#include "dsp/CoreKernelsWideLoops.h"
#include "dsp/WideLanes.h"

namespace corewide
{

// Checks the running CPU for AVX and FMA once, on the first call, through a function-local static,
// and returns the cached answer afterwards; the other kernels here execute AVX instructions, so
// they must not run where this returns false.
bool usable() noexcept
{
    static const bool avx = __builtin_cpu_supports ("avx") && __builtin_cpu_supports ("fma");
    return avx;
}

namespace
{
    // The two-lane road's arithmetic on four values, its sums of products fused.
    inline void bellStep (__m256d g, __m256d x, const BellLoop& c, const BellLoopMatrices& out, int i) noexcept
    {
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d u = _mm256_sub_pd (one, g);
        // Per lane, with u = 1 − g: r = 1/(u·bandGain + g), q = g·r and e = u·r. A gain of 1 gives
        // u = 0, r = 1, q = 1 and e = 0, so the matrices equal the constants a11..a22 and n1, n2
        // are 0.
        const __m256d r = _mm256_div_pd (one, _mm256_fmadd_pd (u, _mm256_set1_pd (c.bandGain), g));
        const __m256d q = _mm256_mul_pd (g, r);
        const __m256d e = _mm256_mul_pd (u, r);
        const __m256d ex = _mm256_mul_pd (e, x);
        _mm256_storeu_pd (out.q + i, q);
        // fnmadd gives a − e·b, so each matrix entry is the constant entry minus e times its
        // product term.
        _mm256_storeu_pd (out.m11 + i, _mm256_fnmadd_pd (e, _mm256_set1_pd (c.b1c1), _mm256_set1_pd (c.a11)));
        _mm256_storeu_pd (out.m12 + i, _mm256_fnmadd_pd (e, _mm256_set1_pd (c.b1c2), _mm256_set1_pd (c.a12)));
        _mm256_storeu_pd (out.m21 + i, _mm256_fnmadd_pd (e, _mm256_set1_pd (c.b2c1), _mm256_set1_pd (c.a21)));
        _mm256_storeu_pd (out.m22 + i, _mm256_fnmadd_pd (e, _mm256_set1_pd (c.b2c2), _mm256_set1_pd (c.a22)));
        _mm256_storeu_pd (out.n1 + i, _mm256_mul_pd (ex, _mm256_set1_pd (c.b1)));
        _mm256_storeu_pd (out.n2 + i, _mm256_mul_pd (ex, _mm256_set1_pd (c.b2)));
    }
}

void bellLoopMatrices (const double* gains, const double* x, int count, const BellLoop& c,
                       const BellLoopMatrices& out) noexcept
{
    int i = 0;
    // Whole groups of four use unaligned loads and stores, so the caller's arrays need no
    // alignment.
    for (; i + 4 <= count; i += 4)
        bellStep (_mm256_loadu_pd (gains + i), _mm256_loadu_pd (x + i), c, out, i);
    if (i < count)
    {
        // The tail through the same lanes in a room of its own, padded with a harmless gain.
        alignas (32) double g[4] = { 1.0, 1.0, 1.0, 1.0 }, v[4] = { 0.0, 0.0, 0.0, 0.0 };
        alignas (32) double q[4], m11[4], m12[4], m21[4], m22[4], n1[4], n2[4];
        const int rest = count - i;
        for (int k = 0; k < rest; ++k)
        {
            g[k] = gains[i + k];
            v[k] = x[i + k];
        }
        bellStep (_mm256_load_pd (g), _mm256_load_pd (v), c, { q, m11, m12, m21, m22, n1, n2 }, 0);
        for (int k = 0; k < rest; ++k)
        {
            out.q[i + k] = q[k];
            out.m11[i + k] = m11[k];
            out.m12[i + k] = m12[k];
            out.m21[i + k] = m21[k];
            out.m22[i + k] = m22[k];
            out.n1[i + k] = n1[k];
            out.n2[i + k] = n2[k];
        }
    }
}

namespace
{
    // coreDetail::cubeRoots on four values; the estimate's integer steps on two halves, since AVX
    // has no four-lane integer arithmetic.
    inline __m256d cubeRootStep (__m256d x, __m256d& outside) noexcept
    {
        // A starting guess from each double's bit pattern: the upper 32-bit word is shifted down,
        // scaled and shifted, subtracted from a constant and put back as the upper word with a
        // zero lower word.
        auto estimate = [] (__m128d half) {
            const __m128i high = _mm_srli_epi64 (_mm_castpd_si128 (half), 32);
            const __m128i third = _mm_srli_epi64 (_mm_mul_epu32 (high, _mm_set1_epi32 ((int) 0xAAAAAAABu)), 33);
            return _mm_castsi128_pd (_mm_slli_epi64 (_mm_sub_epi64 (_mm_set1_epi64x (1430188264), third), 32));
        };
        // The two 128-bit halves are estimated separately and joined into one four-lane vector.
        __m256d y = _mm256_insertf128_pd (_mm256_castpd128_pd256 (estimate (_mm256_castpd256_pd128 (x))),
                                          estimate (_mm256_extractf128_pd (x, 1)), 1);

        const __m256d one = _mm256_set1_pd (1.0), oneThird = _mm256_set1_pd (1.0 / 3.0);
        // Three steps of y ← y + y·(1 − x·y³)/3, which drive x·y³ toward 1, so y approaches
        // x^(−1/3).
        for (int step = 0; step < 3; ++step)
        {
            const __m256d y3 = _mm256_mul_pd (_mm256_mul_pd (y, y), y);
            const __m256d h = _mm256_sub_pd (one, _mm256_mul_pd (x, y3));
            y = _mm256_add_pd (y, _mm256_mul_pd (_mm256_mul_pd (y, h), oneThird));
        }
        // c = x·y² approximates the cube root; the return adds one more correction (x − c³)·y²/3,
        // using y² in place of 1/c².
        const __m256d y2 = _mm256_mul_pd (y, y);
        const __m256d c = _mm256_mul_pd (x, y2);
        const __m256d c3 = _mm256_mul_pd (_mm256_mul_pd (c, c), c);

        // Ordered comparisons are false for NaN, so NaN lanes are flagged along with lanes below
        // 1e−150 or above 1e150; their results are still returned, and outside only ever gains
        // flagged lanes.
        const __m256d inRange = _mm256_and_pd (_mm256_cmp_pd (x, _mm256_set1_pd (1e-150), _CMP_GE_OQ),
                                               _mm256_cmp_pd (x, _mm256_set1_pd (1e150), _CMP_LE_OQ));
        outside = _mm256_or_pd (outside, _mm256_andnot_pd (inRange, _mm256_castsi256_pd (_mm256_set1_epi64x (-1))));
        return _mm256_add_pd (c, _mm256_mul_pd (_mm256_sub_pd (x, c3), _mm256_mul_pd (y2, oneThird)));
    }
}

bool cubeRoots (const double* g, double* h, int count) noexcept
{
    // outside gathers the flagged lanes of every group, tail included; the result is true if any
    // input was out of range.
    __m256d outside = _mm256_setzero_pd();
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm256_storeu_pd (h + i, cubeRootStep (_mm256_loadu_pd (g + i), outside));
    if (i < count)
    {
        // The tail in a room of its own, padded with a gain in range.
        alignas (32) double v[4] = { 1.0, 1.0, 1.0, 1.0 }, r[4];
        for (int k = 0; i + k < count; ++k)
            v[k] = g[i + k];
        _mm256_store_pd (r, cubeRootStep (_mm256_load_pd (v), outside));
        for (int k = 0; i + k < count; ++k)
            h[i + k] = r[k];
    }
    return _mm256_movemask_pd (outside) != 0;
}

void smoothGains (const double* ratios, double* gains, int n, int lanes, const GainSmoothers& s) noexcept
{
    // Instantiates the lane loop from CoreKernelsWideLoops.h in this AVX-built file.
    smoothGainsOfLanes (ratios, gains, n, lanes, s);
}

void threeBiquads (double* x, int n, int lanes, const Biquad* sections) noexcept
{
    threeBiquadsOfLanes (x, n, lanes, sections);
}

void bandCascade (const double* in, double* out, int n, int lanes, int count, const StateSpace* sections, const Row* rows) noexcept
{
    // lanes == 2 runs two doubles side by side in an __m128d; any other value, including 1, runs
    // plain doubles.
    if (lanes == 2)
        bandCascadeIn<__m128d> (in, out, n, count, sections, rows);
    else
        bandCascadeIn<double> (in, out, n, count, sections, rows);
}

void weightedBand (double* whole, double* band, int n, int lanes, const Biquad* slope, const StateSpace& section,
                   const Row& row) noexcept
{
    if (lanes == 2)
        weightedBandIn<__m128d> (whole, band, n, slope, section, row);
    else
        weightedBandIn<double> (whole, band, n, slope, section, row);
}

void shelfBand (double* x, int n, int lanes, const OnePole& first, const StateSpace& second, const Row& row, bool subtract) noexcept
{
    if (lanes == 2)
        shelfBandIn<__m128d> (x, n, first, second, row, subtract);
    else
        shelfBandIn<double> (x, n, first, second, row, subtract);
}

void flatTopParts (const double* x, double* const* parts, int n, int lanes, const StateSpace* sections, const Row* rows) noexcept
{
    // The second type holds twice the doubles of the first: __m256d for two lanes, __m128d for
    // one.
    if (lanes == 2)
        flatTopPartsIn<__m128d, __m256d> (x, parts, n, sections, rows);
    else
        flatTopPartsIn<double, __m128d> (x, parts, n, sections, rows);
}

void shelfParts (const double* x, double* const* parts, int n, int lanes, const OnePole& first, const StateSpace& second,
                 const Row* rows) noexcept
{
    if (lanes == 2)
        shelfPartsIn<__m128d> (x, parts, n, first, second, rows);
    else
        shelfPartsIn<double> (x, parts, n, first, second, rows);
}

void twoBands (const double* x, double* out0, double* out1, int n, int lanes, const StateSpace* sections, const Row* rows) noexcept
{
    if (lanes == 2)
        twoBandsIn<__m128d, __m256d> (x, out0, out1, n, sections, rows);
    else
        twoBandsIn<double, __m128d> (x, out0, out1, n, sections, rows);
}

void bellRecursion (double* x, int n, int lanes, const BellRecursion& r) noexcept
{
    if (lanes == 2)
        bellRecursionIn<__m128d> (x, n, r);
    else
        bellRecursionIn<double> (x, n, r);
}

void exciterSignal (const double* even, const double* odd, const double* gains, double* v, int count,
                    const ExciterShapers& e) noexcept
{
    // AvxLanes is used unconditionally, since this kernel takes no lane count.
    exciterSignalIn<AvxLanes> (even, odd, gains, v, count, e);
}

} // namespace corewide

#else

namespace corewide
{

// Without AVX and FMA at build time, usable reports false and every kernel below is an empty body
// that leaves its outputs untouched; cubeRoots reports nothing out of range.
bool usable() noexcept { return false; }

void bellLoopMatrices (const double*, const double*, int, const BellLoop&, const BellLoopMatrices&) noexcept {}

bool cubeRoots (const double*, double*, int) noexcept { return false; }
void smoothGains (const double*, double*, int, int, const GainSmoothers&) noexcept {}
void threeBiquads (double*, int, int, const Biquad*) noexcept {}

void bandCascade (const double*, double*, int, int, int, const StateSpace*, const Row*) noexcept {}
void weightedBand (double*, double*, int, int, const Biquad*, const StateSpace&, const Row&) noexcept {}
void shelfBand (double*, int, int, const OnePole&, const StateSpace&, const Row&, bool) noexcept {}
void flatTopParts (const double*, double* const*, int, int, const StateSpace*, const Row*) noexcept {}
void shelfParts (const double*, double* const*, int, int, const OnePole&, const StateSpace&, const Row*) noexcept {}
void twoBands (const double*, double*, double*, int, int, const StateSpace*, const Row*) noexcept {}
void bellRecursion (double*, int, int, const BellRecursion&) noexcept {}

void exciterSignal (const double*, const double*, const double*, double*, int, const ExciterShapers&) noexcept {}

} // namespace corewide

#endif
