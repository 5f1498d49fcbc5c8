#include "dsp/LoudnessMeter.h"
#include "dsp/LoudnessTrim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    std::complex<double> response (const BiquadSection<double>& s, double f, double rate)
    {
        const auto zi = std::exp (std::complex<double> (0.0, -2.0 * pi * f / rate));
        return (s.c0 + s.c1 * zi + s.c2 * zi * zi) / (s.one - s.fb1 * zi - s.fb2 * zi * zi);
    }

    double decibels (double gain) { return 20.0 * std::log10 (gain); }

    // Runs the signal through the meter chunk by chunk and returns its values.
    template <typename T>
    std::vector<T> meter (LoudnessMeter<T>& m, const std::vector<T>& signal)
    {
        std::vector<T> values;
        for (size_t start = 0; start < signal.size(); start += 32)
        {
            SampleChunk<T> chunk;
            chunk.count = int32_t (std::min<size_t> (32, signal.size() - start));
            std::copy (signal.begin() + long (start), signal.begin() + long (start) + chunk.count, chunk.samples);
            m.process (chunk);
            values.insert (values.end(), chunk.samples, chunk.samples + chunk.count);
        }
        return values;
    }

    // Feeds constant meter values through the trim for the given time.
    double feedConstantLevels (double dry, double processed, double seconds, double rate,
                               BiquadSection<double>& smoother, double& ratio)
    {
        SampleChunk<double> d, p;
        d.count = p.count = 32;
        for (int i = 0; i < 32; ++i)
        {
            d[i] = dry;
            p[i] = processed;
        }
        const auto chunks = size_t (std::llround (seconds * rate / 32.0));
        for (size_t c = 0; c < chunks; ++c)
            updateLoudnessRatio (d, p, smoother, ratio);
        return ratio;
    }
}

TEST (LoudnessMeter, WeightingAt48kHz)
{
    LoudnessMeter<double> m;
    m.prepare (48000.0);
    auto weighting = [&m] (double f) { return decibels (std::abs (response (m.highShelf, f, 48000.0) * response (m.highPass, f, 48000.0))); };

    // At 45 Hz the Q 0.5 high-pass is at its own frequency: gain Q = 0.5; at 10 kHz the shelf
    // has reached its +4 dB.
    EXPECT_NEAR (weighting (45.0), -6.0206, 5e-4);
    EXPECT_NEAR (weighting (10000.0), 3.999, 5e-4);
    // The smoother is a 20 Hz Butterworth: −3.01 dB at 20 Hz.
    EXPECT_NEAR (decibels (std::abs (response (m.lowPass, 20.0, 48000.0))), -3.0103, 5e-4);
}

TEST (LoudnessMeter, ReadsTheRmsOfAWeightedSteadySine)
{
    // A 10 kHz sine of amplitude A reads A/√2 lifted by the weighting's 3.999 dB; its ripple at
    // 20 kHz is far above the 20 Hz smoothing.
    LoudnessMeter<S_Sample> m;
    m.prepare (48000.0);
    std::vector<S_Sample> x (48000);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double s = std::sin (2.0 * pi * 10000.0 * double (i) / 48000.0);
        x[i] = S_Sample { 0.5 * s, 0.05 * s };
    }
    const auto values = meter (m, x);
    const double lift = std::pow (10.0, 3.999 / 20.0);
    for (size_t i = 24000; i < values.size(); i += 1000)
    {
        EXPECT_NEAR (values[i].left, 0.5 / std::sqrt (2.0) * lift, 2e-4) << i;
        EXPECT_NEAR (values[i].right, 0.05 / std::sqrt (2.0) * lift, 2e-5) << i;
    }
}

TEST (LoudnessMeter, NeverGoesNegativeAfterABurst)
{
    // The 20 Hz low-pass overshoots below zero when a loud burst stops; the meter reads 0 there.
    LoudnessMeter<double> m;
    m.prepare (44100.0);
    std::vector<double> x (44100, 0.0);
    for (size_t i = 0; i < 2000; ++i)
        x[i] = (i / 20) % 2 == 0 ? 1.0 : -1.0;
    const auto values = meter (m, x);

    bool sawZeroAfterBurst = false;
    for (size_t i = 0; i < values.size(); ++i)
    {
        ASSERT_GE (values[i], 0.0) << i;
        sawZeroAfterBurst |= i > 2000 && values[i] == 0.0;
    }
    EXPECT_TRUE (sawZeroAfterBurst) << "the overshoot exists, so the guard matters";
}

