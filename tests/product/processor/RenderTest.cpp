// Rendering through the whole processor as a host does, block by block in single precision:
// whatever the block sizes, the output is finite and free of subnormals, and the same input after
// a reset gives the same output.
#include "product/processor/support/ProductFixture.h"

#include <cmath>

namespace
{
using namespace kestrum::test;
using namespace ProductParams;

class Render : public ProductFixture
{
protected:
    /** Noise, a sweep and bursts, then silence so that the filters decay towards zero. */
    static juce::AudioBuffer<float> makeInput (double rate, int channels)
    {
        const int length = (int) (0.75 * rate);
        const int silent = (int) (0.5 * rate);
        juce::AudioBuffer<float> input (channels, length);
        input.clear();
        juce::Random random (1234);
        double phase = 0.0;
        for (int i = 0; i < silent; ++i)
        {
            const double t = i / rate;
            phase += 2 * M_PI * (40.0 * std::pow (400.0, t / 0.5)) / rate;
            const double burst = (i / 2048) % 3 == 0 ? 0.9 : 0.1;
            for (int ch = 0; ch < channels; ++ch)
                input.setSample (ch, i, (float) (burst * (0.5 * std::sin (phase + ch) + 0.3 * (random.nextDouble() * 2 - 1))));
        }
        return input;
    }

    /** Renders input in blocks whose sizes come from nextSize, with the sidechain fed from the
        main signal when the buses have one. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const std::function<int()>& nextSize)
    {
        const int mainChannels = input.getNumChannels();
        const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        juce::AudioBuffer<float> output (mainChannels, input.getNumSamples());
        juce::AudioBuffer<float> block (channels, 4097);
        juce::MidiBuffer midi;
        for (int start = 0; start < input.getNumSamples();)
        {
            const int n = juce::jmin (nextSize(), input.getNumSamples() - start);
            block.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                block.copyFrom (ch, 0, input, ch % mainChannels, start, n);
            {
                const juce::ScopedLock lock (processor->getCallbackLock());
                processor->processBlock (block, midi);
            }
            for (int ch = 0; ch < mainChannels; ++ch)
                output.copyFrom (ch, start, block, ch, 0, n);
            start += n;
        }
        return output;
    }
};

TEST_F (Render, FiniteRepeatableOutputForAnyBlockSize)
{
    struct Case
    {
        double rate;
        int blockSize; // 0: random sizes
        int preset;
        bool mono;
    };
    std::vector<Case> cases;
    int preset = 1;
    for (const double rate : { 44100.0, 96000.0 })
        for (const int size : { 1, 31, 32, 33, 4097, 0 })
            cases.push_back ({ rate, size, preset++ % 11, false });
    cases.push_back ({ 44100.0, 0, 8, true });
    cases.push_back ({ 96000.0, 33, 10, true });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block size " + (c.blockSize > 0 ? juce::String (c.blockSize) : "random")
                      + ", preset " + juce::String (c.preset) + (c.mono ? ", mono" : ""));
        processor = std::make_unique<VlmSkyloftAudioProcessor>();
        if (c.mono)
        {
            ASSERT_TRUE (useMonoBuses());
        }
        processor->paramController.selectPreset (c.preset);
        if (c.preset % 3 == 0)
            param (stereoMode).setValue (2.0, false); // Sum/Diff
        if (c.preset % 4 == 0)
            param (modulationParam).setValue (1.0, false);

        const auto input = makeInput (c.rate, c.mono ? 1 : 2);
        juce::Random sizes;
        auto nextSize = [&] { return c.blockSize > 0 ? c.blockSize : 1 + sizes.nextInt (2048); };

        // The first run after construction fades in from the dry signal; compare two runs that
        // both start after a reset.
        processor->prepareToPlay (c.rate, c.blockSize > 0 ? c.blockSize : 2048);
        render (input, nextSize);

        std::vector<juce::AudioBuffer<float>> runs;
        for (int run = 0; run < 2; ++run)
        {
            sizes.setSeed (42);
            processor->prepareToPlay (c.rate, c.blockSize > 0 ? c.blockSize : 2048);
            runs.push_back (render (input, nextSize));
        }

        float peak = 0.0f;
        for (int ch = 0; ch < runs[0].getNumChannels(); ++ch)
        {
            for (int i = 0; i < runs[0].getNumSamples(); ++i)
            {
                const float x = runs[0].getSample (ch, i);
                const auto kind = std::fpclassify (x);
                ASSERT_TRUE (kind == FP_ZERO || kind == FP_NORMAL) << "channel " << ch << ", frame " << i << ": " << x;
                ASSERT_EQ (x, runs[1].getSample (ch, i)) << "channel " << ch << ", frame " << i;
                peak = std::max (peak, std::abs (x));
            }
        }
        EXPECT_GT (peak, 0.05f);
        EXPECT_LT (peak, 4.0f);
    }
}
} // namespace
