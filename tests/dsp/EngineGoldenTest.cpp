// The engine's output, bit for bit, against fingerprints of the renders the engine gave before
// its kernels were rearranged for speed: every rearrangement that claims to keep the sound must
// keep these. A fingerprint is a hash of the output's bytes, so one flipped bit anywhere fails.
// The renders run on the two-lane vector road, which every machine has; the wider roads round
// differently, and the second test holds them within a tolerance of it.
// The cases cover every quality, shape and kind of channel mode, the solo, delta, wideband and
// exciter paths, a sidechain, a band that glides mid-render and a range that moves.
//
// Every case with a bell (and wideband, whose detector measures the bell's band) was taken again
// when the bell's section moved to its state-space form, and every case with a shelf, a flat top
// or the exciter when theirs did; the state-space form differs from the integrators by rounding
// only, and RunningBandFiltersTest holds that difference to a tolerance.
//
// Every case was taken again when the gain law went to one division and one square root per
// value, the bell's gain loop to one division per sample, the split shapes' cube roots to none,
// and the band filters took their outputs' gains into their state-space rows: the same functions
// to rounding, which DynamicBandCoreTest holds to a tolerance against a plainly written core.

#include "EngineFixture.h"

#include "dsp/DetectorBank.h"
#include "dsp/HalfbandStageWide.h"
#include "dsp/VectorRoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace engineTest;

namespace
{
    // Pink-ish noise with a burst of hiss in its second half and a sine under it, so the band
    // gain moves through the knee and back.
    StereoSignal testSignal (double rate, size_t length, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> white (-1.0, 1.0);
        StereoSignal s { Signal (length), Signal (length) };
        double lowL = 0.0, lowR = 0.0;
        for (size_t i = 0; i < length; ++i)
        {
            lowL = 0.97 * lowL + 0.1 * white (rng);
            lowR = 0.97 * lowR + 0.1 * white (rng);
            const double hiss = i > length / 2 && i < 3 * length / 4 ? 0.4 : 0.02;
            const double tone = 0.2 * std::sin (2.0 * pi * 440.0 * (double) i / rate);
            s.left[i] = lowL + hiss * white (rng) + tone;
            s.right[i] = lowR + hiss * white (rng) - tone;
        }
        return s;
    }

    uint64_t fingerprint (const Signal& a, const Signal& b = {})
    {
        uint64_t h = 1469598103934665603ull;
        for (const auto* s : { &a, &b })
            for (const double v : *s)
            {
                uint64_t bits;
                std::memcpy (&bits, &v, sizeof bits);
                for (int k = 0; k < 8; ++k)
                {
                    h ^= (bits >> (8 * k)) & 0xff;
                    h *= 1099511628211ull;
                }
            }
        return h;
    }

    struct GoldenCase
    {
        const char* name;
        double rate;
        uint32_t quality;
        int32_t shape;
        uint32_t mode;     // channel mode; mono bus when monoBus
        bool monoBus;
        bool even, odd, solo, delta, wideband, sidechain, glide;
        uint64_t expected;
    };

