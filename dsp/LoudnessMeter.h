#pragma once

// A running RMS level of a loudness-weighted signal (a +4 dB presence shelf and a 45 Hz
// high-pass), smoothed at 20 Hz. The engine compares the processed output's level with the dry
// input's to trim the output to equal loudness.

#include "dsp/BiquadSection.h"
#include "dsp/DspConstants.h"
#include "dsp/LoudnessMeterWide.h"
#include "dsp/SampleChunk.h"
#include "dsp/VectorRoad.h"

#include <cmath>
#include <type_traits>

template <typename T>
struct LoudnessMeter
{
    BiquadSection<T> highShelf;   // +4 dB above about 1.5 kHz
    BiquadSection<T> highPass;    // 45 Hz, Q 0.5
    BiquadSection<T> lowPass;     // 20 Hz Butterworth, smooths the squared signal

    // Designs the three sections for the rate; their states stay.
    void prepare (double sampleRate) noexcept
    {
        {
            const double w0 = dspConstants::twoPi * 1500.0 / sampleRate;
            const double cw = std::cos (w0), sw = std::sin (w0);
            const double a = std::pow (10.0, 4.0 / 40.0);
            const double beta = 2.0 * std::sqrt (a) * sw / dspConstants::sqrt2;
            highShelf.setCoefficients (a * ((a + 1.0) + (a - 1.0) * cw + beta),
                                       -2.0 * a * ((a - 1.0) + (a + 1.0) * cw),
                                       a * ((a + 1.0) + (a - 1.0) * cw - beta),
                                       (a + 1.0) - (a - 1.0) * cw + beta,
                                       2.0 * ((a - 1.0) - (a + 1.0) * cw),
                                       (a + 1.0) - (a - 1.0) * cw - beta);
        }
        {
            const double w0 = dspConstants::twoPi * 45.0 / sampleRate;
            const double cw = std::cos (w0), sw = std::sin (w0);
            highPass.setCoefficients ((1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + sw, -2.0 * cw, 1.0 - sw);
        }
        {
            const double k = 1.0 / std::tan (dspConstants::pi * 20.0 / sampleRate);
            lowPass.setCoefficients (1.0, 2.0, 1.0, k * k + dspConstants::sqrt2 * k + 1.0,
                                     2.0 * (1.0 - k * k), k * k - dspConstants::sqrt2 * k + 1.0);
        }
    }

    void reset() noexcept
    {
        highShelf.clearState();
        highPass.clearState();
        lowPass.clearState();
    }

    // The meter's value after x. The low-pass overshoots when a burst ends, so a negative mean
    // square reads as silence.
    T processSample (const T& x) noexcept
    {
        const T weighted = highPass.processSample (highShelf.processSample (x));
        return level (lowPass.processSample (weighted * weighted));
    }

    // v > 0 ? √v : 0 per channel (NaN and both zeros give +0), without a branch.
    static T level (const T& meanSquare) noexcept
    {
        return sampleSqrt (sampleMax (T (0.0), meanSquare));
    }

    // Replaces every sample of the chunk by the meter's value at that sample.
    void process (SampleChunk<T>& chunk) noexcept { process (chunk.samples, chunk.samples, chunk.count); }

    // levels[i] receives the meter's value after x[i]; the two may be the same buffer.
    void process (const T* x, T* levels, int n) noexcept
    {
        // The three sections in locals over the chunk, so their states stay in registers.
        RunningBiquad<T> shelf (highShelf), high (highPass), low (lowPass);
        for (int i = 0; i < n; ++i)
        {
            const T weighted = high.processSample (shelf.processSample (x[i]));
            levels[i] = level (low.processSample (weighted * weighted));
        }
        shelf.storeState (highShelf);
        high.storeState (highPass);
        low.storeState (lowPass);
    }

    // The road processPair takes: stereo meters run side by side in four lanes where the
    // processor has AVX and the process's limit allows it.
    static VectorRoad pairRoad() noexcept
    {
        if constexpr (std::is_same<T, S_Sample>::value)
            if (allowedVectorRoad (VectorRoad::avx) != VectorRoad::baseline && loudnesswide::usable())
                return VectorRoad::avx;
        return VectorRoad::baseline;
    }

    // Two meters over n samples each, with the values process() gives bit for bit on either
    // road (pairRoad).
    static void processPair (LoudnessMeter& first, const T* x, T* firstLevels,
                             LoudnessMeter& second, const T* y, T* secondLevels, int n) noexcept
    {
        if constexpr (std::is_same<T, S_Sample>::value)
        {
            if (pairRoad() == VectorRoad::avx)
            {
                LoudnessMeter* const meters[] = { &first, &second };
                loudnesswide::MeterPair pair;
                for (int m = 0; m < 2; ++m)
                {
                    for (int s = 0; s < 3; ++s)
                    {
                        const BiquadSection<T>& section = meters[m]->section (s);
                        const double c[] = { section.c0, section.c1, section.c2, section.fb1, section.fb2 };
                        const T state[] = { section.x1, section.x2, section.y1, section.y2 };
                        for (int k = 0; k < 5; ++k)
                            pair.coefficients[s][k][m] = c[k];
                        for (int k = 0; k < 4; ++k)
                        {
                            pair.state[s][k][2 * m] = state[k].left;
                            pair.state[s][k][2 * m + 1] = state[k].right;
                        }
                    }
                }
                loudnesswide::measurePair (pair, asDoubles (x), asDoubles (firstLevels), asDoubles (y), asDoubles (secondLevels), n);
                for (int m = 0; m < 2; ++m)
                {
                    for (int s = 0; s < 3; ++s)
                    {
                        BiquadSection<T>& section = meters[m]->section (s);
                        T* const state[] = { &section.x1, &section.x2, &section.y1, &section.y2 };
                        for (int k = 0; k < 4; ++k)
                            *state[k] = T (pair.state[s][k][2 * m], pair.state[s][k][2 * m + 1]);
                    }
                }
                return;
            }
        }
        first.process (x, firstLevels, n);
        second.process (y, secondLevels, n);
    }

private:
    BiquadSection<T>& section (int s) noexcept { return s == 0 ? highShelf : (s == 1 ? highPass : lowPass); }
};
