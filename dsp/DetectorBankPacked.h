#pragma once

// The detector bank's kernel for two banks with its halves packed side by side in one vector of
// twice the banks' lanes, for the translation units built for AVX (two mono banks: four lanes)
// and AVX-512 (two stereo banks: eight lanes). Where two sections run on the same samples or on
// samples one apart they share a vector: the band split runs each crossover's low-pass (low
// half) beside its high-pass (high half), the phase splitters run the quadrature chain (low half,
// fed the band one sample late) beside the in-phase chain (high half). Every lane computes
// exactly what the section's own step computes, so the results are the other roads' bit for bit.
//
// Everything here has internal linkage: each translation unit gets its own copy, so nothing
// compiled for a wider instruction set can stand in for code built for a narrower one.

#include "dsp/DetectorBank.h"

#include <immintrin.h>

namespace
{

// H: one sample of each bank (the banks' lanes); P: two H side by side (low half, high half).
template <typename T> struct PackedLanes;

#if defined(__AVX__)
template <> struct PackedLanes<double>
{
    using H = __m128d;
    using P = __m256d;

    static H join (const double& a, const double& b) noexcept { return _mm_setr_pd (a, b); }
    static H spread (double a, double b) noexcept { return _mm_setr_pd (a, b); }
    static void split (H v, double& a, double& b) noexcept
    {
        a = _mm_cvtsd_f64 (v);
        b = _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
    }

    static P combine (H low, H high) noexcept { return _mm256_insertf128_pd (_mm256_castpd128_pd256 (low), high, 1); }
    static H low (P v) noexcept { return _mm256_castpd256_pd128 (v); }
    static H high (P v) noexcept { return _mm256_extractf128_pd (v, 1); }
    static P lowTwice (P v) noexcept { return _mm256_permute2f128_pd (v, v, 0x00); }
    static P swapHalves (P v) noexcept { return _mm256_permute2f128_pd (v, v, 0x01); }
    static P lowThenHigh (P a, P b) noexcept { return _mm256_blend_pd (a, b, 0xC); }
    static P loadTwo (const H* p) noexcept { return _mm256_loadu_pd (reinterpret_cast<const double*> (p)); }
};
#endif

#if defined(__AVX512F__)
template <> struct PackedLanes<S_Sample>
{
    using H = __m256d;  // first bank's left and right, then the second bank's
    using P = __m512d;

    static H join (const S_Sample& a, const S_Sample& b) noexcept
    {
        return _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_load_pd (&a.left)), _mm_load_pd (&b.left), 1);
    }
    static H spread (double a, double b) noexcept { return _mm256_setr_pd (a, a, b, b); }
    static void split (H v, S_Sample& a, S_Sample& b) noexcept
    {
        _mm_store_pd (&a.left, _mm256_castpd256_pd128 (v));
        _mm_store_pd (&b.left, _mm256_extractf128_pd (v, 1));
    }

    static P combine (H low, H high) noexcept { return _mm512_insertf64x4 (_mm512_castpd256_pd512 (low), high, 1); }
    static H low (P v) noexcept { return _mm512_castpd512_pd256 (v); }
    static H high (P v) noexcept { return _mm512_extractf64x4_pd (v, 1); }
    static P lowTwice (P v) noexcept { return _mm512_shuffle_f64x2 (v, v, 0x44); }
    static P swapHalves (P v) noexcept { return _mm512_shuffle_f64x2 (v, v, 0x4E); }
    static P lowThenHigh (P a, P b) noexcept { return _mm512_mask_blend_pd (0xF0, a, b); }
    static P loadTwo (const H* p) noexcept { return _mm512_loadu_pd (reinterpret_cast<const double*> (p)); }
};
#endif

template <typename T>
struct PackedKernel
{
    using Bank = DetectorBank<T>;
    using L = PackedLanes<T>;
    using H = typename L::H;
    using P = typename L::P;
    static constexpr int slots = SampleChunk<T>::numSlots;

    // The last two values of a signal, newest first (kept apart per vector type: the vector
    // types make poor template arguments).
    struct PastH
    {
        H v1, v2;

