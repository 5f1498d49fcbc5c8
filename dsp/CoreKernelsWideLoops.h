#pragma once

// The recursive loops of the core's wide roads, included by the translation unit of each road
// (dsp/CoreKernelsWide.cpp, dsp/CoreKernelsWide512.cpp). A recursion cannot run several samples
// at a time, but built for the wider instruction sets the same two-lane arithmetic keeps its
// coefficients in registers (three-operand forms, and 32 registers with AVX-512) instead of
// reloading them, and where it says so takes its sums of products as fused multiply-adds: fewer
// operations, and a shorter chain from one sample to the next. The fused forms differ from the
// two-lane road's by rounding; both wide roads take the same operations in the same order, so
// they agree with each other bit for bit.
//
// Everything here has internal linkage: each translation unit gets its own copy, so nothing
// compiled for a wider instruction set can stand in for code built for a narrower one.

#include "dsp/CoreKernelsWide.h"

#include <immintrin.h>

namespace
{

// One sample of a mono (double) or stereo (__m128d) signal.
inline double load (const double* p, double) noexcept { return *p; }
inline __m128d load (const double* p, __m128d) noexcept { return _mm_loadu_pd (p); }
inline void store (double* p, double v) noexcept { *p = v; }
inline void store (double* p, __m128d v) noexcept { _mm_storeu_pd (p, v); }
inline double both (double c, double) noexcept { return c; }
inline __m128d both (double c, __m128d) noexcept { return _mm_set1_pd (c); }
inline double add (double a, double b) noexcept { return a + b; }
inline __m128d add (__m128d a, __m128d b) noexcept { return _mm_add_pd (a, b); }
inline double sub (double a, double b) noexcept { return a - b; }
inline __m128d sub (__m128d a, __m128d b) noexcept { return _mm_sub_pd (a, b); }
inline double mul (double a, double b) noexcept { return a * b; }
inline __m128d mul (__m128d a, __m128d b) noexcept { return _mm_mul_pd (a, b); }

// a·b + c rounded once.
inline double fma (double a, double b, double c) noexcept { return __builtin_fma (a, b, c); }
inline __m128d fma (__m128d a, __m128d b, __m128d c) noexcept { return _mm_fmadd_pd (a, b, c); }

// c − a·b rounded once.
inline double fnma (double a, double b, double c) noexcept { return __builtin_fma (-a, b, c); }
inline __m128d fnma (__m128d a, __m128d b, __m128d c) noexcept { return _mm_fnmadd_pd (a, b, c); }

// Two values of the lane type side by side in one twice as wide (a stereo pair's __m128d in an
// __m256d, a mono signal's double in an __m128d), the first in the low half: two sections that
// run on the same samples share one value, and each operation serves both.
inline __m256d joinHalves (__m128d low, __m128d high) noexcept { return _mm256_insertf128_pd (_mm256_castpd128_pd256 (low), high, 1); }
inline __m128d joinHalves (double low, double high) noexcept { return _mm_setr_pd (low, high); }
inline __m256d spreadHalves (double low, double high, __m256d) noexcept { return _mm256_setr_pd (low, low, high, high); }
inline __m128d spreadHalves (double low, double high, __m128d) noexcept { return _mm_setr_pd (low, high); }
inline __m128d lowHalf (__m256d v) noexcept { return _mm256_castpd256_pd128 (v); }
inline double lowHalf (__m128d v) noexcept { return _mm_cvtsd_f64 (v); }
inline __m128d highHalf (__m256d v) noexcept { return _mm256_extractf128_pd (v, 1); }
inline double highHalf (__m128d v) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

inline __m256d both (double c, __m256d) noexcept { return _mm256_set1_pd (c); }
inline __m256d add (__m256d a, __m256d b) noexcept { return _mm256_add_pd (a, b); }
inline __m256d sub (__m256d a, __m256d b) noexcept { return _mm256_sub_pd (a, b); }
inline __m256d mul (__m256d a, __m256d b) noexcept { return _mm256_mul_pd (a, b); }
inline __m256d fma (__m256d a, __m256d b, __m256d c) noexcept { return _mm256_fmadd_pd (a, b, c); }

// a < b ? ifLess : otherwise, per lane.
inline double selectLess (double a, double b, double ifLess, double otherwise) noexcept { return a < b ? ifLess : otherwise; }
inline __m128d selectLess (__m128d a, __m128d b, __m128d ifLess, __m128d otherwise) noexcept
{
    const __m128d mask = _mm_cmplt_pd (a, b);
    return _mm_or_pd (_mm_and_pd (mask, ifLess), _mm_andnot_pd (mask, otherwise));
}

// A first-order section in locals: y = b0·x + b1·x1 + p·y1. Fused, the feedback product comes
// last, so that one sample waits on the one before through one fused multiply-add; plain, it is
// the two-lane road's arithmetic bit for bit.
template <typename V, bool fused>
struct FirstOrder
{
    V b0, b1, p, x1, y1;

