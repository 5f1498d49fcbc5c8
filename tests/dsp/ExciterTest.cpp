#include "dsp/CoreKernelsWide.h"
#include "dsp/Exciter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    constexpr long double pi = 3.14159265358979323846264338327950288L;

    // The exciter over a whole signal in slices of 32, with the signal itself as both sources;
    // g is constant.
    std::vector<double> excite (const std::vector<double>& x, ExciterSettings settings, double g)
    {
        std::vector<double> v (x.size());
        const std::vector<double> gains (32, g);
        for (size_t done = 0; done < x.size(); done += 32)
        {
            const int n = (int) std::min<size_t> (32, x.size() - done);
            computeExciterSignal (settings, x.data() + done, x.data() + done, gains.data(), v.data() + done, n);
        }
        return v;
    }

    // A sine of the given amplitude with exactly `periods` cycles in `length` samples.
    std::vector<double> sine (double amplitude, int periods, size_t length)
    {
        std::vector<double> x (length);
        for (size_t i = 0; i < length; ++i)
            x[i] = amplitude * (double) std::sin (2.0L * pi * periods * (long double) i / (long double) length);
        return x;
    }

    // The amplitude of harmonic k (0: the mean) of a signal holding a whole number of periods.
    long double harmonic (const std::vector<double>& v, int periods, int k)
    {
        std::complex<long double> sum = 0.0L;
        for (size_t i = 0; i < v.size(); ++i)
            sum += (long double) v[i] * std::polar (1.0L, -2.0L * pi * k * periods * (long double) i / (long double) v.size());
        return std::abs (sum) / (long double) v.size() * (k == 0 ? 1.0L : 2.0L);
    }
}

TEST (Exciter, TanhApproximantStaysOnTanh)
{
    EXPECT_NEAR (exciterTanh (5.0), 1.0000097545867896, 1e-15);
    for (double b = -1.0; b <= 1.0; b += 1.0 / 512.0)
    {
        ASSERT_NEAR (exciterTanh (b), (double) std::tanh ((long double) b), 2e-12) << "at " << b;
        ASSERT_EQ (exciterTanh (-b), -exciterTanh (b));
    }

    // For large inputs it grows like b/28.
    EXPECT_NEAR (exciterTanh (1e4) / 1e4, 1.0 / 28.0, 1e-6);

    const S_Sample pair = exciterTanh (S_Sample (0.3, -2.0));
    EXPECT_EQ (pair.left, exciterTanh (0.3));
    EXPECT_EQ (pair.right, exciterTanh (-2.0));
}

TEST (Exciter, EvenShaperAddsOffsetSecondAndFourthHarmonic)
{
    // a = drive·A·sin θ; 0.01·a² + 0.003·a⁴ = mean 0.005·B² + 0.001125·B⁴,
    // second harmonic 0.005·B² + 0.0015·B⁴, fourth 0.000375·B⁴, with B = drive·A.
    const int periods = 8;
    for (double drive : { 0.25, 1.0, 2.0 })
    {
        SCOPED_TRACE (drive);
        const double amplitude = 0.7;
        const auto v = excite (sine (amplitude, periods, 1024), { true, false, drive, false }, 0.5);
        const double b = drive * amplitude, b2 = b * b, b4 = b2 * b2;

        for (double s : v)
            ASSERT_GE (s, 0.0);
        EXPECT_NEAR ((double) harmonic (v, periods, 0), 0.005 * b2 + 0.001125 * b4, 1e-15);
        EXPECT_NEAR ((double) harmonic (v, periods, 1), 0.0, 1e-15);
        EXPECT_NEAR ((double) harmonic (v, periods, 2), 0.005 * b2 + 0.0015 * b4, 1e-15);
        EXPECT_NEAR ((double) harmonic (v, periods, 3), 0.0, 1e-15);
        EXPECT_NEAR ((double) harmonic (v, periods, 4), 0.000375 * b4, 1e-15);
    }
}

TEST (Exciter, OddShaperIsTheDeviationOfTanhFromALine)
{
    // Reference: 0.1·(tanh(b) − b) with the true tanh; for a small sine that is mostly a third
    // harmonic of amplitude B³/120 (from −b³/30), and nothing even.
    const int periods = 8;
    const double amplitude = 0.9, drive = 1.0;
    const auto x = sine (amplitude, periods, 1024);
    const auto v = excite (x, { false, true, drive, false }, 1.0);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const long double b = drive * x[i];
        ASSERT_NEAR (v[i], (double) (0.1L * (std::tanh (b) - b)), 2e-13) << "sample " << i;
    }

    const double small = 0.05;
    const auto quiet = excite (sine (small, periods, 1024), { false, true, 1.0, false }, 1.0);
    // The next term of the series, 2b⁵/15, takes B⁵/240 off the third harmonic; the b⁷ term
    // adds about 1.4e-12.
    const double b3 = small * small * small;
    EXPECT_NEAR ((double) harmonic (quiet, periods, 3), b3 / 120.0 - b3 * small * small / 240.0, 3e-12);
    EXPECT_NEAR ((double) harmonic (quiet, periods, 2), 0.0, 1e-16);
    EXPECT_NEAR ((double) harmonic (quiet, periods, 0), 0.0, 1e-16);
}

