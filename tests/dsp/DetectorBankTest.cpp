#include "dsp/DetectorBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    template <typename T>
    struct BankOutput
    {
        std::vector<T> energy, delayedInput;
    };

    // Feeds the signal through the bank in slices of the given size.
    template <typename T>
    BankOutput<T> run (DetectorBank<T>& bank, const std::vector<T>& signal, int slice)
    {
        BankOutput<T> result;
        for (size_t start = 0; start < signal.size(); start += size_t (slice))
        {
            SampleChunk<T> in;
            in.count = int32_t (std::min (size_t (slice), signal.size() - start));
            for (int i = 0; i < in.count; ++i)
                in[i] = signal[start + size_t (i)];
            auto out = SampleChunk<T>::zeroedLike (in);
            bank.process (in, out);
            result.energy.insert (result.energy.end(), out.samples, out.samples + out.count);
            result.delayedInput.insert (result.delayedInput.end(), in.samples, in.samples + in.count);
        }
        return result;
    }

    std::vector<double> sine (double amplitude, double f, double rate, size_t length)
    {
        std::vector<double> x (length);
        for (size_t i = 0; i < length; ++i)
            x[i] = amplitude * std::sin (2.0 * pi * f * double (i) / rate);
        return x;
    }
}

// The slowest band's smoother delay (0.0157 s) sets the bank's delay at every rate: the input
// comes back exactly that late, and each faster band's energy waits for the difference.
TEST (DetectorBank, DelaysFollowTheSmootherTimeConstantsAtEveryRate)
{
    struct Case { double rate; uint32_t d0, band1, band2, band3; };
    const Case cases[] = {
        { 44100.0, 693, 554, 665, 687 },      { 48000.0, 754, 603, 724, 748 },
        { 88200.0, 1385, 1108, 1330, 1374 },  { 96000.0, 1508, 1206, 1448, 1496 },
        { 176400.0, 2771, 2217, 2660, 2749 }, { 192000.0, 3016, 2413, 2895, 2992 },
        { 352800.0, 5542, 4434, 5320, 5498 }, { 384000.0, 6032, 4826, 5791, 5984 },
    };
    for (const auto& c : cases)
    {
        DetectorBank<double> bank;
        bank.prepare (c.rate);
        EXPECT_EQ (bank.alignDelay, c.d0) << c.rate;
        EXPECT_EQ (bank.alignmentDelays[1].getLength(), c.band1) << c.rate;
        EXPECT_EQ (bank.alignmentDelays[2].getLength(), c.band2) << c.rate;
        EXPECT_EQ (bank.alignmentDelays[3].getLength(), c.band3) << c.rate;

        std::vector<double> impulse (c.d0 + 100, 0.0);
        impulse[3] = 1.0;
        const auto r = run (bank, impulse, 32);
        for (size_t i = 0; i < impulse.size(); ++i)
            ASSERT_EQ (r.delayedInput[i], i == 3 + c.d0 ? 1.0 : 0.0) << c.rate << " Hz, sample " << i;
    }
}

