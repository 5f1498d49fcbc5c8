#pragma once

// The gain law's loop over a slice, for the translation unit of each wide road
// (dsp/GainLawWide.cpp with four-lane AVX vectors, dsp/GainLawWide512.cpp with eight-lane
// AVX-512 ones). Ops supplies the vector type and its operations; the arithmetic and its order
// are DynamicBandCore::gainsForEnergies', so every road gives the same values bit for bit.
//
// Everything here has internal linkage: each translation unit gets its own copy, so nothing
// compiled for a wider instruction set can stand in for code built for a narrower one.

#include "dsp/GainLawWide.h"

namespace
{

template <typename Ops>
void ratiosAndGainsIn (const double* band, const double* whole, double* ratios, double* gains, int count,
                       const gainlawwide::Law& law) noexcept
{
    using V = typename Ops::Vector;
    constexpr int lanes = Ops::lanes;
    const V floor = Ops::set (1e-8), tiny = Ops::set (1e-300), zero = Ops::set (0.0), one = Ops::set (1.0);
    const V start = Ops::set (law.kneeStart), width = Ops::set (law.kneeWidth);
    const V inverseWidth = Ops::set (law.kneeInverseWidth);
    const V end = Ops::set (law.kneeEnd), ceiling = Ops::set (law.ceiling);
    const V d1 = Ops::set (law.kneeCoefficients[0]), d2 = Ops::set (law.kneeCoefficients[1]);
    const V d3 = Ops::set (law.kneeCoefficients[2]), d4 = Ops::set (law.kneeCoefficients[3]);

    auto lawOf = [&] (V bandEnergy, V wholeEnergy, V& r) {
        // max (x, y) and min (x, y) as the two-lane road takes them: maxpd and minpd with the
        // operands swapped.
        const V b = Ops::max (bandEnergy, zero);
        const V w = Ops::max (wholeEnergy, floor);
        const V d = Ops::div (one, Ops::max (Ops::mul (b, w), tiny));
        const V root = Ops::sqrt (Ops::mul (b, Ops::mul (b, d)));
        const V inverseRoot = Ops::mul (root, Ops::mul (w, Ops::mul (w, d)));
        r = Ops::min (root, one);

        const V t = Ops::mul (Ops::sub (r, start), inverseWidth);
        const V t2 = Ops::mul (t, t);
        const V t4 = Ops::mul (t2, t2);
        const V t6 = Ops::mul (t4, t2);
        const V t8 = Ops::mul (t4, t4);
        const V t10 = Ops::mul (t8, t2);
        const V sum = Ops::add (Ops::add (Ops::add (Ops::add (one, Ops::mul (t4, d1)), Ops::mul (t6, d2)), Ops::mul (t8, d3)),
                                Ops::mul (t10, d4));
        const V knee = Ops::mul (t, sum);
        const V numerator = Ops::selectLess (end, r, ceiling, Ops::add (start, Ops::mul (width, knee)));
        return Ops::selectLess (r, start, one, Ops::mul (numerator, Ops::max (inverseRoot, one)));
    };

    int i = 0;
    for (; i + lanes <= count; i += lanes)
    {
        V r;
        const V g = lawOf (Ops::load (band + i), Ops::load (whole + i), r);
        Ops::store (ratios + i, r);
        Ops::store (gains + i, g);
    }
    if (i < count)
    {
        // The tail through the same lanes, padded with harmless values that are not stored.
        alignas (64) double b[lanes], w[lanes], r[lanes], g[lanes];
        for (int k = 0; k < lanes; ++k)
        {
            b[k] = i + k < count ? band[i + k] : 0.0;
            w[k] = i + k < count ? whole[i + k] : 1.0;
        }
        V rv;
        Ops::store (g, lawOf (Ops::load (b), Ops::load (w), rv));
        Ops::store (r, rv);
        for (int k = 0; i + k < count; ++k)
        {
            ratios[i + k] = r[k];
            gains[i + k] = g[k];
        }
    }
}

} // namespace
