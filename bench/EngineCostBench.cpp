// What the engine costs per second of audio, per quality, next to the bound its serial
// recursions set.
//
// Signal: 10 s of 48 kHz stereo pink noise with a hiss between 5 and 8 kHz; a bell at 6000 Hz,
// width 10, range -8 dB, timing 0.5, target slope 3 dB/oct, analysers off; host blocks of 512
// frames in chunks of 32. Cases: Eco, Precise, Insane, and Insane with a flat top and both
// exciter branches. Counters: cpu_ms_per_s (thread CPU milliseconds per audio second),
// bound_ms_per_s (the bound of the structure that runs on this processor) and the ratio of the
// two, and two_lane_bound_ms_per_s, the bound of the two-lane road's structure.
//
// The bound: a recursion cannot go faster than its loop-carried chain, the operations from one
// sample's state to the next one's. The chains below are counted from the kernels as they run
// (two-lane vectors, so a stereo pair costs one chain; the detector's two banks run side by side
// and cost one), in dependent adds, multiplies, divisions and selects per sample; their
// latencies are measured on this machine when the program starts (dependent two-lane adds,
// multiplies, divisions and compare-and-selects). The bound is the sum over all loops at their
// rates. The half-band filters and everything without a loop-carried chain count nothing.
//
// On the wide roads the detector's banks run in the packed kernel (dsp/DetectorBankPacked.h),
// whose loops hold several sections each: the band split three loops, the phase splitters two
// loops of eight allpass chains, the smoothers one loop. Chains inside one loop overlap, so that
// structure's bound is lower; it is the one stated where it runs. With AVX-512 the two banks run
// side by side; on the AVX road (engineCostAvx, the same cases capped at that road) a stereo
// bank fills the four lanes alone and the two run one after the other, so their chains add.

