// The detector bank at the highest internal rate (384 kHz, "Insane" at 48 kHz), slices of 32
// samples as the core runs it; items are samples (stereo frames for S_Sample). The pair runs
// beside the kernels as they stood before (legacy::, the yardstick) on each vector road; the
// counter ms/s is CPU milliseconds per second of audio at 384 kHz. Compare side by side with
//   --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//   --benchmark_report_aggregates_only=true

#include "dsp/DetectorBank.h"
#include "bench/support/LegacyKernels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <type_traits>

namespace
{
    constexpr double rate = 384000.0;

    void reportAudioTime (benchmark::State& state)
    {
        state.SetItemsProcessed (state.iterations() * 32);
        state.counters["ms/s"] = benchmark::Counter ((double) state.iterations() * 32.0 / rate / 1000.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    template <typename T>
    SampleChunk<T> source()
    {
        SampleChunk<T> chunk;
        chunk.count = 32;
        for (int i = 0; i < 32; ++i)
            chunk[i] = T (0.5 * std::sin (0.0163 * i));
        return chunk;
    }

    template <typename T>
    void single (benchmark::State& state)
    {
        DetectorBank<T> bank;
        bank.prepare (rate);
        const auto x = source<T>();
        SampleChunk<T> input, output = x;
        for (auto _ : state)
        {
            input = x;  // the bank delays its input in place
            bank.process (input, output);
            benchmark::DoNotOptimize (output.samples);
        }
        reportAudioTime (state);
    }

    // The two banks of a core (band and whole) in one call, as the core runs them; Bank is
    // DetectorBank or legacy::DetectorBank, Road what its processPair takes.
    template <template <typename> class Bank, typename T, typename Road>
    void pair (benchmark::State& state, Road road)
    {
        Bank<T> band, whole;
        band.prepare (rate);
        whole.prepare (rate);
        const auto x = source<T>();
        SampleChunk<T> bandInput, wholeInput, bandOutput = x, wholeOutput = x;
        for (auto _ : state)
        {
            bandInput = wholeInput = x;
            Bank<T>::processPair (band, bandInput, bandOutput, whole, wholeInput, wholeOutput, road);
            benchmark::DoNotOptimize (bandOutput.samples);
            benchmark::DoNotOptimize (wholeOutput.samples);
        }
        reportAudioTime (state);
    }

    // The band energies of the pair alone, without the alignment delays and the sum that follow
    // them: the part the vector roads change.
    enum class Kernel { before, baseline, avx, avx512 };

    template <Kernel kernel>
    void energies (benchmark::State& state)
    {
        using Bank = std::conditional_t<kernel == Kernel::before, legacy::DetectorBank<S_Sample>, DetectorBank<S_Sample>>;
        Bank first, second;
        first.prepare (rate);
        second.prepare (rate);
        Bank* banks[] = { &first, &second };
        auto x = source<S_Sample>(), y = x;
        SampleChunk<S_Sample>* inputs[] = { &x, &y };
        alignas (16) S_Sample out[2][4][SampleChunk<S_Sample>::numSlots];
        alignas (64) S_Sample packed[SampleChunk<S_Sample>::numSlots][4][2];
        for (auto _ : state)
        {
            if constexpr (kernel == Kernel::before)
                legacy::detectorwide::bandEnergies (banks, inputs, out, 32);
            else if constexpr (kernel == Kernel::baseline)
                DetectorBank<S_Sample>::bandEnergies<StereoSamplePair> (banks, inputs, out, 32);
            else if constexpr (kernel == Kernel::avx)
                detectorwide::bandEnergies (banks, inputs, out, 32);
            else
                detectorwide512::bandEnergies (banks, inputs, packed, 32);
            benchmark::DoNotOptimize (out);
            benchmark::DoNotOptimize (packed);
        }
        reportAudioTime (state);
    }

    const bool registered = [] {
        using benchmark::RegisterBenchmark;
        RegisterBenchmark ("DetectorBankStereo384k", single<S_Sample>);
        RegisterBenchmark ("DetectorBankMono384k", single<double>);
        RegisterBenchmark ("DetectorBankPairStereo384k/before", pair<legacy::DetectorBank, S_Sample, bool>, true);
        RegisterBenchmark ("DetectorBankPairStereo384k/baseline", pair<DetectorBank, S_Sample, VectorRoad>, VectorRoad::baseline);
        RegisterBenchmark ("DetectorBankPairStereo384k/avx", pair<DetectorBank, S_Sample, VectorRoad>, VectorRoad::avx);
        RegisterBenchmark ("DetectorBankPairStereo384k/avx512", pair<DetectorBank, S_Sample, VectorRoad>, VectorRoad::avx512);
        if (legacy::detectorwide::usable())
            RegisterBenchmark ("DetectorBankEnergiesStereo384k/before", energies<Kernel::before>);
        RegisterBenchmark ("DetectorBankEnergiesStereo384k/baseline", energies<Kernel::baseline>);
        if (detectorwide::usable())
            RegisterBenchmark ("DetectorBankEnergiesStereo384k/avx", energies<Kernel::avx>);
        if (detectorwide512::usable())
            RegisterBenchmark ("DetectorBankEnergiesStereo384k/avx512", energies<Kernel::avx512>);
        RegisterBenchmark ("DetectorBankPairMono384k/before", pair<legacy::DetectorBank, double, bool>, true);
        RegisterBenchmark ("DetectorBankPairMono384k/baseline", pair<DetectorBank, double, VectorRoad>, VectorRoad::baseline);
        RegisterBenchmark ("DetectorBankPairMono384k/avx", pair<DetectorBank, double, VectorRoad>, VectorRoad::avx);
        return true;
    }();
}
