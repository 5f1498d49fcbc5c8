#include "AudioClip.h"

#include <juce_audio_formats/juce_audio_formats.h>

juce::String readWavFile (const juce::File& file, AudioClip& clip)
{
    if (! file.existsAsFile())
        return "cannot find '" + file.getFullPathName() + "'";

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return "cannot read '" + file.getFullPathName() + "' as a WAV file";
    if (reader->numChannels < 1 || reader->sampleRate <= 0.0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return "'" + file.getFullPathName() + "' holds no usable audio";

    clip.sampleRate = reader->sampleRate;
    clip.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&clip.buffer, 0, (int) reader->lengthInSamples, 0, true, true))
        return "cannot read the audio of '" + file.getFullPathName() + "'";
    return {};
}

juce::String writeFloatWavFile (const juce::File& file, const AudioClip& clip)
{
    const auto temp = file.getSiblingFile (file.getFileName() + ".partial");
    temp.deleteFile();

    {
        auto stream = temp.createOutputStream();
        if (stream == nullptr)
            return "cannot write '" + file.getFullPathName() + "'";

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), clip.sampleRate, (unsigned int) clip.numChannels(), 32, {}, 0));
        if (writer == nullptr)
        {
            stream.reset();
            temp.deleteFile();
            return "cannot write '" + file.getFullPathName() + "' as 32-bit float WAV";
        }
        stream.release(); // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (clip.buffer, 0, clip.numFrames()))
        {
            writer.reset();
            temp.deleteFile();
            return "cannot write the audio of '" + file.getFullPathName() + "'";
        }
    }

    if (! temp.moveFileTo (file))
    {
        temp.deleteFile();
        return "cannot write '" + file.getFullPathName() + "'";
    }
    return {};
}
