#include "dsp/RunningBandFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace
{
    constexpr double rate = 88200.0;   // the internal rate at 44.1 kHz and a factor of 2
    constexpr int slice = 32;   // samples

    struct Design
    {
        BandFilterSet<double> filters;
        std::array<BiquadSection<double>, 2> exciter;
        double link = 0.0;
        uint8_t changed = false;

        Design (int32_t shape, double f, double bw, double shelfQ)
        {
            filters.internalRate = rate;
            redesign (shape, f, bw, shelfQ);
        }

        void redesign (int32_t shape, double f, double bw, double shelfQ)
        {
            designBandFilters (filters, exciter, link, changed, shape, f / rate, bw, shelfQ);
        }
    };

    std::vector<double> impulse (size_t length)
    {
        std::vector<double> x (length, 0.0);
        x[0] = 1.0;
        return x;
    }

    template <typename Filter>
    std::vector<double> run (Filter& filter, std::vector<double> x)
    {
        filter.process (x.data(), (int) x.size());
        return x;
    }

    double maxDifference (const std::vector<double>& a, const std::vector<double>& b)
    {
        double worst = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max (worst, std::abs (a[i] - b[i]));
        return worst;
    }

    // Every coefficient the running design holds, in one list.
    std::vector<double> coefficientsOf (const RunningBandDesign& d)
    {
        std::vector<double> all { d.bellInverseQ, d.shelfFirst.gain, d.shelfM, d.flatTopInverseQ };
        auto add = [&all] (const StateVariableCoefficients& c) { all.insert (all.end(), { c.g, c.a0, c.feedback, c.inputGain }); };
        add (d.bell);
        add (d.shelfSecond);
        for (const auto& c : d.flatTop)
            add (c);
        for (const auto& c : d.exciter)
            add (c);
        return all;
    }
}

TEST (RunningBandFilters, EveryShapeRunsAsItsDesignedSections)
{
    // The state-variable sections realise the same transfer functions as the designed direct-form
    // sections: impulse responses agree to rounding, for the main parts, the detector's band and
    // the exciter's sources, from 50 Hz (poles close to 1) to 15 kHz.
    struct Case { int32_t shape; double f, bw, shelfQ; };
    const Case cases[] = {
        { BandShape::bell, 50.0, 1.0, 1.0 },       { BandShape::bell, 15000.0, 3.0, 1.0 },
        { BandShape::lowShelf, 80.0, 1.0, 0.5 },   { BandShape::lowShelf, 2000.0, 1.0, 3.0 },
        { BandShape::highShelf, 6000.0, 1.0, 0.7 }, { BandShape::flatTop, 50.0, 1.0, 1.0 },
        { BandShape::flatTop, 12000.0, 1.0, 1.0 },  { BandShape::flatTop, 1000.0, 100.0, 1.0 },
    };
    const size_t length = 8192;
    const auto x = impulse (length);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "shape " << c.shape << " at " << c.f << " Hz");
        Design d (c.shape, c.f, c.bw, c.shelfQ);
        RunningBandDesign running;
        running.follow (d.filters, slice);
        RunningBandFilters<double> main, detector;

        std::vector<double> parts[4], band (length), even (length), odd (length);
        for (auto& p : parts)
            p.resize (length);
        for (size_t i = 0; i < length; ++i)
        {
            band[i] = detector.selectBand (running, c.shape, c.shape == BandShape::lowShelf, x[i]);
            main.exciterSources (running, x[i], even[i], odd[i]);
            if (c.shape == BandShape::bell)
            {
                parts[0][i] = main.bellBand (running, x[i]);
                continue;
            }
            const auto p = c.shape == BandShape::flatTop ? main.flatTopParts (running, x[i]) : main.shelfParts (running, x[i]);
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
            {
                parts[k][i] = p.part[k];
                sum += p.part[k];
            }
            ASSERT_NEAR (sum, x[i], 1e-15) << "the parts sum to the input at sample " << i;
        }

        const double tolerance = 1e-9;
        EXPECT_LT (maxDifference (band, run (d.filters.bandSelect, x)), tolerance) << "detector band";
        EXPECT_LT (maxDifference (even, run (d.exciter[0], x)), tolerance) << "even source";
        EXPECT_LT (maxDifference (odd, run (d.exciter[1], x)), tolerance) << "odd source";
        if (c.shape == BandShape::bell)
        {
            EXPECT_LT (maxDifference (parts[0], run (d.filters.bellFilter, x)), tolerance) << "bell";
            continue;
        }
        auto& designed = c.shape == BandShape::flatTop ? d.filters.flatTopParts : d.filters.shelfParts;
        for (int k = 0; k < 4; ++k)
            EXPECT_LT (maxDifference (parts[k], run (designed[(size_t) k], x)), tolerance) << "part " << k;
    }
}

