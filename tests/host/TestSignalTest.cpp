#include "TestSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
/** Energy of a Hann-windowed segment between two frequencies, by a naive DFT in long double. */
double bandEnergy (const float* x, int length, double rate, double low, double high)
{
    const long double pi = 3.141592653589793238462643383279502884L;
    long double energy = 0;
    const int first = (int) std::ceil (low * length / rate);
    const int last = (int) std::floor (high * length / rate);
    for (int k = first; k <= last; ++k)
    {
        std::complex<long double> sum = 0;
        for (int n = 0; n < length; ++n)
        {
            const long double w = 0.5L - 0.5L * std::cos (2 * pi * n / length);
            sum += std::polar<long double> (w * x[n], -2 * pi * k * n / length);
        }
        energy += std::norm (sum);
    }
    return (double) energy;
}

double db (double ratio) { return 10.0 * std::log10 (ratio); }

constexpr int segment = 2048;

/** Sums band energies over segments of channel 0 starting at the given times. */
double bandEnergyAt (const AudioClip& clip, std::initializer_list<double> starts, double low, double high)
{
    double e = 0.0;
    for (auto t : starts)
        e += bandEnergy (clip.buffer.getReadPointer (0, (int) (t * clip.sampleRate)), segment, clip.sampleRate, low, high);
    return e;
}
} // namespace

TEST (TestSignal, TenStereoSecondsAt48kHzAlwaysTheSame)
{
    const auto a = makeTestSignal();
    const auto b = makeTestSignal();
    EXPECT_EQ (a.sampleRate, 48000.0);
    EXPECT_EQ (a.numChannels(), 2);
    EXPECT_EQ (a.numFrames(), 480000);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (0, std::memcmp (a.buffer.getReadPointer (ch), b.buffer.getReadPointer (ch), sizeof (float) * 480000));
        const auto range = a.buffer.findMinMax (ch, 0, a.numFrames());
        EXPECT_LT (std::max (-range.getStart(), range.getEnd()), 1.0f) << "no clipping";
    }
    // The noise is not the same in both channels.
    EXPECT_NE (0, std::memcmp (a.buffer.getReadPointer (0), a.buffer.getReadPointer (1), sizeof (float) * 1000));
}

TEST (TestSignal, NoiseBetweenBurstsIsPinkWithEqualEnergyPerOctave)
{
    const auto clip = makeTestSignal();
    // Gaps between bursts: 0.55 s to 1.2 s after every burst start.
    std::initializer_list<double> gaps = { 0.0, 0.6, 0.8, 1.4, 1.6, 2.2, 2.4, 3.0, 3.2, 3.8, 4.0, 4.6, 4.8, 5.4, 5.6 };
    const double low = bandEnergyAt (clip, gaps, 250.0, 500.0);
    const double mid = bandEnergyAt (clip, gaps, 1000.0, 2000.0);
    const double high = bandEnergyAt (clip, gaps, 4000.0, 8000.0);
    // Pink noise falls 3 dB per octave, so every octave holds the same energy.
    EXPECT_NEAR (db (mid / low), 0.0, 1.0);
    EXPECT_NEAR (db (high / low), 0.0, 1.0);
}

TEST (TestSignal, SibilantBurstsRiseFarAboveTheNoiseFrom5To9kHz)
{
    const auto clip = makeTestSignal();
    // Segments centred in the bursts at 0.4, 3.6 and 8.4 s (150 ms long), and just before them.
    const double inBursts = bandEnergyAt (clip, { 0.454, 3.654, 8.454 }, 5000.0, 9000.0);
    const double before = bandEnergyAt (clip, { 0.3, 3.5, 8.3 }, 5000.0, 9000.0);
    EXPECT_GT (db (inBursts / before), 15.0);
    // Below the band the bursts add little.
    const double lowIn = bandEnergyAt (clip, { 0.454, 3.654, 8.454 }, 200.0, 1000.0);
    const double lowBefore = bandEnergyAt (clip, { 0.3, 3.5, 8.3 }, 200.0, 1000.0);
    EXPECT_LT (std::abs (db (lowIn / lowBefore)), 3.0);
}