    // The case's output: the mono bus's two halves, or the left and right of each stereo half.
    std::vector<Signal> render (const GoldenCase& c)
    {
        auto engine = makeEngine (c.rate, c.quality);
        engine->setStereoLayout (! c.monoBus);
        engine->setChannelMode (c.mode);
        designBand (*engine, c.shape, 6000.0, 6.0, 0.7);
        setRange (*engine, -12.0);
        onEachHalf (*engine, [&] {
            engine->setTiming (0.7);
            engine->setTargetSlope (2);
            engine->setExciter (c.even, c.odd, 1.5);
        });
        engine->setSoloAndDelta (c.solo, c.delta);
        engine->setWideband (c.wideband);
        engine->setBypass (false);

        const size_t length = (size_t) (0.25 * c.rate);
        const auto input = testSignal (c.rate, length, 7);
        const auto key = testSignal (c.rate, length, 11);

        if (c.monoBus)
        {
            const Signal firstHalf (input.left.begin(), input.left.begin() + (long) length / 2);
            const Signal secondHalf (input.left.begin() + (long) length / 2, input.left.end());
            const auto a = runMono (*engine, firstHalf);
            if (c.glide)
                designBand (*engine, c.shape, 900.0, 2.0, 1.5);
            return { a, runMono (*engine, secondHalf) };
        }

        auto half = [] (const StereoSignal& s, bool second) {
            const size_t mid = s.left.size() / 2;
            auto part = [&] (const Signal& x) {
                return second ? Signal (x.begin() + (long) mid, x.end()) : Signal (x.begin(), x.begin() + (long) mid);
            };
            return StereoSignal { part (s.left), part (s.right) };
        };
        const auto keyFirst = half (key, false), keySecond = half (key, true);
        const auto a = runStereo (*engine, half (input, false), c.sidechain ? &keyFirst : nullptr);
        if (c.glide)
        {
            designBand (*engine, c.shape, 900.0, 2.0, 1.5);
            setRange (*engine, -18.0);
        }
        const auto b = runStereo (*engine, half (input, true), c.sidechain ? &keySecond : nullptr);
        return { a.left, a.right, b.left, b.right };
    }

    uint64_t fingerprint (const std::vector<Signal>& parts)
    {
        if (parts.size() == 2)
            return fingerprint (parts[0], parts[1]);
        return fingerprint (parts[0], parts[1]) ^ (fingerprint (parts[2], parts[3]) * 31u);
    }

    // Sets the process's vector roads for the life of the object, then lifts the limit.
    struct RoadLimit
    {
        explicit RoadLimit (VectorRoad widest) { limitVectorRoads (widest); }
        ~RoadLimit() { limitVectorRoads (VectorRoad::avx512); }
    };

    constexpr uint32_t st = DspEngine::stereo, md = DspEngine::mono;

    const GoldenCase goldenCases[] = {
        // name                     rate    q  shape                  mode              mono   even   odd    solo   delta  wide   side   glide  expected
        { "ecoBell",               48000.0, 0, BandShape::bell,      st,               false, false, false, false, false, false, false, true,  0xe29893602437bfe3ull },
        { "preciseBell",           48000.0, 1, BandShape::bell,      st,               false, false, false, false, false, false, false, true,  0x71f1f3ba8ac3eb29ull },
        { "insaneBell",            48000.0, 2, BandShape::bell,      st,               false, false, false, false, false, false, false, true,  0x19e5080473023c2eull },
        { "insaneFlatTopExciter",  48000.0, 2, BandShape::flatTop,   st,               false, true,  true,  false, false, false, false, true,  0xbbfb756b5ebccf2cull },
        { "preciseLowShelfEven",   44100.0, 1, BandShape::lowShelf,  st,               false, true,  false, false, false, false, false, true,  0xdbcb760a4ab45b89ull },
        { "preciseHighShelfOdd",   44100.0, 1, BandShape::highShelf, DspEngine::sumDiff, false, false, true, false, false, false, false, false, 0xac662302f60e2b97ull },
        { "ecoBellSolo",           48000.0, 0, BandShape::bell,      st,               false, true,  false, true,  false, false, false, false, 0x99b5278da969d24full },
        { "ecoFlatTopSolo",        48000.0, 0, BandShape::flatTop,   DspEngine::dualMono, false, false, false, true, false, false, false, false, 0x8195c2bb7f591b91ull },
        { "preciseShelfSolo",      48000.0, 1, BandShape::highShelf, st,               false, false, false, true,  false, false, false, false, 0x3ef1e1026588e4f8ull },
        { "ecoBellDelta",          48000.0, 0, BandShape::bell,      st,               false, false, true,  false, true,  false, false, false, 0x5b71fb158ad8481aull },
        { "insaneWideband",        96000.0, 2, BandShape::bell,      st,               false, true,  true,  false, false, true,  false, false, 0xd342d949556263d7ull },
        { "preciseSidechain",      96000.0, 1, BandShape::flatTop,   st,               false, false, false, false, false, false, true,  false, 0x235c0e923792c0fbull },
        { "ecoFactorOne",          96000.0, 0, BandShape::lowShelf,  st,               false, false, false, false, false, false, false, true,  0xa0f403c755fc10d9ull },
        { "monoBusBell",           48000.0, 2, BandShape::bell,      md,               true,  true,  true,  false, false, false, false, true,  0x9f83d039d2ab2ea5ull },
        { "monoModeFlatTop",       44100.0, 1, BandShape::flatTop,   md,               false, false, false, false, false, false, false, true,  0x68f387518a786646ull },
        { "sumModeShelf",          48000.0, 0, BandShape::lowShelf,  DspEngine::sum,   false, true,  false, false, false, false, false, false, 0xa3c0f3b91a5bd5ecull },
        { "rightModeBellSolo",     48000.0, 1, BandShape::bell,      DspEngine::right, false, false, false, true,  false, false, false, false, 0x914d44f8b04c7881ull },
    };
}

