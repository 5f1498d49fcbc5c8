#include "dsp/BandFilterDesign.h"
#include "dsp/DynamicBandCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace
{
    using Complex = std::complex<long double>;
    constexpr long double pi = 3.14159265358979323846264338327950288L;
    constexpr double rate = 88200.0;   // the internal rate at 44.1 kHz and a factor of 2

    double fromDb (double db) { return std::pow (10.0, db / 20.0); }
    double toDb (double gain) { return 20.0 * std::log10 (gain); }

    struct Band
    {
        int32_t shape = BandShape::bell;
        double frequency = 1000.0;
        double width = 1.0;
        double shelfQ = 1.0;
        double rangeDb = -18.0;
        double timing = 1.0;
    };

    // A core prepared at the internal rate, reset, with its band and gain law set as the
    // parameter mapping would set them.
    template <typename T>
    std::unique_ptr<DynamicBandCore<T>> makeCore (const Band& band)
    {
        auto core = std::make_unique<DynamicBandCore<T>>();
        core->prepare (rate);
        core->designBand (band.shape, band.frequency / rate, band.width, band.shelfQ);
        designSlopeWeighting (core->filters, 0);
        core->setRange (fromDb (band.rangeDb));
        core->setTiming (band.timing);
        core->reset();
        return core;
    }

    // Runs main and detector streams through the core in slices; afterSlice sees the core after
    // each slice and the index of the slice's last sample.
    template <typename T>
    std::vector<T> run (DynamicBandCore<T>& core, const std::vector<T>& main, std::common_type_t<const std::vector<T>*> detector,
                        int slice = 32, const std::function<void (size_t)>& afterSlice = {})
    {
        std::vector<T> out (main.size());
        for (size_t done = 0; done < main.size(); done += (size_t) slice)
        {
            SampleChunk<T> chunk, side;
            chunk.count = side.count = (int32_t) std::min<size_t> ((size_t) slice, main.size() - done);
            for (int i = 0; i < chunk.count; ++i)
            {
                chunk[i] = main[done + (size_t) i];
                side[i] = detector != nullptr ? (*detector)[done + (size_t) i] : main[done + (size_t) i];
            }
            if (detector != nullptr)
                core.processCore (chunk, side);
            else
                core.processCore (chunk, chunk);
            for (int i = 0; i < chunk.count; ++i)
                out[done + (size_t) i] = chunk[i];
            if (afterSlice)
                afterSlice (done + (size_t) chunk.count - 1);
        }
        return out;
    }

    std::vector<double> sine (double amplitude, double frequency, size_t length, size_t start = 0)
    {
        std::vector<double> x (length);
        for (size_t i = 0; i < length; ++i)
            x[i] = amplitude * (double) std::sin (2.0L * pi * frequency * (long double) (i + start) / rate);
        return x;
    }

    std::vector<double> noise (size_t length, unsigned seed, double amplitude = 0.5)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> dist (-amplitude, amplitude);
        std::vector<double> x (length);
        for (auto& v : x)
            v = dist (rng);
        return x;
    }

    std::vector<double> operator+ (std::vector<double> a, const std::vector<double>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            a[i] += b[i];
        return a;
    }

    // The amplitude at a frequency over a window holding a whole number of its periods.
    double amplitudeAt (const std::vector<double>& x, double frequency, size_t start, size_t count)
    {
        Complex sum = 0.0L;
        for (size_t i = start; i < start + count; ++i)
            sum += (long double) x[i] * std::polar (1.0L, -2.0L * pi * frequency * (long double) i / rate);
        return (double) (2.0L * std::abs (sum) / (long double) count);
    }

    // The complex response of an impulse response at a frequency, by a naive DFT.
    Complex responseAt (const std::vector<double>& h, double frequency)
    {
        const Complex step = std::polar (1.0L, -2.0L * pi * frequency / rate);
        Complex phasor = 1.0L, sum = 0.0L;
        for (double v : h)
        {
            sum += (long double) v * phasor;
            phasor *= step;
        }
        return sum;
    }

    // The analog prototypes of the band shapes at a band gain g, evaluated where the bilinear
    // transform prewarped at the band frequency maps a digital frequency.
    struct Reference
    {
        Band band;
        bool solo;
        bool wideband;

        long double quality() const
        {
            if (band.shape == BandShape::lowShelf || band.shape == BandShape::highShelf)
                return band.shelfQ;
            const long double fc = std::clamp (band.frequency, 100.0, 10000.0);
            const long double erb = 24.7L + 0.108L * fc;
            const long double k = band.shape == BandShape::bell ? pi / 2.0L : pi / 3.0L;
            return fc / (erb * band.width) * k;
        }

        Complex at (double frequency, long double g) const
        {
            if (wideband && ! solo)
                return g;

            const long double q = quality();
            const long double warp = 1.0L / std::tan (pi * band.frequency / rate);
            const Complex s (0.0L, warp * std::tan (pi * frequency / rate));
            const long double h = std::cbrt (g);

            switch (band.shape)
            {
                case BandShape::bell:
                {
                    const Complex b = (s / q) / (s * s + s / q + 1.0L);
                    return solo ? g * b : 1.0L / (1.0L + (1.0L / g - 1.0L) * b);
                }
                case BandShape::lowShelf:
                case BandShape::highShelf:
                {
                    const Complex d = (s + 1.0L) * (s * s + s / q + 1.0L);
                    const long double m = 1.0L + 1.0L / q;
                    if (band.shape == BandShape::lowShelf)
                        return solo ? g / d : (g + h * h * m * s + h * m * s * s + s * s * s) / d;
                    return solo ? g * s * s * s / d : (1.0L + h * m * s + h * h * m * s * s + g * s * s * s) / d;
                }
                default:
                {
                    const Complex u = q * (s * s + 1.0L) / s;
                    const Complex d = (u + 1.0L) * (u * u + u + 1.0L);
                    return solo ? g / d : (g + 2.0L * h * h * u + 2.0L * h * u * u + u * u * u) / d;
                }
            }
        }
    };
}

