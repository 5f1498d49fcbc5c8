#pragma once

// The exciter puts harmonics into the band in place of what the dynamic filter takes out: it
// bends the part of the signal an octave below the band (even shaper) or an octave and a fifth
// below it (odd shaper) so that the second or third harmonic lands in the band. It runs inside
// the dynamic band core at the internal rate, so the shapers are oversampled.

#include "dsp/BiquadSection.h"
#include "dsp/S_Sample.h"
#include "dsp/SampleChunk.h"

#include <array>

// The [7/6] Padé approximant of tanh: two polynomials and a division instead of a call to tanh.
// It stays within 2e-12 of tanh on [-1, 1]; for large inputs it grows like b/28.
template <typename T>
inline T exciterTanh (const T& b) noexcept
{
    const T b2 = b * b;
    const T b4 = b2 * b2;
    const T b6 = b4 * b2;
    return b * (b6 + b4 * 378.0 + b2 * 17325.0 + T (135135.0))
           / (b6 * 28.0 + b4 * 3150.0 + b2 * 62370.0 + T (135135.0));
}

struct ExciterSettings
{
    bool even = false;
    bool odd = false;
    double drive = 1.0;
    bool weightByReduction = true;
};

// Computes the exciter signal v[0..n-1] for the main signal x (after the core's delay, before the
// band gain) and the band gain g of the same samples. Record 0 of sourceFilters feeds the even
// shaper, record 1 the odd one; both run whenever either shaper is on.
template <typename T>
void computeExciterSignal (std::array<BiquadSection<T>, 2>& sourceFilters, const ExciterSettings& settings,
                           const T* x, const T* g, T* v, int n) noexcept
{
    T even[SampleChunk<T>::numSlots];
    T odd[SampleChunk<T>::numSlots];
    for (int i = 0; i < n; ++i)
        even[i] = odd[i] = x[i];
    sourceFilters[0].process (even, n);
    sourceFilters[1].process (odd, n);

    for (int i = 0; i < n; ++i)
    {
        T sum {};
        if (settings.even)
        {
            // A pure even polynomial: never negative, so a steady sine also adds an offset.
            const T a = even[i] * settings.drive;
            const T a2 = a * a;
            sum = a2 * 0.01 * (T (1.0) + a2 * 0.3);
        }
        if (settings.odd)
        {
            // Only the shaper's deviation from the straight line, about -b³/30 for small b.
            const T b = odd[i] * settings.drive;
            sum += (exciterTanh (b) - b) * 0.1;
        }
        if (settings.weightByReduction)
        {
            // The amplitude that matches the share of energy the band loses at gain g.
            sum *= sampleSqrt (sampleMax (T (0.0), T (1.0) - g[i] * g[i]));
        }
        v[i] = sum;
    }
}
