#pragma once

// The smoothed loudness of the processed signal over that of the dry signal, which drives the
// equal-loudness bypass and the editor's one-click output trim.

#include "dsp/BiquadSection.h"
#include "dsp/DspConstants.h"
#include "dsp/SampleChunk.h"

#include <cmath>

// A critically damped low-pass at 1/3 Hz: the trim follows the music's loudness over seconds,
// without overshoot.
inline void designTrimSmoother (BiquadSection<double>& smoother, double sampleRate) noexcept
{
    const double k = 1.0 / std::tan (dspConstants::pi / (3.0 * sampleRate));
    smoother.setCoefficients (1.0, 2.0, 1.0, (k + 1.0) * (k + 1.0), 2.0 * (1.0 - k * k), (k - 1.0) * (k - 1.0));
}

// Puts the smoother into its steady state for a constant ratio of 1.
inline void settleTrimSmoother (BiquadSection<double>& smoother) noexcept
{
    const double denominator = 1.0 - smoother.fb1 - smoother.fb2;
    if (denominator == 0.0)
    {
        smoother.clearState();
        return;
    }
    smoother.x1 = smoother.x2 = 1.0;
    smoother.y1 = smoother.y2 = (smoother.c0 + smoother.c1 + smoother.c2) / denominator;
}

// Feeds one chunk's meter values (dry and processed, frame by frame; a stereo frame counts as
// the mean of its channels) through the smoother. Below −60 dB on either side the ratio holds,
// so a pause in the music does not move the trim.
template <typename T>
void updateLoudnessRatio (const SampleChunk<T>& dryLevels, const SampleChunk<T>& processedLevels,
                          BiquadSection<double>& trimSmoother, double& loudnessRatio) noexcept
{
    const int n = dryLevels.count;
    if (n <= 0)
        return;

    static const double threshold = std::exp (-60.0 * std::log (10.0) / 20.0);
    double ratios[SampleChunk<T>::numSlots];
    double previous = loudnessRatio;
    for (int i = 0; i < n; ++i)
    {
        const double d = channelMean (dryLevels.samples[i]);
        const double p = channelMean (processedLevels.samples[i]);
        if (p > threshold && d > threshold)
            previous = p / d;
        ratios[i] = previous;
    }

    secondOrderRecursion (trimSmoother, ratios, n);
    loudnessRatio = trimSmoother.y1;
}
