// The system's FFT against FFTW (real-to-complex, FFTW_MEASURE plan) at the analysers' sizes.
// Compare BM_FftSetupDouble with BM_Fftw of the same N; the stereo variant transforms two signals.
// On a busy machine, --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true keeps the
// load from favouring whichever runs first.

#include "dsp/FftSetup.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>

namespace
{

constexpr int sizes[] = { 9216, 9600, 18432, 38400 };

void fillRandom (double* x, size_t count)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    for (size_t i = 0; i < count; ++i)
        x[i] = uniform (random);
}

template <typename T>
void BM_FftSetup (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const auto setup = FftSetup<T>::create (n);
    AlignedBuffer<T> input ((size_t) n), output ((size_t) n), scratch ((size_t) n);
    fillRandom (asDoubles (input.data()), (size_t) n * sampleLanes<T>);

    for (auto _ : state)
    {
        setup->forward (input.data(), output.data(), scratch.data());
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
}

void BM_Fftw (benchmark::State& state)
{
    const int n = (int) state.range (0);
    double* input = fftw_alloc_real ((size_t) n);
    fftw_complex* output = fftw_alloc_complex ((size_t) n / 2 + 1);
    const fftw_plan plan = fftw_plan_dft_r2c_1d (n, input, output, FFTW_MEASURE);
    fillRandom (input, (size_t) n);  // after planning: FFTW_MEASURE overwrites the arrays

    for (auto _ : state)
    {
        fftw_execute (plan);
        benchmark::DoNotOptimize (output);
        benchmark::ClobberMemory();
    }

    fftw_destroy_plan (plan);
    fftw_free (output);
    fftw_free (input);
}

void analyserSizes (benchmark::internal::Benchmark* b)
{
    for (const int n : sizes)
        b->Arg (n);
}

} // namespace

BENCHMARK_TEMPLATE (BM_FftSetup, double)->Name ("BM_FftSetupDouble")->Apply (analyserSizes);
BENCHMARK (BM_Fftw)->Apply (analyserSizes);
BENCHMARK_TEMPLATE (BM_FftSetup, S_Sample)->Name ("BM_FftSetupStereo")->Apply (analyserSizes);
