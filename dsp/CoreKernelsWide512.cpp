// Built with AVX-512F and VL (the recursions' two-lane arithmetic in 32 registers) and FMA,
// without contraction (see dsp/CMakeLists.txt). Only plain doubles and intrinsics here: no function of another
// file is instantiated, so nothing compiled for AVX-512 can be shared with baseline code.

#include "dsp/CoreKernelsWide.h"

#if defined(__AVX512F__) && defined(__AVX512VL__) && defined(__FMA__)

// GCC 12's 512-bit integer shift and multiply intrinsics pass an uninitialised "undefined" vector
// as the unused merge operand, and -Wmaybe-uninitialized reports it wherever they are inlined.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic ignored "-Wuninitialized"
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "dsp/CoreKernelsWideLoops.h"
#include "dsp/WideLanes.h"

#include <algorithm>

namespace corewide512
{

bool usable() noexcept
{
    static const bool avx512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                              && __builtin_cpu_supports ("fma");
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

    // The AVX road's arithmetic on eight values, its sums of products fused; the last block
    // is masked, its missing lanes given a harmless gain and never stored. Whole blocks are
    // stored whole, so that the loop's two-lane loads that follow take them straight from the
    // stores (a masked store cannot pass its value on to a load before it reaches the cache).
    // The outputs in locals: stores through them could otherwise change out itself.
    double* const oq = out.q;
    double* const o11 = out.m11;
    double* const o12 = out.m12;
    double* const o21 = out.m21;
    double* const o22 = out.m22;
    double* const on1 = out.n1;
    double* const on2 = out.n2;
    auto block = [&] (__m512d g, __m512d v, auto store) {
        const __m512d u = _mm512_sub_pd (one, g);
        const __m512d r = _mm512_div_pd (one, _mm512_fmadd_pd (u, bandGain, g));
        const __m512d q = _mm512_mul_pd (g, r);
        const __m512d e = _mm512_mul_pd (u, r);
        const __m512d ex = _mm512_mul_pd (e, v);
        store (oq, q);
        store (o11, _mm512_fnmadd_pd (e, b1c1, a11));
        store (o12, _mm512_fnmadd_pd (e, b1c2, a12));
        store (o21, _mm512_fnmadd_pd (e, b2c1, a21));
        store (o22, _mm512_fnmadd_pd (e, b2c2, a22));
        store (on1, _mm512_mul_pd (ex, b1));
        store (on2, _mm512_mul_pd (ex, b2));
    };
    int i = 0;
    for (; i + 8 <= count; i += 8)
        block (_mm512_loadu_pd (gains + i), _mm512_loadu_pd (x + i), [i] (double* p, __m512d v) { _mm512_storeu_pd (p + i, v); });
    if (i < count)
    {
        const __mmask8 lanes = (__mmask8) ((1u << (count - i)) - 1u);
        block (_mm512_mask_loadu_pd (one, lanes, gains + i), _mm512_maskz_loadu_pd (lanes, x + i),
               [i, lanes] (double* p, __m512d v) { _mm512_mask_storeu_pd (p + i, lanes, v); });
    }
}

bool cubeRoots (const double* g, double* h, int count) noexcept
{
    // The two-lane road's steps on eight values, in groups of up to eight blocks of eight; a
    // group's last block masked, its missing lanes given a gain in range and never stored. Each
    // step runs over every block of the group before the next step, so that the blocks' chains
    // overlap. Whole blocks are stored whole, so that later loads take their values straight from
    // the stores.
    constexpr int groupBlocks = 8;
    const __m512d one = _mm512_set1_pd (1.0), oneThird = _mm512_set1_pd (1.0 / 3.0);
    const __m512d low = _mm512_set1_pd (1e-150), high = _mm512_set1_pd (1e150);
    const __m512i magic = _mm512_set1_epi64 (1430188264), divideByThree = _mm512_set1_epi32 ((int) 0xAAAAAAABu);
    __mmask8 outside = 0;
    for (int start = 0; start < count; start += 8 * groupBlocks)
    {
        const int values = std::min (count - start, 8 * groupBlocks);
        const int blocks = (values + 7) / 8;
        const auto lanesOf = [values] (int b) {
            const int left = values - 8 * b;
            return left >= 8 ? (__mmask8) 0xFF : (__mmask8) ((1u << left) - 1u);
        };

        __m512d x[groupBlocks], y[groupBlocks];
        for (int b = 0; b < blocks; ++b)
        {
            const __mmask8 lanes = lanesOf (b);
            x[b] = _mm512_mask_loadu_pd (one, lanes, g + start + 8 * b);
            const __m512i exponent = _mm512_srli_epi64 (_mm512_castpd_si512 (x[b]), 32);
            const __m512i third = _mm512_srli_epi64 (_mm512_mul_epu32 (exponent, divideByThree), 33);
            y[b] = _mm512_castsi512_pd (_mm512_slli_epi64 (_mm512_sub_epi64 (magic, third), 32));
            const __mmask8 inRange = _mm512_cmp_pd_mask (x[b], low, _CMP_GE_OQ) & _mm512_cmp_pd_mask (x[b], high, _CMP_LE_OQ);
            outside |= (__mmask8) (lanes & ~inRange);
        }
        for (int step = 0; step < 3; ++step)
        {
            for (int b = 0; b < blocks; ++b)
            {
                const __m512d y3 = _mm512_mul_pd (_mm512_mul_pd (y[b], y[b]), y[b]);
                const __m512d e = _mm512_sub_pd (one, _mm512_mul_pd (x[b], y3));
                y[b] = _mm512_add_pd (y[b], _mm512_mul_pd (_mm512_mul_pd (y[b], e), oneThird));
            }
        }
        for (int b = 0; b < blocks; ++b)
        {
            const __m512d y2 = _mm512_mul_pd (y[b], y[b]);
            const __m512d c = _mm512_mul_pd (x[b], y2);
            const __m512d c3 = _mm512_mul_pd (_mm512_mul_pd (c, c), c);
            const __m512d root = _mm512_add_pd (c, _mm512_mul_pd (_mm512_sub_pd (x[b], c3), _mm512_mul_pd (y2, oneThird)));
            const __mmask8 lanes = lanesOf (b);
            if (lanes == 0xFF)
                _mm512_storeu_pd (h + start + 8 * b, root);
            else
                _mm512_mask_storeu_pd (h + start + 8 * b, lanes, root);
        }
    }
    return outside != 0;
}

void smoothGains (const double* ratios, double* gains, int n, int lanes, const corewide::GainSmoothers& s) noexcept
{
    smoothGainsOfLanes (ratios, gains, n, lanes, s);
}

void threeBiquads (double* x, int n, int lanes, const corewide::Biquad* sections) noexcept
{
    threeBiquadsOfLanes (x, n, lanes, sections);
}

void bandCascade (const double* in, double* out, int n, int lanes, int count, const corewide::StateSpace* sections, const corewide::Row* rows) noexcept
{
    if (lanes == 2)
        bandCascadeIn<__m128d> (in, out, n, count, sections, rows);
    else
        bandCascadeIn<double> (in, out, n, count, sections, rows);
}

void weightedBand (double* whole, double* band, int n, int lanes, const corewide::Biquad* slope, const corewide::StateSpace& section,
                   const corewide::Row& row) noexcept
{
    if (lanes == 2)
        weightedBandIn<__m128d> (whole, band, n, slope, section, row);
    else
        weightedBandIn<double> (whole, band, n, slope, section, row);
}

void shelfBand (double* x, int n, int lanes, const corewide::OnePole& first, const corewide::StateSpace& second, const corewide::Row& row, bool subtract) noexcept
{
    if (lanes == 2)
        shelfBandIn<__m128d> (x, n, first, second, row, subtract);
    else
        shelfBandIn<double> (x, n, first, second, row, subtract);
}

void flatTopParts (const double* x, double* const* parts, int n, int lanes, const corewide::StateSpace* sections, const corewide::Row* rows) noexcept
{
    if (lanes == 2)
        flatTopPartsIn<__m128d, __m256d> (x, parts, n, sections, rows);
    else
        flatTopPartsIn<double, __m128d> (x, parts, n, sections, rows);
}

void shelfParts (const double* x, double* const* parts, int n, int lanes, const corewide::OnePole& first, const corewide::StateSpace& second,
                 const corewide::Row* rows) noexcept
{
    if (lanes == 2)
        shelfPartsIn<__m128d> (x, parts, n, first, second, rows);
    else
        shelfPartsIn<double> (x, parts, n, first, second, rows);
}

void twoBands (const double* x, double* out0, double* out1, int n, int lanes, const corewide::StateSpace* sections, const corewide::Row* rows) noexcept
{
    if (lanes == 2)
        twoBandsIn<__m128d, __m256d> (x, out0, out1, n, sections, rows);
    else
        twoBandsIn<double, __m128d> (x, out0, out1, n, sections, rows);
}

void bellRecursion (double* x, int n, int lanes, const corewide::BellRecursion& r) noexcept
{
    if (lanes == 2)
        bellRecursionIn<__m128d> (x, n, r);
    else
        bellRecursionIn<double> (x, n, r);
}

void exciterSignal (const double* even, const double* odd, const double* gains, double* v, int count,
                    const corewide::ExciterShapers& e) noexcept
{
    exciterSignalIn<Avx512Lanes> (even, odd, gains, v, count, e);
}

} // namespace corewide512