TEST (LoudnessMeter, PairGivesEachMeterItsOwnValuesBitForBit)
{
    // Two stereo meters in one pass (four lanes where the processor has AVX) against each run
    // alone: different signals and rates, a burst whose overshoot the guard clips, a NaN and a
    // negative zero, slices of uneven length.
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<S_Sample> a (3000), b (3000);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = { dist (rng), i < 1000 ? ((i / 20) % 2 == 0 ? 1.0 : -1.0) : 0.0 };
        b[i] = { 0.25 * dist (rng), dist (rng) * dist (rng) };
    }
    a[2500].right = std::nan ("");
    b[100].left = -0.0;

    LoudnessMeter<S_Sample> first, second, firstAlone, secondAlone;
    first.prepare (48000.0);
    firstAlone.prepare (48000.0);
    second.prepare (44100.0);
    secondAlone.prepare (44100.0);
    size_t start = 0;
    for (int slice = 1; start < a.size(); slice = slice % 26 + 7)
    {
        const int n = (int) std::min<size_t> ((size_t) slice, a.size() - start);
        S_Sample pairA[32], pairB[32], aloneA[32], aloneB[32];
        LoudnessMeter<S_Sample>::processPair (first, a.data() + start, pairA, second, b.data() + start, pairB, n);
        firstAlone.process (a.data() + start, aloneA, n);
        secondAlone.process (b.data() + start, aloneB, n);
        for (int i = 0; i < n; ++i)
        {
            for (const auto& [pair, alone] : { std::pair { pairA[i], aloneA[i] }, std::pair { pairB[i], aloneB[i] } })
            {
                ASSERT_EQ (std::memcmp (&pair, &alone, sizeof (S_Sample)), 0)
                    << "sample " << start + size_t (i) << ": " << pair.left << " " << pair.right << " against " << alone.left << " " << alone.right;
            }
        }
        start += (size_t) n;
    }
}

TEST (LoudnessTrim, StepFollowsACriticallyDampedThirdOfAHertz)
{
    // Closed form of a critically damped second-order low-pass at fc = 1/3 Hz:
    // y(t) = 1 − (1 + ωt)·e^(−ωt), ω = 2π·fc; 61.89 % at 1 s, 92.13 % at 2 s.
    const double rate = 48000.0, omega = 2.0 * pi / 3.0;
    BiquadSection<double> smoother;
    designTrimSmoother (smoother, rate);
    settleTrimSmoother (smoother);
    double ratio = 1.0;

    double elapsed = 0.0;
    for (double step : { 1.0, 1.0 })
    {
        feedConstantLevels (0.1, 0.2, step, rate, smoother, ratio);
        elapsed += step;
        const double expected = 1.0 + (1.0 - (1.0 + omega * elapsed) * std::exp (-omega * elapsed));
        EXPECT_NEAR (ratio, expected, 1e-4) << elapsed << " s";
    }
    EXPECT_NEAR (ratio - 1.0, 0.6189 + 0.3024, 2e-3) << "about 92 % after two seconds";
}

TEST (LoudnessTrim, RatioHoldsBelowMinus60Decibels)
{
    struct Case { double dry, processed; };
    for (const auto& c : { Case { 1e-4, 0.5 }, Case { 0.5, 1e-4 }, Case { 0.00099, 0.5 }, Case { 0.0, 0.0 } })
    {
        BiquadSection<double> smoother;
        designTrimSmoother (smoother, 44100.0);
        settleTrimSmoother (smoother);
        double ratio = 1.0;
        feedConstantLevels (c.dry, c.processed, 3.0, 44100.0, smoother, ratio);
        // At 1/3 Hz the smoother's poles sit so close to z = 1 that its gain at 0 Hz is 1 only
        // to about 5e-8.
        EXPECT_NEAR (ratio, 1.0, 1e-7) << c.dry << " / " << c.processed;
    }
}

TEST (LoudnessTrim, ScaledOutputSettlesAtTheScaleWhateverTheSpectrum)
{
    // The meters are linear in amplitude, so a processed signal g·x reads g·(dry) sample by sample.
    const double rate = 44100.0, g = 0.6;
    std::mt19937 rng (3);
    std::normal_distribution<double> noise (0.0, 0.2);

    LoudnessMeter<S_Sample> dryMeter, processedMeter;
    dryMeter.prepare (rate);
    processedMeter.prepare (rate);
    BiquadSection<double> smoother;
    designTrimSmoother (smoother, rate);
    settleTrimSmoother (smoother);
    double ratio = 1.0;

    double lowPassed = 0.0;
    for (int c = 0; c < int (20.0 * rate / 32.0); ++c)
    {
        SampleChunk<S_Sample> dry;
        dry.count = 32;
        for (int i = 0; i < 32; ++i)
        {
            lowPassed = 0.99 * lowPassed + noise (rng);   // a strongly coloured signal
            dry[i] = S_Sample { lowPassed, noise (rng) };
        }
        auto processed = dry;
        for (auto& s : processed.samples)
            s *= g;
        dryMeter.process (dry);
        processedMeter.process (processed);
        updateLoudnessRatio (dry, processed, smoother, ratio);
    }
    EXPECT_NEAR (ratio, g, 1e-7);
    EXPECT_NEAR (20.0 * std::log10 (ratio), 20.0 * std::log10 (g), 1e-6);
}

TEST (LoudnessTrim, StereoComparesTheChannelMeans)
{
    BiquadSection<double> smoother;
    designTrimSmoother (smoother, 44100.0);
    smoother.setIdentity();   // look at the raw ratio
    double ratio = 1.0;
    SampleChunk<S_Sample> dry, processed;
    dry.count = processed.count = 1;
    dry[0] = S_Sample { 0.1, 0.3 };
    processed[0] = S_Sample { 0.5, 0.1 };
    updateLoudnessRatio (dry, processed, smoother, ratio);
    EXPECT_DOUBLE_EQ (ratio, 0.3 / 0.2);
}