#include "dsp/BandFilterDesign.h"
#include "dsp/DspConstants.h"
#include "dsp/DetectorBank.h"
#include "dsp/DspEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr size_t seconds = 10;
    constexpr size_t length = seconds * (size_t) sampleRate;
    constexpr size_t blockSize = 512;
    constexpr int chunkFrames = 32;

    double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
    }

    // Pink noise (Paul Kellet's filter on white noise) plus white noise band-passed to 5..8 kHz
    // (two second-order high-passes at 5 kHz, two low-passes at 8 kHz).
    std::vector<double> hissyPinkNoise (unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> white (-1.0, 1.0);

        struct Section { double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0; };
        auto design = [] (bool highPass, double f) {
            const double w = dspConstants::twoPi * f / sampleRate, cw = std::cos (w), alpha = std::sin (w) / (2.0 * dspConstants::inverseSqrt2);
            const double a0 = 1.0 + alpha;
            const double b0 = highPass ? (1.0 + cw) / 2.0 : (1.0 - cw) / 2.0;
            const double b1 = highPass ? -(1.0 + cw) : 1.0 - cw;
            return Section { b0 / a0, b1 / a0, b0 / a0, -2.0 * cw / a0, (1.0 - alpha) / a0 };
        };
        Section hiss[] = { design (true, 5000.0), design (true, 5000.0), design (false, 8000.0), design (false, 8000.0) };

        std::vector<double> out (length);
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (auto& v : out)
        {
            const double w = white (rng);
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            const double pink = 0.11 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
            b6 = w * 0.115926;

            double h = white (rng);
            for (auto& s : hiss)
            {
                const double y = s.b0 * h + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
                s.x2 = s.x1; s.x1 = h; s.y2 = s.y1; s.y1 = y;
                h = y;
            }
            v = pink + 0.25 * h;
        }
        return out;
    }

    const std::vector<double>& signal (int channel)
    {
        static const std::vector<double> left = hissyPinkNoise (1), right = hissyPinkNoise (2);
        return channel == 0 ? left : right;
    }

    //==============================================================================
    // Latencies in seconds of one dependent two-lane operation.
    struct Latencies
    {
        double add = 0, mul = 0, div = 0, select = 0;
    };

    template <typename Step>
    double secondsPerStep (Step step)
    {
        constexpr int steps = 20'000'000;
        S_Sample x (1.0 + 1e-9);
        double best = HUGE_VAL;
        for (int round = 0; round < 3; ++round)
        {
            const double start = threadSeconds();
            for (int i = 0; i < steps; ++i)
                x = step (x);
            best = std::min (best, threadSeconds() - start);
            benchmark::DoNotOptimize (x);
        }
        return best / steps;
    }

    const Latencies& latencies()
    {
        static const Latencies l = [] {
            Latencies m;
            volatile double one = 1.0, nearOne = 1.0 + 1e-12, tiny = 1e-300;
            const S_Sample a (one), c (nearOne), t (tiny);
            m.add = secondsPerStep ([t] (S_Sample x) { return x + t; });
            m.mul = secondsPerStep ([c] (S_Sample x) { return x * c; });
            m.div = secondsPerStep ([c] (S_Sample x) { return x / c; });
            m.select = secondsPerStep ([a, c] (S_Sample x) {
                const __m128d mask = _mm_cmplt_pd (x.vector(), a.vector());
                return S_Sample (_mm_or_pd (_mm_and_pd (mask, x.vector()), _mm_andnot_pd (mask, c.vector())));
            });
            std::printf ("latencies (ns): add %.3f mul %.3f div %.3f compare+select %.3f\n",
                         m.add * 1e9, m.mul * 1e9, m.div * 1e9, m.select * 1e9);
            return m;
        }();
        return l;
    }

    // One loop-carried chain: dependent operations per internal-rate sample.
    struct Chain
    {
        const char* loop;
        double adds, muls, divs, selects;
    };

    // The chains of one core slice, per internal-rate sample, as the kernels run (bell, no
    // exciter). Loops run one after another, so their chains add; chains inside one loop overlap,
    // and the loop costs its longest.
    // - Detector bank pair: high-pass 50 Hz, three split loops (a high- and a low-pass each) and
    //   two energy-smoother loops: a biquad's y = (…) + fb1·y1, one multiply and one add. Sixteen
    //   allpass loops: y = a·(x + y2) − x2 waits on y two samples back, so an add, a multiply and
    //   a subtract per two samples.
    // - Slope weighting: three biquads in one loop, one multiply and one add.
    // - Bell (detector band and gain loop): state-space, s1' = (a11·s1 + a12·s2) + b1·x, one
    //   multiply and two adds each.
    // - Smoothers: the gain, recovery and display smoothers share one loop; the longest chain is
    //   the recovery smoother's, a multiply, an add and a compare-and-select.
    const Chain bellChains[] = {
        { "detector high-pass 50 Hz", 1, 1, 0, 0 },
        { "detector splits (3 loops)", 3, 3, 0, 0 },
        { "detector allpasses (16 loops)", 16 * 1.0, 16 * 0.5, 0, 0 },
        { "detector energy smoothers (2 loops)", 2, 2, 0, 0 },
        { "slope weighting (3 sections, one loop)", 1, 1, 0, 0 },
        { "detector band: bell, state-space", 2, 1, 0, 0 },
        { "gain, recovery and display smoothers (one loop)", 1, 1, 0, 1 },
        { "bell gain loop, state-space", 2, 1, 0, 0 },
    };

    // The same with the detector as the packed kernel runs it, with fused multiply-adds (each
    // counted as a multiply, whose latency it has): the split's seven sections in three loops (a
    // biquad's y = fb1·y1 + (…), one multiply-add), the phase splitters in two loops of eight
    // allpass chains each (y = a·x + (a·y2 − x2), two multiply-adds per two samples), the four
    // smoothers in one loop (one multiply-add).
    const Chain packedDetectorChains[] = {
        { "detector split (7 sections, three loops)", 0, 3, 0, 0 },
        { "detector phase splitters (2 loops)", 0, 2 * 1.0, 0, 0 },
        { "detector energy smoothers (one loop)", 0, 1, 0, 0 },
    };

    // The chains that follow the detector, bell. The slope weighting and the detector band share
    // one loop there, which costs the band section's longer chain.
    const Chain bellCoreChains[] = {
        { "slope weighting and detector band: bell, state-space (one loop)", 2, 1, 0, 0 },
        { "gain, recovery and display smoothers (one loop)", 1, 1, 0, 1 },
        { "bell gain loop, state-space", 2, 1, 0, 0 },
    };

    const Chain flatTopCoreChains[] = {
        { "slope weighting (3 sections, one loop)", 1, 1, 0, 0 },
        { "detector band: flat top, state-space", 2, 1, 0, 0 },
        { "gain, recovery and display smoothers (one loop)", 1, 1, 0, 1 },
        { "exciter sources, state-space", 2, 1, 0, 0 },
        { "flat-top parts, state-space", 2, 1, 0, 0 },
    };

    // The flat top and the exciter: their sections are state-space too (one multiply and two
    // adds); the sections of one loop overlap.
    const Chain flatTopChains[] = {
        { "detector high-pass 50 Hz", 1, 1, 0, 0 },
        { "detector splits (3 loops)", 3, 3, 0, 0 },
        { "detector allpasses (16 loops)", 16 * 1.0, 16 * 0.5, 0, 0 },
        { "detector energy smoothers (2 loops)", 2, 2, 0, 0 },
        { "slope weighting (3 sections, one loop)", 1, 1, 0, 0 },
        { "detector band: flat top, state-space", 2, 1, 0, 0 },
        { "gain, recovery and display smoothers (one loop)", 1, 1, 0, 1 },
        { "exciter sources, state-space", 2, 1, 0, 0 },
        { "flat-top parts, state-space", 2, 1, 0, 0 },
    };

    // At the host rate, per host sample: the two loudness meters (three biquads in one loop
    // each) and the trim smoother (a biquad).
    const Chain baseRateChains[] = {
        { "input meter", 1, 1, 0, 0 },
        { "output meter", 1, 1, 0, 0 },
        { "trim smoother", 1, 1, 0, 0 },
    };

    template <size_t N>
    double boundMsPerSecond (const Chain (&chains)[N], double internalRate)
    {
        const auto& l = latencies();
        double perSample = 0.0;
        for (const auto& c : chains)
            perSample += c.adds * l.add + c.muls * l.mul + c.divs * l.div + c.selects * l.select;
        return perSample * internalRate * 1000.0;
    }

    //==============================================================================
    void engineCostUpTo (benchmark::State& state, VectorRoad widest)
    {
        // The process's cap on the vector roads, restored when the case ends.
        const VectorRoad cap = allowedVectorRoad (VectorRoad::avx512);
        limitVectorRoads (std::min (widest, cap));
        const auto quality = (uint32_t) state.range (0);
        const bool flatTop = state.range (1) != 0;

        auto engine = std::make_unique<DspEngine>();
        engine->prepare (sampleRate, quality);
        engine->reset();
        engine->setStereoLayout (true);
        engine->setBand (flatTop ? BandShape::flatTop : BandShape::bell, 6000.0, 10.0, 0.5);
        engine->setTargetSlope (0);
        engine->setRange (std::pow (10.0, -8.0 / 20.0));
        engine->setTiming (0.5);
        engine->setExciter (flatTop, flatTop, 1.0);

        const auto& left = signal (0);
        const auto& right = signal (1);
        SampleChunk<S_Sample> chunk;

        double cpu = 0.0;
        for (auto _ : state)
        {
            const double start = threadSeconds();
            for (size_t block = 0; block < length; block += blockSize)
            {
                const size_t blockEnd = std::min (block + blockSize, length);
                for (size_t first = block; first < blockEnd; first += chunkFrames)
                {
                    chunk.count = (int32_t) std::min<size_t> (chunkFrames, blockEnd - first);
                    for (int i = 0; i < chunk.count; ++i)
                        chunk.samples[i] = S_Sample (left[first + (size_t) i], right[first + (size_t) i]);
                    engine->process (chunk, chunk, false, true, false);
                    benchmark::DoNotOptimize (chunk);
                }
            }
            cpu += threadSeconds() - start;
        }

        const double factor = quality == 0 ? 2.0 : (quality == 1 ? 4.0 : 8.0);
        const double internalRate = factor * sampleRate;
        const double msPerSecond = cpu * 1000.0 / ((double) seconds * (double) state.iterations());
        const double baseRateBound = boundMsPerSecond (baseRateChains, sampleRate);
        const double twoLaneBound = (flatTop ? boundMsPerSecond (flatTopChains, internalRate)
                                             : boundMsPerSecond (bellChains, internalRate))
                                    + baseRateBound;
        const double packedBound = boundMsPerSecond (packedDetectorChains, internalRate)
                                   + (flatTop ? boundMsPerSecond (flatTopCoreChains, internalRate)
                                              : boundMsPerSecond (bellCoreChains, internalRate))
                                   + baseRateBound;
        const VectorRoad road = DetectorBank<S_Sample>::pairRoad();
        const double bound = road == VectorRoad::avx512 ? packedBound
                           : road == VectorRoad::avx    ? packedBound + boundMsPerSecond (packedDetectorChains, internalRate)
                                                        : twoLaneBound;
        state.counters["cpu_ms_per_s"] = msPerSecond;
        state.counters["bound_ms_per_s"] = bound;
        state.counters["ratio_to_bound"] = msPerSecond / bound;
        state.counters["two_lane_bound_ms_per_s"] = twoLaneBound;
        state.SetLabel (road == VectorRoad::avx512 ? "detector on the packed AVX-512 kernel"
                        : road == VectorRoad::avx  ? "detector on the packed AVX kernel, one bank at a time"
                                                   : "detector on the two-lane kernel");
        limitVectorRoads (cap);
    }

    void engineCost (benchmark::State& state) { engineCostUpTo (state, VectorRoad::avx512); }
    void engineCostAvx (benchmark::State& state) { engineCostUpTo (state, VectorRoad::avx); }
}

namespace
{
    // Eco, Precise, Insane, and Insane with a flat top and both exciter branches.
    void qualityCases (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "quality", "flatTopExciter" })->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 2, 0 })->Args ({ 2, 1 });
        b->Unit (benchmark::kMillisecond);
    }
}

BENCHMARK (engineCost)->Apply (qualityCases);
BENCHMARK (engineCostAvx)->Apply (qualityCases);
