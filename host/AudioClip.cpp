#include "AudioClip.h"

#include "WavFileReader.h"

#include "framework/files/PathBytes.h"

namespace
{
ShownText readWhole (WavFileReader& reader, const ShownText& name, AudioClip& clip)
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

ShownText readWavFile (const juce::File& file, AudioClip& clip)
{
    WavFileReader reader;
    if (auto error = reader.open (file); error.isNotEmpty())
        return error;
    return readWhole (reader, shownPath (file.getFullPathName().toStdString()), clip);
}

ShownText readWavFile (int descriptor, const ShownText& name, AudioClip& clip)
{
    WavFileReader reader;
    if (auto error = reader.open (descriptor, name); error.isNotEmpty())
        return error;
    return readWhole (reader, name, clip);
}