//==============================================================================
TEST (DynamicBandCore, KneeLawReducesByTheRatioOnly)
{
    DynamicBandCore<double> core;

    core.setRange (1.0);
    EXPECT_NEAR (core.kneeStart, 0.7079457843841379, 1e-16);
    EXPECT_NEAR (core.kneeWidth, 0.2920542156158621, 1e-16);
    EXPECT_NEAR (core.kneeEnd, 1.2350123766283891, 1e-15);
    EXPECT_NEAR (core.gainForRatio (1.0), 0.9650511545259688, 1e-15);
    EXPECT_NEAR (toDb (core.gainForRatio (1.0)), -0.3090, 5e-5);
    EXPECT_EQ (core.gainForRatio (0.5), 1.0);
    EXPECT_EQ (core.gainForRatio (0.0), 1.0);

    core.setRange (fromDb (-18.0));
    EXPECT_NEAR (core.gainForRatio (1.0), 0.1258925412, 1e-10);

    // The polynomial reaches 1 with zero slope at 231/128.
    const double end = 1.8046875, d = 1e-6;
    EXPECT_NEAR (DynamicBandCore<double>::kneePolynomial (end), 1.0, 1e-15);
    EXPECT_NEAR ((DynamicBandCore<double>::kneePolynomial (end + d) - DynamicBandCore<double>::kneePolynomial (end - d)) / (2 * d), 0.0, 1e-9);

    // g·r is continuous at both knee ends, with slope 1 into the knee and 0 out of it.
    for (double rangeDb : { 0.0, -6.0, -18.0 })
    {
        SCOPED_TRACE (rangeDb);
        core.setRange (fromDb (rangeDb));
        auto out = [&] (double r) { return core.gainForRatio (r) * r; };
        const double s = core.kneeStart, e = core.kneeEnd;
        EXPECT_EQ (core.gainForRatio (s), 1.0);
        EXPECT_NEAR (core.gainForRatio (e), core.ceiling / e, 1e-15);
        EXPECT_NEAR (out (s - 1e-12), out (s + 1e-12), 1e-11);
        EXPECT_NEAR (out (e - 1e-12), out (e + 1e-12), 1e-11);
        EXPECT_NEAR ((out (s + d) - out (s)) / d, 1.0, 1e-5);
        EXPECT_NEAR ((out (e) - out (e - d)) / d, 0.0, 1e-5);
        // The band never leaves the ceiling, and more band never means less output.
        for (double r = 1.0 / 256.0; r <= 1.0; r += 1.0 / 256.0)
        {
            ASSERT_LE (core.gainForRatio (r), 1.0);
            ASSERT_LE (out (r), core.ceiling * (1.0 + 1e-15)) << "at r " << r;
            ASSERT_GE (out (r), out (r - 1.0 / 256.0)) << "at r " << r;
        }

    }
}

TEST (DynamicBandCore, GainLawFromEnergiesStaysWithinRoundingOfThePlainLaw)
{
    // The core takes ratio and gain from the two energies with one division and one square root
    // (gainsForEnergies), where the plain law divides for the ratio, for the knee's position and
    // by the ratio. Both are the same function of the energies: ratio and gain agree within
    // 1e-14 relative (a few units in the last place; the largest difference is printed), at the
    // knee's ends, at the energy floor, for silence and for energies from 1e-12 to 1e4.
    auto plainRatio = [] (double band, double whole) {
        return std::min (1.0, std::sqrt (std::max (0.0, band / std::max (1e-8, whole))));
    };
    std::mt19937 rng (17);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    double worstRatio = 0.0, worstGain = 0.0;
    for (const double rangeDb : { 0.0, -6.0, -18.0, -30.0 })
    {
        SCOPED_TRACE (rangeDb);
        DynamicBandCore<S_Sample> core;
        core.setRange (fromDb (rangeDb));
        const double s = core.kneeStart, e = core.kneeEnd;

        std::vector<std::pair<double, double>> energies { { 0.0, 0.0 }, { 0.0, 1.0 }, { 1e-9, 0.0 }, { 2.0, 1.0 }, { -1.0, 1.0 },
                                                          { 1.0, 1.0 }, { 1e-12, 1e-12 }, { 1e4, 1e4 } };
        for (const double r : { s, std::nextafter (s, 0.0), std::nextafter (s, 1.0), 0.5 * (s + e), e, 0.999999 })
            for (const double w : { 1.0, 1e-6, 3e3 })
                energies.push_back ({ r * r * w, w });
        for (int i = 0; i < 20000; ++i)
        {
            const double w = std::pow (10.0, 4.0 - 16.0 * unit (rng));
            const double r = i % 2 == 0 ? unit (rng) : s + (1.0 - s) * unit (rng);
            energies.push_back ({ r * r * w, w });
        }

        for (const auto& [band, whole] : energies)
        {
            S_Sample ratio;
            const S_Sample g = core.gainsForEnergies (S_Sample (band), S_Sample (whole), ratio);
            const double r = plainRatio (band, whole), expected = core.gainForRatio (r);
            ASSERT_LE (std::abs (ratio.left - r), 1e-14 * r) << band << " / " << whole;
            ASSERT_LE (std::abs (g.left - expected), 1e-14 * expected) << band << " / " << whole;
            worstRatio = r > 0.0 ? std::max (worstRatio, std::abs (ratio.left - r) / r) : worstRatio;
            worstGain = std::max (worstGain, std::abs (g.left - expected) / expected);
        }
    }
    std::printf ("largest relative difference from the plain law: ratio %.3g, gain %.3g\n", worstRatio, worstGain);

    // A band that is not a number or infinite: no reduction, or the ceiling's.
    DynamicBandCore<S_Sample> core;
    core.setRange (fromDb (-12.0));
    S_Sample ratio;
    const S_Sample g = core.gainsForEnergies (S_Sample (std::nan (""), HUGE_VAL), S_Sample (1.0), ratio);
    EXPECT_EQ (g.left, 1.0);
    EXPECT_EQ (ratio.left, 0.0);
    EXPECT_EQ (ratio.right, 1.0);
    EXPECT_EQ (g.right, core.gainForRatio (1.0));
}