TEST (DetectorBank, SteadySineGivesItsMeanSquareAbove50Hz)
{
    // E = (A²/2)·(r²/(1 + r²))² with r = f/50: the mean square through the 50 Hz high-pass
    // (second order, Q 0.5). The 90-degree pairs leave no ripple worth measuring.
    struct Case { double rate, f, amplitude; };
    const Case cases[] = {
        { 48000.0, 25.0, 1.0 },   // keeps about 4 %
        { 48000.0, 100.0, 0.7 },  { 48000.0, 440.0, 1.0 },  { 48000.0, 1000.0, 1.0 },
        { 48000.0, 3000.0, 0.5 }, { 48000.0, 9000.0, 1.0 }, { 96000.0, 15000.0, 1.0 },
        { 384000.0, 200.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        DetectorBank<double> bank;
        bank.prepare (c.rate);
        const size_t settle = size_t (1.5 * c.rate), measure = size_t (0.2 * c.rate);
        const auto r = run (bank, sine (c.amplitude, c.f, c.rate, settle + measure), 32);

        const double ratio = c.f / 50.0, weight = ratio * ratio / (1.0 + ratio * ratio);
        const double expected = c.amplitude * c.amplitude / 2.0 * weight * weight;
        double worst = 0.0;
        for (size_t i = settle; i < r.energy.size(); ++i)
            worst = std::max (worst, std::abs (r.energy[i] - expected));
        EXPECT_LE (worst, 1e-4) << c.f << " Hz at " << c.rate << ": expected " << expected;
    }
}

TEST (DetectorBank, SliceSizeDoesNotChangeTheOutput)
{
    std::mt19937 rng (7);
    std::normal_distribution<double> noise (0.0, 0.3);
    std::vector<S_Sample> signal (5000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = S_Sample { noise (rng) + std::sin (0.01 * double (i)), noise (rng) };

    std::vector<BankOutput<S_Sample>> runs;
    for (int slice : { 1, 7, 32 })
    {
        DetectorBank<S_Sample> bank;
        bank.prepare (44100.0);
        runs.push_back (run (bank, signal, slice));
    }
    for (size_t k = 1; k < runs.size(); ++k)
    {
        EXPECT_EQ (runs[k].energy, runs[0].energy) << "run " << k;
        EXPECT_EQ (runs[k].delayedInput, runs[0].delayedInput) << "run " << k;
    }
}

TEST (DetectorBank, StereoChannelsAreTwoIndependentBanks)
{
    const auto left = sine (0.8, 300.0, 48000.0, 4000), right = sine (0.2, 7000.0, 48000.0, 4000);
    std::vector<S_Sample> both (left.size());
    for (size_t i = 0; i < both.size(); ++i)
        both[i] = S_Sample { left[i], right[i] };

    DetectorBank<S_Sample> stereo;
    DetectorBank<double> monoLeft, monoRight;
    stereo.prepare (48000.0);
    monoLeft.prepare (48000.0);
    monoRight.prepare (48000.0);
    const auto s = run (stereo, both, 32);
    const auto l = run (monoLeft, left, 32);
    const auto r = run (monoRight, right, 32);
    for (size_t i = 0; i < both.size(); ++i)
    {
        ASSERT_DOUBLE_EQ (s.energy[i].left, l.energy[i]) << i;
        ASSERT_DOUBLE_EQ (s.energy[i].right, r.energy[i]) << i;
    }
}

TEST (DetectorBank, ResetSilencesEveryState)
{
    DetectorBank<double> bank;
    bank.prepare (48000.0);
    run (bank, sine (1.0, 500.0, 48000.0, 3000), 32);
    bank.reset();
    const auto r = run (bank, std::vector<double> (2000, 0.0), 32);
    for (size_t i = 0; i < r.energy.size(); ++i)
    {
        ASSERT_EQ (r.energy[i], 0.0) << i;
        ASSERT_EQ (r.delayedInput[i], 0.0) << i;
    }
}

namespace
{
    // The bank's definition run plainly over a whole signal: each section over every sample
    // before the next, the faster bands' energies and the input delayed by index.
    BankOutput<double> plainDefinition (double rate, const std::vector<double>& x)
    {
        DetectorBank<double> r;  // its freshly designed records serve as the sections
        r.prepare (rate);
        const size_t n = x.size();
        std::vector<double> rest = x;
        for (auto& v : rest)
            v = r.bandSplit[0].processSample (v);

        std::vector<double> bands[4];
        for (int k = 3; k >= 1; --k)
        {
            bands[k] = rest;
            for (auto& v : bands[k])
                v = r.bandSplit[size_t (2 * k)].processSample (v);
            for (auto& v : rest)
                v = r.bandSplit[size_t (2 * k - 1)].processSample (v);
        }
        bands[0] = rest;

        std::vector<double> energy[4];
        for (int k = 0; k < 4; ++k)
        {
            auto& splitter = r.phaseSplitters[size_t (k)];
            std::vector<double> in = bands[k], quad (n, 0.0);
            for (size_t i = 1; i < n; ++i)
                quad[i] = bands[k][i - 1];
            for (int stage = 0; stage < 4; ++stage)
            {
                for (auto& v : in)
                    v = splitter.sections[size_t (2 * stage)].processSample (v);
                for (auto& v : quad)
                    v = splitter.sections[size_t (2 * stage + 1)].processSample (v);
            }
            for (size_t i = 0; i < n; ++i)
                energy[k].push_back (r.energySmoothers[size_t (k)].processSample ((in[i] * in[i] + quad[i] * quad[i]) * 0.5));
        }

        const auto lengths = DetectorBank<double>::alignmentLengths (rate);
        auto late = [&] (const std::vector<double>& v, size_t i, uint32_t by) { return i >= by ? v[i - by] : 0.0; };
        BankOutput<double> result;
        for (size_t i = 0; i < n; ++i)
        {
            result.energy.push_back (((energy[0][i] + late (energy[1], i, lengths[1])) + late (energy[2], i, lengths[2]))
                                     + late (energy[3], i, lengths[3]));
            result.delayedInput.push_back (late (x, i, lengths[0]));
        }
        return result;
    }

    struct Road
    {
        VectorRoad road;
        const char* name;
    };
    const Road roads[] = { { VectorRoad::baseline, "two-lane road" }, { VectorRoad::avx, "AVX road" },
                           { VectorRoad::avx512, "AVX-512 road" } };

    // The wide roads use fused multiply-adds and so round differently from the two-lane road,
    // which runs the definition's own operations. Each rounding is within 2⁻⁵³ of its result;
    // the 50 Hz high-pass and the lowest crossover, their poles close to z = 1 at the higher
    // rates, magnify it, and a slow smoother that has not yet risen (its first 15 ms) holds a
    // small fraction of the energy it has been fed, so its difference is measured against that:
    // |a − b| ≤ 1e-12 · max (b, the input's mean square). Measured: below 1e-14.
    constexpr double wideRoadTolerance = 1e-12;

    double meanSquare (const std::vector<double>& x)
    {
        double sum = 0.0;
        for (double v : x)
            sum += v * v;
        return x.empty() ? 0.0 : sum / (double) x.size();
    }

    // The largest |a − b| / max (b, scale); 0 when the two agree bit for bit.
    double worstRelativeDifference (const std::vector<double>& a, const std::vector<double>& b, double scale)
    {
        double worst = a.size() == b.size() ? 0.0 : HUGE_VAL;
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            if (a[i] != b[i])
                worst = std::max (worst, std::abs (a[i] - b[i]) / std::max (b[i], scale));
        return worst;
    }

    // Bit for bit on the two-lane road, within the tolerance on a wide one; scale is the mean
    // square of the input.
    void expectEnergiesMatch (VectorRoad road, const std::vector<double>& got, const std::vector<double>& expected,
                              double scale, const char* what)
    {
        const double worst = worstRelativeDifference (got, expected, scale);
        if (road == VectorRoad::baseline)
            EXPECT_EQ (worst, 0.0) << what;
        else
            EXPECT_LE (worst, wideRoadTolerance) << what;
    }
}

TEST (DetectorBank, EveryRoadOfAPairGivesThePlainDefinition)
{
    // Two stereo banks (four channels) and two mono banks, the second bank at another rate, in
    // slices of varying size: every lane of the two-lane road equals the definition run plainly
    // on that channel alone, bit for bit; every lane of a wide road comes within the tolerance
    // of it, and a channel gives the same bits on every wide road, its bank mono or stereo.
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    // 1025 samples: the 44.1 kHz bank's band delays (554 to 687 samples) wrap within a slice.
    const int slices[] = { 32, 1, 7, 32, 5, 32, 32, 17, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
                           32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 3, 32, 32 };
    const double rates[] = { 384000.0, 44100.0 };
    std::vector<double> channels[4];
    for (auto& c : channels)
        for (int slice : slices)
            for (int i = 0; i < slice; ++i)
                c.push_back (dist (rng) * (i % 3 == 0 ? 1.0 : 0.1));

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        // Every wide road gives a channel the same bits, whatever road its bank takes.
        const auto stereoRoad = DetectorBank<S_Sample>::pairRoad (road.road);
        const auto monoRoad = DetectorBank<double>::pairRoad (road.road);
        const bool bothWide = stereoRoad != VectorRoad::baseline && monoRoad != VectorRoad::baseline;
        const bool bothBaseline = stereoRoad == VectorRoad::baseline && monoRoad == VectorRoad::baseline;
        if (stereoRoad != road.road)
            std::printf ("Stereo pairs on the %s are not tested: this processor or build lacks it.\n", road.name);

        std::vector<BankOutput<double>> stereo (4), mono (2);
        DetectorBank<S_Sample> s0, s1;
        DetectorBank<double> m0, m1;
        s0.prepare (rates[0]);
        s1.prepare (rates[1]);
        m0.prepare (rates[0]);
        m1.prepare (rates[1]);
        size_t start = 0;
        for (int slice : slices)
        {
            SampleChunk<S_Sample> in[2];
            SampleChunk<double> monoIn[2];
            for (int b = 0; b < 2; ++b)
            {
                in[b].count = monoIn[b].count = slice;
                for (int i = 0; i < slice; ++i)
                {
                    in[b][i] = { channels[2 * b][start + size_t (i)], channels[2 * b + 1][start + size_t (i)] };
                    monoIn[b][i] = channels[2 * b][start + size_t (i)];
                }
            }
            auto out0 = SampleChunk<S_Sample>::zeroedLike (in[0]), out1 = out0;
            auto monoOut0 = SampleChunk<double>::zeroedLike (monoIn[0]), monoOut1 = monoOut0;
            DetectorBank<S_Sample>::processPair (s0, in[0], out0, s1, in[1], out1, road.road);
            DetectorBank<double>::processPair (m0, monoIn[0], monoOut0, m1, monoIn[1], monoOut1, road.road);
            for (int i = 0; i < slice; ++i)
            {
                const SampleChunk<S_Sample>* outs[] = { &out0, &out1 };
                for (int b = 0; b < 2; ++b)
                {
                    stereo[size_t (2 * b)].energy.push_back (outs[b]->samples[i].left);
                    stereo[size_t (2 * b + 1)].energy.push_back (outs[b]->samples[i].right);
                    mono[size_t (b)].energy.push_back ((b == 0 ? monoOut0 : monoOut1)[i]);
                    // The pair leaves its inputs as they were.
                    ASSERT_EQ (in[b][i].left, channels[2 * b][start + size_t (i)]);
                    ASSERT_EQ (in[b][i].right, channels[2 * b + 1][start + size_t (i)]);
                    ASSERT_EQ (monoIn[b][i], channels[2 * b][start + size_t (i)]);
                }
            }
            start += size_t (slice);
        }

        for (int c = 0; c < 4; ++c)
        {
            const auto expected = plainDefinition (rates[c / 2], channels[c]);
            SCOPED_TRACE ("stereo channel " + std::to_string (c));
            expectEnergiesMatch (road.road, stereo[size_t (c)].energy, expected.energy, meanSquare (channels[c]), "stereo");
        }
        for (int b = 0; b < 2; ++b)
        {
            const auto expected = plainDefinition (rates[b], channels[2 * b]);
            SCOPED_TRACE ("mono bank " + std::to_string (b));
            expectEnergiesMatch (road.road, mono[size_t (b)].energy, expected.energy, meanSquare (channels[2 * b]), "mono");
            if (bothWide || bothBaseline)
            {
                EXPECT_EQ (mono[size_t (b)].energy, stereo[size_t (2 * b)].energy) << "the same channel, mono and stereo";
            }
        }
    }
}

namespace
{
    // Two banks through processPair, slice by slice, against the same two banks run alone.
    template <typename T>
    void expectPairRunsEachBankAlone (double firstRate, double secondRate, VectorRoad road)
    {
        std::mt19937 rng (3);
        std::uniform_real_distribution<double> dist (-1.0, 1.0);
        auto noiseSample = [&] {
            const double left = dist (rng), right = dist (rng);
            if constexpr (std::is_same<T, double>::value)
                return left * right;
            else
                return T { left, right };
        };

        DetectorBank<T> first, second, firstAlone, secondAlone;
        first.prepare (firstRate);
        firstAlone.prepare (firstRate);
        second.prepare (secondRate);
        secondAlone.prepare (secondRate);

        // Both channels of a stereo bank, twice the same of a mono bank.
        const auto asDouble = [] (const T& v, int channel) {
            if constexpr (std::is_same<T, double>::value)
            {
                (void) channel;
                return v;
            }
            else
            {
                return channel == 0 ? v.left : v.right;
            }
        };
        std::vector<double> pairA, pairB, aloneA, aloneB, inputs;
        for (int slice : { 32, 1, 7, 32, 5, 32, 32 })
        {
            SampleChunk<T> a, b;
            a.count = b.count = slice;
            for (int i = 0; i < slice; ++i)
            {
                a[i] = noiseSample();
                b[i] = noiseSample();
                for (int c = 0; c < 2; ++c)
                {
                    inputs.push_back (asDouble (a[i], c));
                    inputs.push_back (asDouble (b[i], c));
                }
            }
            SampleChunk<T> aAlone = a, bAlone = b;
            const SampleChunk<T> aBefore = a, bBefore = b;
            auto outA = SampleChunk<T>::zeroedLike (a), outB = SampleChunk<T>::zeroedLike (b);
            auto outAAlone = outA, outBAlone = outB;

            DetectorBank<T>::processPair (first, a, outA, second, b, outB, road);
            firstAlone.process (aAlone, outAAlone);
            secondAlone.process (bAlone, outBAlone);

            // The same energies (within the wide roads' tolerance: a bank alone runs on the
            // two-lane road); the pair leaves its inputs as they were (its caller delays the
            // audio itself).
            for (int i = 0; i < slice; ++i)
            {
                pairA.push_back (asDouble (outA[i], 0));
                pairA.push_back (asDouble (outA[i], 1));
                pairB.push_back (asDouble (outB[i], 0));
                pairB.push_back (asDouble (outB[i], 1));
                aloneA.push_back (asDouble (outAAlone[i], 0));
                aloneA.push_back (asDouble (outAAlone[i], 1));
                aloneB.push_back (asDouble (outBAlone[i], 0));
                aloneB.push_back (asDouble (outBAlone[i], 1));
                ASSERT_EQ (a[i], aBefore[i]);
                ASSERT_EQ (b[i], bBefore[i]);
            }
        }
        const auto actual = DetectorBank<T>::pairRoad (road);
        expectEnergiesMatch (actual, pairA, aloneA, meanSquare (inputs), "first bank");
        expectEnergiesMatch (actual, pairB, aloneB, meanSquare (inputs), "second bank");
    }
}

TEST (DetectorBank, PairRunsEachBankAsAlone)
{
    // The second bank at another rate: each bank keeps its own coefficients and delays, on
    // every road the processor has.
    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        expectPairRunsEachBankAlone<double> (48000.0, 48000.0, road.road);
        expectPairRunsEachBankAlone<double> (44100.0, 384000.0, road.road);
        expectPairRunsEachBankAlone<S_Sample> (48000.0, 48000.0, road.road);
        expectPairRunsEachBankAlone<S_Sample> (384000.0, 44100.0, road.road);
    }
}

