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

/** The most samples (frames times channels) a clip read whole holds: 512 MiB of them, what the
    editor keeps to play in a loop beside the window, the plug-in and their pictures. */
constexpr juce::int64 maxClipSamples = (juce::int64) 1 << 27;

/** Reads a whole mono or stereo WAV file of any PCM or float format into memory, from the file
    open at descriptor (which stays the caller's), named name in errors: one longer than
    maxClipSamples, or than the memory can take, is refused by name, nothing held. Returns an
    error text, empty on success. */
ShownText readWavFile (int descriptor, const ShownText& name, AudioClip& clip);
