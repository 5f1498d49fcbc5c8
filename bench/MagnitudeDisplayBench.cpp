// The magnitude display at 1050×831 in a real window, fed four moving curves at 100 frames per
// second for 5 s, as the product editor feeds it. Reports the time each frame takes on the render
// thread (the GL work finished before the clock stops), its mean and 99th percentile, and the data
// updates that never reached a frame. Target on llvmpipe: 99 % of frames within 10 ms.
//
// Needs a display: xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_MagnitudeDisplayBench

#include "framework/display/AnalyzerCurve.h"
#include "framework/display/FrequencyMagnitudeDisplay.h"

// Last: Xlib's macros would break JUCE's headers.
#include "bench/support/GuiBench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numeric>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{

// Four curves on the analyser grid of a 48 kHz session, moving with the phase.
struct Curves
{
    std::vector<double> f, response, band, in, out;

    Curves()
    {
        AnalyzerCurve grid;
        grid.setFrequencyRange (28800.0);
        f = grid.getFrequencies();
        for (auto* v : { &response, &band, &in, &out })
            v->resize (f.size());
    }

    void feed (FrequencyMagnitudeDisplay& display, double phase)
    {
        const double centre = 1000.0 * std::exp2 (2.0 * std::sin (phase));
        for (size_t i = 0; i < f.size(); ++i)
        {
            const double octaves = std::log2 (f[i] / centre);
            response[i] = -9.0 * std::exp (-octaves * octaves);
            band[i] = response[i] - 1.0;
            in[i] = -40.0 - 3.0 * std::log2 (f[i] / 1000.0) + 6.0 * std::sin (0.07 * (double) i + 3.0 * phase);
            out[i] = in[i] + response[i];
        }
        const std::vector<double>* values[] = { &response, &band, &in, &out };
        for (int row = 0; row < 4; ++row)
            display.getLayer (row).setData (f.data(), values[row]->data(), (int) f.size());
    }
};

using guiBench::Window;

void pumpFor (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void BM_DisplayAt100FramesPerSecond (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (auto _ : state)
    {
        FrequencyMagnitudeDisplay display;
        display.setRanges (-130.0f, 10.0f, 4.0f, 198000.0f);
        display.setSize (1050, 831);
        display.setRanges (-130.0f, 10.0f, 4.0f, 28800.0f);
        display.setAnalyserShown (FrequencyMagnitudeDisplay::outRow, true);
        display.setBandEdges (700.0f, 1400.0f);

        Curves curves;
        curves.feed (display, 0.0);
        Window window (display);
        pumpFor (1000.0); // the context comes up and the first frames settle

        std::mutex mutex;
        std::vector<double> frameMs;
        frameMs.reserve (10000);
        std::atomic<int> latestUpdate { 0 };
        std::vector<int> shownUpdates;
        shownUpdates.reserve (10000);
        display.getPlot().setFrameObserver ([&] (double ms) {
            const std::lock_guard<std::mutex> guard (mutex);
            frameMs.push_back (ms);
            shownUpdates.push_back (latestUpdate.load());
        });

        constexpr double runMs = 5000.0, tickMs = 10.0;
        const double start = juce::Time::getMillisecondCounterHiRes();
        int ticks = 0;
        for (double next = start; next < start + runMs; next += tickMs)
        {
            curves.feed (display, 0.02 * ++ticks);
            latestUpdate = ticks;
            pumpFor (next + tickMs - juce::Time::getMillisecondCounterHiRes());
        }
        pumpFor (100.0);
        display.getPlot().setFrameObserver (nullptr);

        std::vector<double> sorted = frameMs;
        std::sort (sorted.begin(), sorted.end());
        const auto frames = (double) sorted.size();
        const double mean = frames > 0 ? std::accumulate (sorted.begin(), sorted.end(), 0.0) / frames : 0.0;
        const double p99 = frames > 0 ? sorted[(size_t) std::min (frames - 1.0, std::ceil (0.99 * frames) - 1.0)] : 0.0;
        const auto within = std::count_if (sorted.begin(), sorted.end(), [] (double ms) { return ms <= 10.0; });
        std::sort (shownUpdates.begin(), shownUpdates.end());
        const auto shown = std::unique (shownUpdates.begin(), shownUpdates.end()) - shownUpdates.begin();

        state.SetIterationTime (runMs / 1000.0);
        state.counters["frames"] = frames;
        state.counters["mean_ms"] = mean;
        state.counters["p99_ms"] = p99;
        state.counters["max_ms"] = frames > 0 ? sorted.back() : 0.0;
        state.counters["within_10ms_pct"] = frames > 0 ? 100.0 * (double) within / frames : 0.0;
        state.counters["updates"] = ticks;
        state.counters["dropped"] = (double) ticks - (double) shown;
        state.counters["gl_errors"] = display.getPlot().getGlErrorCount();
    }
}
} // namespace

BENCHMARK (BM_DisplayAt100FramesPerSecond)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    guiBench::initialiseX();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
