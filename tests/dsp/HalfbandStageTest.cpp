#include "dsp/HalfbandStage.h"
#include "dsp/HalfbandStagePair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{
    using Signal = std::vector<double>;

    Signal noise (size_t length, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> dist (-1.0, 1.0);
        Signal s (length);
        for (auto& v : s)
            v = dist (rng);
        return s;
    }

    // The stage's full N-tap filter rebuilt from its polyphase storage: the centre tap and the
    // branch at odd distances from the centre, zeros at even distances.
    std::vector<long double> fullFilter (const HalfbandStage<double>& stage, uint32_t taps)
    {
        std::vector<long double> h (taps, 0.0L);
        const uint32_t centre = (taps - 1) / 2;
        h[centre] = stage.centreTap;
        const uint32_t firstBranchTap = centre % 2 == 0 ? 1u : 0u;
        for (uint32_t j = 0; j < stage.branchLength; ++j)
            h[firstBranchTap + 2 * j] = stage.branch[j];
        return h;
    }

    // Direct convolution in long double, zero before the first sample.
    std::vector<long double> convolve (const std::vector<long double>& h, const std::vector<long double>& x)
    {
        std::vector<long double> y (x.size(), 0.0L);
        for (size_t i = 0; i < x.size(); ++i)
            for (size_t t = 0; t < h.size() && t <= i; ++t)
                y[i] += h[t] * x[i - t];
        return y;
    }

    // Feeds a signal through `call` in pieces of the given sizes (cycled).
    template <typename Call>
    Signal runInPieces (const Signal& x, size_t inPerOut, size_t outPerIn, const std::vector<size_t>& sizes, Call&& call)
    {
        Signal y (x.size() * outPerIn / inPerOut);
        size_t done = 0;
        for (size_t k = 0; done < x.size(); ++k)
        {
            const size_t count = std::min (sizes[k % sizes.size()], (x.size() - done) / inPerOut);
            call (x.data() + done, y.data() + done * outPerIn / inPerOut, (uint32_t) count);
            done += count * inPerOut;
        }
        return y;
    }

    // The up-then-down chains the engine runs, at factors 2, 4 and 8, over host-rate pieces of at
    // most 32 frames. Factor 8 keeps the one-sample delay at twice the host rate between the pair
    // and the last stage.
    template <typename T>
    struct Chain
    {
        int factor = 2;
        std::unique_ptr<HalfbandStage<T>> up2, down2;
        std::unique_ptr<HalfbandStagePair<T>> up4, down4;
        T downCarry {};

        static Chain twice (uint32_t taps)
        {
            Chain c;
            c.factor = 2;
            c.up2 = std::make_unique<HalfbandStage<T>> (taps, 2.0);
            c.down2 = std::make_unique<HalfbandStage<T>> (taps, 1.0);
            return c;
        }

        static Chain fourTimes (uint32_t firstTaps, uint32_t secondTaps)
        {
            Chain c;
            c.factor = 4;
            c.up4 = std::make_unique<HalfbandStagePair<T>> (firstTaps, secondTaps, 2.0);
            c.down4 = std::make_unique<HalfbandStagePair<T>> (firstTaps, secondTaps, 1.0);
            return c;
        }

        static Chain eightTimes()
        {
            Chain c = fourTimes (51, 23);
            c.factor = 8;
            c.up2 = std::make_unique<HalfbandStage<T>> (345, 2.0);
            c.down2 = std::make_unique<HalfbandStage<T>> (345, 1.0);
            return c;
        }

        void process (const T* x, T* y, uint32_t n)
        {
            T high[256], twice[64], low[64];
            if (factor == 2)
            {
                up2->upsample (x, high, n);
                down2->downsample (high, y, n);
            }
            else if (factor == 4)
            {
                up4->upsample (x, high, n);
                down4->downsample (high, y, n);
            }
            else
            {
                up2->upsample (x, twice, n);
                up4->upsample (twice, high, 2 * n);
                down4->downsample (high, low, 2 * n);
                const T last = low[2 * n - 1];
                std::copy_backward (low, low + 2 * n - 1, low + 2 * n);
                low[0] = downCarry;
                downCarry = last;
                down2->downsample (low, y, n);
            }
        }

        Signal run (const Signal& x, size_t piece = 32)
        {
            return runInPieces (x, 1, 1, { piece }, [this] (const double* in, double* out, uint32_t n) {
                process (in, out, n);
            });
        }
    };

    struct ChainCase
    {
        const char* name;
        int factor;
        uint32_t firstTaps, secondTaps;
        int delay;

        template <typename T>
        Chain<T> make() const
        {
            if (factor == 2)
                return Chain<T>::twice (firstTaps);
            if (factor == 4)
                return Chain<T>::fourTimes (firstTaps, secondTaps);
            return Chain<T>::eightTimes();
        }
    };

    // The delays in host-rate samples are the sums of the stage delays: D + R for one stage,
    // D1 + D2/2 + R2/2 + 1/2 + R1 for a pair, and both plus the half-sample carry at factor 8.
    const ChainCase chainCases[] = {
        { "x2/345", 2, 345, 0, 171 },
        { "x2/51", 2, 51, 0, 25 },
        { "x2/23", 2, 23, 0, 11 },
        { "x4/345,51", 4, 345, 51, 184 },
        { "x4/51,23", 4, 51, 23, 31 },
        { "x8", 8, 345, 0, 187 },
    };
}

