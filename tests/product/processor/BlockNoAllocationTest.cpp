// The audio thread allocates nothing once the processor is prepared: no chunk, view or
// conversion buffer is made per block, and no parameter change the host makes while audio runs
// allocates when the block driver dispatches it.
#include "product/processor/support/ProductFixture.h"
#include "support/AllocationWatch.h"

#include <cmath>
#include <map>
#include <vector>

namespace
{
using namespace kestrum::test;
using namespace ProductParams;

// The fixture supplies the processor, the parameter writes, prepare, the layout helper and the
// global allocation counter that the watched blocks use.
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
    // There are five layouts: a stereo main bus with a stereo, mono or disabled sidechain, and a
    // mono main bus with a mono or disabled sidechain.
    const Case cases[] = { { stereo, stereo }, { stereo, mono }, { stereo, juce::AudioChannelSet::disabled() },
                           { mono, mono }, { mono, juce::AudioChannelSet::disabled() } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.main.getDescription() + " with " + c.sidechain.getDescription());
        // Each case gets a fresh processor, and its layout is accepted before prepare, so the
        // watched blocks run on a processor prepared for exactly that bus arrangement.
        processor = std::make_unique<VlmSkyloftAudioProcessor>();
        ASSERT_TRUE (processor->setBusesLayout (makeLayout (c.main, c.sidechain)));
        set (range, -12.0);
        set (even, 1.0);
        set (odd, 1.0);
        set (sidechain, 1.0);
        prepare (44100.0, 512);

        // One buffer carries both inputs and outputs, so it needs the larger channel count. For
        // example, a stereo main with a stereo sidechain has 4 inputs and 2 outputs, so the buffer
        // gets 4 channels.
        const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        // Both buffers are sized to the full 512 here, outside any watch, so the later shrinking
        // within that capacity needs no new storage.
        juce::AudioBuffer<float> floats (channels, 512);
        juce::AudioBuffer<double> doubles (channels, 512);
        juce::MidiBuffer midi;
        // Counting from a baseline excludes the allocations made by construction, prepare and the
        // buffers above.
        const int before = allocationsWhileWatching.load();
        for (int block = 0; block < 60; ++block)
        {
            // Every third block is a full 512. The others take 1 + (37·block) mod 511, which
            // always falls in 1..511: block 1 gives 38, block 2 gives 75 and block 4 gives 149, so
            // many odd partial sizes are covered.
            const int n = block % 3 == 0 ? 512 : 1 + (block * 37) % 511;
            // The last argument asks setSize to avoid reallocating, so it only changes the used
            // length within the 512 already held; without it, a resize could allocate inside the
            // loop.
            floats.setSize (channels, n, false, false, true);
            doubles.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    // Time runs on in steps of 512 per block even when a block is shorter, and
                    // adding ch to the phase makes each channel different.
                    const double x = 0.5 * std::sin (2 * M_PI * 4000.0 * (block * 512 + i) / 44100.0 + ch);
                    floats.setSample (ch, i, (float) x);
                    doubles.setSample (ch, i, x);
                }

            // The lock is taken before the watch exists, so taking the callback lock is not
            // counted; only the two process calls are watched.
            const juce::ScopedLock lock (processor->getCallbackLock());
            AllocationWatch watch;
            // Blocks 6, 13, 20 and so on take the bypassed path, so bypass is also checked in both
            // precisions.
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
        // This is the total across all 60 blocks of the case, in both precisions, and it must be
        // exactly zero.
        EXPECT_EQ (allocationsWhileWatching.load() - before, 0);
    }
}

// Every parameter, written the way the host writes automation (the host-facing parameter's
// setValue), then dispatched by the audio thread's own rotation while blocks run under the watch:
// every choice of a discrete parameter and a few points across a continuous one, at each quality,
// channel mode and bus width.
TEST_F (BlockNoAllocation, ParameterChangesFromTheHostWhileAudioRuns)
{
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    constexpr int blockSize = 256;
    // Three blocks pass the rotation over every parameter at least once.
    constexpr int blocksPerChange = 3;

    for (const auto& bus : { stereo, mono })
    {
        processor = std::make_unique<VlmSkyloftAudioProcessor>();
        ASSERT_TRUE (processor->setBusesLayout (makeLayout (bus, bus)));
        set (range, -12.0);
        prepare (44100.0, blockSize);

        auto& hostParameters = processor->getParameters();
        const int channels = processor->getTotalNumInputChannels();
        juce::AudioBuffer<double> buffer (channels, blockSize);
        juce::AudioBuffer<float> floats (channels, blockSize);
        juce::MidiBuffer midi;
        std::int64_t frame = 0;
        std::map<juce::String, int> allocationsByParameter;

        const auto hostWrite = [&] (int index, float normalised) { hostParameters[index]->setValue (normalised); };
        const auto runBlocks = [&]
        {
            for (int b = 0; b < blocksPerChange; ++b, frame += blockSize)
            {
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const double x = 0.5 * std::sin (2 * M_PI * 3000.0 * (double) (frame + i) / 44100.0 + ch);
                        buffer.setSample (ch, i, x);
                        floats.setSample (ch, i, (float) x);
                    }

                // The host's float blocks too, which reach the engine through the double path.
                const juce::ScopedLock lock (processor->getCallbackLock());
                AllocationWatch watch;
                if (b == 1)
                    processor->processBlock (floats, midi);
                else
                    processor->processBlock (buffer, midi);
                if (const int n = watch.allocations(); n > 0)
                    return n;
            }
            return 0;
        };
        const auto valuesOf = [] (const juce::AudioProcessorParameter& p)
        {
            std::vector<float> values;
            if (p.isDiscrete())
                for (int k = 0; k < p.getNumSteps(); ++k)
                    values.push_back ((float) k / (float) (p.getNumSteps() - 1));
            else
                values = { 0.0f, 0.3f, 0.7f, 1.0f };
            return values;
        };

        for (int quality = 0; quality < 3; ++quality)
        {
            for (int mode = 0; mode < 8; ++mode)
            {
                hostWrite (precision, (float) quality / 2.0f);
                hostWrite (stereoMode, (float) mode / 7.0f);
                allocationsByParameter["Precision"] += runBlocks();

                for (int index = 0; index < hostParameters.size(); ++index)
                {
                    auto& p = *hostParameters[index];
                    const float before = p.getValue();
                    for (const float value : valuesOf (p))
                    {
                        hostWrite (index, value);
                        allocationsByParameter[p.getName (100)] += runBlocks();
                    }
                    hostWrite (index, before);
                    allocationsByParameter[p.getName (100)] += runBlocks();
                }
            }
        }

        for (const auto& [name, count] : allocationsByParameter)
            EXPECT_EQ (count, 0) << name << " on a " << bus.getDescription();
    }
}
} // namespace
