// One spectrum record of a 48 kHz analyser (4801 bins) through an analyser curve and a plot layer
// of 1024 columns: the display's work per record and curve. Target: under 0.2 ms, so that a display
// at 100 frames per second spends under 2 % of a core on each curve. The argument is the
// smoothing mode (0 raw, 4 one twelfth of an octave, 5 ERB).

#include "framework/display/AnalyzerCurve.h"
#include "framework/display/PlotLayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
// Pink-ish noise with random phases in both channels, bins every 5 Hz from 0 to 24 kHz.
std::vector<double> makeRecord (int bins, double binWidth, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> phase (0.0, 6.283185307179586);
    std::vector<double> record ((size_t) bins * 5);
    for (int b = 0; b < bins; ++b)
    {
        record[(size_t) b] = b * binWidth;
        const double amplitude = 0.01 / std::sqrt (1.0 + b);
        for (int lane = 0; lane < 2; ++lane)
        {
            const double p = phase (random);
            record[(size_t) (bins + 4 * b + 2 * lane)] = amplitude * std::cos (p);
            record[(size_t) (bins + 4 * b + 2 * lane + 1)] = amplitude * std::sin (p);
        }
    }
    return record;
}

void BM_RecordThroughCurveAndLayer (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    AnalyzerCurve curve;
    curve.setFrequencyRange (28800.0);
    curve.setWeighting (0, 4.5, 1000.0);
    curve.setTimeConstants (100.0);
    curve.setSmoothingMode ((int) state.range (0));

    PlotLayer layer;
    layer.setOpenGLMode (true, nullptr);
    layer.setBounds (0, 0, 1050, 831);
    layer.setCentred (false);
    layer.setRange (-130.0f, 10.0f, 4.0f, 28800.0f);

    // Two records in turn, so every pass has new values to map and resample.
    const std::vector<double> records[] = { makeRecord (4801, 5.0, 1), makeRecord (4801, 5.0, 2) };
    std::vector<double> levels;
    size_t next = 0;

    for (auto _ : state)
    {
        curve.addFrame (records[next]);
        next ^= 1;
        curve.applyBallistics();
        curve.renderCurve (levels);
        layer.setData (curve.getFrequencies().data(), levels.data(), (int) levels.size());
        benchmark::DoNotOptimize (layer.getPixelValues().data());
    }
    state.SetLabel ("grid " + std::to_string (curve.getFrequencies().size()) + " points, "
                    + std::to_string (layer.getPixelValues().size()) + " columns");
}
} // namespace

BENCHMARK (BM_RecordThroughCurveAndLayer)->Arg (0)->Arg (4)->Arg (5)->Unit (benchmark::kMicrosecond);
