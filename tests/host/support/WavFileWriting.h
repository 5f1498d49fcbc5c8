#pragma once
// WAV files for the tests to read: written as kestrum-host writes its outputs, through a held
// temporary in the target's folder (OutputFile), put in place whole or not at all.
#include "AudioClip.h"

/** Writes the clip as 32-bit float WAV at file. Returns an error text, empty on success. */
juce::String writeFloatWavFile (const juce::File& file, const AudioClip& clip);
