// The block driver allocates nothing on the audio thread once prepared: no chunk, view or
// conversion buffer is made per block.
#include "product/processor/support/ProductFixture.h"
#include "support/AllocationWatch.h"

#include <cmath>

namespace
{
using namespace kestrum::test;
using namespace ProductParams;

class BlockNoAllocation : public ProductFixture
{
};

TEST_F (BlockNoAllocation, EveryBusPathInBothPrecisions)
{
    struct Case
    {
        juce::AudioChannelSet main, sidechain;
    };
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    const Case cases[] = { { stereo, stereo }, { stereo, mono }, { stereo, juce::AudioChannelSet::disabled() },
                           { mono, mono }, { mono, juce::AudioChannelSet::disabled() } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.main.getDescription() + " with " + c.sidechain.getDescription());
        processor = std::make_unique<VlmSkyloftAudioProcessor>();
        ASSERT_TRUE (processor->setBusesLayout (makeLayout (c.main, c.sidechain)));
        set (range, -12.0);
        set (even, 1.0);
        set (odd, 1.0);
        set (sidechain, 1.0);
        prepare (44100.0, 512);

        const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        juce::AudioBuffer<float> floats (channels, 512);
        juce::AudioBuffer<double> doubles (channels, 512);
        juce::MidiBuffer midi;
        const int before = allocationsWhileWatching.load();
        for (int block = 0; block < 60; ++block)
        {
            const int n = block % 3 == 0 ? 512 : 1 + (block * 37) % 511;
            floats.setSize (channels, n, false, false, true);
            doubles.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const double x = 0.5 * std::sin (2 * M_PI * 4000.0 * (block * 512 + i) / 44100.0 + ch);
                    floats.setSample (ch, i, (float) x);
                    doubles.setSample (ch, i, x);
                }

            const juce::ScopedLock lock (processor->getCallbackLock());
            AllocationWatch watch;
            if (block % 7 == 6)
            {
                processor->processBlockBypassed (floats, midi);
                processor->processBlockBypassed (doubles, midi);
            }
            else
            {
                processor->processBlock (floats, midi);
                processor->processBlock (doubles, midi);
            }
        }
        EXPECT_EQ (allocationsWhileWatching.load() - before, 0);
    }
}
} // namespace
