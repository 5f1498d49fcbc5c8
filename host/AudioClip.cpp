#include "AudioClip.h"

#include "WavFileReader.h"
#include "WavFileWriter.h"

juce::String readWavFile (const juce::File& file, AudioClip& clip)
{
    WavFileReader reader;
    if (auto error = reader.open (file); error.isNotEmpty())
        return error;
    if (reader.numFrames() > std::numeric_limits<int>::max())
        return "'" + file.getFullPathName() + "' is too long to hold in memory";

    clip.sampleRate = reader.sampleRate();
    clip.buffer.setSize (reader.numChannels(), (int) reader.numFrames());
    if (! reader.read (clip.buffer.getArrayOfWritePointers(), clip.numFrames()))
        return "cannot read the audio of '" + file.getFullPathName() + "'";
    return {};
}

juce::String writeFloatWavFile (const juce::File& file, const AudioClip& clip)
{
    OutputFile out;
    WavFileWriter writer;
    if (auto error = out.create (file); error.isNotEmpty())
        return error;
    if (auto error = writer.start (out, clip.sampleRate, clip.numChannels()); error.isNotEmpty())
        return error;
    writer.write (clip.buffer.getArrayOfReadPointers(), clip.numFrames());
    if (auto error = writer.finish(); error.isNotEmpty())
        return error;
    return out.commit();
}