    explicit FirstOrder (const corewide::FirstOrder& s) noexcept
        : b0 (both (s.b0, V {})), b1 (both (s.b1, V {})), p (both (s.p, V {})), x1 (load (s.x1, V {})), y1 (load (s.y1, V {}))
    {
    }

    V lowPassed (V x) const noexcept
    {
        if constexpr (fused)
            return fma (p, y1, fma (b1, x1, mul (b0, x)));
        else
            return add (add (mul (b0, x), mul (b1, x1)), mul (p, y1));
    }

    V process (V x) noexcept
    {
        const V y = lowPassed (x);
        x1 = x;
        y1 = y;
        return y;
    }

    // Lets a falling input through at once and low-passes a rising one.
    V riseSlowly (V x) noexcept
    {
        const V y = selectLess (x, y1, x, lowPassed (x));
        x1 = x;
        y1 = y;
        return y;
    }

    // Lets a rising input through at once and low-passes a falling one.
    V fallSlowly (V x) noexcept
    {
        const V y = selectLess (y1, x, x, lowPassed (x));
        x1 = x;
        y1 = y;
        return y;
    }

    void storeState (const corewide::FirstOrder& s) const noexcept
    {
        store (s.x1, x1);
        store (s.y1, y1);
    }
};

template <typename V>
void smoothGainsIn (const double* ratios, double* gains, int n, const corewide::GainSmoothers& s) noexcept
{
    // The gain and recovery smoothers stay the two-lane road's: the exciter weights its harmonics
    // by sqrt(1 − g²), whose slope is infinite at g = 1, so a gain recovering towards unity would
    // carry any change of its rounding into the output many times over. The display smoothers,
    // which feed nothing heard, are fused.
    constexpr int lanes = sizeof (V) / sizeof (double);
    FirstOrder<V, false> gain (s.gain), recovery (s.recovery);
    FirstOrder<V, true> ratioLow (s.ratioLow), ratioFall (s.ratioFall), displayLow (s.displayLow), displayRise (s.displayRise);
    for (int i = 0; i < n; ++i)
    {
        const V g = recovery.riseSlowly (gain.process (load (gains + lanes * i, V {})));
        store (gains + lanes * i, g);
        ratioFall.fallSlowly (ratioLow.process (load (ratios + lanes * i, V {})));
        displayRise.riseSlowly (displayLow.process (g));
    }
    gain.storeState (s.gain);
    recovery.storeState (s.recovery);
    ratioLow.storeState (s.ratioLow);
    ratioFall.storeState (s.ratioFall);
    displayLow.storeState (s.displayLow);
    displayRise.storeState (s.displayRise);
}

inline void smoothGainsOfLanes (const double* ratios, double* gains, int n, int lanes, const corewide::GainSmoothers& s) noexcept
{
    if (lanes == 2)
        smoothGainsIn<__m128d> (ratios, gains, n, s);
    else
        smoothGainsIn<double> (ratios, gains, n, s);
}

// A second-order section in locals, in stepBiquad's order and without fused multiply-adds: the
// slope weighting's direct-form sections at the highest rates have poles so close to 1 that
// their rounding, fused or not, shows in the band/whole ratio, so they stay the two-lane road's
// bit for bit.
template <typename V>
struct Biquad
{
    V c0, c1, c2, fb1, fb2, x1, x2, y1, y2;