TEST (HalfbandStage, DesignHasTheWindowedSincCoefficients)
{
    struct Case
    {
        uint32_t taps;
        double centre, outermost;
        uint32_t branchLength, historyLength, centreDelay;
    };
    const Case cases[] = {
        { 345, 0.5000000000490735, -1.3795840572784114e-10, 172, 173, 85 },
        { 51, 0.4999999996126031, 8.063775120515049e-10, 26, 26, 12 },
        { 23, 0.5000147523780408, -1.8327302378365966e-09, 12, 12, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.taps);
        const HalfbandStage<double> unity (c.taps, 1.0);
        const HalfbandStage<double> doubled (c.taps, 2.0);

        EXPECT_NEAR (unity.centreTap, c.centre, 2e-16);
        EXPECT_EQ (unity.centreTapDown, unity.centreTap);
        EXPECT_EQ (doubled.centreTap, 2.0 * unity.centreTap);
        EXPECT_EQ (unity.branchLength, c.branchLength);
        EXPECT_EQ (unity.historyLength, c.historyLength);
        EXPECT_EQ (unity.writeIndex, c.historyLength);
        EXPECT_EQ (unity.centreDelay.getLength(), c.centreDelay);

        // Tiny but not zero, and (up to the rounding of the window's cosines) symmetric.
        EXPECT_NEAR (unity.branch[0], c.outermost, std::abs (c.outermost) * 1e-12);
        EXPECT_NEAR (unity.branch[c.branchLength - 1], c.outermost, std::abs (c.outermost) * 1e-8);
        for (uint32_t j = 0; j < c.branchLength; ++j)
            EXPECT_EQ (doubled.branch[j], 2.0 * unity.branch[j]);

        // Zero padding up to a multiple of 8 lets the inner product run four at a time.
        const uint32_t padded = (c.branchLength + 7) / 8 * 8;
        ASSERT_GE (unity.branch.size(), padded);
        for (uint32_t j = c.branchLength; j < padded; ++j)
            EXPECT_EQ (unity.branch[j], 0.0);
    }
}

TEST (HalfbandStage, ResponseIsHalfbandLowPass)
{
    // Measured on the impulse response with a naive DFT in long double. Each stage is flat over
    // the band it serves in the engine (20 kHz at the lowest rate it runs at); the 345-tap stage,
    // which carries the audio band at twice the host rate, to 0.23 of its higher rate. Every half-band filter passes half the amplitude
    // at a quarter of its higher rate.
    struct Case
    {
        uint32_t taps;
        double flatEdge, flatToleranceDb;
    };
    const Case cases[] = { { 345, 0.23, 1e-8 }, { 51, 0.12, 1e-6 }, { 23, 0.06, 0.015 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.taps);
        HalfbandStage<double> stage (c.taps, 2.0);
        Signal impulse (c.taps, 0.0), y (2 * c.taps);
        impulse[0] = 1.0;
        stage.upsample (impulse.data(), y.data(), c.taps);

        auto responseDb = [&] (double f) {
            std::complex<long double> sum = 0.0L;
            for (size_t i = 0; i < y.size(); ++i)
                sum += (long double) y[i] / 2.0L * std::polar (1.0L, -2.0L * 3.14159265358979323846264L * f * (long double) i);
            return 20.0 * std::log10 ((double) std::abs (sum));
        };

        for (double f = 0.0; f <= c.flatEdge + 1e-9; f += 0.005)
            EXPECT_NEAR (responseDb (f), 0.0, c.flatToleranceDb) << "at " << f;
        EXPECT_NEAR (responseDb (0.25), -6.0206, 3e-4);

        if (c.taps == 345)
        {
            for (double f = 0.27; f <= 0.5; f += 0.005)
                EXPECT_LT (responseDb (f), -190.0) << "at " << f;
        }
    }
}