TEST (RunningBandFilters, ANewDesignGlidesThereAndEndsExactlyOnIt)
{
    // A jump from 4 kHz to 20 Hz (7.6 octaves) at 600 octaves per second takes 12.7 ms: the
    // running design moves by at most one step per slice, never overshoots, and then holds the
    // very coefficients of a design taken over directly.
    for (int32_t shape : { BandShape::bell, BandShape::lowShelf, BandShape::highShelf, BandShape::flatTop })
    {
        SCOPED_TRACE (testing::Message() << "shape " << shape);
        Design d (shape, 4000.0, 10.0, 0.5);
        RunningBandDesign running;
        running.follow (d.filters, slice);

        Design direct (shape, 20.0, 10.0, 0.5);
        RunningBandDesign target;
        target.follow (direct.filters, slice);

        d.redesign (shape, 20.0, 10.0, 0.5);
        auto gainOf = [shape] (const RunningBandDesign& r) {
            return shape == BandShape::bell ? r.bell.g : (shape == BandShape::flatTop ? r.flatTop[0].g : r.shelfSecond.g);
        };
        const double maxStep = std::exp (RunningBandDesign::glideSpeed * slice / rate);
        const double endGain = gainOf (target);

        int slices = 0;
        double previous = gainOf (running);
        while (coefficientsOf (running) != coefficientsOf (target) && slices < 1000)
        {
            running.follow (d.filters, slice);
            ++slices;
            const double g = gainOf (running);
            // tan(π·f/rate) is close to proportional to f this far below half the rate.
            ASSERT_LE (previous / g, maxStep * 1.003) << "slice " << slices;
            ASSERT_GE (g, endGain) << "slice " << slices;
            previous = g;
        }
        const double expected = std::log (4000.0 / 20.0) / RunningBandDesign::glideSpeed * rate / slice;
        EXPECT_NEAR (slices, expected, 1.5);
        EXPECT_EQ (coefficientsOf (running), coefficientsOf (target));

        // A shape that a switch brings in has no running signal: it takes its design at once.
        const int32_t other = shape == BandShape::flatTop ? BandShape::highShelf : BandShape::flatTop;
        d.redesign (other, 300.0, 3.0, 2.0);
        running.follow (d.filters, slice);
        Design switched (other, 300.0, 3.0, 2.0);
        RunningBandDesign atOnce;
        atOnce.follow (switched.filters, slice);
        EXPECT_EQ (gainOf (running), gainOf (target)) << "the shape switched away from keeps its design";
        auto otherGain = [other] (const RunningBandDesign& r) { return other == BandShape::flatTop ? r.flatTop[0].g : r.shelfSecond.g; };
        EXPECT_EQ (otherGain (running), otherGain (atOnce));

        // After a reset nothing runs that could burst: the next design is taken over at once.
        d.redesign (shape, 4000.0, 10.0, 0.5);
        running.jumpToNextDesign();
        running.follow (d.filters, slice);
        RunningBandDesign fresh;
        fresh.follow (d.filters, slice);
        EXPECT_EQ (coefficientsOf (running), coefficientsOf (fresh));
    }
}