        void push (H v) noexcept
        {
            v2 = v1;
            v1 = v;
        }
    };

    struct PastP
    {
        P v1, v2;

        void push (P v) noexcept
        {
            v2 = v1;
            v1 = v;
        }
    };

    struct CoefH { H c0, c1, c2, fb1, fb2; };
    struct CoefP { P c0, c1, c2, fb1, fb2; };

    // The sums in the order of stepBiquad and stepAllpass (this file is built without
    // contraction).
    template <typename Coef, typename Past>
    static auto biquad (const Coef& c, decltype (Past::v1) x, const Past& in, const Past& out) noexcept
    {
        return (c.c0 * x + c.c1 * in.v1 + c.c2 * in.v2 + c.fb2 * out.v2) + c.fb1 * out.v1;
    }

    static P allpass (P a, P x, const PastP& in, const PastP& out) noexcept
    {
        return a * (x + out.v2) - in.v2;
    }

    Bank& first;
    Bank& second;

    // The bank's records, reached here rather than through the bank's own helpers: those are
    // shared with baseline code and must not be compiled for this file's instruction set.
    static auto splitSection (int index) noexcept
    {
        return [index] (Bank& b) -> auto& { return b.bandSplit[size_t (index)]; };
    }

    static auto splitterSection (int band, int index) noexcept
    {
        return [band, index] (Bank& b) -> auto& { return b.phaseSplitters[size_t (band)].sections[size_t (index)]; };
    }

    static auto smootherSection (int band) noexcept
    {
        return [band] (Bank& b) -> auto& { return b.energySmoothers[size_t (band)]; };
    }

    template <typename Section>
    CoefH coefficients (Section section) const noexcept
    {
        const auto& a = section (first);
        const auto& b = section (second);
        return { L::spread (a.c0, b.c0), L::spread (a.c1, b.c1), L::spread (a.c2, b.c2),
                 L::spread (a.fb1, b.fb1), L::spread (a.fb2, b.fb2) };
    }

    template <typename LowSection, typename HighSection>
    CoefP coefficients (LowSection low, HighSection high) const noexcept
    {
        const auto l = coefficients (low), h = coefficients (high);
        return { L::combine (l.c0, h.c0), L::combine (l.c1, h.c1), L::combine (l.c2, h.c2),
                 L::combine (l.fb1, h.fb1), L::combine (l.fb2, h.fb2) };
    }

    template <typename Section>
    PastH inputs (Section section) const noexcept
    {
        return { L::join (section (first).x1, section (second).x1), L::join (section (first).x2, section (second).x2) };
    }

    template <typename Section>
    PastH outputs (Section section) const noexcept
    {
        return { L::join (section (first).y1, section (second).y1), L::join (section (first).y2, section (second).y2) };
    }

    static PastP combine (const PastH& low, const PastH& high) noexcept
    {
        return { L::combine (low.v1, high.v1), L::combine (low.v2, high.v2) };
    }

    static PastH lowOf (const PastP& p) noexcept { return { L::low (p.v1), L::low (p.v2) }; }
    static PastH highOf (const PastP& p) noexcept { return { L::high (p.v1), L::high (p.v2) }; }

    template <typename Section>
    void store (Section section, const PastH& in, const PastH& out) const noexcept
    {
        auto& a = section (first);
        auto& b = section (second);
        L::split (in.v1, a.x1, b.x1);
        L::split (in.v2, a.x2, b.x2);
        L::split (out.v1, a.y1, b.y1);
        L::split (out.v2, a.y2, b.y2);
    }

