#pragma once

// The recursive loops of the core's wide roads, included by the translation unit of each road
// (dsp/CoreKernelsWide.cpp, dsp/CoreKernelsWide512.cpp). A recursion cannot run several samples
// at a time, but built for the wider instruction sets the same two-lane arithmetic keeps its
// coefficients in registers (three-operand forms, and 32 registers with AVX-512) instead of
// reloading them. The operations and their order are those of the two-lane road, so the results
// are the same bit for bit.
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
inline double mul (double a, double b) noexcept { return a * b; }
inline __m128d mul (__m128d a, __m128d b) noexcept { return _mm_mul_pd (a, b); }

// a < b ? ifLess : otherwise, per lane.
inline double selectLess (double a, double b, double ifLess, double otherwise) noexcept { return a < b ? ifLess : otherwise; }
inline __m128d selectLess (__m128d a, __m128d b, __m128d ifLess, __m128d otherwise) noexcept
{
    const __m128d mask = _mm_cmplt_pd (a, b);
    return _mm_or_pd (_mm_and_pd (mask, ifLess), _mm_andnot_pd (mask, otherwise));
}

// A first-order section in locals: y = b0·x + b1·x1 + p·y1.
template <typename V>
struct FirstOrder
{
    V b0, b1, p, x1, y1;

    explicit FirstOrder (const corewide::FirstOrder& s) noexcept
        : b0 (both (s.b0, V {})), b1 (both (s.b1, V {})), p (both (s.p, V {})), x1 (load (s.x1, V {})), y1 (load (s.y1, V {}))
    {
    }

    V lowPassed (V x) const noexcept { return add (add (mul (b0, x), mul (b1, x1)), mul (p, y1)); }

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
    constexpr int lanes = sizeof (V) / sizeof (double);
    FirstOrder<V> gain (s.gain), recovery (s.recovery), ratioLow (s.ratioLow), ratioFall (s.ratioFall);
    FirstOrder<V> displayLow (s.displayLow), displayRise (s.displayRise);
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

// A second-order section in locals, in stepBiquad's order.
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
