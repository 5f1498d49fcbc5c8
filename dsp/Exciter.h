#pragma once

// The exciter puts harmonics into the band in place of what the dynamic filter takes out: it
// bends the part of the signal an octave below the band (even shaper) or an octave and a fifth
// below it (odd shaper) so that the second or third harmonic lands in the band. It runs inside
// the dynamic band core at the internal rate, so the shapers are oversampled.

#include "dsp/S_Sample.h"
#include "dsp/SampleChunk.h"

#include <type_traits>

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

// Computes the exciter signal v[0..n-1] from the two filtered copies of the main signal (after the
// core's delay, before the band gain): even feeds the even shaper, odd the odd one; g is the band
// gain of the same samples.
template <typename T>
void computeExciterSignal (const ExciterSettings& settings, const T* even, const T* odd, const T* g, T* v,
                           int n) noexcept
{
    // The shapers work on both channels, or on two samples of a mono core, at once.
    auto shaped = [&settings] (const S_Sample& evenSource, const S_Sample& oddSource, const S_Sample& gain) {
        S_Sample sum {};
        if (settings.even)
        {
            // A pure even polynomial: never negative, so a steady sine also adds an offset.
            const S_Sample a = evenSource * settings.drive;
            const S_Sample a2 = a * a;
            sum = a2 * 0.01 * (S_Sample (1.0) + a2 * 0.3);
        }
        if (settings.odd)
        {
            // Only the shaper's deviation from the straight line, about -b³/30 for small b.
            const S_Sample b = oddSource * settings.drive;
            sum += (exciterTanh (b) - b) * 0.1;
        }
        if (settings.weightByReduction)
        {
            // The amplitude that matches the share of energy the band loses at gain g.
            sum *= sampleSqrt (sampleMax (S_Sample (0.0), S_Sample (1.0) - gain * gain));
        }
        return sum;
    };

    if constexpr (std::is_same<T, S_Sample>::value)
    {
        for (int i = 0; i < n; ++i)
            v[i] = shaped (even[i], odd[i], g[i]);
    }
    else
    {
        int i = 0;
        for (; i + 2 <= n; i += 2)
        {
            const S_Sample pair = shaped (loadPair (even + i), loadPair (odd + i), loadPair (g + i));
            v[i] = pair.left;
            v[i + 1] = pair.right;
        }
        if (i < n)
            v[i] = shaped (S_Sample (even[i]), S_Sample (odd[i]), S_Sample (g[i])).left;
    }
}
