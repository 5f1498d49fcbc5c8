#pragma once
#include "framework/text/ShownText.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Audio held in memory with its sample rate. */
struct AudioClip
{
    double sampleRate = 0.0;
    juce::AudioBuffer<float> buffer;

    int numChannels() const { return buffer.getNumChannels(); }
    int numFrames() const { return buffer.getNumSamples(); }
    double seconds() const { return sampleRate > 0.0 ? numFrames() / sampleRate : 0.0; }
};

/** Reads a whole mono or stereo WAV file of any PCM or float format into memory. Returns an
    error text, empty on success. */
ShownText readWavFile (const juce::File& file, AudioClip& clip);
/** readWavFile for the file open at descriptor (which stays the caller's), named name in errors. */
ShownText readWavFile (int descriptor, const ShownText& name, AudioClip& clip);