TEST (DynamicBandCore, WideGainLawMatchesTheTwoLaneLawBitForBit)
{
    // The core takes the ratios and gains of a whole slice from the four- or eight-lane kernel
    // where the processor has AVX or AVX-512. Per value each must give exactly what the two-lane
    // law gives: at the knee's edges, at the energy floor, for silence, for NaN, for an infinite
    // band and for random energies, at several ranges, and for counts that leave a tail.
    using Kernel = void (*) (const double*, const double*, double*, double*, int, const gainlawwide::Law&) noexcept;
    struct Road { Kernel kernel; bool usable; const char* name; };
    const Road roads[] = { { gainlawwide::ratiosAndGains, gainlawwide::usable(), "AVX road" },
                           { gainlawwide512::ratiosAndGains, gainlawwide512::usable(), "AVX-512 road" } };

    std::mt19937 rng (21);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        if (! road.usable)
        {
            std::printf ("The gain law on the %s is not tested: this processor or build lacks it.\n", road.name);
            continue;
        }
        for (const double rangeDb : { -18.0, -8.0, 0.0 })
        {
            DynamicBandCore<S_Sample> core;
            core.setRange (fromDb (rangeDb));
            const double s = core.kneeStart, e = core.kneeEnd;

            std::vector<double> band, whole;
            for (const double r : { 0.0, s, std::nextafter (s, 0.0), e, std::nextafter (e, 2.0), 1.0, 0.5 * (s + e) })
            {
                band.push_back (r * r);
                whole.push_back (1.0);
            }
            for (const auto& [b, w] : { std::pair (0.0, 0.0), std::pair (1e-9, 0.0), std::pair (2.0, 1.0),
                                        std::pair (std::nan (""), 1.0), std::pair (0.5, std::nan ("")), std::pair (-1.0, 1.0),
                                        std::pair (HUGE_VAL, 1.0), std::pair (1e-305, 1e-8) })
            {
                band.push_back (b);
                whole.push_back (w);
            }
            for (int i = 0; i < 200; ++i)
            {
                const double w = std::pow (10.0, -9.0 * unit (rng));
                band.push_back (w * unit (rng));
                whole.push_back (w);
            }

            for (const int count : { (int) band.size(), 15, 7, 2, 1 })
            {
                std::vector<double> ratios (band.size()), gains (band.size());
                const gainlawwide::Law law { core.kneeStart, core.kneeWidth, core.kneeInverseWidth, core.kneeEnd, core.ceiling,
                                             kneeCoefficients };
                road.kernel (band.data(), whole.data(), ratios.data(), gains.data(), count, law);
                for (int i = 0; i < count; ++i)
                {
                    S_Sample r;
                    const S_Sample g = core.gainsForEnergies (S_Sample (band[(size_t) i]), S_Sample (whole[(size_t) i]), r);
                    const auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };
                    EXPECT_TRUE (same (ratios[(size_t) i], r.left)) << "ratio " << i << " at range " << rangeDb;
                    EXPECT_TRUE (same (gains[(size_t) i], g.left)) << "gain " << i << " at range " << rangeDb;
                }
            }
        }
    }
}

TEST (DynamicBandCore, WideRoadsAgreeBitForBitAndStayWithinRoundingOfTheTwoLaneRoad)
{
    // The core's kernels (the bell's gain loop, the band filters, the smoothers) take the AVX or
    // AVX-512 road where the processor has it, with fused multiply-adds in their recursions. Side
    // by side with a core held to the two-lane road, every shape, stereo and mono, with the
    // exciter and solo, over slices of every length, a level that jumps (the smoothers change
    // speed) and a band that moves mid-stream: the two wide roads give the same output and
    // display values bit for bit, and each stays within 1e-12 of the two-lane road's peak (about
    // 3e-13 seen), its display values within 1e-12 of the two-lane road's, and its float32
    // output values differ from the two-lane road's in at most 5 samples per million (none seen).
    struct Road { VectorRoad road; bool usable; const char* name; };
    const Road roads[] = { { VectorRoad::avx, corewide::usable(), "AVX road" },
                           { VectorRoad::avx512, corewide512::usable(), "AVX-512 road" } };
    const auto same = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof a) == 0; };

    std::mt19937 rng (46);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<S_Sample> stereo;
    std::vector<double> mono;
    std::vector<int> slices;
    for (int n = 1, total = 0; total < 6000; total += n, n = n % 32 + 1)
        slices.push_back (n);
    for (size_t i = 0; i < 6000; ++i)
    {
        const double level = (i / 1500) % 2 == 0 ? 0.8 : 0.002;
        stereo.push_back (S_Sample (level * noise (rng), level * (0.5 * noise (rng) + 0.5 * std::sin (0.07 * (double) i))));
        mono.push_back (level * noise (rng));
    }

    // Runs cores on the roads side by side: how many values differ between the first two; between
    // the first and the last the largest difference of the output relative to the last's peak,
    // that of the display values, and how many output values differ as float32.
    struct Outcome { int differing = 0; double output = 0.0, display = 0.0; long long floatChanges = 0, compared = 0; };
    auto compare = [&] (auto sample, const Band& band, std::initializer_list<VectorRoad> onRoads, bool exciter, bool solo) {
        using T = decltype (sample);
        const std::vector<T>& input = [&] () -> const std::vector<T>& {
            if constexpr (std::is_same_v<T, S_Sample>)
                return stereo;
            else
                return mono;
        }();
        std::vector<std::unique_ptr<DynamicBandCore<T>>> cores;
        for (const VectorRoad road : onRoads)
        {
            cores.push_back (makeCore<T> (band));
            cores.back()->widest = road;
            cores.back()->evenHarmonics = cores.back()->oddHarmonics = exciter;
            cores.back()->soloOnly = solo;
        }
        auto& first = *cores.front();
        auto& second = *cores[1];
        auto& last = *cores.back();
        Outcome o;
        double peak = 0.0, largest = 0.0, largestDisplay = 0.0;
        size_t done = 0;
        for (const int n : slices)
        {
            if (done >= 3000 && done < 3000 + (size_t) n)
                for (auto& c : cores)
                    c->designBand (band.shape, 3.0 * band.frequency / rate, band.width, band.shelfQ);
            std::vector<SampleChunk<T>> chunks (cores.size());
            for (size_t k = 0; k < cores.size(); ++k)
            {
                chunks[k].count = n;
                for (int i = 0; i < n; ++i)
                    chunks[k][i] = input[done + (size_t) i];
                cores[k]->processCore (chunks[k], chunks[k]);
            }
            const auto& a = chunks.front();
            const auto& b = chunks[1];
            const auto& z = chunks.back();
            for (int i = 0; i < n; ++i)
            {
                o.differing += ! same (a[i], b[i]);
                for (int k = 0; k < sampleLanes<T>; ++k)
                {
                    const double got = asDoubles (&a[i])[k], expected = asDoubles (&z[i])[k];
                    peak = std::max (peak, std::abs (expected));
                    largest = std::max (largest, std::abs (got - expected));
                    o.floatChanges += (float) got != (float) expected;
                    ++o.compared;
                }
            }
            o.differing += ! same (first.getAppliedBandGain(), second.getAppliedBandGain())
                         + ! same (first.getDisplayBandGain(), second.getDisplayBandGain())
                         + ! same (first.getSmoothedRatio(), second.getSmoothedRatio());
            largestDisplay = std::max ({ largestDisplay, std::abs (first.getAppliedBandGain() - last.getAppliedBandGain()),
                                         std::abs (first.getDisplayBandGain() - last.getDisplayBandGain()),
                                         std::abs (first.getSmoothedRatio() - last.getSmoothedRatio()) });
            done += (size_t) n;
        }
        o.output = largest / peak;
        o.display = largestDisplay;
        return o;
    };

    double worst = 0.0, worstDisplay = 0.0;
    long long floatChanges = 0, compared = 0;
    for (const int32_t shape : { BandShape::bell, BandShape::lowShelf, BandShape::highShelf, BandShape::flatTop })
    {
        Band band;
        band.shape = shape;
        band.frequency = 2000.0;
        band.timing = 0.6;
        for (const bool exciter : { false, true })
        {
            for (const bool solo : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "shape " << shape << (exciter ? ", exciter" : "") << (solo ? ", solo" : ""));
                if (corewide::usable() && corewide512::usable())
                {
                    EXPECT_EQ (compare (S_Sample {}, band, { VectorRoad::avx, VectorRoad::avx512 }, exciter, solo).differing, 0) << "stereo";
                    EXPECT_EQ (compare (0.0, band, { VectorRoad::avx, VectorRoad::avx512 }, exciter, solo).differing, 0) << "mono";
                }
                for (const auto& road : roads)
                {
                    if (! road.usable)
                        continue;
                    SCOPED_TRACE (road.name);
                    for (const Outcome& o : { compare (S_Sample {}, band, { road.road, road.road, VectorRoad::baseline }, exciter, solo),
                                              compare (0.0, band, { road.road, road.road, VectorRoad::baseline }, exciter, solo) })
                    {
                        EXPECT_LT (o.output, 1e-12);
                        EXPECT_LT (o.display, 1e-12);
                        worst = std::max (worst, o.output);
                        worstDisplay = std::max (worstDisplay, o.display);
                        floatChanges += o.floatChanges;
                        compared += o.compared;
                    }
                }
            }
        }
    }
    EXPECT_LE ((double) floatChanges, 5e-6 * (double) compared) << floatChanges << " of " << compared;
    for (const auto& road : roads)
        if (! road.usable)
            std::printf ("The core on the %s is not tested: this processor or build lacks it.\n", road.name);
    std::printf ("largest difference of a wide road from the two-lane road: %.3g of the peak, %.3g in the display values; "
                 "float32 values changed in %lld of %lld samples\n",
                 worst, worstDisplay, floatChanges, compared);
}

