// Cost of one up-then-down oversampling chain per host-rate chunk of 32 frames, the way the
// engine runs the main signal (items = host frames).

#include "dsp/HalfbandStage.h"
#include "dsp/HalfbandStagePair.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr uint32_t chunk = 32;

    template <typename T>
    void fill (T* x, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            x[i] = T (std::sin (0.01 * i));
    }

    // One stage (factor 2) or one pair (factor 4) up, and the same down.
    template <typename T, template <typename> class Resampler, uint32_t factor, typename... Taps>
    void upAndDown (benchmark::State& state, Taps... taps)
    {
        Resampler<T> up (taps..., 2.0), down (taps..., 1.0);
        T x[chunk], high[factor * chunk], y[chunk];
        fill (x, chunk);
        for (auto _ : state)
        {
            up.upsample (x, high, chunk);
            down.downsample (high, y, chunk);
            benchmark::DoNotOptimize (y);
        }
        state.SetItemsProcessed (state.iterations() * chunk);
    }

    template <typename T>
    void eightTimes (benchmark::State& state)
    {
        HalfbandStage<T> up2 (345, 2.0), down2 (345, 1.0);
        HalfbandStagePair<T> up4 (51, 23, 2.0), down4 (51, 23, 1.0);
        T x[chunk], twiceRate[2 * chunk], high[8 * chunk], low[2 * chunk + 1], y[chunk];
        fill (x, chunk);
        low[0] = T {};
        for (auto _ : state)
        {
            up2.upsample (x, twiceRate, chunk);
            up4.upsample (twiceRate, high, 2 * chunk);
            down4.downsample (high, low + 1, 2 * chunk);
            down2.downsample (low, y, chunk);
            low[0] = low[2 * chunk];
            benchmark::DoNotOptimize (y);
        }
        state.SetItemsProcessed (state.iterations() * chunk);
    }
}

namespace
{
    const bool registered = [] {
        using benchmark::RegisterBenchmark;
        RegisterBenchmark ("x2/345/stereo", upAndDown<S_Sample, HalfbandStage, 2, uint32_t>, 345u);
        RegisterBenchmark ("x2/345/mono", upAndDown<double, HalfbandStage, 2, uint32_t>, 345u);
        RegisterBenchmark ("x2/51/stereo", upAndDown<S_Sample, HalfbandStage, 2, uint32_t>, 51u);
        RegisterBenchmark ("x2/51/mono", upAndDown<double, HalfbandStage, 2, uint32_t>, 51u);
        RegisterBenchmark ("x2/23/stereo", upAndDown<S_Sample, HalfbandStage, 2, uint32_t>, 23u);
        RegisterBenchmark ("x2/23/mono", upAndDown<double, HalfbandStage, 2, uint32_t>, 23u);
        RegisterBenchmark ("x4/345,51/stereo", upAndDown<S_Sample, HalfbandStagePair, 4, uint32_t, uint32_t>, 345u, 51u);
        RegisterBenchmark ("x4/345,51/mono", upAndDown<double, HalfbandStagePair, 4, uint32_t, uint32_t>, 345u, 51u);
        RegisterBenchmark ("x4/51,23/stereo", upAndDown<S_Sample, HalfbandStagePair, 4, uint32_t, uint32_t>, 51u, 23u);
        RegisterBenchmark ("x4/51,23/mono", upAndDown<double, HalfbandStagePair, 4, uint32_t, uint32_t>, 51u, 23u);
        RegisterBenchmark ("x8/stereo", eightTimes<S_Sample>);
        RegisterBenchmark ("x8/mono", eightTimes<double>);
        return true;
    }();
}
