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

// The two banks of a core (band and whole) in one call, as the core runs them.
template <typename T>
static void detectorBankPairAt384k (benchmark::State& state)
{
    DetectorBank<T> band, whole;
    band.prepare (384000.0);
    whole.prepare (384000.0);

    SampleChunk<T> source, bandInput, wholeInput, bandOutput, wholeOutput;
    source.count = bandOutput.count = wholeOutput.count = 32;
    for (int i = 0; i < 32; ++i)
        source[i] = T (0.5 * std::sin (0.0163 * i));

    for (auto _ : state)
    {
        bandInput = wholeInput = source;
        DetectorBank<T>::processPair (band, bandInput, bandOutput, whole, wholeInput, wholeOutput);
        benchmark::DoNotOptimize (bandOutput.samples);
        benchmark::DoNotOptimize (wholeOutput.samples);
    }
    state.SetItemsProcessed (state.iterations() * 32);
}

static void DetectorBankStereo384k (benchmark::State& state) { detectorBankAt384k<S_Sample> (state); }
static void DetectorBankMono384k (benchmark::State& state) { detectorBankAt384k<double> (state); }
static void DetectorBankPairStereo384k (benchmark::State& state) { detectorBankPairAt384k<S_Sample> (state); }
static void DetectorBankPairMono384k (benchmark::State& state) { detectorBankPairAt384k<double> (state); }

BENCHMARK (DetectorBankStereo384k);
BENCHMARK (DetectorBankMono384k);
BENCHMARK (DetectorBankPairStereo384k);
BENCHMARK (DetectorBankPairMono384k);