TEST (RunningBandFilters, StateSpaceBellKernelsStayWithinRoundingOfTheIntegrators)
{
    // The slice kernels of the bell run the section as s' = A·s + B·x (the gain loop with a
    // matrix per sample); the per-sample functions run the integrators themselves. Both are the
    // same filter, so they may differ by rounding only: here within 1e-13 of the output's peak,
    // over a second of noise at 384 kHz with the gain swept through its whole range and the band
    // gliding from 50 Hz to 15 kHz, in both channels of a stereo sample.
    constexpr double fastRate = 384000.0;
    struct Case { double from, to, bw; };
    const Case cases[] = { { 50.0, 15000.0, 1.0 }, { 15000.0, 60.0, 0.3 }, { 6000.0, 6000.0, 10.0 } };
    const size_t length = (size_t) fastRate;

    uint32_t seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (double) seed / 2147483648.0 - 1.0;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " Hz to " << c.to << " Hz");
        BandFilterSet<S_Sample> filters;
        filters.internalRate = fastRate;
        std::array<BiquadSection<S_Sample>, 2> exciter;
        double link = 0.0;
        uint8_t changed = false;
        designBandFilters (filters, exciter, link, changed, BandShape::bell, c.from / fastRate, c.bw, 1.0);

        RunningBandDesign running;
        RunningBandFilters<S_Sample> slices, plain, slicesSolo, plainSolo;
        double worst = 0.0, worstSolo = 0.0, peak = 0.0, peakSolo = 0.0;
        for (size_t start = 0; start < length; start += slice)
        {
            if (start == length / 4)
                designBandFilters (filters, exciter, link, changed, BandShape::bell, c.to / fastRate, c.bw, 1.0);
            running.follow (filters, slice);

            S_Sample x[33], gains[33], y[33], band[33];
            for (int i = 0; i < slice; ++i)
            {
                x[i] = S_Sample (noise(), 0.5 * noise());
                const double phase = (double) (start + (size_t) i) / (double) length;
                gains[i] = S_Sample (0.125 + 0.875 * std::abs (std::sin (40.0 * phase)), 0.2 + 0.8 * phase);
                y[i] = x[i];
                band[i] = x[i];
            }
            slices.bellGain (running, y, gains, slice);
            slicesSolo.bellBand (running, band, slice);
            for (int i = 0; i < slice; ++i)
            {
                const S_Sample expected = plain.bellGain (running, x[i], gains[i]);
                const S_Sample expectedBand = plainSolo.bellBand (running, x[i]);
                worst = std::max ({ worst, std::abs (y[i].left - expected.left), std::abs (y[i].right - expected.right) });
                worstSolo = std::max ({ worstSolo, std::abs (band[i].left - expectedBand.left),
                                        std::abs (band[i].right - expectedBand.right) });
                peak = std::max ({ peak, std::abs (expected.left), std::abs (expected.right) });
                peakSolo = std::max ({ peakSolo, std::abs (expectedBand.left), std::abs (expectedBand.right) });
            }
        }
        EXPECT_LT (worst, 1e-13 * peak) << "gain loop, worst " << worst / peak;
        EXPECT_LT (worstSolo, 1e-13 * peakSolo) << "band, worst " << worstSolo / peakSolo;
        std::printf ("%g -> %g Hz: largest difference %.3g (gain loop) and %.3g (band) of the peak\n",
                     c.from, c.to, worst / peak, worstSolo / peakSolo);
    }
}

TEST (RunningBandFilters, WideRoadsOfTheBellGainLoopAgreeBitForBitAndStayWithinRoundingOfTheTwoLaneRoad)
{
    // The gain loop makes its per-sample matrices four or eight values at a time on the AVX and
    // AVX-512 roads and runs its recursion with fused multiply-adds. Run side by side with the
    // two-lane road over slices of every length (tails of each block size), gains from deep
    // reduction to above unity, the band gliding, and a stereo and a mono signal: the two wide
    // roads give the same outputs and states bit for bit, and each output stays within 1e-14 of
    // the two-lane road's peak.
    const bool both = corewide::usable() && corewide512::usable();
    const VectorRoad widest = corewide512::usable() ? VectorRoad::avx512 : VectorRoad::avx;
    if (! corewide::usable())
    {
        std::printf ("The bell's gain loop on the wide roads is not tested: this processor or build lacks them.\n");
        return;
    }
    const auto same = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof a) == 0; };

    std::mt19937 rng (46);
    std::uniform_real_distribution<double> signal (-1.0, 1.0), decibels (-40.0, 3.0);
    Design d (BandShape::bell, 300.0, 2.0, 1.0);
    RunningBandDesign running;
    RunningBandFilters<S_Sample> stereo[3];
    RunningBandFilters<double> mono[3];
    const VectorRoad roads[3] = { VectorRoad::avx, widest, VectorRoad::baseline };
    for (int k = 0; k < 3; ++k)
        stereo[k].widest = mono[k].widest = roads[k];

    int differing = 0;
    double peak = 0.0, largest = 0.0;
    for (int round = 0; round < 3; ++round)
    {
        for (int n = 1; n <= 33; ++n)
        {
            if (n == 20)
                d.redesign (BandShape::bell, round == 1 ? 12000.0 : 700.0, 0.5, 1.0);
            running.follow (d.filters, n);

            S_Sample x[3][33], gains[33];
            double mx[3][33], monoGains[33];
            for (int i = 0; i < n; ++i)
            {
                x[0][i] = x[1][i] = x[2][i] = S_Sample (signal (rng), signal (rng));
                gains[i] = S_Sample (std::pow (10.0, decibels (rng) / 20.0), i % 5 == 0 ? 1.0 : std::pow (10.0, decibels (rng) / 20.0));
                mx[0][i] = mx[1][i] = mx[2][i] = signal (rng);
                monoGains[i] = std::pow (10.0, decibels (rng) / 20.0);
            }
            for (int k = 0; k < 3; ++k)
            {
                stereo[k].bellGain (running, x[k], gains, n);
                mono[k].bellGain (running, mx[k], monoGains, n);
            }
            for (int i = 0; i < n; ++i)
            {
                differing += ! same (x[0][i], x[1][i]) + ! same (mx[0][i], mx[1][i]);
                for (const auto& [got, expected] : { std::pair (x[1][i].left, x[2][i].left), std::pair (x[1][i].right, x[2][i].right),
                                                     std::pair (mx[1][i], mx[2][i]) })
                {
                    peak = std::max (peak, std::abs (expected));
                    largest = std::max (largest, std::abs (got - expected));
                }
            }
            differing += ! same (stereo[0].bell.s1, stereo[1].bell.s1) + ! same (stereo[0].bell.s2, stereo[1].bell.s2)
                       + ! same (mono[0].bell.s1, mono[1].bell.s1) + ! same (mono[0].bell.s2, mono[1].bell.s2);
        }
    }
    if (both)
    {
        EXPECT_EQ (differing, 0);
    }
    EXPECT_LT (largest, 1e-14 * peak);
    std::printf ("largest difference of the widest road from the two-lane road: %.3g of the peak\n", largest / peak);
}

