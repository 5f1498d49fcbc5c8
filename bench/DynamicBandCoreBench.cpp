// Cost of the dynamic band core per slice of 32 internal-rate samples (items = samples), for the
// bell, a low shelf, and the flat top with both exciter shapers, stereo and mono, at 352.8 kHz
// (eight times 44.1 kHz, where the core runs most often per host sample).

#include "dsp/BandFilterDesign.h"
#include "dsp/DynamicBandCore.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
    constexpr double rate = 352800.0;
    constexpr int slice = 32;
    constexpr int numSlices = 256;

    template <typename T>
    void core (benchmark::State& state, int32_t shape, bool exciter)
    {
        auto c = std::make_unique<DynamicBandCore<T>>();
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

    const bool registered = [] {
        using benchmark::RegisterBenchmark;
        RegisterBenchmark ("bell/stereo", core<S_Sample>, BandShape::bell, false);
        RegisterBenchmark ("bell/mono", core<double>, BandShape::bell, false);
        RegisterBenchmark ("lowShelf/stereo", core<S_Sample>, BandShape::lowShelf, false);
        RegisterBenchmark ("lowShelf/mono", core<double>, BandShape::lowShelf, false);
        RegisterBenchmark ("flatTopExciter/stereo", core<S_Sample>, BandShape::flatTop, true);
        RegisterBenchmark ("flatTopExciter/mono", core<double>, BandShape::flatTop, true);
        return true;
    }();
}
