#include "AudioClip.h"

#include "WavFileReader.h"

namespace
{
juce::String readWhole (WavFileReader& reader, const juce::String& name, AudioClip& clip)
{
    if (reader.numFrames() > std::numeric_limits<int>::max())
        return "'" + name + "' is too long to hold in memory";

    clip.sampleRate = reader.sampleRate();
    clip.buffer.setSize (reader.numChannels(), (int) reader.numFrames());
    if (! reader.read (clip.buffer.getArrayOfWritePointers(), clip.numFrames()))
        return "cannot read the audio of '" + name + "'";
    return {};
}
} // namespace

juce::String readWavFile (const juce::File& file, AudioClip& clip)
{
    WavFileReader reader;
    if (auto error = reader.open (file); error.isNotEmpty())
        return error;
    return readWhole (reader, file.getFullPathName(), clip);
}

juce::String readWavFile (int descriptor, const juce::String& name, AudioClip& clip)
{
    WavFileReader reader;
    if (auto error = reader.open (descriptor, name); error.isNotEmpty())
        return error;
    return readWhole (reader, name, clip);
}