    // bands[k][0] is the band's sample before the slice, bands[k][1 + i] its sample i.
    void split (const SampleChunk<T>* const* chunks, H (*bands)[slots + 1], int n) const noexcept
    {
        const auto sectionOf = [] (int s) { return splitSection (s); };
        const auto c0 = coefficients (sectionOf (0));
        const auto c65 = coefficients (sectionOf (5), sectionOf (6));
        const auto c43 = coefficients (sectionOf (3), sectionOf (4));
        const auto c21 = coefficients (sectionOf (1), sectionOf (2));

        PastH input = inputs (sectionOf (0));
        const PastH highPassed = outputs (sectionOf (0));
        PastP h = combine (highPassed, highPassed);
        PastP p65 = combine (outputs (sectionOf (5)), outputs (sectionOf (6)));
        PastP l5 = combine (lowOf (p65), lowOf (p65));
        PastP p43 = combine (outputs (sectionOf (3)), outputs (sectionOf (4)));
        PastP l3 = combine (lowOf (p43), lowOf (p43));
        PastP p21 = combine (outputs (sectionOf (1)), outputs (sectionOf (2)));

        const T* const x0 = chunks[0]->samples;
        const T* const x1 = chunks[1]->samples;
        for (int i = 0; i < n; ++i)
        {
            const H x = L::join (x0[i], x1[i]);
            const H y0 = biquad (c0, x, input, lowOf (h));
            const P hh = L::combine (y0, y0);
            const P y65 = biquad (c65, hh, h, p65);
            const P y5 = L::lowTwice (y65);
            const P y43 = biquad (c43, y5, l5, p43);
            const P y3 = L::lowTwice (y43);
            const P y21 = biquad (c21, y3, l3, p21);

            input.push (x);
            h.push (hh);
            p65.push (y65);
            l5.push (y5);
            p43.push (y43);
            l3.push (y3);
            p21.push (y21);
            bands[3][i + 1] = L::high (y65);
            bands[2][i + 1] = L::high (y43);
            bands[1][i + 1] = L::high (y21);
            bands[0][i + 1] = L::low (y21);
        }

        store (sectionOf (0), input, lowOf (h));
        store (sectionOf (5), lowOf (h), lowOf (p65));
        store (sectionOf (6), lowOf (h), highOf (p65));
        store (sectionOf (3), lowOf (p65), lowOf (p43));
        store (sectionOf (4), lowOf (p65), highOf (p43));
        store (sectionOf (1), lowOf (p43), lowOf (p21));
        store (sectionOf (2), lowOf (p43), highOf (p21));
    }

    // One band's two chains: their input (quadrature low, in-phase high) and each stage's output.
    struct Chains
    {
        PastP u, s0, s1, s2, s3;

        // Returns the squares of the last stage's outputs: Q² in the low half, I² in the high.
        P step (P v, P a0, P a1, P a2, P a3) noexcept
        {
            const P y0 = allpass (a0, v, u, s0);
            const P y1 = allpass (a1, y0, s0, s1);
            const P y2 = allpass (a2, y1, s1, s2);
            const P y3 = allpass (a3, y2, s2, s3);
            u.push (v);
            s0.push (y0);
            s1.push (y1);
            s2.push (y2);
            s3.push (y3);
            return y3 * y3;
        }
    };

    Chains loadChains (int k) const noexcept
    {
        const auto section = [k] (int s) { return splitterSection (k, s); };
        return { combine (inputs (section (1)), inputs (section (0))),
                 combine (outputs (section (1)), outputs (section (0))),
                 combine (outputs (section (3)), outputs (section (2))),
                 combine (outputs (section (5)), outputs (section (4))),
                 combine (outputs (section (7)), outputs (section (6))) };
    }

    void storeChains (int k, const Chains& c) const noexcept
    {
        const auto section = [k] (int s) { return splitterSection (k, s); };
        store (section (0), highOf (c.u), highOf (c.s0));
        store (section (1), lowOf (c.u), lowOf (c.s0));
        store (section (2), highOf (c.s0), highOf (c.s1));
        store (section (3), lowOf (c.s0), lowOf (c.s1));
        store (section (4), highOf (c.s1), highOf (c.s2));
        store (section (5), lowOf (c.s1), lowOf (c.s2));
        store (section (6), highOf (c.s2), highOf (c.s3));
        store (section (7), lowOf (c.s2), lowOf (c.s3));
    }

    P allpassCoefficient (int s) const noexcept
    {
        const auto q = splitterSection (0, 2 * s + 1), i = splitterSection (0, 2 * s);
        return L::combine (L::spread (q (first).a, q (second).a), L::spread (i (first).a, i (second).a));
    }

