#pragma once
// WAV files for the tests: written as kestrum-host writes its outputs, through a held temporary
// in the target's folder (OutputFile), put in place whole or not at all; read as it reads its
// inputs, through one descriptor opened by the rule of links.
#include "AudioClip.h"
#include "WavFileReader.h"

/** Writes the clip as 32-bit float WAV at file. Returns an error text, empty on success. */
juce::String writeFloatWavFile (const juce::File& file, const AudioClip& clip);

/** Opens reader on the file at file as kestrum-host opens an input: once, by the rule of links,
    without waiting on a pipe; what is not there is "cannot find" it. Returns an error text, empty
    on success. */
ShownText openWavReader (WavFileReader& reader, const juce::File& file);

/** readWavFile for the file at file, opened as openWavReader opens it. */
ShownText readWavFileAt (const juce::File& file, AudioClip& clip);