TEST (HalfbandStage, UpsamplingIsTheFullFilterOnZeroStuffedInput)
{
    // Reference: the zero-stuffed input convolved directly with the N-tap filter; the stages of
    // 51 and 23 taps add one higher-rate sample of delay. Pieces of 1 to 100 samples exercise the
    // block path, the splitting of long calls and the sliding history.
    for (uint32_t taps : { 345u, 51u, 23u })
    {
        SCOPED_TRACE (taps);
        HalfbandStage<double> stage (taps, 2.0);
        const Signal x = noise (1200, taps);
        const Signal y = runInPieces (x, 1, 2, { 1, 32, 7, 64, 33, 100, 2 }, [&] (const double* in, double* out, uint32_t n) {
            stage.upsample (in, out, n);
        });

        const uint32_t shift = ((taps - 1) / 2) % 2 == 0 ? 0 : 1;
        std::vector<long double> stuffed (y.size(), 0.0L);
        for (size_t m = 0; m < x.size(); ++m)
            stuffed[2 * m + shift] = x[m];
        const auto reference = convolve (fullFilter (stage, taps), stuffed);

        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR (y[i], (double) reference[i], 1e-14) << "sample " << i;
    }
}

TEST (HalfbandStage, DownsamplingKeepsEverySecondFilterOutput)
{
    // y[m] is the filter output at 2m + 2 for 345 taps and at 2m + 1 for 51 and 23 taps.
    for (uint32_t taps : { 345u, 51u, 23u })
    {
        SCOPED_TRACE (taps);
        HalfbandStage<double> stage (taps, 1.0);
        const Signal x = noise (2400, 7 * taps);
        const Signal y = runInPieces (x, 2, 1, { 1, 32, 5, 64, 16, 100 }, [&] (const double* in, double* out, uint32_t n) {
            stage.downsample (in, out, n);
        });

        const auto reference = convolve (fullFilter (stage, taps), std::vector<long double> (x.begin(), x.end()));
        const size_t offset = ((taps - 1) / 2) % 2 == 0 ? 2 : 1;
        for (size_t m = 0; 2 * m + offset < reference.size(); ++m)
            ASSERT_NEAR (y[m], (double) reference[2 * m + offset], 1e-14) << "sample " << m;
    }
}

TEST (HalfbandStage, ResetForgetsThePast)
{
    HalfbandStage<double> used (51, 1.0), fresh (51, 1.0);
    const Signal x = noise (200, 3);
    Signal scrap (100), a (50), b (50);
    used.downsample (x.data(), scrap.data(), 100);
    used.reset();
    used.downsample (x.data(), a.data(), 50);
    fresh.downsample (x.data(), b.data(), 50);
    EXPECT_EQ (a, b);
}

TEST (OversamplingChain, ImpulseComesBackSymmetricAtTheChainDelay)
{
    for (const auto& c : chainCases)
    {
        SCOPED_TRACE (c.name);
        auto chain = c.make<double>();
        Signal x (3 * c.delay + 64, 0.0);
        x[0] = 1.0;
        const Signal y = chain.run (x);

        size_t peak = 0;
        for (size_t i = 1; i < y.size(); ++i)
            if (std::abs (y[i]) > std::abs (y[peak]))
                peak = i;
        EXPECT_EQ (peak, (size_t) c.delay);

        // Linear phase: the response mirrors around the delay and has ended by twice the delay.
        for (int k = 1; k <= c.delay; ++k)
            EXPECT_NEAR (y[(size_t) (c.delay + k)], y[(size_t) (c.delay - k)], 1e-15) << "k " << k;
        for (size_t i = 2 * (size_t) c.delay + 1; i < y.size(); ++i)
            EXPECT_EQ (y[i], 0.0) << "sample " << i;
    }
}

TEST (OversamplingChain, ConstantComesBackUnchanged)
{
    for (const auto& c : chainCases)
    {
        SCOPED_TRACE (c.name);
        auto chain = c.make<double>();
        const Signal y = chain.run (Signal (2 * c.delay + 200, 1.0));
        for (size_t i = 2 * (size_t) c.delay + 1; i < y.size(); ++i)
            EXPECT_NEAR (y[i], 1.0, 1e-9) << "sample " << i;
    }
}

TEST (OversamplingChain, OutputDoesNotDependOnChunkSize)
{
    const Signal x = noise (700, 11);
    for (const auto& c : chainCases)
    {
        SCOPED_TRACE (c.name);
        auto whole = c.make<double>();
        const Signal reference = whole.run (x, 32);
        for (size_t piece : { 1, 5, 17 })
        {
            auto split = c.make<double>();
            EXPECT_EQ (split.run (x, piece), reference) << "pieces of " << piece;
        }
    }
}