TEST (DynamicBandCore, TheProcessRoadLimitHoldsEveryKernelToTheTwoLaneRoad)
{
    // Renders that must give the same bits on every machine limit the process to the two-lane
    // road. A core left free to take the widest road must then give exactly what a core held to
    // the two-lane road gives, in every shape, with the exciter, stereo and mono.
    struct Limit
    {
        Limit() { limitVectorRoads (VectorRoad::baseline); }
        ~Limit() { limitVectorRoads (VectorRoad::avx512); }
    };
    const auto same = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);

    auto differing = [&] (auto sample, const Band& band) {
        using T = decltype (sample);
        auto free = makeCore<T> (band), held = makeCore<T> (band);
        free->widest = VectorRoad::avx512;
        held->widest = VectorRoad::baseline;
        for (auto* c : { free.get(), held.get() })
            c->evenHarmonics = c->oddHarmonics = true;
        const Limit limit;
        int count = 0;
        for (int slice = 0; slice < 120; ++slice)
        {
            SampleChunk<T> a, b;
            a.count = b.count = slice % 32 + 1;
            for (int i = 0; i < a.count; ++i)
                for (int k = 0; k < sampleLanes<T>; ++k)
                    asDoubles (&a[i])[k] = asDoubles (&b[i])[k] = noise (rng) + 0.5 * std::sin (0.1 * (double) (slice * 32 + i));
            free->processCore (a, a);
            held->processCore (b, b);
            for (int i = 0; i < a.count; ++i)
                count += ! same (a[i], b[i]);
        }
        return count + ! same (free->getDisplayBandGain(), held->getDisplayBandGain());
    };

    for (const int32_t shape : { BandShape::bell, BandShape::lowShelf, BandShape::highShelf, BandShape::flatTop })
    {
        Band band;
        band.shape = shape;
        band.frequency = 2000.0;
        EXPECT_EQ (differing (S_Sample {}, band), 0) << "stereo, shape " << shape;
        EXPECT_EQ (differing (0.0, band), 0) << "mono, shape " << shape;
    }
}

TEST (DynamicBandCore, CubeRootsOfGainsAreExactToRounding)
{
    // The split shapes weight their parts with g^(1/3). Over every gain the core can produce
    // (and far beyond) the result is the true cube root to within a unit in the last place;
    // values no gain takes go to pow and behave like it.
    std::mt19937 rng (9);
    std::uniform_real_distribution<double> gain (fromDb (-18.5), fromDb (0.5)), decades (-12.0, 12.0);
    for (int i = 0; i < 40000; ++i)
    {
        const double a = gain (rng), b = i % 2 == 0 ? gain (rng) : std::pow (10.0, decades (rng));
        const S_Sample h = coreDetail::cubeRoots (S_Sample (a, b));
        for (const auto& [g, root] : { std::pair (a, h.left), std::pair (b, h.right) })
        {
            const long double exact = std::cbrt ((long double) g);
            const double unit = std::nextafter (root, HUGE_VAL) - root;
            ASSERT_LE (std::abs ((long double) root - exact), (long double) unit) << g;
        }
    }

    for (const double g : { 0.0, 1e-300, 1e300, -0.5, HUGE_VAL, std::nan ("") })
    {
        const double h = coreDetail::cubeRoots (S_Sample (g, 0.8)).left;
        const double expected = std::pow (g, 1.0 / 3.0);
        if (std::isnan (expected))
            EXPECT_TRUE (std::isnan (h)) << g;
        else
            EXPECT_EQ (h, expected) << g;
    }

    // Over a slice every road (two, four or eight values at a time, tails of every length) gives
    // the two-lane values bit for bit, pow's included.
    std::vector<double> gains { 0.13, 0.5, 1e-300, 0.77, 1.0, std::nan (""), 0.999, -0.5, 1e300, 0.0 };
    for (int i = 0; i < 56; ++i)
        gains.push_back (gain (rng));
    const auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    for (const VectorRoad road : { VectorRoad::baseline, VectorRoad::avx, VectorRoad::avx512 })
    {
        for (int count = 1; count <= (int) gains.size(); ++count)
        {
            std::vector<double> roots ((size_t) count + 1, -1.0);
            coreDetail::cubeRoots (gains.data(), roots.data(), count, road);
            for (int i = 0; i < count; ++i)
                ASSERT_TRUE (same (roots[(size_t) i], coreDetail::cubeRoots (S_Sample (gains[(size_t) i], 0.3)).left))
                    << "road " << (int) road << ", count " << count << ", value " << i;
            ASSERT_EQ (roots[(size_t) count], -1.0) << "nothing written past the slice";
        }
    }
}

