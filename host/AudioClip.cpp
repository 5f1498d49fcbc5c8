#include "AudioClip.h"

#include "WavFileReader.h"

#include <new>


namespace
{
ShownText readWhole (WavFileReader& reader, const ShownText& name, AudioClip& clip)
{
    // Sized from what the file holds, never from its header's claim, and only within the bound,
    // checked before anything is sized: beyond it the allocation alone could end the program. The
    // bound lies below what a render writes (a 32-bit float WAV file), so the reason a clip is
    // refused is always its own.
    if (reader.numFrames() * reader.numChannels() > maxClipSamples)
        return "'" + name + "' is too long to hold in memory (" + ShownText::number (reader.numFrames()) + " frames of "
             + ShownText::number (reader.numChannels()) + (reader.numChannels() == 1 ? ShownText (" channel") : ShownText (" channels"))
             + "; kestrum-host holds at most " + ShownText::number (maxClipSamples) + " samples, "
             + ShownText::number (maxClipSamples / 2 / 48000 / 60) + " minutes of stereo at 48 kHz)";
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

ShownText readWavFile (int descriptor, const ShownText& name, AudioClip& clip)
{
    WavFileReader reader;
    if (auto error = reader.open (descriptor, name); error.isNotEmpty())
        return error;
    return readWhole (reader, name, clip);
}
