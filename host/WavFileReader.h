#pragma once
#include "SampleSource.h"
#include "framework/text/ShownText.h"

/** Why audio of frames frames in channels channels is refused as an input, named as named
    ("the input 'in.wav'"): longer than a 32-bit float WAV file can hold, which is what a render
    writes and what the editor holds in memory (four bytes a sample). Empty when it fits. */
ShownText inputLengthError (const ShownText& named, juce::int64 frames, int channels);

/**
    A WAV file read block by block. The header is checked in full before any audio is read:
    mono or stereo, 8/16/24/32-bit PCM or 32/64-bit float, one consistent frame size. The number
    of frames is what the file really holds, never more than its header claims; a header that
    claims more than the file holds gives a warning, and nothing is ever sized from a claim.
*/
class WavFileReader final : public SampleSource
{
public:
    WavFileReader() = default;
    ~WavFileReader() override;

    /** Opens and checks the file open at descriptor (which stays the caller's: it is read through
        a duplicate), named name in errors: opened once by the run's files, by the rule of links,
        the reader never opens a name itself. Returns an error text, empty on success. */
    ShownText open (int descriptor, const ShownText& name);

    /** Set by open when the header claims more audio than the file holds. */
    const ShownText& warning() const { return lengthWarning; }

    int numChannels() const override { return channels; }
    double sampleRate() const override { return rate; }
    juce::int64 numFrames() const override { return frames; }
    bool read (float* const* channels, int frames) override;
    ShownText whyReadFailed() const override { return readFailure; }

    enum class Encoding
    {
        pcm8,
        pcm16,
        pcm24,
        pcm32,
        float32,
        float64
    };
    Encoding encoding() const { return sampleEncoding; }

private:
    ShownText parseHeader (const ShownText& name, juce::int64 fileSize);
    /** Takes the format of the format chunk at offset, size bytes long: the first one, or another
        that must say what the first does. */
    ShownText takeFormat (juce::int64 offset, juce::int64 size);
    /** The format read so far, as a message says it: "44100 Hz, 2 channels, 16-bit PCM". */
    ShownText formatText() const;
    /** Converts available frames of the file's bytes into dest from offset on. */
    /** Why a read of the audio failed with error (0: the file ended before it). */
    ShownText whyShort (int error) const;
    void decode (const unsigned char* bytes, float* const* dest, int offset, int available) const;

    int fd = -1;
    ShownText fileName;
    bool haveFormat = false;
    bool formatSizeIsItsOwn = false; ///< the last format chunk's size is what its fields say
    int channels = 0;
    double rate = 0.0;
    int frameBytes = 0;
    Encoding sampleEncoding = Encoding::pcm16;
    juce::int64 frames = 0;
    juce::int64 dataStart = 0;
    juce::int64 position = 0;
    std::vector<unsigned char> bytes; ///< frames from bufferFrom on, read ahead
    juce::int64 bufferFrom = 0, bufferFrames = 0;
    ShownText lengthWarning;
    ShownText readFailure;

    JUCE_DECLARE_NON_COPYABLE (WavFileReader)
};
