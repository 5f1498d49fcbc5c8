// Cost of the dynamic band core per slice of 32 internal-rate samples (items = samples), for the
// bell, a low shelf, and the flat top with both exciter shapers, stereo and mono, at 352.8 kHz
// (eight times 44.1 kHz, where the core runs most often per host sample). Each case runs on
// every vector road the band filters' slice kernels take (baseline, avx, avx512; a road the
// processor lacks falls back to the next narrower one), so the roads compare in one run
// (--benchmark_enable_random_interleaving with repetitions interleaves them).

#include "dsp/BandFilterDesign.h"
#include "dsp/DynamicBandCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>

namespace
{
    constexpr double rate = 352800.0;
    constexpr int slice = 32;
    constexpr int numSlices = 256;

    template <typename T>
    void core (benchmark::State& state, int32_t shape, bool exciter, VectorRoad road)
    {
        auto c = std::make_unique<DynamicBandCore<T>>();
        c->widest = road;
        c->prepare (rate);
        c->designBand (shape, 1000.0 / rate, 2.0, 1.0);
        designSlopeWeighting (c->filters, 4);
        c->setRange (std::pow (10.0, -12.0 / 20.0));
        c->setTiming (0.7);
        c->evenHarmonics = c->oddHarmonics = exciter;
        c->reset();

        // A band sine over noise, so the gain keeps moving.
        std::mt19937 rng (1);
        std::uniform_real_distribution<double> noise (-0.2, 0.2);
        std::vector<SampleChunk<T>> input ((size_t) numSlices);
        for (int s = 0; s < numSlices; ++s)
        {
            input[(size_t) s].count = slice;
            for (int i = 0; i < slice; ++i)
            {
                const double t = (double) (s * slice + i) / rate;
                input[(size_t) s][i] = T (0.5 * std::sin (6.283185307179586 * 1000.0 * t) + noise (rng));
            }
        }

        size_t next = 0;
        for (auto _ : state)
        {
            SampleChunk<T> chunk = input[next];
            processCore (*c, chunk, chunk);
            benchmark::DoNotOptimize (chunk);
            next = (next + 1) % input.size();
        }
        state.SetItemsProcessed (state.iterations() * slice);
    }

    // The bell's gain loop alone (RunningBandFilters::bellGain), the gain moving every sample.
    template <typename T>
    void bellGainLoop (benchmark::State& state, VectorRoad road)
    {
        BandFilterSet<T> filters;
        filters.internalRate = rate;
        std::array<BiquadSection<T>, 2> exciter;
        double link = 0.0;
        uint8_t changed = false;
        designBandFilters (filters, exciter, link, changed, BandShape::bell, 1000.0 / rate, 2.0, 1.0);
        RunningBandDesign design;
        design.follow (filters, slice);
        RunningBandFilters<T> band;
        band.widest = road;

        std::mt19937 rng (2);
        std::uniform_real_distribution<double> noise (-0.5, 0.5), gain (0.25, 1.0);
        std::vector<T> input ((size_t) (numSlices * slice)), gains (input.size());
        for (size_t i = 0; i < input.size(); ++i)
        {
            input[i] = T (noise (rng));
            gains[i] = T (gain (rng));
        }

        size_t next = 0;
        T x[slice];
        for (auto _ : state)
        {
            std::copy (input.begin() + (long) next, input.begin() + (long) next + slice, x);
            band.bellGain (design, x, gains.data() + next, slice);
            benchmark::DoNotOptimize (x);
            next = (next + slice) % input.size();
        }
        state.SetItemsProcessed (state.iterations() * slice);
    }

    const bool registered = [] {
        using benchmark::RegisterBenchmark;
        const std::pair<VectorRoad, const char*> roads[] = { { VectorRoad::baseline, "baseline" }, { VectorRoad::avx, "avx" },
                                                             { VectorRoad::avx512, "avx512" } };
        for (const auto& [road, name] : roads)
        {
            const std::string r = std::string ("/") + name;
            RegisterBenchmark (("bell/stereo" + r).c_str(), core<S_Sample>, BandShape::bell, false, road);
            RegisterBenchmark (("bell/mono" + r).c_str(), core<double>, BandShape::bell, false, road);
            RegisterBenchmark (("lowShelf/stereo" + r).c_str(), core<S_Sample>, BandShape::lowShelf, false, road);
            RegisterBenchmark (("lowShelf/mono" + r).c_str(), core<double>, BandShape::lowShelf, false, road);
            RegisterBenchmark (("flatTopExciter/stereo" + r).c_str(), core<S_Sample>, BandShape::flatTop, true, road);
            RegisterBenchmark (("flatTopExciter/mono" + r).c_str(), core<double>, BandShape::flatTop, true, road);
            RegisterBenchmark (("bellGainLoop/stereo" + r).c_str(), bellGainLoop<S_Sample>, road);
            RegisterBenchmark (("bellGainLoop/mono" + r).c_str(), bellGainLoop<double>, road);
        }
        return true;
    }();
}