TEST (DynamicBandCore, LevelFactorAndTimingSetTheSmootherSpeed)
{
    struct LevelCase
    {
        double level, factor;
    };
    const double l30 = 0.03162277660168377, l60 = 0.001;
    // Between the two levels the factor falls from 1 to 0; it jumps to 8 below and to 1 above.
    for (const auto& c : { LevelCase { 1.0, 1.0 }, LevelCase { l30 * (1 + 1e-12), 1.0 },
                           LevelCase { l30 * (1 - 1e-9), 0.0 }, LevelCase { (l30 + l60) / 2, 0.5 },
                           LevelCase { l60 * (1 + 1e-9), 1.0 }, LevelCase { l60 * (1 - 1e-12), 8.0 },
                           LevelCase { 0.0, 8.0 } })
        EXPECT_NEAR (DynamicBandCore<double>::levelFactor (c.level), c.factor, 1e-6) << "level " << c.level;

    // Timing turns into moving-average cut-offs: 1 ms for both at 1; 250 and 140 ms at 0.
    struct TimingCase
    {
        double internalRate, timing, gainHz, recoveryHz;
    };
    DynamicBandCore<double> core;
    for (const auto& c : { TimingCase { 88200.0, 1.0, 443.0, 443.0 }, TimingCase { 88200.0, 0.0, 1.77, 3.16 } })
    {
        core.filters.internalRate = c.internalRate;
        core.setTiming (c.timing);
        EXPECT_NEAR (core.gainCutoffBase * c.internalRate, c.gainHz, c.gainHz * 0.005);
        EXPECT_NEAR (core.recoveryCutoffBase * c.internalRate, c.recoveryHz, c.recoveryHz * 0.005);
        EXPECT_LT (core.gainSmoother.p, 1.0);
        EXPECT_GT (core.gainSmoother.p, 0.0);
    }

    // A cut-off at or above half the rate (or no cut-off at all) leaves nothing to smooth.
    for (double tinyRate : { 1200.0, 500.0 })
    {
        core.filters.internalRate = tinyRate;
        core.setTiming (1.0);
        EXPECT_EQ (core.gainSmoother.b0, 1.0);
        EXPECT_EQ (core.gainSmoother.b1, 0.0);
        EXPECT_EQ (core.gainSmoother.p, 0.0);
    }
}

TEST (DynamicBandCore, SteadyGainOfABandSineDoesNotDependOnItsLevel)
{
    // A sine at the band centre carries all the energy (r = 1), so the band settles at the
    // range: 0.1258925 at −18 dB, −0.3090 dB at 0 dB, in band and wideband mode, at any level.
    const size_t length = 88200;
    const size_t window = 4410;   // 50 periods of 1 kHz
    for (double rangeDb : { -18.0, 0.0 })
    {
        for (bool wideband : { false, true })
        {
            const double expectedGain = rangeDb == 0.0 ? fromDb (-0.3090) : 0.1258925412;
            for (double levelDb : { -6.0, -26.0, -46.0, -66.0 })
            {
                SCOPED_TRACE (testing::Message() << "range " << rangeDb << " wideband " << wideband << " level " << levelDb);
                Band band;
                band.rangeDb = rangeDb;
                band.timing = 0.5;
                auto core = makeCore<double> (band);
                core->wideband = wideband;

                const auto y = run (*core, sine (fromDb (levelDb), 1000.0, length), nullptr);
                EXPECT_NEAR (toDb (core->getAppliedBandGain() / expectedGain), 0.0, 0.005);
                EXPECT_NEAR (toDb (amplitudeAt (y, 1000.0, length - window, window) / fromDb (levelDb) / expectedGain), 0.0, 0.05);
            }
        }
    }
}

TEST (DynamicBandCore, QuietSignalsMoveTheGainFaster)
{
    // Only the speed depends on the level: below −60 dB the smoothers run eight times faster.
    // With the slowest timing the smoother, not the detector, sets how long the band takes to
    // come within 1 dB of its range.
    auto settleTime = [] (double levelDb) {
        Band band;
        band.timing = 0.0;
        auto core = makeCore<double> (band);
        size_t settledAt = 0;
        run (*core, sine (fromDb (levelDb), 1000.0, 88200), nullptr, 32, [&] (size_t last) {
            if (settledAt == 0 && toDb (core->getAppliedBandGain() / 0.1258925412) < 1.0)
                settledAt = last;
        });
        return settledAt;
    };
    const size_t loud = settleTime (-6.0), quiet = settleTime (-66.0);
    EXPECT_GT (quiet, 0u);
    EXPECT_LT (quiet * 3, loud);
}

