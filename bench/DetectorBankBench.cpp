#include "dsp/DetectorBank.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The detector bank at the highest internal rate (384 kHz), slices of 32 samples as the core
// runs it; items are samples (stereo frames for S_Sample).
template <typename T>
static void detectorBankAt384k (benchmark::State& state)
{
    DetectorBank<T> bank;
    bank.prepare (384000.0);

    // The bank delays its input in place, so each slice starts from a fresh copy.
    SampleChunk<T> source, input, output;
    source.count = output.count = 32;
    for (int i = 0; i < 32; ++i)
        source[i] = T (0.5 * std::sin (0.0163 * i));

    for (auto _ : state)
    {
        input = source;
        bank.process (input, output);
        benchmark::DoNotOptimize (output.samples);
    }
    state.SetItemsProcessed (state.iterations() * 32);
}

static void DetectorBankStereo384k (benchmark::State& state) { detectorBankAt384k<S_Sample> (state); }
static void DetectorBankMono384k (benchmark::State& state) { detectorBankAt384k<double> (state); }

BENCHMARK (DetectorBankStereo384k);
BENCHMARK (DetectorBankMono384k);
