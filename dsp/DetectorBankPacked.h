#pragma once

// The detector bank's kernel for the wide roads, for the translation units built for AVX with
// FMA (two mono banks in four lanes, or one stereo bank in four lanes run once per bank) and for
// AVX-512 (two stereo banks in eight lanes). A value H holds one sample of every channel the
// kernel runs; P holds two H side by side (low half, high half), so that two sections that run
// on the same samples share a vector: the band split runs each crossover's low-pass (low half)
// beside its high-pass (high half), the phase splitters run two bands side by side.
//
// Unlike the two-lane road, the sums here use fused multiply-adds and the allpasses are
// rearranged as y = a·x + (a·y2 − x2), so the results differ from that road's by rounding (the
// detector's tests hold the difference to a tolerance). Every lane of every variant computes
// the same operations, so a stereo bank's channel gives exactly what a mono bank gives.
//
// The recursions keep their last two values in two slots that take turns: sample i overwrites
// slot i mod 2, which holds the value two samples back, and reads the value one back from the
// other slot. The loops run two samples per pass, so no value is ever copied from slot to slot.
//
// Everything here has internal linkage: each translation unit gets its own copy, so nothing
// compiled for a wider instruction set can stand in for code built for a narrower one.

#include "dsp/DetectorBank.h"

#include <immintrin.h>

#include <new>
#include <type_traits>
#include <utility>

// The loop bodies are lambdas and small helpers whose values must stay in registers: they are
// always inlined, or the compiler would keep the recursions' states in memory.
#define KESTRUM_PACKED_INLINE __attribute__ ((always_inline))

namespace
{

#if defined(__AVX__) && defined(__FMA__)
inline __m128d mul (__m128d a, __m128d b) noexcept { return _mm_mul_pd (a, b); }
inline __m128d mulAdd (__m128d a, __m128d b, __m128d c) noexcept { return _mm_fmadd_pd (a, b, c); }
inline __m128d mulSub (__m128d a, __m128d b, __m128d c) noexcept { return _mm_fmsub_pd (a, b, c); }
inline __m256d mul (__m256d a, __m256d b) noexcept { return _mm256_mul_pd (a, b); }
inline __m256d mulAdd (__m256d a, __m256d b, __m256d c) noexcept { return _mm256_fmadd_pd (a, b, c); }
inline __m256d mulSub (__m256d a, __m256d b, __m256d c) noexcept { return _mm256_fmsub_pd (a, b, c); }

// Two mono banks: H = the first bank's sample, then the second's.
struct MonoPairLanes
{
    using T = double;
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
    static P highHalves (P a, P b) noexcept { return _mm256_permute2f128_pd (a, b, 0x31); }
};

// One stereo bank: H = its left and right. The kernel is made with the bank as both its first
// and its second bank, so join and spread take the first and split stores once.
struct StereoLanes
{
    using T = S_Sample;
    using H = __m128d;
    using P = __m256d;

    static H join (const S_Sample& a, const S_Sample&) noexcept { return _mm_load_pd (&a.left); }
    static H spread (double a, double) noexcept { return _mm_set1_pd (a); }
    static void split (H v, S_Sample& a, S_Sample&) noexcept { _mm_store_pd (&a.left, v); }

    static P combine (H low, H high) noexcept { return MonoPairLanes::combine (low, high); }
    static H low (P v) noexcept { return MonoPairLanes::low (v); }
    static H high (P v) noexcept { return MonoPairLanes::high (v); }
    static P lowTwice (P v) noexcept { return MonoPairLanes::lowTwice (v); }
    static P highHalves (P a, P b) noexcept { return MonoPairLanes::highHalves (a, b); }
};
#endif

#if defined(__AVX512F__) && defined(__FMA__)
inline __m512d mul (__m512d a, __m512d b) noexcept { return _mm512_mul_pd (a, b); }
inline __m512d mulAdd (__m512d a, __m512d b, __m512d c) noexcept { return _mm512_fmadd_pd (a, b, c); }
inline __m512d mulSub (__m512d a, __m512d b, __m512d c) noexcept { return _mm512_fmsub_pd (a, b, c); }

// Two stereo banks: H = the first bank's left and right, then the second bank's.
struct StereoPairLanes
{
    using T = S_Sample;
    using H = __m256d;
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
    static P highHalves (P a, P b) noexcept { return _mm512_shuffle_f64x2 (a, b, 0xEE); }
};
#endif

template <int p> using Phase = std::integral_constant<int, p>;

template <typename L>
struct PackedKernel
{
    using T = typename L::T;
    using H = typename L::H;
    using P = typename L::P;
    using Bank = DetectorBank<T>;
    static constexpr int slots = SampleChunk<T>::numSlots;

