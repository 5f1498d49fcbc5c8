// What a host's validator looks at beyond the sound: no subnormal floats in the output, the host
// thread's floating-point mode left as it was, and the latency known before preparation. The
// processor is prepared on one thread and processes on another, as most hosts do.
#include "product/processor/support/ProductFixture.h"

#include <cmath>
#include <thread>
#include <xmmintrin.h>

namespace
{
using namespace kestrum::test;
using namespace ProductParams;

// The control bits of MXCSR (rounding, flush-to-zero, denormals-are-zero, exception masks); the
// low six bits are sticky exception flags that any arithmetic may set.
constexpr unsigned controlBits = ~0x3Fu;
constexpr unsigned hostDefaultMode = 0x1F80; // all exceptions masked, no flushing
constexpr unsigned flushToZero = 0x8000, denormalsAreZero = 0x40;

unsigned floatingPointMode() { return _mm_getcsr() & controlBits; }
void setFloatingPointMode (unsigned mode) { _mm_setcsr (mode); }

/** Runs f on a thread of its own whose floating-point mode starts as mode. */
template <typename Function>
void onHostThread (unsigned mode, Function&& f)
{
    std::thread ([&]
    {
        setFloatingPointMode (mode);
        f();
    }).join();
}

bool isSubnormal (float x) { return std::fpclassify (x) == FP_SUBNORMAL; }

TEST (HostHygiene, NoSubnormalFloatLeavesTheProcessorOnAThreadThatDoesNotFlush)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int blockSize : { 128, 1024 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            TempHome home;
            VlmSkyloftAudioProcessor processor;
            onHostThread (hostDefaultMode, [&] { processor.prepareToPlay (rate, blockSize); });

            int subnormals = 0, nonZero = 0;
            onHostThread (hostDefaultMode, [&]
            {
                juce::Random random (3);
                juce::AudioBuffer<float> buffer (4, blockSize);
                juce::MidiBuffer midi;
                for (int block = 0; block < (int) (rate / 2) / blockSize; ++block)
                {
                    for (int ch = 0; ch < 4; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            buffer.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
                    {
                        const juce::ScopedLock lock (processor.getCallbackLock());
                        processor.processBlock (buffer, midi);
                    }
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                        {
                            subnormals += isSubnormal (buffer.getSample (ch, i)) ? 1 : 0;
                            nonZero += buffer.getSample (ch, i) != 0.0f ? 1 : 0;
                        }
                }
            });
            EXPECT_EQ (subnormals, 0);
            EXPECT_GT (nonZero, 0) << "the noise came through";
        }
    }
}

TEST (HostHygiene, TheCallersFloatingPointModeIsAsItWasAfterPreparingAndAfterAnIdleDispatch)
{
    // A thread that does not flush, one that already flushes, and one rounding towards zero.
    for (const unsigned mode : { hostDefaultMode, hostDefaultMode | flushToZero | denormalsAreZero, hostDefaultMode | 0x6000u })
    {
        SCOPED_TRACE (juce::String::toHexString ((int) mode));
        TempHome home;
        VlmSkyloftAudioProcessor processor;
        onHostThread (mode, [&]
        {
            processor.prepareToPlay (48000.0, 512);
            EXPECT_EQ (floatingPointMode(), mode) << "after prepareToPlay";

            processor.paramController.params->getParameter (freq).setValue (900.0, false);
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.dispatchPendingParameterChangesIdle();
            }
            EXPECT_EQ (floatingPointMode(), mode) << "after an idle dispatch";

            // The editor's setter dispatches through the same idle path.
            processor.setParameterFromEditor (range, 0.25f);
            EXPECT_EQ (floatingPointMode(), mode) << "after an editor's change";
        });
    }
}

TEST (HostHygiene, TheLatencyIsReportedFromConstructionForEveryQuality)
{
    for (int quality = 0; quality < 3; ++quality)
    {
        SCOPED_TRACE (quality);
        TempHome home;
        VlmSkyloftAudioProcessor processor;
        auto& precisionParameter = processor.paramController.params->getParameter (precision);
        if (quality != precisionParameter.getIntValue())
            processor.setParameterFromEditor (precision, precisionParameter.convertTo0to1 (quality));

        const int beforePreparing = processor.getLatencySamples();
        EXPECT_GT (beforePreparing, 0);
        processor.prepareToPlay (44100.0, 512);
        EXPECT_EQ (processor.getLatencySamples(), beforePreparing);
    }
}
} // namespace
