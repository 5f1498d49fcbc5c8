#include "AudioClip.h"

#include "WavFileReader.h"

#include "framework/files/PathBytes.h"
#include <new>


namespace
{
ShownText readWhole (WavFileReader& reader, const ShownText& name, AudioClip& clip)
{
    // Bounded as a render bounds its input, before anything is sized from the file.
    if (auto error = inputLengthError ("'" + name + "'", reader.numFrames(), reader.numChannels()); error.isNotEmpty())
        return error;
    try
    {
        clip.sampleRate = reader.sampleRate();
        clip.buffer.setSize (reader.numChannels(), (int) reader.numFrames());
    }
    catch (const std::bad_alloc&)
    {
        clip = {};
        return "'" + name + "' is too long to hold in memory (" + ShownText::number (reader.numFrames()) + " frames)";
    }
    if (! reader.read (clip.buffer.getArrayOfWritePointers(), clip.numFrames()))
        return "cannot read the audio of '" + name + "': " + reader.whyReadFailed();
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