    explicit Biquad (const corewide::Biquad& s) noexcept
        : c0 (both (s.c0, V {})), c1 (both (s.c1, V {})), c2 (both (s.c2, V {})), fb1 (both (s.fb1, V {})),
          fb2 (both (s.fb2, V {})), x1 (load (s.x1, V {})), x2 (load (s.x2, V {})), y1 (load (s.y1, V {})),
          y2 (load (s.y2, V {}))
    {
    }

    V process (V x) noexcept
    {
        const V y = add (add (add (add (mul (c0, x), mul (c1, x1)), mul (c2, x2)), mul (fb2, y2)), mul (fb1, y1));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void storeState (const corewide::Biquad& s) const noexcept
    {
        store (s.x1, x1);
        store (s.x2, x2);
        store (s.y1, y1);
        store (s.y2, y2);
    }
};

template <typename V>
void threeBiquadsIn (double* x, int n, const corewide::Biquad* s) noexcept
{
    constexpr int lanes = sizeof (V) / sizeof (double);
    Biquad<V> a (s[0]), b (s[1]), c (s[2]);
    for (int i = 0; i < n; ++i)
        store (x + lanes * i, c.process (b.process (a.process (load (x + lanes * i, V {})))));
    a.storeState (s[0]);
    b.storeState (s[1]);
    c.storeState (s[2]);
}

inline void threeBiquadsOfLanes (double* x, int n, int lanes, const corewide::Biquad* s) noexcept
{
    if (lanes == 2)
        threeBiquadsIn<__m128d> (x, n, s);
    else
        threeBiquadsIn<double> (x, n, s);
}

} // namespace

namespace
{

//==============================================================================
// The band filters' state-space sections (StateSpaceRun) in locals: each output a row over the
// states and the input, the states' update s' = A·s + B·x, every sum of products fused. The
// update takes the input's product first, so a sample's states wait on the last ones through two
// fused multiply-adds; an output takes it last, so a section waits on the one before it through
// one.
template <typename V>
struct RowOf
{
    V r1, r2, rx;

    explicit RowOf (const corewide::Row& r) noexcept : r1 (both (r.r1, V {})), r2 (both (r.r2, V {})), rx (both (r.rx, V {})) {}
};

template <typename V>
struct Section
{
    V a11, a12, a21, a22, b1, b2, s1, s2;

    explicit Section (const corewide::StateSpace& c) noexcept
        : a11 (both (c.a11, V {})), a12 (both (c.a12, V {})), a21 (both (c.a21, V {})), a22 (both (c.a22, V {})),
          b1 (both (c.b1, V {})), b2 (both (c.b2, V {})), s1 (load (c.s1, V {})), s2 (load (c.s2, V {}))
    {
    }

    // Two sections side by side (V twice the lane type Half): low in the low half, high in the
    // high half.
    template <typename Half>
    Section (const corewide::StateSpace& low, const corewide::StateSpace& high, Half) noexcept
        : a11 (spreadHalves (low.a11, high.a11, V {})), a12 (spreadHalves (low.a12, high.a12, V {})),
          a21 (spreadHalves (low.a21, high.a21, V {})), a22 (spreadHalves (low.a22, high.a22, V {})),
          b1 (spreadHalves (low.b1, high.b1, V {})), b2 (spreadHalves (low.b2, high.b2, V {})),
          s1 (joinHalves (load (low.s1, Half {}), load (high.s1, Half {}))),
          s2 (joinHalves (load (low.s2, Half {}), load (high.s2, Half {})))
    {
    }

