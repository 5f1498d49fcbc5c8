// The host's single-precision blocks run through the double-precision process.
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

#include <cmath>
#include <limits>

namespace
{
/** The engine's quietest doubles become subnormal floats, which slow down every plug-in after
    this one; they are flushed here, whatever floating-point mode the host's thread runs in. */
inline float toFlushedFloat (double x) noexcept
{
    const auto f = (float) x;
    return std::abs (f) < std::numeric_limits<float>::min() ? 0.0f : f;
}
} // namespace

void VelmoraLabsAudioProcessor::processFloatViaDouble (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                                       bool bypassed)
{
    const int numIns = getTotalNumInputChannels();
    const int numOuts = getTotalNumOutputChannels();
    const int numChannels = juce::jmax (numIns, numOuts);
    const int numSamples = buffer.getNumSamples();

    // Reuses the prepared memory; only a block larger than the host announced allocates.
    if (doubleBuffer.getNumChannels() != numChannels || doubleBuffer.getNumSamples() != numSamples)
        doubleBuffer.setSize (numChannels, numSamples, false, false, true);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = doubleBuffer.getWritePointer (ch);

        if (ch < numIns && ch < buffer.getNumChannels())
        {
            const auto* in = buffer.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
                out[i] = (double) in[i];
        }
        else
        {
            std::fill (out, out + numSamples, 0.0);
        }
    }

    processDoubleBlock (doubleBuffer, midi, bypassed);

    for (int ch = 0; ch < numOuts && ch < buffer.getNumChannels(); ++ch)
    {
        const auto* in = doubleBuffer.getReadPointer (ch);
        auto* out = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[i] = toFlushedFloat (in[i]);
    }
}