TEST (RunningBandFilters, StateSpaceSplitAndExciterKernelsStayWithinRoundingOfTheIntegrators)
{
    // The same for the split shapes' parts, the detector's band of every shape and the exciter's
    // sources (band-passes, or the low shelf's low-pass): each output within 1e-13 of its peak.
    constexpr double fastRate = 384000.0;
    struct Case { int32_t shape; double from, to, bw, shelfQ; };
    const Case cases[] = {
        { BandShape::flatTop, 50.0, 15000.0, 1.0, 1.0 }, { BandShape::flatTop, 12000.0, 200.0, 30.0, 1.0 },
        { BandShape::lowShelf, 80.0, 8000.0, 1.0, 0.5 }, { BandShape::highShelf, 15000.0, 100.0, 1.0, 3.0 },
        { BandShape::bell, 6000.0, 300.0, 2.0, 1.0 },
    };
    const size_t length = (size_t) fastRate / 2;

    uint32_t seed = 777;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (double) seed / 2147483648.0 - 1.0;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "shape " << c.shape << ", " << c.from << " Hz to " << c.to << " Hz");
        BandFilterSet<S_Sample> filters;
        filters.internalRate = fastRate;
        std::array<BiquadSection<S_Sample>, 2> exciter;
        double link = 0.0;
        uint8_t changed = false;
        designBandFilters (filters, exciter, link, changed, c.shape, c.from / fastRate, c.bw, c.shelfQ);

        RunningBandDesign running;
        RunningBandFilters<S_Sample> slices, plain, slicesDetector, plainDetector;
        const bool split = c.shape != BandShape::bell;
        const bool low = c.shape == BandShape::lowShelf;
        // worst difference and peak per output: four parts, the detector's band, even, odd
        double worst[7] {}, peak[7] {};
        auto note = [&] (int k, const S_Sample& got, const S_Sample& expected) {
            worst[k] = std::max ({ worst[k], std::abs (got.left - expected.left), std::abs (got.right - expected.right) });
            peak[k] = std::max ({ peak[k], std::abs (expected.left), std::abs (expected.right) });
        };

        for (size_t start = 0; start < length; start += slice)
        {
            if (start == length / 3)
                designBandFilters (filters, exciter, link, changed, c.shape, c.to / fastRate, c.bw, c.shelfQ);
            running.follow (filters, slice);

            S_Sample x[33], band[33], even[33], odd[33], parts[4][33];
            for (int i = 0; i < slice; ++i)
            {
                x[i] = S_Sample (noise(), 0.3 * noise());
                band[i] = x[i];
            }
            slicesDetector.selectBand (running, c.shape, low, band, slice);
            slices.exciterSources (running, x, even, odd, slice);
            if (split)
                slices.splitParts (running, c.shape == BandShape::flatTop, x, parts, slice);

            for (int i = 0; i < slice; ++i)
            {
                note (4, band[i], plainDetector.selectBand (running, c.shape, low, x[i]));
                S_Sample e, o;
                plain.exciterSources (running, x[i], e, o);
                note (5, even[i], e);
                note (6, odd[i], o);
                if (split)
                {
                    const auto p = c.shape == BandShape::flatTop ? plain.flatTopParts (running, x[i]) : plain.shelfParts (running, x[i]);
                    for (int k = 0; k < 4; ++k)
                        note (k, parts[k][i], p.part[k]);
                }
            }
        }

        const char* names[] = { "part 0", "part 1", "part 2", "part 3", "detector band", "even source", "odd source" };
        for (int k = split ? 0 : 4; k < 7; ++k)
        {
            EXPECT_LT (worst[k], 1e-13 * peak[k]) << names[k] << ", worst " << worst[k] / peak[k];
            std::printf ("shape %d, %s: largest difference %.3g of the peak\n", c.shape, names[k], worst[k] / peak[k]);
        }
    }
}