    void storeState (const corewide::StateSpace& low, const corewide::StateSpace& high) const noexcept
    {
        store (low.s1, lowHalf (s1));
        store (low.s2, lowHalf (s2));
        store (high.s1, highHalf (s1));
        store (high.s2, highHalf (s2));
    }

    V output (const RowOf<V>& r, V x) const noexcept { return fma (r.rx, x, fma (r.r1, s1, mul (r.r2, s2))); }

    void step (V x) noexcept
    {
        const V next1 = fma (a11, s1, fma (a12, s2, mul (b1, x)));
        s2 = fma (a21, s1, fma (a22, s2, mul (b2, x)));
        s1 = next1;
    }

    void storeState (const corewide::StateSpace& c) const noexcept
    {
        store (c.s1, s1);
        store (c.s2, s2);
    }
};

// The shelves' first-order low-pass (OnePoleSection): with d = x − s, low = s + g·d and
// s' = s + 2g·d.
template <typename V>
struct OnePole
{
    V gain, twiceGain, s;

    explicit OnePole (const corewide::OnePole& c) noexcept
        : gain (both (c.gain, V {})), twiceGain (both (2.0 * c.gain, V {})), s (load (c.s, V {}))
    {
    }

    V process (V x) noexcept
    {
        const V d = sub (x, s);
        const V low = fma (gain, d, s);
        s = fma (twiceGain, d, s);
        return low;
    }
};

template <typename V>
void bandCascadeIn (const double* in, double* out, int n, int count, const corewide::StateSpace* c, const corewide::Row* r) noexcept
{
    constexpr int lanes = sizeof (V) / sizeof (double);
    if (count == 1)
    {
        Section<V> a (c[0]);
        const RowOf<V> ra (r[0]);
        for (int i = 0; i < n; ++i)
        {
            const V x = load (in + lanes * i, V {});
            store (out + lanes * i, a.output (ra, x));
            a.step (x);
        }
        a.storeState (c[0]);
        return;
    }
    Section<V> a (c[0]), b (c[1]), d (c[2]);
    const RowOf<V> ra (r[0]), rb (r[1]), rd (r[2]);
    for (int i = 0; i < n; ++i)
    {
        const V x = load (in + lanes * i, V {});
        const V u = a.output (ra, x);
        a.step (x);
        const V v = b.output (rb, u);
        b.step (u);
        store (out + lanes * i, d.output (rd, v));
        d.step (v);
    }
    a.storeState (c[0]);
    b.storeState (c[1]);
    d.storeState (c[2]);
}

// The slope weighting's three sections (Biquad, as threeBiquadsIn) over whole in place, then one
// band section's row of their output into band (as bandCascadeIn with one section): one loop, so
// that the section's recursion, which waits on itself, overlaps the weighting's work.
template <typename V>
void weightedBandIn (double* whole, double* band, int n, const corewide::Biquad* s, const corewide::StateSpace& c,
                     const corewide::Row& r) noexcept
{
    constexpr int lanes = sizeof (V) / sizeof (double);
    Biquad<V> a (s[0]), b (s[1]), d (s[2]);
    Section<V> section (c);
    const RowOf<V> row (r);
    for (int i = 0; i < n; ++i)
    {
        const V w = d.process (b.process (a.process (load (whole + lanes * i, V {}))));
        store (whole + lanes * i, w);
        store (band + lanes * i, section.output (row, w));
        section.step (w);
    }
    a.storeState (s[0]);
    b.storeState (s[1]);
    d.storeState (s[2]);
    section.storeState (c);
}

template <typename V>
void shelfBandIn (double* x, int n, const corewide::OnePole& first, const corewide::StateSpace& second, const corewide::Row& row,
                  bool subtract) noexcept
{
    constexpr int lanes = sizeof (V) / sizeof (double);
    OnePole<V> p (first);
    Section<V> s (second);
    const RowOf<V> r (row);
    for (int i = 0; i < n; ++i)
    {
        const V in = load (x + lanes * i, V {});
        const V u = p.process (in);
        const V y = s.output (r, u);
        s.step (u);
        store (x + lanes * i, subtract ? sub (in, y) : y);
    }
    store (first.s, p.s);
    s.storeState (second);
}

// W holds two V side by side.
template <typename V, typename W>
void flatTopPartsIn (const double* x, double* const* part, int n, const corewide::StateSpace* c, const corewide::Row* r) noexcept
{
    // The two D2 sections (on D1's band and notch outputs) side by side.
    constexpr int lanes = sizeof (V) / sizeof (double);
    Section<V> s0 (c[0]), s1 (c[1]);
    Section<W> s23 (c[2], c[3], V {});
    const RowOf<V> band0 (r[0]), band1 (r[1]), notch1 (r[2]);
    const RowOf<W> band2 (r[3]), notch2 (r[4]);
    for (int i = 0; i < n; ++i)
    {
        const V in = load (x + lanes * i, V {});
        const V a = s0.output (band0, in);
        s0.step (in);
        const W bd = joinHalves (s1.output (band1, a), s1.output (notch1, a));
        s1.step (a);
        const W p01 = s23.output (band2, bd);
        const V p0 = lowHalf (p01), p1 = highHalf (p01);
        const V p2 = highHalf (s23.output (notch2, bd));
        s23.step (bd);
        store (part[0] + lanes * i, p0);
        store (part[1] + lanes * i, p1);
        store (part[2] + lanes * i, p2);
        store (part[3] + lanes * i, sub (sub (sub (in, p0), p1), p2));
    }
    s0.storeState (c[0]);
    s1.storeState (c[1]);
    s23.storeState (c[2], c[3]);
}

template <typename V>
void shelfPartsIn (const double* x, double* const* part, int n, const corewide::OnePole& first, const corewide::StateSpace& second,
                   const corewide::Row* r) noexcept
{
    constexpr int lanes = sizeof (V) / sizeof (double);
    OnePole<V> p (first);
    Section<V> s (second);
    const RowOf<V> low (r[0]), band (r[1]), high (r[2]);
    for (int i = 0; i < n; ++i)
    {
        const V in = load (x + lanes * i, V {});
        const V u = p.process (in);
        const V p0 = s.output (low, u), p1 = s.output (band, u), p2 = s.output (high, u);
        s.step (u);
        store (part[0] + lanes * i, p0);
        store (part[1] + lanes * i, p1);
        store (part[2] + lanes * i, p2);
        store (part[3] + lanes * i, sub (sub (sub (in, p0), p1), p2));
    }
    store (first.s, p.s);
    s.storeState (second);
}

// W holds two V side by side.
template <typename V, typename W>
void twoBandsIn (const double* x, double* out0, double* out1, int n, const corewide::StateSpace* c, const corewide::Row* r) noexcept
{
    // The two sections side by side.
    constexpr int lanes = sizeof (V) / sizeof (double);
    Section<W> ab (c[0], c[1], V {});
    RowOf<W> rows (r[0]);
    rows.r1 = spreadHalves (r[0].r1, r[1].r1, W {});
    rows.r2 = spreadHalves (r[0].r2, r[1].r2, W {});
    rows.rx = spreadHalves (r[0].rx, r[1].rx, W {});
    for (int i = 0; i < n; ++i)
    {
        const V v = load (x + lanes * i, V {});
        const W in = joinHalves (v, v);
        const W y = ab.output (rows, in);
        store (out0 + lanes * i, lowHalf (y));
        store (out1 + lanes * i, highHalf (y));
        ab.step (in);
    }
    ab.storeState (c[0], c[1]);
}

// The bell's gain loop (RunningBandFilters::bellGain) over its per-sample matrices:
// y = q·(x − c1·s1 − c2·s2), s' = M·s + n.
template <typename V>
void bellRecursionIn (double* x, int n, const corewide::BellRecursion& b) noexcept
{
    constexpr int lanes = sizeof (V) / sizeof (double);
    const V c1 = both (b.c1, V {}), c2 = both (b.c2, V {});
    V s1 = load (b.s1, V {}), s2 = load (b.s2, V {});
    for (int i = 0; i < n; ++i)
    {
        const int k = lanes * i;
        store (x + k, mul (fnma (c1, s1, fnma (c2, s2, load (x + k, V {}))), load (b.m.q + k, V {})));
        const V next1 = fma (load (b.m.m11 + k, V {}), s1, fma (load (b.m.m12 + k, V {}), s2, load (b.m.n1 + k, V {})));
        s2 = fma (load (b.m.m21 + k, V {}), s1, fma (load (b.m.m22 + k, V {}), s2, load (b.m.n2 + k, V {})));
        s1 = next1;
    }
    store (b.s1, s1);
    store (b.s2, s2);
}

} // namespace

namespace
{

// computeExciterSignal over count values, lanes at a time (Ops supplies the vector type and its
// operations): the two-lane road's operations in its order, without fused multiply-adds, so the
// values are that road's bit for bit.
template <typename Ops>
void exciterSignalIn (const double* even, const double* odd, const double* g, double* v, int count,
                      const corewide::ExciterShapers& e) noexcept
{
    using V = typename Ops::Vector;
    constexpr int lanes = Ops::lanes;
    const V zero = Ops::set (0.0), one = Ops::set (1.0), drive = Ops::set (e.drive);
    auto shaped = [&] (V evenSource, V oddSource, V gain) {
        V sum = zero;
        if (e.even)
        {
            const V a = Ops::mul (evenSource, drive);
            const V a2 = Ops::mul (a, a);
            sum = Ops::mul (Ops::mul (a2, Ops::set (0.01)), Ops::add (one, Ops::mul (a2, Ops::set (0.3))));
        }
        if (e.odd)
        {
            // exciterTanh (b) − b.
            const V b = Ops::mul (oddSource, drive);
            const V b2 = Ops::mul (b, b);
            const V b4 = Ops::mul (b2, b2);
            const V b6 = Ops::mul (b4, b2);
            const V p = Ops::add (Ops::add (Ops::add (b6, Ops::mul (b4, Ops::set (378.0))), Ops::mul (b2, Ops::set (17325.0))),
                                  Ops::set (135135.0));
            const V q = Ops::add (Ops::add (Ops::add (Ops::mul (b6, Ops::set (28.0)), Ops::mul (b4, Ops::set (3150.0))),
                                           Ops::mul (b2, Ops::set (62370.0))),
                                  Ops::set (135135.0));
            sum = Ops::add (sum, Ops::mul (Ops::sub (Ops::div (Ops::mul (b, p), q), b), Ops::set (0.1)));
        }
        if (e.weightByReduction)
            sum = Ops::mul (sum, Ops::sqrt (Ops::max (Ops::sub (one, Ops::mul (gain, gain)), zero)));
        return sum;
    };

    int i = 0;
    for (; i + lanes <= count; i += lanes)
        Ops::store (v + i, shaped (Ops::load (even + i), Ops::load (odd + i), Ops::load (g + i)));
    if (i < count)
    {
        // The tail through the same lanes, padded with silence at unity gain and not stored.
        alignas (64) double a[lanes], b[lanes], c[lanes], r[lanes];
        for (int k = 0; k < lanes; ++k)
        {
            a[k] = i + k < count ? even[i + k] : 0.0;
            b[k] = i + k < count ? odd[i + k] : 0.0;
            c[k] = i + k < count ? g[i + k] : 1.0;
        }
        Ops::store (r, shaped (Ops::load (a), Ops::load (b), Ops::load (c)));
        for (int k = 0; i + k < count; ++k)
            v[i + k] = r[k];
    }
}

} // namespace
