// Parameters that jump while audio runs, as automation or a click on a preset moves them: the
// filters take over a new design without bursts, so the output peak stays within twice the input
// peak times the output gain, whatever jumps, at every quality and host block size.
#include "product/processor/support/ProductFixture.h"

#include <cmath>
#include <iostream>
#include <random>
#include <vector>

namespace
{
using namespace kestrum::test;
using namespace ProductParams;

constexpr double rate = 44100.0;

/** A parameter set to a plain value at a time, at the first block that starts there or later. */
struct Change
{
    double seconds;
    int index;
    double value;
};

class ParameterJump : public ProductFixture
{
protected:
    /** Renders input (the same on both channels) in host blocks of blockSize frames, applying
        each change before the block that reaches its time, as a host applies automation. Returns
        the output peak over the input peak times the highest output gain of the run. */
    double peakRatio (const std::vector<double>& input, const std::vector<Change>& changes, int blockSize)
    {
        const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        juce::AudioBuffer<double> block (channels, blockSize);

        double inputPeak = 0.0, outputPeak = 0.0;
        double highestGain = std::pow (10.0, param (outputGain).getValue() / 20.0);
        size_t next = 0;
        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            while (next < changes.size() && changes[next].seconds * rate <= (double) start)
            {
                param (changes[next].index).setValue (changes[next].value, false);
                highestGain = std::max (highestGain, std::pow (10.0, param (outputGain).getValue() / 20.0));
                ++next;
            }

            const int n = (int) std::min ((size_t) blockSize, input.size() - start);
            block.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, input[start + (size_t) i]);
            process (block);

            for (int i = 0; i < n; ++i)
                inputPeak = std::max (inputPeak, std::abs (input[start + (size_t) i]));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const double y = block.getSample (ch, i);
                    outputPeak = std::isfinite (y) ? std::max (outputPeak, std::abs (y)) : HUGE_VAL;
                }
        }
        return outputPeak / (inputPeak * highestGain);
    }

    static std::vector<double> sines (std::initializer_list<std::pair<double, double>> parts, double seconds)
    {
        std::vector<double> x ((size_t) (seconds * rate), 0.0);
        for (size_t i = 0; i < x.size(); ++i)
            for (const auto& [frequency, amplitude] : parts)
                x[i] += amplitude * std::sin (2.0 * M_PI * frequency * (double) i / rate);
        return x;
    }

    double worst = 0.0;

    void note (double ratio, const juce::String& what)
    {
        worst = std::max (worst, ratio);
        EXPECT_LE (ratio, 2.0) << what;
    }

    void TearDown() override
    {
        std::cout << "worst output peak over input peak times output gain: " << worst << "\n";
        RecordProperty ("worstPeakRatio", juce::String (worst, 3).toStdString());
    }
};
} // namespace

// One test per shape, so the shapes run side by side.
class ParameterJumpOfShape : public ParameterJump,
                             public ::testing::WithParamInterface<int>
{
};

TEST_P (ParameterJumpOfShape, FrequencyJumpsStayBounded)
{
    // A −6 dBFS 1 kHz sine, and a mix with energy at both ends of the jump so that the range acts.
    const auto sine = sines ({ { 1000.0, 0.5 } }, 1.0);
    const auto mix = sines ({ { 25.0, 0.2 }, { 1000.0, 0.15 }, { 4000.0, 0.15 } }, 1.0);
    const char* shapes[] = { "Bell", "Low Shelf", "High Shelf", "Flat Top" };
    const char* qualities[] = { "Eco", "Precise", "Insane" };

    const int s = GetParam();
    {
        for (const bool upAndDown : { false, true })
            for (const double rangeDb : { 0.0, -18.0 })
                for (int quality = 0; quality < 3; ++quality)
                    for (const int blockSize : { 32, 512 })
                        for (const auto* input : { &sine, &mix })
                        {
                            const auto what = juce::String (shapes[s]) + (upAndDown ? ", 20 > 4000 > 20 Hz" : ", 4000 > 20 Hz")
                                              + ", range " + juce::String (rangeDb) + " dB, " + qualities[quality]
                                              + ", blocks of " + juce::String (blockSize)
                                              + (input == &sine ? ", sine" : ", mix");
                            processor = std::make_unique<VlmSkyloftAudioProcessor>();
                            set (shape, s);
                            set (range, rangeDb);
                            set (precision, quality);
                            set (freq, upAndDown ? 20.0 : 4000.0);
                            prepare (rate, blockSize);

                            std::vector<Change> changes { { 0.3, freq, upAndDown ? 4000.0 : 20.0 } };
                            if (upAndDown)
                                changes.push_back ({ 0.5, freq, 20.0 });
                            note (peakRatio (*input, changes, blockSize), what);
                        }
    }
}

std::string shapeName (const ::testing::TestParamInfo<int>& info)
{
    const char* names[] = { "Bell", "LowShelf", "HighShelf", "FlatTop" };
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P (EveryShape, ParameterJumpOfShape, ::testing::Range (0, 4), shapeName);

TEST_F (ParameterJump, RandomAutomationOfEveryParameterStaysBounded)
{
    // Every parameter but the analyser switches jumps to random positions every few milliseconds,
    // over a signal with energy across the spectrum.
    auto input = sines ({ { 30.0, 0.15 }, { 440.0, 0.1 }, { 3000.0, 0.1 }, { 9000.0, 0.05 } }, 3.0);
    std::mt19937 noise (7);
    std::uniform_real_distribution<double> uniform (-0.1, 0.1);
    for (auto& v : input)
        v += uniform (noise);

    const int count = processor->paramController.params->getNumParameters();
    for (const unsigned seed : { 1u, 2u, 3u, 4u, 5u, 6u })
    {
        const int blockSize = seed % 2 == 0 ? 32 : 512;
        std::mt19937 random (seed);
        std::vector<Change> changes;
        for (double t = 0.1; t < 2.8; t += std::uniform_real_distribution<double> (0.002, 0.06) (random))
        {
            const int index = std::uniform_int_distribution<int> (0, count - 1) (random);
            if (index == analyserIn || index == analyserOut || index == analyzerSmoothing)
                continue;
            const auto& p = param (index);
            const double position = std::uniform_real_distribution<double> (0.0, 1.0) (random);
            changes.push_back ({ t, index, p.convertFrom0to1 ((float) position) });
        }

        processor = std::make_unique<VlmSkyloftAudioProcessor>();
        prepare (rate, blockSize);
        note (peakRatio (input, changes, blockSize), "seed " + juce::String (seed) + ", blocks of " + juce::String (blockSize));
    }
}
