#pragma once

// The exciter puts harmonics into the band in place of what the dynamic filter takes out: it
// bends the part of the signal an octave below the band (even shaper) or an octave and a fifth
// below it (odd shaper) so that the second or third harmonic lands in the band. It runs inside
// the dynamic band core at the internal rate, so the shapers are oversampled.

#include "dsp/BiquadSection.h"
#include "dsp/S_Sample.h"
#include "dsp/SampleChunk.h"

#include <array>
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

// Computes the exciter signal v[0..n-1] for the main signal x (after the core's delay, before the
// band gain) and the band gain g of the same samples. Record 0 of sourceFilters feeds the even
// shaper, record 1 the odd one; both run whenever either shaper is on.
template <typename T>
void computeExciterSignal (std::array<BiquadSection<T>, 2>& sourceFilters, const ExciterSettings& settings,
                           const T* x, const T* g, T* v, int n) noexcept
{
    // The two source filters run in one loop: their recursions are independent and overlap. A
    // mono core puts them side by side in the lanes of an S_Sample.
    T even[SampleChunk<T>::numSlots];
    T odd[SampleChunk<T>::numSlots];
    if constexpr (std::is_same<T, S_Sample>::value)
    {
        RunningBiquad<T> evenSource (sourceFilters[0]), oddSource (sourceFilters[1]);
        for (int i = 0; i < n; ++i)
        {
            even[i] = evenSource.processSample (x[i]);
            odd[i] = oddSource.processSample (x[i]);
        }
        evenSource.storeState (sourceFilters[0]);
        oddSource.storeState (sourceFilters[1]);
    }
    else
    {
        const auto& e = sourceFilters[0];
        const auto& o = sourceFilters[1];
        RunningBiquad<S_Sample> both;
        both.c0 = { e.c0, o.c0 };
        both.c1 = { e.c1, o.c1 };
        both.c2 = { e.c2, o.c2 };
        both.fb1 = { e.fb1, o.fb1 };
        both.fb2 = { e.fb2, o.fb2 };
        both.x1 = { e.x1, o.x1 };
        both.x2 = { e.x2, o.x2 };
        both.y1 = { e.y1, o.y1 };
        both.y2 = { e.y2, o.y2 };

        S_Sample filtered[SampleChunk<T>::numSlots];
        for (int i = 0; i < n; ++i)
            filtered[i] = both.processSample (S_Sample (x[i]));
        for (int i = 0; i < n; ++i)
        {
            even[i] = filtered[i].left;
            odd[i] = filtered[i].right;
        }

        auto& ew = sourceFilters[0];
        auto& ow = sourceFilters[1];
        ew.x1 = both.x1.left;   ow.x1 = both.x1.right;
        ew.x2 = both.x2.left;   ow.x2 = both.x2.right;
        ew.y1 = both.y1.left;   ow.y1 = both.y1.right;
        ew.y2 = both.y2.left;   ow.y2 = both.y2.right;
    }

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
