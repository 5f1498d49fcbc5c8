#pragma once

// A running RMS level of a loudness-weighted signal (a +4 dB presence shelf and a 45 Hz
// high-pass), smoothed at 20 Hz. The engine compares the processed output's level with the dry
// input's to trim the output to equal loudness.

#include "dsp/BiquadSection.h"
#include "dsp/DspConstants.h"
#include "dsp/SampleChunk.h"

#include <cmath>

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
    void process (SampleChunk<T>& chunk) noexcept
    {
        // The three sections in locals over the chunk, so their states stay in registers.
        RunningBiquad<T> shelf (highShelf), high (highPass), low (lowPass);
        for (int i = 0; i < chunk.count; ++i)
        {
            const T weighted = high.processSample (shelf.processSample (chunk.samples[i]));
            chunk.samples[i] = level (low.processSample (weighted * weighted));
        }
        shelf.storeState (highShelf);
        high.storeState (highPass);
        low.storeState (lowPass);
    }
};
