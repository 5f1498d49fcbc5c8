/*
 * Tests AudioClip's WAV files. writeFloatWavFile writes 32-bit IEEE float samples that
 * readWavFileAt reads back bit for bit. A failed read or write gives error text that names the
 * file, and a failed write leaves no file. A WAV too long to hold in memory is refused and leaves
 * the clip empty. Each test gets a TempFolder, which is removed with its contents when the test
 * ends.
 */
#include "AudioClip.h"
#include "support/SparseWav.h"
#include "support/WavFileWriting.h"

#include "framework/files/DescriptorFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// The temporary file's path is made a directory, and removeTree deletes it with everything in it
// when the scope ends.
struct TempFolder
{
    juce::TemporaryFile dir;
    TempFolder() { dir.getFile().createDirectory(); }
    ~TempFolder() { removeTree (dir.getFile()); }
    juce::File file (const char* name) const { return dir.getFile().getChildFile (name); }
};
} // namespace

TEST (AudioClip, WritesFloatWavThatReadsBackBitExact)
{
    TempFolder temp;
    AudioClip clip;
    clip.sampleRate = 44100.0;
    clip.buffer.setSize (2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        clip.buffer.setSample (0, i, std::sin (0.01f * (float) i) * 1.5f); // beyond full scale survives
        // Tiny values near 1e-7 would be lost in any integer format, so reading them back exactly
        // shows that the samples stayed floats.
        clip.buffer.setSample (1, i, 1.0e-7f * (float) i);
    }
    const auto file = temp.file ("out.wav");
    ASSERT_EQ (writeFloatWavFile (file, clip), "");
    // After a successful write, no sibling named out.wav.partial may remain.
    EXPECT_FALSE (file.getSiblingFile ("out.wav.partial").exists());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    size_t fmt = 12; // the chunks after "RIFF" size "WAVE"
    // Walks the RIFF chunks to find "fmt ". Each chunk has a 4-byte id and a little-endian size,
    // and the loop reads only the size's low three bytes. A 16-byte chunk at offset 12 moves the
    // search to 12 + 8 + 16 = 36.
    while (fmt + 8 < bytes.getSize() && std::memcmp (b + fmt, "fmt ", 4) != 0)
        fmt += 8 + (b[fmt + 4] | (b[fmt + 5] << 8) | (b[fmt + 6] << 16));
    ASSERT_LT (fmt + 24, bytes.getSize());
    // Inside the fmt chunk, the format tag sits at offset 8, after the id and size, and bits per
    // sample at offset 22. Tag 3 means IEEE float.
    EXPECT_EQ (b[fmt + 8] | (b[fmt + 9] << 8), 3) << "IEEE float format";
    EXPECT_EQ (b[fmt + 22] | (b[fmt + 23] << 8), 32) << "32 bits per sample";

    AudioClip back;
    ASSERT_EQ (readWavFileAt (file, back), "");
    EXPECT_EQ (back.sampleRate, 44100.0);
    ASSERT_EQ (back.numChannels(), 2);
    ASSERT_EQ (back.numFrames(), 1000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (back.buffer.getSample (ch, i), clip.buffer.getSample (ch, i));
}

TEST (AudioClip, ErrorsNameTheFileAndLeaveNoPartialOutput)
{
    TempFolder temp;
    AudioClip clip;
    EXPECT_TRUE (readWavFileAt (temp.file ("missing.wav"), clip).text().startsWith ("cannot find"));

    temp.file ("text.wav").replaceWithText ("not audio");
    const auto error = readWavFileAt (temp.file ("text.wav"), clip).text();
    EXPECT_TRUE (error.contains ("cannot read") && error.contains ("text.wav")) << error;

    clip.sampleRate = 48000.0;
    clip.buffer.setSize (1, 10);
    // The parent folder does not exist, so the write must fail and leave neither the target nor a
    // partial file.
    const auto target = temp.file ("no folder").getChildFile ("out.wav");
    EXPECT_TRUE (writeFloatWavFile (target, clip).startsWith ("cannot write"));
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (target.getSiblingFile ("out.wav.partial").exists());
}

TEST (AudioClip, AFileLongerThanARenderWritesIsRefusedForWhatAClipHoldsBeforeItIsHeldInMemory)
{
    TempFolder temp;
    const auto big = temp.file ("big.wav");
    // Data bytes are frames × channels × bytes per sample. 0x7FFFFFE8 × 1 × 2 and 0x3FFFFFF4 × 2 ×
    // 2 both come to 0xFFFFFFD0, just under 4 GiB, and 0x80000000 × 1 × 1 is 2 GiB.
    const struct
    {
        const char* name;
        int channels, bits;
        juce::int64 frames;
    } cases[] = {
        { "16-bit mono of 4 GiB", 1, 16, 0x7FFFFFE8 },
        { "16-bit stereo of 4 GiB", 2, 16, 0x3FFFFFF4 },
        { "8-bit mono of 2 GiB", 1, 8, 0x80000000 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Sparse: the file claims and holds every frame, and takes no room.
        writeSparseWav (big, c.frames, c.channels, c.bits);

        AudioClip clip;
        const auto error = readWavFileAt (big, clip).text();
        // The message starts with the quoted full path, the frame count and the channel count,
        // using "channel;" for mono and "channels;" otherwise.
        EXPECT_TRUE (error.startsWith ("'" + big.getFullPathName() + "' is too long to hold in memory (" + juce::String (c.frames) + " frames of "
                                       + juce::String (c.channels) + (c.channels == 1 ? " channel;" : " channels;")))
            << error;
        // The clip stays empty, so the refusal came before any samples were loaded.
        EXPECT_EQ (clip.numFrames(), 0);
    }
}
