#include "AudioClip.h"

#include "PathText.h"
#include "WavFileReader.h"
#include "WavFileWriter.h"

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

ShownText writeFloatWavFile (const juce::File& file, const AudioClip& clip)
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
