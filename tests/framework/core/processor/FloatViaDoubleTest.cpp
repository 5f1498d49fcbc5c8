// The host's float blocks reach the product's double-precision process through a buffer sized
// when the processor is prepared: no allocation on the audio thread while the host keeps to the
// block size it announced.
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"
#include "support/AllocationWatch.h"

#include <gtest/gtest.h>

#include <array>

using kestrum::test::AllocationWatch;
using kestrum::test::TestProcessor;

namespace
{
class FloatViaDouble : public ::testing::Test
{
protected:
    FloatViaDouble()
    {
        // The callback records the channel count, sample count, bypass flag and each channel's sum
        // of absolute values, then writes every sample back halved plus 1.0e-9. A float block's
        // contents therefore show whether the double result was copied back, and how many times:
        // 0.25 becomes 0.125 + 1.0e-9 after one pass.
        p.onDoubleBlock = [this] (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool bypassed)
        {
            seenChannels = buffer.getNumChannels();
            seenSamples = buffer.getNumSamples();
            seenBypassed = bypassed;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                // Each channel's sum restarts on every call, so the sums always describe the last
                // block alone.
                seenSums[(size_t) ch] = 0.0;
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    seenSums[(size_t) ch] += std::abs (buffer.getSample (ch, i));
                    buffer.setSample (ch, i, buffer.getSample (ch, i) * 0.5 + 1.0e-9);
                }
            }
        };
    }

    // Channel ch holds value * (ch + 1), so the channels differ from one another: with 0.25 they
    // hold 0.25, 0.5, 0.75 and 1.0.
    static juce::AudioBuffer<float> block (int channels, int samples, float value)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, value * (float) (ch + 1));
        return b;
    }

    TempHome home;
    TestProcessor p { testset::make() }; // stereo in, stereo sidechain, stereo out: 4 channels
    juce::MidiBuffer midi;
    int seenChannels = -1, seenSamples = -1;
    bool seenBypassed = false;
    std::array<double, 8> seenSums {};
};
} // namespace

TEST_F (FloatViaDouble, BlocksUpToThePreparedSizeAllocateNothing)
{
    // All three blocks fit the prepared 512 samples: 512, 100 and 0, the empty one included.
    p.prepareToPlay (48000.0, 512);
    auto full = block (4, 512, 0.25f), part = block (4, 100, 0.25f), empty = block (4, 0, 0.25f);

    {
        AllocationWatch watch;
        p.processBlock (full, midi);
        p.processBlock (part, midi);
        p.processBlock (empty, midi);
        // The bypassed call reaches the same callback with bypassed true, so full is processed
        // twice: 0.25 becomes 0.125 + 1.0e-9, then 0.0625 + 0.5e-9 + 1.0e-9.
        p.processBlockBypassed (full, midi);
        EXPECT_EQ (watch.allocations(), 0);
    }
    EXPECT_EQ (seenChannels, 4);
    EXPECT_TRUE (seenBypassed);

    // The product's double result comes back rounded to float; the sidechain channels are
    // input only and stay as the host gave them.
    EXPECT_EQ (full.getSample (0, 7), (float) (0.25 * 0.5 * 0.5 + 1.0e-9 * 1.5));
    // Channel 1 of part starts at 0.25 * 2 = 0.5 and is processed once.
    EXPECT_EQ (part.getSample (1, 99), (float) (0.5 * 0.5 + 1.0e-9));
    // Channel 2 holds 0.25 * 3 = 0.75 and is a sidechain channel, so it is not copied back.
    EXPECT_EQ (part.getSample (2, 0), 0.75f);
}

TEST_F (FloatViaDouble, ChannelsTheHostDidNotGiveStartSilent)
{
    p.prepareToPlay (48000.0, 256);
    auto four = block (4, 256, 0.5f);
    p.processBlock (four, midi); // leaves data in every double channel

    // Only channel 0 comes from the host. The callback still gets all four double channels, with
    // channels 1 to 3 zero although the last block filled them. The sum is 0.5 * 256 = 128.
    auto one = block (1, 256, 0.5f);
    p.processBlock (one, midi);
    EXPECT_EQ (seenChannels, 4);
    EXPECT_EQ (seenSamples, 256);
    EXPECT_NEAR (seenSums[0], 128.0, 1.0e-9);
    EXPECT_EQ (seenSums[1], 0.0);
    EXPECT_EQ (seenSums[2], 0.0);
    EXPECT_EQ (seenSums[3], 0.0);
    EXPECT_EQ (one.getNumChannels(), 1);
}

TEST_F (FloatViaDouble, ALargerBlockThanAnnouncedGrowsTheBufferOnce)
{
    // Announced 64 samples but given 1000, so this first call has to allocate.
    p.prepareToPlay (48000.0, 64);
    auto big = block (4, 1000, 0.1f);
    {
        AllocationWatch watch;
        p.processBlock (big, midi);
        EXPECT_GT (watch.allocations(), 0);
    }
    EXPECT_EQ (seenSamples, 1000);
    // Channel 1 holds 0.1f * 2 and one pass halves it.
    EXPECT_EQ (big.getSample (1, 999), (float) (0.2 * 0.5 + 1.0e-9));

    auto small = block (4, 64, 0.1f);
    {
        AllocationWatch watch;
        // Once grown, the buffer holds both 1000 and 64 samples without allocating again.
        p.processBlock (big, midi);
        p.processBlock (small, midi);
        EXPECT_EQ (watch.allocations(), 0);
    }
}

TEST_F (FloatViaDouble, TheDoublePathGoesStraightThrough)
{
    p.prepareToPlay (48000.0, 64);
    // A double buffer goes to the callback as it is: it sees the host's 2 channels, not the
    // layout's 4.
    juce::AudioBuffer<double> buffer (2, 64);
    buffer.clear();
    p.processBlock (buffer, midi);
    EXPECT_EQ (seenChannels, 2);
    EXPECT_FALSE (seenBypassed);
    p.processBlockBypassed (buffer, midi);
    EXPECT_TRUE (seenBypassed);
}