TEST (EngineGolden, EveryPathRendersTheSameBitsAsBefore)
{
    // On the two-lane road, which every machine has: the wide roads round differently (the next
    // test holds them to it).
    const RoadLimit baseline (VectorRoad::baseline);
    for (const auto& c : goldenCases)
    {
        SCOPED_TRACE (c.name);
        const uint64_t got = fingerprint (render (c));
        EXPECT_EQ (got, c.expected) << c.name << " 0x" << std::hex << got << "ull";
    }
}

TEST (EngineGolden, WideRoadsRenderEveryPathWithinRoundingOfTheTwoLaneRoad)
{
    // The detector banks and the half-band filters on the widest road this processor has, with
    // fused multiply-adds, against the same render on the two-lane road. The difference is
    // rounding, magnified where the detector's high-pass and lowest crossover (poles close to
    // z = 1 at the higher rates) and the gain law pass it on: every output sample stays within
    // 5e-12 of the render's peak (measured: 1.7e-12, wideband at Insane), and of the samples
    // within 120 dB of the peak, rounded to float32 as most hosts take them, at most 15 in a
    // million change at all (measured: 9). Every wide road gives the same bits: each lane runs
    // the same operations on all of them.
    constexpr double tolerance = 5e-12;
    constexpr double changedPerMillion = 15.0;
    if (DetectorBank<S_Sample>::pairRoad() == VectorRoad::baseline && ! halfbandwide::usable())
        GTEST_SKIP() << "this processor or build has no wide road";
    const bool twoWideRoads = DetectorBank<S_Sample>::pairRoad() == VectorRoad::avx512 && halfbandwide::usable();

    size_t samples = 0, changed = 0;
    for (const auto& c : goldenCases)
    {
        SCOPED_TRACE (c.name);
        std::vector<Signal> narrow;
        {
            const RoadLimit baseline (VectorRoad::baseline);
            narrow = render (c);
        }
        const auto wide = render (c);
        if (twoWideRoads)
        {
            const RoadLimit avx (VectorRoad::avx);
            EXPECT_EQ (render (c), wide) << "the AVX road against the AVX-512 road";
        }
        ASSERT_EQ (wide.size(), narrow.size());

        double peak = 0.0;
        for (const auto& part : narrow)
            for (const double v : part)
                peak = std::max (peak, std::abs (v));

        double worst = 0.0;
        for (size_t p = 0; p < wide.size(); ++p)
        {
            ASSERT_EQ (wide[p].size(), narrow[p].size());
            for (size_t i = 0; i < wide[p].size(); ++i)
            {
                const double a = wide[p][i], b = narrow[p][i];
                worst = std::max (worst, std::abs (a - b));
                if (std::abs (b) >= 1e-6 * peak)
                {
                    ++samples;
                    if ((float) a != (float) b)
                        ++changed;
                }
            }
        }
        EXPECT_LE (worst, tolerance * peak) << "worst difference " << worst << " against a peak of " << peak;
    }
    EXPECT_LE ((double) changed, changedPerMillion * 1e-6 * (double) samples) << changed << " of " << samples << " float32 samples differ";
}