    // Bands k and k + 1: their phase splitters and energies; energy[i] holds band k's in its low
    // half and band k + 1's in its high half. The splitters' coefficients are the same in every
    // band. The smoothers run apart (smooth), so that this loop's states stay in registers.
    void energies (int k, H (*bands)[slots + 1], P* energy, int n) const noexcept
    {
        const P a0 = allpassCoefficient (0), a1 = allpassCoefficient (1);
        const P a2 = allpassCoefficient (2), a3 = allpassCoefficient (3);
        Chains lower = loadChains (k), upper = loadChains (k + 1);
        for (int j = 0; j < 2; ++j)
            bands[k + j][0] = L::join (first.phaseSplitters[size_t (k + j)].delayedSample,
                                       second.phaseSplitters[size_t (k + j)].delayedSample);
        const P half = L::combine (L::spread (0.5, 0.5), L::spread (0.5, 0.5));

        const H* const lowerBand = bands[k];
        const H* const upperBand = bands[k + 1];
        for (int i = 0; i < n; ++i)
        {
            // Each band one sample late in the low half, the band in the high half. Band k's
            // Q² + I² comes out below, band k + 1's I² + Q² above: the other roads' I² + Q² bit
            // for bit, a sum of two being the same either way round.
            const P squaresLower = lower.step (L::loadTwo (lowerBand + i), a0, a1, a2, a3);
            const P squaresUpper = upper.step (L::loadTwo (upperBand + i), a0, a1, a2, a3);
            const P first = L::lowThenHigh (squaresLower, squaresUpper);
            const P second = L::swapHalves (L::lowThenHigh (squaresUpper, squaresLower));
            energy[i] = (first + second) * half;
        }

        for (int j = 0; j < 2; ++j)
            L::split (bands[k + j][n], first.phaseSplitters[size_t (k + j)].delayedSample,
                      second.phaseSplitters[size_t (k + j)].delayedSample);
        storeChains (k, lower);
        storeChains (k + 1, upper);
    }

    // The four smoothers over the energies of bands 0 and 1 (lower) and 2 and 3 (upper), in one
    // loop (their recursions overlap), each smoothed energy stored straight into the result.
    void smooth (const P* lower, const P* upper, T (*result)[4][slots], int n) const noexcept
    {
        const auto c01 = coefficients (smootherSection (0), smootherSection (1));
        const auto c23 = coefficients (smootherSection (2), smootherSection (3));
        PastP in01 = combine (inputs (smootherSection (0)), inputs (smootherSection (1)));
        PastP out01 = combine (outputs (smootherSection (0)), outputs (smootherSection (1)));
        PastP in23 = combine (inputs (smootherSection (2)), inputs (smootherSection (3)));
        PastP out23 = combine (outputs (smootherSection (2)), outputs (smootherSection (3)));
        for (int i = 0; i < n; ++i)
        {
            const P e01 = lower[i], e23 = upper[i];
            const P y01 = biquad (c01, e01, in01, out01);
            const P y23 = biquad (c23, e23, in23, out23);
            in01.push (e01);
            out01.push (y01);
            in23.push (e23);
            out23.push (y23);
            L::split (L::low (y01), result[0][0][i], result[1][0][i]);
            L::split (L::high (y01), result[0][1][i], result[1][1][i]);
            L::split (L::low (y23), result[0][2][i], result[1][2][i]);
            L::split (L::high (y23), result[0][3][i], result[1][3][i]);
        }
        store (smootherSection (0), lowOf (in01), lowOf (out01));
        store (smootherSection (1), highOf (in01), highOf (out01));
        store (smootherSection (2), lowOf (in23), lowOf (out23));
        store (smootherSection (3), highOf (in23), highOf (out23));
    }

    void run (const SampleChunk<T>* const* chunks, T (*result)[4][slots], int n) const noexcept
    {
        alignas (64) H bands[4][slots + 1];
        split (chunks, bands, n);
        alignas (64) P energy[2][slots];
        energies (0, bands, energy[0], n);
        energies (2, bands, energy[1], n);
        smooth (energy[0], energy[1], result, n);
    }
};

} // namespace