namespace
{
    // The same script on two trios of banks: one as the core runs them, the other settled after
    // every slice, as if each slice started from the records. Returns both trios' energies, and
    // then one more slice through each bank alone on the two-lane road, which shows the states
    // the records hold once settled.
    template <typename T>
    void expectPackedStatesGiveTheSameBitsAsSettling()
    {
        enum class Step { widest, avx, twoLane, alone, reset, prepare, otherPartner };
        struct Action
        {
            Step step;
            int slice;
        };
        const Action script[] = { { Step::widest, 32 },   { Step::widest, 7 },   { Step::widest, 1 },       { Step::avx, 32 },
                                  { Step::avx, 3 },       { Step::widest, 32 },  { Step::alone, 5 },        { Step::widest, 33 },
                                  { Step::otherPartner, 32 }, { Step::widest, 32 }, { Step::widest, 2 },     { Step::reset, 0 },
                                  { Step::avx, 32 },      { Step::prepare, 0 },  { Step::widest, 31 },      { Step::twoLane, 4 },
                                  { Step::otherPartner, 9 }, { Step::avx, 32 },  { Step::widest, 32 } };

        const auto sample = [] (double left, double right) {
            if constexpr (std::is_same<T, double>::value)
                return left - 0.5 * right;
            else
                return T { left, right };
        };
        const auto append = [] (std::vector<double>& to, const T& v) {
            if constexpr (std::is_same<T, double>::value)
                to.push_back (v);
            else
                to.insert (to.end(), { v.left, v.right });
        };

        struct Trio
        {
            DetectorBank<T> first, second, partner;
            std::vector<double> energies;
        };
        Trio kept, settled;
        for (Trio* t : { &kept, &settled })
        {
            t->first.prepare (96000.0);
            t->second.prepare (44100.0);
            t->partner.prepare (96000.0);
        }

        std::mt19937 rng (11);
        std::uniform_real_distribution<double> dist (-1.0, 1.0);
        for (const auto& action : script)
        {
            SampleChunk<T> a, b;
            a.count = b.count = action.slice;
            for (int i = 0; i < action.slice; ++i)
            {
                a[i] = sample (dist (rng), dist (rng));
                b[i] = sample (dist (rng), dist (rng));
            }
            for (Trio* t : { &kept, &settled })
            {
                auto aIn = a, bIn = b;
                auto outA = SampleChunk<T>::zeroedLike (a), outB = outA;
                switch (action.step)
                {
                    case Step::widest:
                        DetectorBank<T>::processPair (t->first, aIn, outA, t->second, bIn, outB, VectorRoad::avx512);
                        break;
                    case Step::avx:
                        DetectorBank<T>::processPair (t->first, aIn, outA, t->second, bIn, outB, VectorRoad::avx);
                        break;
                    case Step::twoLane:
                        DetectorBank<T>::processPair (t->first, aIn, outA, t->second, bIn, outB, VectorRoad::baseline);
                        break;
                    case Step::alone:
                        t->second.process (bIn, outB);
                        break;
                    case Step::reset:
                        t->first.reset();
                        break;
                    case Step::prepare:
                        t->second.prepare (192000.0);
                        break;
                    case Step::otherPartner:
                        DetectorBank<T>::processPair (t->first, aIn, outA, t->partner, bIn, outB, VectorRoad::avx512);
                        break;
                }
                if (t == &settled)
                {
                    t->first.settle();
                    t->second.settle();
                }
                for (int i = 0; i < action.slice; ++i)
                {
                    append (t->energies, outA[i]);
                    append (t->energies, outB[i]);
                }
            }
        }
        EXPECT_EQ (kept.energies, settled.energies);

        kept.first.settle();
        kept.second.settle();
        for (Trio* t : { &kept, &settled })
        {
            t->energies.clear();
            for (auto* bank : { &t->first, &t->second, &t->partner })
            {
                SampleChunk<T> x;
                x.count = 16;
                for (int i = 0; i < x.count; ++i)
                    x[i] = sample (0.25, -0.5);
                auto out = SampleChunk<T>::zeroedLike (x);
                bank->process (x, out);
                for (int i = 0; i < x.count; ++i)
                    append (t->energies, out[i]);
            }
        }
        EXPECT_EQ (kept.energies, settled.energies);
    }
}

TEST (DetectorBank, PackedStatesGiveTheSameBitsAsSettlingEverySlice)
{
    // Banks on a wide road keep their states packed between slices: a stereo pair on the
    // AVX-512 road, a stereo bank alone or a mono pair on the AVX road. The script has every
    // step that must settle or drop the packed states: the other roads, a single bank's own
    // process(), reset, prepare at another rate, and the first bank paired with another
    // partner. Where the processor lacks a road, the pair takes the next narrower one.
    if (DetectorBank<double>::pairRoad (VectorRoad::avx) == VectorRoad::baseline)
        std::printf ("Nothing is packed here: this processor or build has no wide road.\n");
    {
        SCOPED_TRACE ("stereo");
        expectPackedStatesGiveTheSameBitsAsSettling<S_Sample>();
    }
    {
        SCOPED_TRACE ("mono");
        expectPackedStatesGiveTheSameBitsAsSettling<double>();
    }
}
