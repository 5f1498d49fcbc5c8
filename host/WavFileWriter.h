#pragma once
#include "OutputFile.h"

/** 32-bit float WAV written block by block into an OutputFile; the sizes go into the header when
    it is finished. */
class WavFileWriter
{
public:
    /** The most frames a WAV file of this many channels can hold (its sizes are 32-bit). */
    static juce::int64 maxFrames (int channels);

    /** Writes the header. Returns an error text, empty on success. */
    ShownText start (OutputFile& file, double sampleRate, int channels);

    /** Appends frames, one pointer per channel. Returns false on a write error. */
    bool write (const float* const* channels, int frames);

    /** Puts the sizes into the header and finishes the file. Returns an error text, empty on success. */
    ShownText finish();

private:
    OutputFile* out = nullptr;
    int numChannels = 0;
    juce::int64 framesWritten = 0;
    std::vector<float> interleaved;
};