TEST (DynamicBandCore, ShapesApplyTheBandGainLikeTheirAnalogPrototypes)
{
    // A steady detector sine holds the band gain still while an impulse runs through the main
    // path; the impulse response, after the main delay, must match the shape's analog prototype
    // at that gain (bilinear, prewarped at the band frequency) over 200 frequencies. For the bell
    // this is the zero-delay-feedback loop, 1/(1 + (1/g − 1)·B).
    struct Case
    {
        const char* name;
        Band band;
        double detectorHz;
        bool solo, wideband;
    };
    const Case cases[] = {
        { "bell", { BandShape::bell, 1000.0, 1.0 }, 1000.0, false, false },
        { "wide bell", { BandShape::bell, 3000.0, 8.0, 1.0, -6.0 }, 3000.0, false, false },
        { "bell solo", { BandShape::bell, 1000.0, 1.0 }, 1000.0, true, false },
        { "low shelf", { BandShape::lowShelf, 1000.0, 1.0, 0.7 }, 400.0, false, false },
        { "low shelf solo", { BandShape::lowShelf, 1000.0, 1.0, 2.0 }, 400.0, true, false },
        { "high shelf", { BandShape::highShelf, 2000.0, 1.0, 1.5, -9.0 }, 10000.0, false, false },
        { "high shelf solo", { BandShape::highShelf, 2000.0, 1.0, 0.5 }, 10000.0, true, false },
        { "flat top", { BandShape::flatTop, 1000.0, 1.0 }, 1000.0, false, false },
        { "flat top solo", { BandShape::flatTop, 500.0, 3.0 }, 500.0, true, false },
        { "wideband", { BandShape::bell, 1000.0, 1.0 }, 1000.0, false, true },
        { "wideband solo", { BandShape::flatTop, 1000.0, 1.0 }, 1000.0, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto core = makeCore<double> (c.band);
        core->soloOnly = c.solo;
        core->wideband = c.wideband;

        const size_t settle = 44100, length = 16384;
        const auto detector = sine (0.5, c.detectorHz, settle + length);
        std::vector<double> main (settle + length, 0.0);
        main[settle] = 1.0;

        double gainAtImpulse = 0.0;
        const auto y = run (*core, main, &detector, 32, [&] (size_t last) {
            if (gainAtImpulse == 0.0 && last >= settle)
                gainAtImpulse = core->getAppliedBandGain();
        });
        const long double g = core->getAppliedBandGain();
        ASSERT_LT (g, 0.9);
        // A detector sine off the band centre leaves a ripple of a few 1e-7 on the gain.
        ASSERT_NEAR (gainAtImpulse, (double) g, 1e-6 * (double) g) << "the gain must hold still";

        const size_t delay = core->mainDelay.getLength();
        const std::vector<double> response (y.begin() + (long) (settle + delay), y.end());
        const Reference reference { c.band, c.solo, c.wideband };
        for (int k = 0; k < 200; ++k)
        {
            const double f = 20.0 * std::pow (1000.0, k / 199.0);
            const Complex measured = responseAt (response, f);
            const Complex expected = reference.at (f, g);
            ASSERT_NEAR ((double) std::abs (measured - expected), 0.0, 2e-6 * (double) std::max (1.0L, std::abs (expected)))
                << "at " << f << " Hz: |H| " << (double) std::abs (measured) << " expected " << (double) std::abs (expected);
        }
    }
}

TEST (DynamicBandCore, StereoLinkMovesLowBandsTogether)
{
    // The left detector carries the band (full reduction), the right one not (no reduction).
    // A band at 80 Hz is fully linked in "Stereo": both get the deeper reduction; unlinked, or a
    // band whose lower edge lies above 10 kHz, each channel keeps its own.
    struct Case
    {
        double bandHz, otherHz;
        bool link;
        bool expectLinked;
    };
    for (const auto& c : { Case { 80.0, 3000.0, true, true }, Case { 80.0, 3000.0, false, false },
                           Case { 15000.0, 300.0, true, false } })
    {
        SCOPED_TRACE (testing::Message() << c.bandHz << " Hz, link " << c.link);
        Band band;
        band.frequency = c.bandHz;
        auto core = makeCore<S_Sample> (band);
        core->linkEnabled = c.link;

        const size_t length = 44100;
        const auto left = sine (0.5, c.bandHz, length), right = sine (0.5, c.otherHz, length);
        std::vector<S_Sample> x (length);
        for (size_t i = 0; i < length; ++i)
            x[i] = { left[i], right[i] };
        run (*core, x, nullptr);

        const S_Sample g = core->recoverySmoother.y1;
        EXPECT_NEAR (g.left, 0.1258925412, 0.001);
        if (c.expectLinked)
            EXPECT_EQ (g.right, g.left);
        else
            EXPECT_NEAR (g.right, 1.0, 1e-6);
    }
}

TEST (DynamicBandCore, StereoCoreRunsEachChannelLikeTheMonoCore)
{
    // Unlinked, the stereo core is two mono cores: every shape, with both shapers of the exciter
    // on. The signals stay below −60 dB, so the level factor (taken over both channels in the
    // stereo core) is the same 8 for all three.
    const size_t length = 20000;
    const auto left = noise (length, 1, 0.0008) + sine (0.0003, 1000.0, length);
    const auto right = noise (length, 2, 0.0008) + sine (0.0003, 400.0, length);
    for (int32_t shape : { BandShape::bell, BandShape::lowShelf, BandShape::highShelf, BandShape::flatTop })
    {
        SCOPED_TRACE (shape);
        Band band;
        band.shape = shape;
        band.timing = 0.8;
        auto stereo = makeCore<S_Sample> (band);
        auto monoLeft = makeCore<double> (band), monoRight = makeCore<double> (band);
        for (auto* c : { &stereo->evenHarmonics, &stereo->oddHarmonics, &monoLeft->evenHarmonics,
                         &monoLeft->oddHarmonics, &monoRight->evenHarmonics, &monoRight->oddHarmonics })
            *c = true;
        stereo->exciterDrive = monoLeft->exciterDrive = monoRight->exciterDrive = 2.0;
        stereo->linkEnabled = false;

        std::vector<S_Sample> x (length);
        for (size_t i = 0; i < length; ++i)
            x[i] = { left[i], right[i] };
        const auto y = run (*stereo, x, nullptr);
        const auto yl = run (*monoLeft, left, nullptr);
        const auto yr = run (*monoRight, right, nullptr);
        for (size_t i = 0; i < length; ++i)
        {
            ASSERT_EQ (y[i].left, yl[i]) << "sample " << i;
            ASSERT_EQ (y[i].right, yr[i]) << "sample " << i;
        }
        EXPECT_NEAR (stereo->getSmoothedRatio(), 0.5 * (monoLeft->getSmoothedRatio() + monoRight->getSmoothedRatio()), 1e-14);
    }
}

TEST (DynamicBandCore, SliceSizeDoesNotChangeTheOutput)
{
    // The level factor is taken per slice; below −60 dB it is 8 in every slice, so the slicing
    // itself must leave no trace.
    const auto x = noise (6000, 5, 0.0008) + sine (0.0005, 1000.0, 6000);
    for (int32_t shape : { BandShape::bell, BandShape::flatTop })
    {
        Band band;
        band.shape = shape;
        auto whole = makeCore<double> (band);
        whole->evenHarmonics = true;
        const auto reference = run (*whole, x, nullptr, 32);
        for (int slice : { 1, 7 })
        {
            auto split = makeCore<double> (band);
            split->evenHarmonics = true;
            EXPECT_EQ (run (*split, x, nullptr, slice), reference) << "slices of " << slice;
        }
    }
}

TEST (DynamicBandCore, SilentDetectorLeavesTheSignalAlone)
{
    // No energy anywhere: no division by zero, g = 1 and the bell passes the delayed input (up to
    // the rounding of the smoothers' steady state).
    auto core = makeCore<double> (Band {});
    const auto x = noise (3000, 9);
    const std::vector<double> silence (x.size(), 0.0);
    const auto y = run (*core, x, &silence);
    const size_t delay = core->mainDelay.getLength();
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR (y[i], i < delay ? 0.0 : x[i - delay], 1e-15);
    EXPECT_NEAR (core->getAppliedBandGain(), 1.0, 1e-15);
    EXPECT_EQ (core->getSmoothedRatio(), 0.0);
}

TEST (DynamicBandCore, ExciterAddsHarmonicsOnlyWhereTheBandIsLowered)
{
    // The main signal is a sine an octave below a 3 kHz bell, the detector a sine in the band, so
    // the band is at the range and the even shaper (its source band-pass centred on 1.5 kHz)
    // adds √(1 − g²)·(0.005·A² + 0.0015·A⁴) at 3 kHz. Solo and wideband add nothing.
    const size_t length = 44100, window = 4410;
    const double amplitude = 0.5;
    const auto main = sine (amplitude, 1500.0, length);
    const auto detector = sine (0.5, 3000.0, length);

    struct Case
    {
        const char* name;
        bool solo, wideband, addsHarmonics;
    };
    for (const auto& c : { Case { "band", false, false, true }, Case { "solo", true, false, false },
                           Case { "wideband", false, true, false } })
    {
        SCOPED_TRACE (c.name);
        Band band;
        band.frequency = 3000.0;
        auto plain = makeCore<double> (band), excited = makeCore<double> (band);
        for (auto* core : { plain.get(), excited.get() })
        {
            core->soloOnly = c.solo;
            core->wideband = c.wideband;
        }
        excited->evenHarmonics = true;

        const auto y0 = run (*plain, main, &detector);
        const auto y1 = run (*excited, main, &detector);
        std::vector<double> added (length);
        for (size_t i = 0; i < length; ++i)
            added[i] = y1[i] - y0[i];

        if (! c.addsHarmonics)
        {
            EXPECT_EQ (y1, y0);
            continue;
        }
        const double g = excited->getAppliedBandGain();
        ASSERT_LT (g, 0.2);
        const double a2 = amplitude * amplitude;
        EXPECT_NEAR (amplitudeAt (added, 3000.0, length - window, window),
                     std::sqrt (1.0 - g * g) * (0.005 * a2 + 0.0015 * a2 * a2), 1e-6);
    }
}

TEST (DynamicBandCore, DisplayValuesRiseAndFallAtTheirOwnSpeeds)
{
    // The ratio rises at once and falls with a 0.3 s time constant; the display gain falls at once
    // and rises with 0.3 s. The detector switches from out of band to the band centre and back.
    Band band;
    auto core = makeCore<double> (band);
    const size_t phase = 44100;
    const auto outOfBand = sine (0.5, 8000.0, phase);
    const auto inBand = sine (0.5, 1000.0, phase, phase);
    std::vector<double> detector (outOfBand);
    detector.insert (detector.end(), inBand.begin(), inBand.end());
    detector.insert (detector.end(), outOfBand.begin(), outOfBand.end());
    const std::vector<double> main (detector.size(), 0.0);

    std::vector<double> ratio (detector.size()), gain (detector.size()), applied (detector.size());
    bool curvesMoved = false;
    run (*core, main, &detector, 32, [&] (size_t last) {
        ratio[last] = core->getSmoothedRatio();
        gain[last] = core->getDisplayBandGain();
        applied[last] = core->getAppliedBandGain();
        curvesMoved = curvesMoved || core->curvesChanged;
    });
    auto at = [&] (const std::vector<double>& v, double seconds) { return v[(size_t) (seconds * rate) / 32 * 32 + 31]; };

    EXPECT_TRUE (curvesMoved);
    EXPECT_LT (at (ratio, 0.45), 0.05);
    EXPECT_GT (at (ratio, 0.5 + 0.06), 0.95);   // the detector's own delay is about 16 ms
    EXPECT_LT (at (gain, 0.5 + 0.06), 0.13);
    EXPECT_NEAR (at (gain, 0.5 + 0.06), at (applied, 0.5 + 0.06), 1e-3);

    // Back out of band: the applied gain recovers within 60 ms, the display values take their time.
    EXPECT_GT (at (applied, 1.0 + 0.06), 0.99);
    EXPECT_GT (at (ratio, 1.0 + 0.1), 0.6);
    EXPECT_NEAR (at (ratio, 1.0 + 0.03 + 0.3), std::exp (-1.0), 0.08);
    EXPECT_LT (at (gain, 1.0 + 0.1), 0.5);
}

TEST (DynamicBandCore, ResetRestartsAtUnityGain)
{
    auto used = makeCore<double> (Band {}), fresh = makeCore<double> (Band {});
    const auto x = sine (0.5, 1000.0, 20000);
    run (*used, x, nullptr);
    ASSERT_LT (used->getAppliedBandGain(), 0.5);

    used->reset();
    EXPECT_NEAR (used->getAppliedBandGain(), 1.0, 1e-11);
    EXPECT_NEAR (used->getDisplayBandGain(), 1.0, 1e-11);
    EXPECT_EQ (used->getSmoothedRatio(), 0.0);
    EXPECT_EQ (run (*used, x, nullptr), run (*fresh, x, nullptr));
}

namespace
{
    // The core's slice written plainly, one sample at a time: the band filters in their
    // integrator form (RunningBandFilters' per-sample functions), the ratio by a division and a
    // square root, the gain by gainForRatio with its divisions, the split shapes' weights by
    // cbrt. It runs on a core of its own, whose detectors, delays and smoothers it uses as the
    // core itself does.
    template <typename T>
    void processPlainly (DynamicBandCore<T>& c, SampleChunk<T>& main)
    {
        const int n = main.count;
        const auto& d = c.runningDesign;
        c.runningDesign.follow (c.filters, n);
        const int32_t shape = c.filters.shape;
        const bool lowShelf = c.filters.isLowShelf != 0;

        SampleChunk<T> whole = main, band = main, bandEnergy = main, wholeEnergy = main;
        c.filters.slopeWeighting.process (whole.samples, n);
        for (int i = 0; i < n; ++i)
            band[i] = c.detectorBand.selectBand (d, shape, lowShelf, whole[i]);
        DetectorBank<T>::processPair (c.bandDetector, band, bandEnergy, c.wholeDetector, whole, wholeEnergy);
        c.mainDelay.process (main.samples, n);

        T ratios[SampleChunk<T>::numSlots], gains[SampleChunk<T>::numSlots];
        double largest = 0.0;
        for (int i = 0; i < n; ++i)
        {
            for (int k = 0; k < sampleLanes<T>; ++k)
            {
                const double b = asDoubles (bandEnergy.samples)[i * sampleLanes<T> + k];
                const double w = asDoubles (wholeEnergy.samples)[i * sampleLanes<T> + k];
                const double r = std::min (1.0, std::sqrt (std::max (0.0, b / std::max (1e-8, w))));
                asDoubles (ratios)[i * sampleLanes<T> + k] = r;
                asDoubles (gains)[i * sampleLanes<T> + k] = c.gainForRatio (r);
                largest = i == 0 && k == 0 ? w : std::max (largest, w);
            }
            if constexpr (std::is_same_v<T, S_Sample>)
                if (c.linkEnabled && c.stereoLinkAmount != 0.0)
                    gains[i] = gains[i] * (1.0 - c.stereoLinkAmount) + S_Sample (std::min (gains[i].left, gains[i].right)) * c.stereoLinkAmount;
        }

        const double factor = DynamicBandCore<T>::levelFactor (std::sqrt (std::max (0.0, largest)));
        if (! (factor * c.gainCutoffBase == c.gainCutoffApplied))
        {
            c.gainSmoother.designLowPassUnwarped (factor * c.gainCutoffBase);
            c.recoverySmoother.designLowPassUnwarped (factor * c.recoveryCutoffBase);
            c.gainCutoffApplied = factor * c.gainCutoffBase;
            c.recoveryCutoffApplied = factor * c.recoveryCutoffBase;
        }
        for (int i = 0; i < n; ++i)
        {
            gains[i] = coreDetail::riseSlowly (c.recoverySmoother, c.gainSmoother.processSample (gains[i]));
            coreDetail::fallSlowly (c.ratioFallSmoother, c.ratioLowPass.processSample (ratios[i]));
            coreDetail::riseSlowly (c.displayGainRiseSmoother, c.displayGainLowPass.processSample (gains[i]));
        }

        const bool exciterOn = c.evenHarmonics || c.oddHarmonics;
        T harmonics[SampleChunk<T>::numSlots];
        if (exciterOn && ! c.wideband)
        {
            T even[SampleChunk<T>::numSlots], odd[SampleChunk<T>::numSlots];
            for (int i = 0; i < n; ++i)
                c.mainBand.exciterSources (d, main[i], even[i], odd[i]);
            const ExciterSettings settings { c.evenHarmonics != 0, c.oddHarmonics != 0, c.exciterDrive, c.weightHarmonics != 0 };
            computeExciterSignal (settings, even, odd, gains, harmonics, n);
        }

        const bool bandIsLow = shape == BandShape::flatTop || lowShelf;
        for (int i = 0; i < n; ++i)
        {
            const T x = main[i], g = gains[i];
            if (c.wideband && ! c.soloOnly)
                main[i] = x * g;
            else if (shape == BandShape::bell)
                main[i] = c.soloOnly ? c.mainBand.bellBand (d, x) * g : c.mainBand.bellGain (d, x, g);
            else
            {
                const auto p = shape == BandShape::flatTop ? c.mainBand.flatTopParts (d, x) : c.mainBand.shelfParts (d, x);
                const T h = perChannel (g, [] (double v) { return std::cbrt (v); });
                if (c.soloOnly)
                    main[i] = p.part[bandIsLow ? 0 : 3] * g;
                else if (bandIsLow)
                    main[i] = p.part[0] * g + p.part[1] * (h * h) + p.part[2] * h + p.part[3];
                else
                    main[i] = p.part[0] + p.part[1] * h + p.part[2] * (h * h) + p.part[3] * g;
            }
            if (exciterOn && ! c.soloOnly && ! c.wideband)
                main[i] = main[i] + harmonics[i];
        }
    }
}

TEST (DynamicBandCore, EveryRoadStaysWithinRoundingOfAPlainCore)
{
    // The core's kernels compute the gain law with one division, the bell's gain loop with one
    // division per sample in a state-space form, the split weights' cube roots without a
    // division, and the band filters as state-space sections with their outputs' gains taken
    // into their rows (on the wide roads with fused multiply-adds): the same functions as the
    // plain core above, to rounding. Over every
    // shape, with and without the exciter, solo and wideband, stereo and mono, at the three
    // internal rates, over slices of every length, a level that jumps and a band that moves, the
    // output on every road stays within 2e-11 of the plain core's peak, and its float32 values
    // differ from the plain core's in at most 5 samples per million. The largest differences
    // (about 9e-12) come from the low shelf's sections at the highest rates, whose poles lie
    // close to 1, and were there before these kernels: everything else stays within 1e-12.
    std::mt19937 rng (1946);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);

    double worst = 0.0;
    long long floatChanges = 0, compared = 0;
    auto compare = [&] (auto sample, double internalRate, const Band& band, VectorRoad road, bool exciter, bool solo, bool wide) {
        using T = decltype (sample);
        auto make = [&] {
            auto core = std::make_unique<DynamicBandCore<T>>();
            core->widest = road;
            core->reserve (internalRate);
            core->prepare (internalRate);
            core->designBand (band.shape, band.frequency / internalRate, band.width, band.shelfQ);
            designSlopeWeighting (core->filters, 2);
            core->setRange (fromDb (band.rangeDb));
            core->setTiming (band.timing);
            core->evenHarmonics = core->oddHarmonics = exciter;
            core->soloOnly = solo;
            core->wideband = wide;
            core->reset();
            return core;
        };
        auto fast = make(), plain = make();

        // 3000 samples heard after the detectors' alignment delay.
        const size_t length = fast->bandDetector.alignDelay + 3000;
        std::vector<int> slices;
        for (int n = 1, total = 0; total < (int) length; total += n, n = n % 32 + 1)
            slices.push_back (n);

        double peak = 0.0, largest = 0.0;
        size_t done = 0;
        for (const int n : slices)
        {
            if (done >= length - 1500 && done < length - 1500 + (size_t) n)
                for (auto* c : { fast.get(), plain.get() })
                    c->designBand (band.shape, 2.5 * band.frequency / internalRate, band.width, band.shelfQ);
            SampleChunk<T> a, b;
            a.count = b.count = n;
            for (int i = 0; i < n; ++i)
            {
                const double level = ((done + (size_t) i) / 700) % 2 == 0 ? 0.9 : 0.003;
                const double tone = std::sin (2.0 * dspConstants::pi * band.frequency * (double) (done + (size_t) i) / internalRate);
                for (int k = 0; k < sampleLanes<T>; ++k)
                    asDoubles (a.samples)[i * sampleLanes<T> + k] = level * (0.6 * tone + 0.4 * unit (rng));
                b[i] = a[i];
            }
            fast->processCore (a, a);
            processPlainly (*plain, b);
            for (int i = 0; i < n * sampleLanes<T>; ++i)
            {
                const double got = asDoubles (a.samples)[i], expected = asDoubles (b.samples)[i];
                peak = std::max (peak, std::abs (expected));
                largest = std::max (largest, std::abs (got - expected));
                floatChanges += (float) got != (float) expected;
                ++compared;
            }
            done += (size_t) n;
        }
        worst = std::max (worst, largest / peak);
        return largest / peak;
    };

    for (const VectorRoad road : { VectorRoad::baseline, VectorRoad::avx, VectorRoad::avx512 })
        for (const double internalRate : { 96000.0, 192000.0, 384000.0 })
            for (const int32_t shape : { BandShape::bell, BandShape::lowShelf, BandShape::highShelf, BandShape::flatTop })
                for (const bool exciter : { false, true })
                    for (const bool solo : { false, true })
                        for (const bool wide : { false, true })
                        {
                            Band band;
                            band.shape = shape;
                            band.frequency = 3000.0;
                            band.width = 3.0;
                            band.rangeDb = -14.0;
                            band.timing = 0.8;
                            SCOPED_TRACE (testing::Message() << "road " << (int) road << ", rate " << internalRate << ", shape " << shape
                                                             << (exciter ? ", exciter" : "") << (solo ? ", solo" : "") << (wide ? ", wideband" : ""));
                            const double tolerance = shape == BandShape::lowShelf ? 2e-11 : 1e-12;
                            EXPECT_LT (compare (S_Sample {}, internalRate, band, road, exciter, solo, wide), tolerance) << "stereo";
                            EXPECT_LT (compare (0.0, internalRate, band, road, exciter, solo, wide), tolerance) << "mono";
                        }

    EXPECT_LE ((double) floatChanges, 5e-6 * (double) compared) << floatChanges << " of " << compared;
    std::printf ("largest difference %.3g of the peak; float32 values changed in %lld of %lld samples\n", worst, floatChanges, compared);
}