#else

namespace corewide512
{

bool usable() noexcept { return false; }

void bellLoopMatrices (const double*, const double*, int, const corewide::BellLoop&, const corewide::BellLoopMatrices&) noexcept {}

bool cubeRoots (const double*, double*, int) noexcept { return false; }
void smoothGains (const double*, double*, int, int, const corewide::GainSmoothers&) noexcept {}
void threeBiquads (double*, int, int, const corewide::Biquad*) noexcept {}

void bandCascade (const double*, double*, int, int, int, const corewide::StateSpace*, const corewide::Row*) noexcept {}
void weightedBand (double*, double*, int, int, const corewide::Biquad*, const corewide::StateSpace&, const corewide::Row&) noexcept {}
void shelfBand (double*, int, int, const corewide::OnePole&, const corewide::StateSpace&, const corewide::Row&, bool) noexcept {}
void flatTopParts (const double*, double* const*, int, int, const corewide::StateSpace*, const corewide::Row*) noexcept {}
void shelfParts (const double*, double* const*, int, int, const corewide::OnePole&, const corewide::StateSpace&, const corewide::Row*) noexcept {}
void twoBands (const double*, double*, double*, int, int, const corewide::StateSpace*, const corewide::Row*) noexcept {}
void bellRecursion (double*, int, int, const corewide::BellRecursion&) noexcept {}

void exciterSignal (const double*, const double*, const double*, double*, int, const corewide::ExciterShapers&) noexcept {}

} // namespace corewide512

#endif