    // A signal's last two values in the two slots that take turns (kept apart per vector type:
    // the vector types make poor template arguments).
    struct PastH
    {
        H s[2];

        void turn() noexcept { std::swap (s[0], s[1]); }
    };

    struct PastP
    {
        P s[2];

        void turn() noexcept { std::swap (s[0], s[1]); }
    };

    struct CoefH { H c0, c1, c2, fb1, fb2; };
    struct CoefP { P c0, c1, c2, fb1, fb2; };

    // One step of a biquad at sample parity p: y = c0·x + c1·x1 + c2·x2 + fb2·y2 + fb1·y1, the
    // previous output added last (the only term the next sample waits for).
    template <int p, typename Coef, typename Past>
    KESTRUM_PACKED_INLINE static auto biquad (const Coef& c, decltype (Coef::c0) x, Past& in, Past& out) noexcept
    {
        const auto y = mulAdd (c.fb1, out.s[1 - p], mulAdd (c.fb2, out.s[p], mulAdd (c.c2, in.s[p], mulAdd (c.c1, in.s[1 - p], mul (c.c0, x)))));
        in.s[p] = x;
        out.s[p] = y;
        return y;
    }

    // An allpass section at sample parity p: its input x (replaced by its output) and the input
    // two samples back, x2 (replaced by the output two samples back, the next section's x2).
    template <int p>
    KESTRUM_PACKED_INLINE static void allpass (P a, P& x, P& x2, PastP& out) noexcept
    {
        const P y = mulAdd (a, x, mulSub (a, out.s[p], x2));
        x2 = out.s[p];
        out.s[p] = y;
        x = y;
    }

    // Four allpass sections in a row: their coefficients and outputs.
    struct Chain
    {
        P a0, a1, a2, a3;
        PastP out0, out1, out2, out3;

        // Returns the last section's output for the input x and the input two samples back.
        template <int p>
        KESTRUM_PACKED_INLINE P step (P x, P x2) noexcept
        {
            allpass<p> (a0, x, x2, out0);
            allpass<p> (a1, x, x2, out1);
            allpass<p> (a2, x, x2, out2);
            allpass<p> (a3, x, x2, out3);
            return x;
        }

        void turn() noexcept
        {
            out0.turn();
            out1.turn();
            out2.turn();
            out3.turn();
        }

        const PastP& out (int s) const noexcept { return s == 0 ? out0 : (s == 1 ? out1 : (s == 2 ? out2 : out3)); }
    };

    // Calls step (Phase<i mod 2>, i) for i = 0 … n − 1, two samples per pass; endTurns() is due
    // afterwards.
    template <typename Step>
    KESTRUM_PACKED_INLINE static void forEachSample (int n, Step&& step) noexcept
    {
        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            step (Phase<0> {}, i);
            step (Phase<1> {}, i + 1);
        }
        if (i < n)
            step (Phase<0> {}, i);
    }

    // Everything the kernel carries from one slice to the next, as its loops hold it: the
    // coefficients and every recursion's last two values (slot 1 the newest). A slice starts
    // from a State and leaves it ready for the next one; gather() makes one from the banks'
    // records and scatter() writes one back to them.
    struct State
    {
        // The band split: the 50 Hz high-pass on its own, then each crossover's low-pass beside
        // its high-pass. Sections 5 and 6 both take the high-passed signal (h), 3 and 4 the
        // low-pass of 5 (l5), 1 and 2 the low-pass of 3 (l3).
        CoefH c0;
        CoefP c65, c43, c21;
        PastH input, highPassed;
        PastP h, p65, l5, p43, l3, p21;

