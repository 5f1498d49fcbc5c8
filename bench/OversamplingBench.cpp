// Cost of one up-then-down oversampling chain per host-rate chunk of 32 frames, the way the
// engine runs the main signal (items = host frames), on each vector road and with the stages as
// they stood before (legacy::, the yardstick, on its widest road). The counter ms/s is CPU
// milliseconds per second of audio at 48 kHz. Compare side by side with
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//   --benchmark_report_aggregates_only=true

#include "dsp/HalfbandStage.h"
#include "dsp/HalfbandStagePair.h"
#include "bench/support/LegacyKernels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace
{
    // Host frames per iteration. The counters scale by it.
    constexpr uint32_t chunk = 32;

    // Items are host frames. The counter value is seconds of audio at 48 kHz divided by 1000.
    // kIsRate divides it by the elapsed time and kInvert flips that, giving milliseconds of time
    // per second of audio. For example, 10⁶ iterations are 32·10⁶ frames, or 666.7 s of audio, and
    // 2 s elapsed gives 2 / 0.6667 = 3 ms/s.
    void reportAudioTime (benchmark::State& state)
    {
        state.SetItemsProcessed (state.iterations() * chunk);
        state.counters["ms/s"] = benchmark::Counter ((double) state.iterations() * chunk / 48000.0 / 1000.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    // Today's stages take the road given; the yardstick's its widest.
    template <typename T>
    void limit (HalfbandStage<T>& s, VectorRoad road) { s.widest = road; }
    // A pair is limited by setting the same road on both of its stages.
    template <typename T>
    void limit (HalfbandStagePair<T>& p, VectorRoad road) { p.first.widest = p.second.widest = road; }
    // The legacy overloads ignore the road, so legacy stages run on whatever road they choose
    // themselves.
    template <typename T>
    void limit (legacy::HalfbandStage<T>&, VectorRoad) {}
    template <typename T>
    void limit (legacy::HalfbandStagePair<T>&, VectorRoad) {}

    // A sine advancing 0.01 rad per sample, so the input is not all zero.
    template <typename T>
    void fill (T* x, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            x[i] = T (std::sin (0.01 * i));
    }

    // One stage (factor 2) or one pair (factor 4) up, and the same down.
    template <typename T, template <typename> class Resampler, uint32_t factor, typename... Taps>
    void upAndDown (benchmark::State& state, VectorRoad road, Taps... taps)
    {
        Resampler<T> up (taps..., 2.0), down (taps..., 1.0);
        limit (up, road);
        limit (down, road);
        // high holds factor × 32 samples, for example 128 for a pair. The same 32 input samples
        // are reused on every iteration.
        T x[chunk], high[factor * chunk], y[chunk];
        fill (x, chunk);
        for (auto _ : state)
        {
            up.upsample (x, high, chunk);
            down.downsample (high, y, chunk);
            benchmark::DoNotOptimize (y);
        }
        reportAudioTime (state);
    }

    // Composes ×8 as a 345-tap ×2 stage and a 51/23 ×4 pair. One chunk goes 32 → 64 → 256 and back
    // 256 → 64 → 32.
    template <typename T, template <typename> class Stage, template <typename> class Pair>
    void eightTimes (benchmark::State& state, VectorRoad road)
    {
        Stage<T> up2 (345, 2.0), down2 (345, 1.0);
        Pair<T> up4 (51, 23, 2.0), down4 (51, 23, 1.0);
        limit (up2, road);
        limit (down2, road);
        limit (up4, road);
        limit (down4, road);
        // low has one spare slot in front. down4 writes its 64 samples to low[1..64], and low[0]
        // holds the sample that was at low[64] after the previous pass, so down2 reads low from
        // index 0.
        T x[chunk], twiceRate[2 * chunk], high[8 * chunk], low[2 * chunk + 1], y[chunk];
        fill (x, chunk);
        // Zero before the first pass, which has no previous sample to carry over.
        low[0] = T {};
        for (auto _ : state)
        {
            up2.upsample (x, twiceRate, chunk);
            up4.upsample (twiceRate, high, 2 * chunk);
            down4.downsample (high, low + 1, 2 * chunk);
            down2.downsample (low, y, chunk);
            // Carries this pass's last ×2-rate sample into the front slot for the next pass.
            low[0] = low[2 * chunk];
            benchmark::DoNotOptimize (y);
        }
        reportAudioTime (state);
    }
}

namespace
{
    // Registers every benchmark during static initialisation, before main runs them. The road
    // names label each group.
    const bool registered = [] {
        using benchmark::RegisterBenchmark;
        using legacy::HalfbandStage;
        using legacy::HalfbandStagePair;
        struct Road { VectorRoad road; const char* name; };
        // "before" passes avx512, but the legacy limit overloads ignore the road, so the yardstick
        // runs on its own widest road.
        const Road roads[] = { { VectorRoad::avx512, "before" }, { VectorRoad::baseline, "baseline" },
                               { VectorRoad::avx, "avx" }, { VectorRoad::avx512, "avx512" } };
        for (const auto& r : roads)
        {
            // The yardstick is chosen by the road's name, not by its value. "before" and "avx512"
            // share a value.
            const bool before = std::string (r.name) == "before";
            auto name = [&] (const char* what) { return std::string (what) + "/" + r.name; };
            // Registers the legacy function for "before" and today's for every other road. The
            // road and any tap counts are passed on as extra arguments to the benchmark function.
            auto stage = [&] (const char* what, auto today, auto yardstick, auto... taps) {
                if (before)
                    RegisterBenchmark (name (what).c_str(), yardstick, r.road, taps...);
                else
                    RegisterBenchmark (name (what).c_str(), today, r.road, taps...);
            };
            // Inside this lambda, the unqualified names refer to the legacy types because of the
            // using declarations. ::HalfbandStage and ::HalfbandStagePair name today's types. The
            // stereo rows use S_Sample and the mono rows use double.
            stage ("x2/345/stereo", upAndDown<S_Sample, ::HalfbandStage, 2, uint32_t>, upAndDown<S_Sample, HalfbandStage, 2, uint32_t>, 345u);
            stage ("x2/345/mono", upAndDown<double, ::HalfbandStage, 2, uint32_t>, upAndDown<double, HalfbandStage, 2, uint32_t>, 345u);
            stage ("x2/51/stereo", upAndDown<S_Sample, ::HalfbandStage, 2, uint32_t>, upAndDown<S_Sample, HalfbandStage, 2, uint32_t>, 51u);
            stage ("x2/23/stereo", upAndDown<S_Sample, ::HalfbandStage, 2, uint32_t>, upAndDown<S_Sample, HalfbandStage, 2, uint32_t>, 23u);
            stage ("x4/345,51/stereo", upAndDown<S_Sample, ::HalfbandStagePair, 4, uint32_t, uint32_t>,
                   upAndDown<S_Sample, HalfbandStagePair, 4, uint32_t, uint32_t>, 345u, 51u);
            stage ("x4/51,23/stereo", upAndDown<S_Sample, ::HalfbandStagePair, 4, uint32_t, uint32_t>,
                   upAndDown<S_Sample, HalfbandStagePair, 4, uint32_t, uint32_t>, 51u, 23u);
            // ×8 has fixed taps inside eightTimes, so no tap arguments follow.
            stage ("x8/stereo", eightTimes<S_Sample, ::HalfbandStage, ::HalfbandStagePair>, eightTimes<S_Sample, HalfbandStage, HalfbandStagePair>);
            stage ("x8/mono", eightTimes<double, ::HalfbandStage, ::HalfbandStagePair>, eightTimes<double, HalfbandStage, HalfbandStagePair>);
        }
        return true;
    }();
}