TEST (Exciter, HarmonicsScaleWithTheShareOfEnergyTheBandLoses)
{
    // Weight √(1 − g²): nothing without reduction, 0.866 of the shaped signal at −6 dB.
    const auto x = sine (0.8, 3, 256);
    struct Case
    {
        bool even, odd;
    };
    for (const Case c : { Case { true, false }, Case { false, true }, Case { true, true } })
    {
        SCOPED_TRACE (testing::Message() << "even " << c.even << " odd " << c.odd);
        const auto unweighted = excite (x, { c.even, c.odd, 2.0, false }, 0.5);
        const auto atUnity = excite (x, { c.even, c.odd, 2.0, true }, 1.0);
        const auto halfGain = excite (x, { c.even, c.odd, 2.0, true }, 0.5);
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_EQ (atUnity[i], 0.0);
            ASSERT_NEAR (halfGain[i], unweighted[i] * std::sqrt (0.75), 1e-16);
        }
    }

    // Both shapers on add their contributions.
    const auto even = excite (x, { true, false, 1.5, true }, 0.3);
    const auto odd = excite (x, { false, true, 1.5, true }, 0.3);
    const auto both = excite (x, { true, true, 1.5, true }, 0.3);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (both[i], even[i] + odd[i], 1e-17);
}

TEST (Exciter, WideRoadsGiveTheTwoLaneValuesBitForBit)
{
    // The core computes the exciter signal four or eight values at a time where the processor
    // has AVX or AVX-512. For every combination of shapers, with and without the weight, over
    // counts that leave every tail, with sources far past the shapers' range, signed zeros, gains
    // past unity and values that are not numbers, each road gives the two-lane values bit for
    // bit.
    using Kernel = void (*) (const double*, const double*, const double*, double*, int, const corewide::ExciterShapers&) noexcept;
    struct Road { Kernel kernel; bool usable; const char* name; };
    const Road roads[] = { { corewide::exciterSignal, corewide::usable(), "AVX road" },
                           { corewide512::exciterSignal, corewide512::usable(), "AVX-512 road" } };
    const auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };

    std::mt19937 rng (3);
    std::uniform_real_distribution<double> source (-3.0, 3.0), gain (0.0, 1.2);
    std::vector<double> even { 0.0, -0.0, 1e300, std::nan (""), 0.5, -HUGE_VAL, 40.0 };
    std::vector<double> odd { -0.0, 0.0, -40.0, 0.25, std::nan (""), 1e-300, HUGE_VAL };
    std::vector<double> gains { 1.0, 0.0, 1.5, 0.3, 0.999999999, std::nan (""), -0.5 };
    while (even.size() < 40)
    {
        even.push_back (source (rng));
        odd.push_back (source (rng));
        gains.push_back (gain (rng));
    }

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        if (! road.usable)
        {
            std::printf ("The exciter on the %s is not tested: this processor or build lacks it.\n", road.name);
            continue;
        }
        for (int shapers = 1; shapers < 8; ++shapers)
        {
            const ExciterSettings settings { (shapers & 1) != 0, (shapers & 2) != 0, 1.7, (shapers & 4) != 0 };
            const corewide::ExciterShapers wide { settings.even, settings.odd, settings.drive, settings.weightByReduction };
            for (int count = 1; count <= (int) even.size(); ++count)
            {
                std::vector<double> expected ((size_t) count), got ((size_t) count + 1, -1.0);
                computeExciterSignal (settings, even.data(), odd.data(), gains.data(), expected.data(), count);
                road.kernel (even.data(), odd.data(), gains.data(), got.data(), count, wide);
                for (int i = 0; i < count; ++i)
                    ASSERT_TRUE (same (got[(size_t) i], expected[(size_t) i]))
                        << "shapers " << shapers << ", count " << count << ", value " << i << ": " << got[(size_t) i] << " for "
                        << expected[(size_t) i];
                ASSERT_EQ (got[(size_t) count], -1.0) << "nothing written past the values";
            }
        }
    }
}