        // The phase splitters of bands 0 and 1 (splitters[0]) and of bands 2 and 3, with the
        // band three, two and one samples back (the quadrature chain's oldest input, the
        // in-phase chain's oldest and the delayed sample).
        struct Splitters
        {
            Chain inPhase, quadrature;
            P history[3];
        } splitters[2];

        // The energy smoothers of bands 0 and 1 (01) and 2 and 3 (23); their past inputs are
        // Q² + I², twice the energy, as the halved coefficients take them.
        CoefP s01, s23;
        PastP in01, out01, in23, out23;
    };

    // After forEachSample over n samples: when n is odd, every past turns, so that slot 1 holds
    // the newest value again.
    template <typename... Past>
    KESTRUM_PACKED_INLINE static void endTurns (int n, Past&... past) noexcept
    {
        if (n % 2 != 0)
            (past.turn(), ...);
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
    CoefH coefficients (Section section, double scale = 1.0) const noexcept
    {
        const auto& a = section (first);
        const auto& b = section (second);
        return { L::spread (scale * a.c0, scale * b.c0), L::spread (scale * a.c1, scale * b.c1),
                 L::spread (scale * a.c2, scale * b.c2), L::spread (a.fb1, b.fb1), L::spread (a.fb2, b.fb2) };
    }

    template <typename LowSection, typename HighSection>
    CoefP coefficients (LowSection low, HighSection high, double scale = 1.0) const noexcept
    {
        const auto l = coefficients (low, scale), h = coefficients (high, scale);
        return { L::combine (l.c0, h.c0), L::combine (l.c1, h.c1), L::combine (l.c2, h.c2),
                 L::combine (l.fb1, h.fb1), L::combine (l.fb2, h.fb2) };
    }

    // A section's past inputs and outputs, slot 1 the newest.
    template <typename Section>
    PastH inputs (Section section) const noexcept
    {
        return { { L::join (section (first).x2, section (second).x2), L::join (section (first).x1, section (second).x1) } };
    }

    template <typename Section>
    PastH outputs (Section section) const noexcept
    {
        return { { L::join (section (first).y2, section (second).y2), L::join (section (first).y1, section (second).y1) } };
    }

    static PastP combine (const PastH& low, const PastH& high) noexcept
    {
        return { { L::combine (low.s[0], high.s[0]), L::combine (low.s[1], high.s[1]) } };
    }

    static PastH lowOf (const PastP& v) noexcept { return { { L::low (v.s[0]), L::low (v.s[1]) } }; }
    static PastH highOf (const PastP& v) noexcept { return { { L::high (v.s[0]), L::high (v.s[1]) } }; }

    template <typename Section>
    void store (Section section, const PastH& in, const PastH& out) const noexcept
    {
        auto& a = section (first);
        auto& b = section (second);
        L::split (in.s[1], a.x1, b.x1);
        L::split (in.s[0], a.x2, b.x2);
        L::split (out.s[1], a.y1, b.y1);
        L::split (out.s[0], a.y2, b.y2);
    }

    // The state the banks' records hold.
    void gather (State& s) const noexcept
    {
        const auto sectionOf = [] (int index) { return splitSection (index); };
        s.c0 = coefficients (sectionOf (0));
        s.c65 = coefficients (sectionOf (5), sectionOf (6));
        s.c43 = coefficients (sectionOf (3), sectionOf (4));
        s.c21 = coefficients (sectionOf (1), sectionOf (2));
        s.input = inputs (sectionOf (0));
        s.highPassed = outputs (sectionOf (0));
        s.h = combine (s.highPassed, s.highPassed);
        s.p65 = combine (outputs (sectionOf (5)), outputs (sectionOf (6)));
        s.l5 = combine (lowOf (s.p65), lowOf (s.p65));
        s.p43 = combine (outputs (sectionOf (3)), outputs (sectionOf (4)));
        s.l3 = combine (lowOf (s.p43), lowOf (s.p43));
        s.p21 = combine (outputs (sectionOf (1)), outputs (sectionOf (2)));

        for (int j = 0; j < 2; ++j)
        {
            // Section 2s is the in-phase chain's stage s, 2s + 1 the quadrature chain's.
            const int k = 2 * j;
            const auto chain = [this, k] (int firstSection) {
                const auto coefficient = [this, k] (int index) {
                    const auto low = splitterSection (k, index), high = splitterSection (k + 1, index);
                    return L::combine (L::spread (low (first).a, low (second).a), L::spread (high (first).a, high (second).a));
                };
                const auto past = [this, k] (int index) { return combine (outputs (splitterSection (k, index)), outputs (splitterSection (k + 1, index))); };
                return Chain { coefficient (firstSection), coefficient (firstSection + 2), coefficient (firstSection + 4), coefficient (firstSection + 6),
                               past (firstSection), past (firstSection + 2), past (firstSection + 4), past (firstSection + 6) };
            };
            auto& splitters = s.splitters[j];
            splitters.inPhase = chain (0);
            splitters.quadrature = chain (1);

            const auto history = [this] (int b, auto get) { return L::join (get (first.phaseSplitters[size_t (b)]), get (second.phaseSplitters[size_t (b)])); };
            const auto threeBack = [] (const PhaseSplitter<T>& p) -> const T& { return p.sections[1].x2; };
            const auto twoBack = [] (const PhaseSplitter<T>& p) -> const T& { return p.sections[0].x2; };
            const auto oneBack = [] (const PhaseSplitter<T>& p) -> const T& { return p.delayedSample; };
            splitters.history[0] = L::combine (history (k, threeBack), history (k + 1, threeBack));
            splitters.history[1] = L::combine (history (k, twoBack), history (k + 1, twoBack));
            splitters.history[2] = L::combine (history (k, oneBack), history (k + 1, oneBack));
        }

        // The smoothers' past inputs doubled (exact: a power of two).
        s.s01 = coefficients (smootherSection (0), smootherSection (1), 0.5);
        s.s23 = coefficients (smootherSection (2), smootherSection (3), 0.5);
        s.in01 = combine (inputs (smootherSection (0)), inputs (smootherSection (1)));
        s.out01 = combine (outputs (smootherSection (0)), outputs (smootherSection (1)));
        s.in23 = combine (inputs (smootherSection (2)), inputs (smootherSection (3)));
        s.out23 = combine (outputs (smootherSection (2)), outputs (smootherSection (3)));
        const P two = L::combine (L::spread (2.0, 2.0), L::spread (2.0, 2.0));
        for (int j = 0; j < 2; ++j)
        {
            s.in01.s[j] = mul (s.in01.s[j], two);
            s.in23.s[j] = mul (s.in23.s[j], two);
        }
    }

    // Writes a state's values back to the banks' records (the coefficients stay as they are).
    void scatter (const State& s) const noexcept
    {
        const auto sectionOf = [] (int index) { return splitSection (index); };
        store (sectionOf (0), s.input, s.highPassed);
        store (sectionOf (5), lowOf (s.h), lowOf (s.p65));
        store (sectionOf (6), lowOf (s.h), highOf (s.p65));
        store (sectionOf (3), lowOf (s.l5), lowOf (s.p43));
        store (sectionOf (4), lowOf (s.l5), highOf (s.p43));
        store (sectionOf (1), lowOf (s.l3), lowOf (s.p21));
        store (sectionOf (2), lowOf (s.l3), highOf (s.p21));

        for (int j = 0; j < 2; ++j)
        {
            // The in-phase chain's first stage has seen the band up to the newest sample, the
            // quadrature chain's up to the one before; each later stage has seen its
            // predecessor's outputs.
            const auto& splitters = s.splitters[j];
            const P* const history = splitters.history;
            const PastP bandIn { { history[1], history[2] } };
            const PastP lateIn { { history[0], history[1] } };
            for (int half = 0; half < 2; ++half)
            {
                const auto part = [half] (const PastP& v) { return half == 0 ? lowOf (v) : highOf (v); };
                const int b = 2 * j + half;
                L::split (half == 0 ? L::low (history[2]) : L::high (history[2]), first.phaseSplitters[size_t (b)].delayedSample,
                          second.phaseSplitters[size_t (b)].delayedSample);
                for (int stage = 0; stage < 4; ++stage)
                {
                    store (splitterSection (b, 2 * stage), part (stage == 0 ? bandIn : splitters.inPhase.out (stage - 1)),
                           part (splitters.inPhase.out (stage)));
                    store (splitterSection (b, 2 * stage + 1), part (stage == 0 ? lateIn : splitters.quadrature.out (stage - 1)),
                           part (splitters.quadrature.out (stage)));
                }
            }
        }

        // The smoothers' past inputs halved back (exact, as their doubling was).
        const P half = L::combine (L::spread (0.5, 0.5), L::spread (0.5, 0.5));
        PastP in01 = s.in01, in23 = s.in23;
        for (int j = 0; j < 2; ++j)
        {
            in01.s[j] = mul (in01.s[j], half);
            in23.s[j] = mul (in23.s[j], half);
        }
        store (smootherSection (0), lowOf (in01), lowOf (s.out01));
        store (smootherSection (1), highOf (in01), highOf (s.out01));
        store (smootherSection (2), lowOf (in23), lowOf (s.out23));
        store (smootherSection (3), highOf (in23), highOf (s.out23));
    }

    // Bands 0 and 1 side by side in pairs[0], bands 2 and 3 in pairs[1]; pairs[j][3 + i] holds
    // sample i, entries 0 to 2 the three samples before the slice (filled by energies()).
    KESTRUM_PACKED_INLINE static void split (State& state, const T* x0, const T* x1, P (*pairs)[slots + 3], int n) noexcept
    {
        const CoefH c0 = state.c0;
        const CoefP c65 = state.c65, c43 = state.c43, c21 = state.c21;
        PastH input = state.input, highPassed = state.highPassed;
        PastP h = state.h, p65 = state.p65, l5 = state.l5, p43 = state.p43, l3 = state.l3, p21 = state.p21;

        P* const bands01 = pairs[0] + 3;
        P* const bands23 = pairs[1] + 3;
        // The crossovers one after the other over the slice: a sample's way through all four
        // stages is too long for the processor to overlap enough samples in one loop.
        alignas (64) P y65[slots];
        alignas (64) P y43[slots];
        forEachSample (n, [&] (auto phase, int i) KESTRUM_PACKED_INLINE {
            constexpr int p = decltype (phase)::value;
            const H y0 = biquad<p> (c0, L::join (x0[i], x1[i]), input, highPassed);
            y65[i] = biquad<p> (c65, L::combine (y0, y0), h, p65);
        });
        forEachSample (n, [&] (auto phase, int i) KESTRUM_PACKED_INLINE {
            constexpr int p = decltype (phase)::value;
            y43[i] = biquad<p> (c43, L::lowTwice (y65[i]), l5, p43);
            bands23[i] = L::highHalves (y43[i], y65[i]);
        });
        forEachSample (n, [&] (auto phase, int i) KESTRUM_PACKED_INLINE {
            constexpr int p = decltype (phase)::value;
            bands01[i] = biquad<p> (c21, L::lowTwice (y43[i]), l3, p21);
        });
        endTurns (n, input, highPassed, h, p65, l5, p43, l3, p21);

        state.input = input;
        state.highPassed = highPassed;
        state.h = h;
        state.p65 = p65;
        state.l5 = l5;
        state.p43 = p43;
        state.l3 = l3;
        state.p21 = p21;
    }

    // The phase splitters of two bands side by side and E = Q² + I² (the halving of
    // E = (I² + Q²) / 2 is left to the smoothers' coefficients, where it is exact).
    KESTRUM_PACKED_INLINE static void energies (typename State::Splitters& splitters, P* pair, P* energy, int n) noexcept
    {
        Chain inPhase = splitters.inPhase, quadrature = splitters.quadrature;
        pair[0] = splitters.history[0];
        pair[1] = splitters.history[1];
        pair[2] = splitters.history[2];

        forEachSample (n, [&] (auto phase, int i) KESTRUM_PACKED_INLINE {
            constexpr int p = decltype (phase)::value;
            const P q = quadrature.template step<p> (pair[i + 2], pair[i]);
            const P v = inPhase.template step<p> (pair[i + 3], pair[i + 1]);
            energy[i] = mulAdd (q, q, mul (v, v));
        });
        endTurns (n, inPhase, quadrature);

        splitters.inPhase = inPhase;
        splitters.quadrature = quadrature;
        splitters.history[0] = pair[n];
        splitters.history[1] = pair[n + 1];
        splitters.history[2] = pair[n + 2];
    }

    // The four smoothers over the energies of bands 0 and 1 (lower) and 2 and 3 (upper), in one
    // loop (their recursions overlap); sink (i, y01, y23) takes sample i's smoothed energies,
    // bands 0 and 1 side by side in y01, bands 2 and 3 in y23.
    template <typename Sink>
    KESTRUM_PACKED_INLINE static void smooth (State& state, const P* lower, const P* upper, int n, Sink&& sink) noexcept
    {
        const CoefP c01 = state.s01, c23 = state.s23;
        PastP in01 = state.in01, out01 = state.out01, in23 = state.in23, out23 = state.out23;

        forEachSample (n, [&] (auto phase, int i) KESTRUM_PACKED_INLINE {
            constexpr int p = decltype (phase)::value;
            const P y01 = biquad<p> (c01, lower[i], in01, out01);
            const P y23 = biquad<p> (c23, upper[i], in23, out23);
            sink (i, y01, y23);
        });
        endTurns (n, in01, out01, in23, out23);

        state.in01 = in01;
        state.out01 = out01;
        state.in23 = in23;
        state.out23 = out23;
    }

    // n samples of both banks from state, which is left ready for the next slice; sink as for
    // smooth().
    template <typename Sink>
    KESTRUM_PACKED_INLINE static void run (State& state, const T* x0, const T* x1, int n, Sink&& sink) noexcept
    {
        alignas (64) P pairs[2][slots + 3];
        split (state, x0, x1, pairs, n);
        alignas (64) P energy[2][slots];
        energies (state.splitters[0], pairs[0], energy[0], n);
        energies (state.splitters[1], pairs[1], energy[1], n);
        smooth (state, energy[0], energy[1], n, sink);
    }

    // Each bank's smoothed energies, result[band][sample], from state.
    static void runInto (State& state, const T* x0, const T* x1, T (*firstResult)[slots], T (*secondResult)[slots], int n) noexcept
    {
        run (state, x0, x1, n, [&] (int i, P y01, P y23) KESTRUM_PACKED_INLINE {
            L::split (L::low (y01), firstResult[0][i], secondResult[0][i]);
            L::split (L::high (y01), firstResult[1][i], secondResult[1][i]);
            L::split (L::low (y23), firstResult[2][i], secondResult[2][i]);
            L::split (L::high (y23), firstResult[3][i], secondResult[3][i]);
        });
    }

    // The same from and back to the banks' records.
    void run (const SampleChunk<T>* firstChunk, const SampleChunk<T>* secondChunk,
              T (*firstResult)[slots], T (*secondResult)[slots], int n) const noexcept
    {
        State state;
        gather (state);
        runInto (state, firstChunk->samples, secondChunk->samples, firstResult, secondResult, n);
        scatter (state);
    }
};

// A kernel's State in a bank's room: made there when packing, then reached there.
template <typename State>
State& newStateIn (PackedRoom& room) noexcept
{
    static_assert (sizeof (State) <= sizeof (PackedRoom) && alignof (State) <= alignof (PackedRoom),
                   "the packed states must fit their room");
    return *new (room.values) State;
}

template <typename State>
State& stateIn (PackedRoom& room) noexcept
{
    return *std::launder (reinterpret_cast<State*> (room.values));
}

template <typename State>
const State& stateIn (const PackedRoom& room) noexcept
{
    return *std::launder (reinterpret_cast<const State*> (room.values));
}

} // namespace

#undef KESTRUM_PACKED_INLINE
