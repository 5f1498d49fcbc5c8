// The display road from end to end: the real spectrum analyser, an analyser curve and a plot
// layer of OpenGL width.
#include "dsp/FasterFFTAnalyzerProcessor.h"
#include "framework/display/AnalyzerCurve.h"
#include "framework/display/PlotLayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// Feeds a sine until the analyser publishes a frame, then returns its spectrum record.
std::vector<double> spectrumOfSine (double hz, double sampleRate)
{
    FasterFFTAnalyzerProcessor<double> analyser (true);
    analyser.prepare (4, 3, false, false, sampleRate, 5.0);

    std::vector<double> record;
    uint32_t lastFrame = 0;
    analyser.readSpectrum (record, lastFrame);

    int64_t n = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        for (int c = 0; c < 200; ++c)
        {
            SampleChunk<double> chunk;
            chunk.count = 32;
            for (int i = 0; i < 32; ++i, ++n)
                chunk.samples[i] = std::sin (2.0 * 3.141592653589793 * hz * (double) n / sampleRate);
            analyser.pushBlock (chunk);
        }
        while (analyser.getNumQueuedChunks() > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        if (n > 20000 && analyser.readSpectrum (record, lastFrame))
            return record;
    }
    return {};
}
} // namespace

TEST (AnalyserToLayer, OneKilohertzSinePeaksAtTheOneKilohertzColumn)
{
    juce::ScopedJuceInitialiser_GUI juce;

    const auto record = spectrumOfSine (1000.0, 48000.0);
    ASSERT_EQ (record.size(), 5u * 4801u);

    AnalyzerCurve curve;
    curve.setFrequencyRange (28800.0);
    curve.setTimeConstants (100.0);
    curve.setSmoothingMode (4);
    curve.addFrame (record);
    curve.applyBallistics();
    std::vector<double> levels;
    curve.renderCurve (levels);

    const auto& f = curve.getFrequencies();
    const auto loudest = (size_t) (std::max_element (levels.begin(), levels.end()) - levels.begin());
    EXPECT_NEAR (std::log2 (f[loudest] / 1000.0), 0.0, 1.0 / 48.0) << f[loudest];
    // A full-scale sine reads about -1.8 dB on its bin (Hann); the 1/12-octave mean spreads it.
    EXPECT_GT (levels[loudest], -25.0);
    EXPECT_LT (levels[loudest], 0.0);

    PlotLayer layer;
    layer.setOpenGLMode (true, nullptr);
    layer.setBounds (0, 0, 1500, 400);
    layer.setCentred (false);
    layer.setRange (-130.0f, 10.0f, 4.0f, 28800.0f);
    layer.setData (f.data(), levels.data(), (int) levels.size());

    // Pixel values grow downwards: the loudest column has the smallest.
    const auto& pixels = layer.getPixelValues();
    ASSERT_EQ (pixels.size(), 1024u);
    const auto peakColumn = (int) (std::min_element (pixels.begin(), pixels.end()) - pixels.begin());
    const double columnsPerLogUnit = 1024.0 / (std::log (28800.0) - std::log (4.0));
    const double expectedColumn = (std::log (1000.0) - std::log (4.0)) * columnsPerLogUnit;
    EXPECT_NEAR (peakColumn, expectedColumn, 1.0);
}