TEST (OversamplingChain, StereoRunsBothChannelsLikeMono)
{
    const Signal left = noise (300, 21), right = noise (300, 22);
    for (const auto& c : chainCases)
    {
        SCOPED_TRACE (c.name);
        auto monoLeft = c.make<double>(), monoRight = c.make<double>();
        const Signal expectedLeft = monoLeft.run (left), expectedRight = monoRight.run (right);

        auto stereo = c.make<S_Sample>();
        std::vector<S_Sample> x (left.size()), y (left.size());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = { left[i], right[i] };
        for (size_t done = 0; done < x.size(); done += 32)
            stereo.process (x.data() + done, y.data() + done, (uint32_t) std::min<size_t> (32, x.size() - done));

        for (size_t i = 0; i < y.size(); ++i)
        {
            ASSERT_EQ (y[i].left, expectedLeft[i]) << "sample " << i;
            ASSERT_EQ (y[i].right, expectedRight[i]) << "sample " << i;
        }
    }
}

TEST (OversamplingChain, EveryRoadOfTheInnerProductsAgreesWithinRounding)
{
    // Where the processor has them the inner products run four (AVX) or eight (AVX-512) lanes
    // wide with a fused multiply-add per term, so they round differently from the two-lane road.
    // A chain's output is a sum of a few hundred products of the input, each rounded within
    // 2⁻⁵³: each output may differ by no more than 1e-14 of the input's peak (measured: 6e-16),
    // mono and stereo, at every chunk size (7 leaves remainders beside the blocks of 16); and
    // each channel of a stereo chain gives exactly what a mono chain gives on the same road.
    constexpr double tolerance = 1e-14;
    const Signal left = noise (700, 31), right = noise (700, 32);
    std::vector<S_Sample> both (left.size());
    double peak = 0.0;
    for (size_t i = 0; i < both.size(); ++i)
    {
        both[i] = { left[i], right[i] };
        peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
    }

    auto limitRoad = [] (auto& chain, VectorRoad road) {
        for (auto* stage : { chain.up2.get(), chain.down2.get() })
            if (stage != nullptr)
                stage->widest = road;
        for (auto* pair : { chain.up4.get(), chain.down4.get() })
            if (pair != nullptr)
                pair->first.widest = pair->second.widest = road;
    };

    const struct { VectorRoad road; bool usable; const char* name; } roads[] = {
        { VectorRoad::avx, halfbandwide::usable(), "AVX" },
        { VectorRoad::avx512, halfbandwide512::usable(), "AVX-512" },
    };
    for (const auto& r : roads)
    {
        SCOPED_TRACE (r.name);
        if (! r.usable)
            std::printf ("The %s road is not tested: this processor or build lacks it.\n", r.name);

        for (const auto& c : chainCases)
        {
            SCOPED_TRACE (c.name);
            for (size_t piece : { 32, 7 })
            {
                auto wide = c.make<double>(), narrow = c.make<double>();
                limitRoad (wide, r.road);
                limitRoad (narrow, VectorRoad::baseline);
                const Signal wideLeft = wide.run (left, piece);
                const Signal narrowLeft = narrow.run (left, piece);
                double worstMono = 0.0;
                for (size_t i = 0; i < wideLeft.size(); ++i)
                    worstMono = std::max (worstMono, std::abs (wideLeft[i] - narrowLeft[i]));
                EXPECT_LE (worstMono, tolerance * peak) << "mono, pieces of " << piece;

                auto wideStereo = c.make<S_Sample>(), narrowStereo = c.make<S_Sample>();
                limitRoad (wideStereo, r.road);
                limitRoad (narrowStereo, VectorRoad::baseline);
                std::vector<S_Sample> a (both.size()), b (both.size());
                for (size_t done = 0; done < both.size(); done += piece)
                {
                    const auto count = (uint32_t) std::min (piece, both.size() - done);
                    wideStereo.process (both.data() + done, a.data() + done, count);
                    narrowStereo.process (both.data() + done, b.data() + done, count);
                }
                double worst = 0.0;
                for (size_t i = 0; i < a.size(); ++i)
                {
                    worst = std::max ({ worst, std::abs (a[i].left - b[i].left), std::abs (a[i].right - b[i].right) });
                    ASSERT_EQ (a[i].left, wideLeft[i]) << "stereo against mono, pieces of " << piece << ", sample " << i;
                }
                EXPECT_LE (worst, tolerance * peak) << "stereo, pieces of " << piece;
            }
        }
    }
}
