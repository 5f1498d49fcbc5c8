#pragma once
// A host's audio thread for a processor: blocks of a sine (main and sidechain alike) through the
// float processBlock (processBlockBypassed while the host bypasses) under the callback lock,
// paced in real time or as fast as it goes. Host automation is written on this thread before a
// block, as a host does. It measures how long it waited for the callback lock, which only an
// editor takes besides it, and follows the output's level.
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

namespace kestrum::test
{
class HostAudioThread : public juce::Thread
{
public:
    HostAudioThread (juce::AudioProcessor& p, double rate, int blockSize, bool realTime = true)
        : juce::Thread ("host audio"), processor (p), sampleRate (rate), block (blockSize), paced (realTime)
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    ~HostAudioThread() override { stop(); }

    void start() { startThread (juce::Thread::Priority::highest); }

    /** As a host starts its audio thread: with a real-time scheduling class where the system
        allows it (then a lock the editor holds lends the editor this thread's priority), else as
        start() does. Returns whether it runs in real time. Only for paced threads: one that
        never sleeps would starve the rest of its core. */
    bool startRealtime()
    {
        jassert (paced);
        juce::Thread::RealtimeOptions options;
        options.priority = 8;
        if (startRealtimeThread (options))
            return true;
        start();
        return false;
    }
    void stop() { stopThread (5000); }

    /** The host writes a parameter's normalised value before its next block. */
    void automate (int index, float value)
    {
        automationValue = value;
        automationIndex = index;
    }
    bool automationPending() const { return automationIndex.load() >= 0; }

    /** Waits (without the message thread) until n more blocks have gone through. */
    void waitForBlocks (int n) const
    {
        const int target = blocks.load() + n;
        while (blocks.load() < target)
            juce::Thread::sleep (1);
    }

    void run() override
    {
        const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, block);
        juce::MidiBuffer midi;
        double phase = 0.0;
        const double blockMs = 1000.0 * block / sampleRate;
        const double chunkMs = 1000.0 * 32.0 / sampleRate;
        double deadline = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            fillSine (buffer, phase, sineHz.load() / sampleRate, (float) amplitude.load());

            if (const int index = automationIndex.load(); index >= 0)
            {
                if (auto* parameter = processor.getParameters()[index])
                    parameter->setValue (automationValue.load());
                automationIndex = -1;
            }

            // Only a lock someone else holds is a wait: the clock starts once it was found taken.
            auto& lock = processor.getCallbackLock();
            if (! lock.tryEnter())
            {
                const double before = juce::Time::getMillisecondCounterHiRes();
                lock.enter();
                const double waited = juce::Time::getMillisecondCounterHiRes() - before;
                if (waited > longestLockWaitMs.load())
                    longestLockWaitMs = waited;
                if (waited > chunkMs)
                    ++waitsLongerThanAChunk;
            }
            if (hostBypass.load())
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);
            lock.exit();
            outputLevel = followLevel (outputLevel.load(), buffer);
            ++blocks;

            if (paced)
            {
                deadline += blockMs;
                const double now = juce::Time::getMillisecondCounterHiRes();
                if (deadline > now)
                    juce::Thread::sleep ((int) (deadline - now));
                else
                    deadline = now;
            }
        }
    }

    /** The next block of a sine of the given frequency (in cycles per sample) on every channel;
        phase carries on from block to block. */
    static void fillSine (juce::AudioBuffer<float>& buffer, double& phase, double cyclesPerSample, float amplitude)
    {
        const double step = 2.0 * juce::MathConstants<double>::pi * cyclesPerSample;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = amplitude * (float) std::sin (phase);
            phase = std::fmod (phase + step, 2.0 * juce::MathConstants<double>::pi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, v);
        }
    }

    /** The output level of the first channel, smoothed over blocks as followLevel does. */
    static float followLevel (float level, const juce::AudioBuffer<float>& buffer)
    {
        return 0.9f * level + 0.1f * buffer.getRMSLevel (0, 0, buffer.getNumSamples());
    }

    std::atomic<double> sineHz { 1000.0 }, amplitude { 0.25 };
    std::atomic<float> outputLevel { 0.0f };
    /** The host's own bypass: it then calls processBlockBypassed. */
    std::atomic<bool> hostBypass { false };
    std::atomic<int> blocks { 0 };
    std::atomic<double> longestLockWaitMs { 0.0 };
    /** Blocks that waited for the lock longer than one 32-frame chunk lasts. */
    std::atomic<int> waitsLongerThanAChunk { 0 };

private:
    juce::AudioProcessor& processor;
    const double sampleRate;
    const int block;
    const bool paced;
    std::atomic<int> automationIndex { -1 };
    std::atomic<float> automationValue { 0.0f };
};
} // namespace kestrum::test
