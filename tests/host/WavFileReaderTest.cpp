// WAV files made byte by byte, good and hostile, read by the host's streaming reader.
#include "AudioClip.h"
#include "WavFileReader.h"
#include "framework/files/DescriptorFiles.h"
#include "support/WavFileWriting.h"

#include <gtest/gtest.h>

#include <limits>
#include <unistd.h>


namespace
{
// Each test gets a unique, empty folder: the temporary file's name is made a directory in the
// constructor and the whole tree is removed in the destructor, so the files one test writes never
// meet another's.
struct TempFolder
{
    juce::TemporaryFile dir;
    TempFolder() { dir.getFile().createDirectory(); }
    ~TempFolder() { removeTree (dir.getFile()); }
    juce::File file (const char* name) const { return dir.getFile().getChildFile (name); }
};

/** The pieces of a WAV file; sizes are computed unless given. */
struct WavBytes
{
    // tag is written as the format tag, or inside the extensible sub-format when extensible is
    // set. The cases use 1 for PCM and 3 for float.
    int tag = 1, channels = 2, bits = 16;
    uint32_t rate = 48000;
    // For the default stereo 16-bit file, the computed value is 2 × 16 / 8 = 4 bytes per frame.
    // The same value also sets the byte rate written below.
    int align = -1;            ///< -1: channels × bits / 8
    juce::MemoryBlock data;
    // Written as the data chunk's size in place of the bytes held, so a header can claim more or
    // less audio than the file carries.
    int64_t claimedData = -1;  ///< -1: the real size
    juce::MemoryBlock before;  ///< chunks before fmt
    juce::MemoryBlock between; ///< chunks between fmt and data
    // Puts the data chunk ahead of the format chunk, an order the reader must refuse.
    bool dataFirst = false;
    bool extensible = false;
    // Only this byte of the sub-format GUID varies. The foreign sub-format case sets 0x72.
    unsigned char guidLast = 0x71; ///< the sub-format GUID's last byte
    int64_t claimedFormat = -1;    ///< -1: the real size
    juce::MemoryBlock after;       ///< chunks after data

    // Assembles "RIFF", the body's size, then "WAVE", the before bytes, fmt, the between bytes,
    // data and the after bytes, with data moved ahead of fmt when dataFirst is set. No pad byte is
    // added to odd-sized chunks: the tests that need one append it themselves. For the default
    // file with 64 bytes of audio, fmt sits at byte 12, data at byte 36 and the file is 108 bytes
    // long.
    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream fmt;
        fmt.writeShort ((short) (extensible ? 0xFFFE : tag));
        fmt.writeShort ((short) channels);
        fmt.writeInt ((int) rate);
        const int a = align >= 0 ? align : channels * bits / 8;
        fmt.writeInt ((int) (rate * (uint32_t) a));
        fmt.writeShort ((short) a);
        fmt.writeShort ((short) bits);
        // The extension adds 24 bytes: its own size, the valid bits, the channel mask, the tag and
        // fourteen more GUID bytes. That makes a 40-byte format chunk instead of 16.
        if (extensible)
        {
            fmt.writeShort (22);
            fmt.writeShort ((short) bits);
            // The mask is 3 whatever the channel count.
            fmt.writeInt (3); // channel mask
            fmt.writeShort ((short) tag);
            const unsigned char guidRest[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, guidLast };
            fmt.write (guidRest, sizeof (guidRest));
        }

        juce::MemoryOutputStream body;
        body.write ("WAVE", 4);
        body << before;
        // Writes the four-character id, the 32-bit size (the claimed one when given, else the real
        // one) and the body. A claimed 0xFFFFFFFF passes through the uint32_t cast unchanged.
        auto chunk = [&body] (const char* id, const void* d, size_t size, int64_t claimed)
        {
            body.write (id, 4);
            body.writeInt ((int) (uint32_t) (claimed >= 0 ? claimed : (int64_t) size));
            body.write (d, size);
        };
        if (dataFirst)
            chunk ("data", data.getData(), data.getSize(), claimedData);
        chunk ("fmt ", fmt.getData(), fmt.getDataSize(), claimedFormat);
        body << between;
        if (! dataFirst)
            chunk ("data", data.getData(), data.getSize(), claimedData);
        body << after;

        juce::MemoryOutputStream file;
        file.write ("RIFF", 4);
        // The RIFF size counts the body, "WAVE" included, and never uses any claimed chunk size.
        file.writeInt ((int) body.getDataSize());
        file << body.getMemoryBlock();
        return file.getMemoryBlock();
    }
};

// a is taken by value, so the caller's block is left as it was.
juce::MemoryBlock joined (juce::MemoryBlock a, const juce::MemoryBlock& b)
{
    a.append (b.getData(), b.getSize());
    return a;
}

// Each value is cast to char, so values from 0x80 to 0xFF become their single byte.
juce::MemoryBlock bytesOf (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
    {
        const auto b = (char) v;
        block.append (&b, 1);
    }
    return block;
}
} // namespace

// Each case holds two mono frames whose expected floats follow from the format. For 8-bit
// unsigned, 0xC0 gives (192 − 128) / 128 = 0.5. For 16-bit, 0x4000 gives 16384 / 32768 = 0.5 and
// 0x8000 gives −1. For 24-bit, 0xC00000 gives −4194304 / 8388608 = −0.5.
TEST (WavFileReader, ReadsEveryPcmAndFloatFormatExactly)
{
    TempFolder temp;
    juce::MemoryOutputStream f32, f64, f64Beyond, f64Infinite;
    f32.writeFloat (0.25f);
    f32.writeFloat (-1.5f);
    f64.writeDouble (0.125);
    f64.writeDouble (-0.75);
    f64Beyond.writeDouble (1.0e300);
    f64Beyond.writeDouble (-1.0e39);
    f64Infinite.writeDouble (std::numeric_limits<double>::infinity());
    f64Infinite.writeDouble (-std::numeric_limits<double>::infinity());
    constexpr float largest = std::numeric_limits<float>::max(), infinity = std::numeric_limits<float>::infinity();

    const struct
    {
        const char* name;
        int tag, bits;
        bool extensible;
        juce::MemoryBlock data; // two frames of mono
        float first, second;
    } cases[] = {
        { "8-bit", 1, 8, false, bytesOf ({ 0xC0, 0x00 }), 0.5f, -1.0f },
        { "16-bit", 1, 16, false, bytesOf ({ 0x00, 0x40, 0x00, 0x80 }), 0.5f, -1.0f },
        { "24-bit", 1, 24, false, bytesOf ({ 0x00, 0x00, 0xC0, 0xFF, 0xFF, 0x7F }), -0.5f, 8388607.0f / 8388608.0f },
        { "32-bit", 1, 32, false, bytesOf ({ 0, 0, 0, 0x40, 0, 0, 0, 0x80 }), 0.5f, -1.0f },
        { "float", 3, 32, false, f32.getMemoryBlock(), 0.25f, -1.5f },
        { "double", 3, 64, false, f64.getMemoryBlock(), 0.125f, -0.75f },
        // Finite in the file, so finite as read: the largest float of its sign, beyond full scale.
        { "double beyond the float range", 3, 64, false, f64Beyond.getMemoryBlock(), largest, -largest },
        { "double infinite", 3, 64, false, f64Infinite.getMemoryBlock(), infinity, -infinity },
        { "extensible 16-bit", 1, 16, true, bytesOf ({ 0x00, 0x40, 0x00, 0x80 }), 0.5f, -1.0f },
        { "extensible float", 3, 32, true, f32.getMemoryBlock(), 0.25f, -1.5f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WavBytes w;
        w.tag = c.tag;
        w.bits = c.bits;
        w.channels = 1;
        w.extensible = c.extensible;
        w.data = c.data;
        // An odd-sized chunk before the format is skipped with its pad byte.
        w.before = bytesOf ({ 'L', 'I', 'S', 'T', 3, 0, 0, 0, 1, 2, 3, 0 });
        // bytes() is called twice, and both calls build the same block from the same fields.
        ASSERT_TRUE (temp.file ("a.wav").replaceWithData (w.bytes().getData(), w.bytes().getSize()));

        WavFileReader reader;
        // An empty result means the file opened. Failures carry text, which later tests read
        // through text().
        ASSERT_EQ (openWavReader (reader, temp.file ("a.wav")), "");
        EXPECT_EQ (reader.numChannels(), 1);
        EXPECT_EQ (reader.numFrames(), 2);
        EXPECT_EQ (reader.sampleRate(), 48000.0);
        EXPECT_EQ (reader.warning(), "");

        // Read past the end: the rest is silence.
        float samples[4] = { 9, 9, 9, 9 };
        float* channels[] = { samples };
        ASSERT_TRUE (reader.read (channels, 4));
        EXPECT_EQ (samples[0], c.first);
        EXPECT_EQ (samples[1], c.second);
        EXPECT_EQ (samples[2], 0.0f);
        EXPECT_EQ (samples[3], 0.0f);
    }
}

// 1000 frames read 300 at a time take four reads. The fourth covers frames 900 to 1199, so its
// last 200 samples must be silence. Each read must continue where the last one stopped.
TEST (WavFileReader, StereoIsReadInBlocksFromWhereTheLastOneEnded)
{
    TempFolder temp;
    AudioClip clip;
    clip.sampleRate = 44100.0;
    clip.buffer.setSize (2, 1000);
    for (int i = 0; i < 1000; ++i)
    {
        clip.buffer.setSample (0, i, (float) i);
        clip.buffer.setSample (1, i, (float) -i);
    }
    ASSERT_EQ (writeFloatWavFile (temp.file ("s.wav"), clip), "");

    WavFileReader reader;
    ASSERT_EQ (openWavReader (reader, temp.file ("s.wav")), "");
    std::vector<float> left (300), right (300);
    float* channels[] = { left.data(), right.data() };
    for (int block = 0; block < 4; ++block)
    {
        ASSERT_TRUE (reader.read (channels, 300));
        for (int i = 0; i < 300; ++i)
        {
            // frame is the position in the whole file. For example, block 3 with i = 100 gives
            // frame 1000, the first frame past the audio.
            const int frame = block * 300 + i;
            ASSERT_EQ (left[(size_t) i], frame < 1000 ? (float) frame : 0.0f) << frame;
            ASSERT_EQ (right[(size_t) i], frame < 1000 ? (float) -frame : 0.0f) << frame;
        }
    }
}

// Each case must fail to open with a message containing both its own text and the file's name.
TEST (WavFileReader, AHeaderIsCheckedBeforeAnythingIsReadOrSized)
{
    TempFolder temp;
    // A zeroed block of count × frameBytes bytes.
    const auto frames = [] (int count, int frameBytes) { juce::MemoryBlock b ((size_t) (count * frameBytes), true); return b; };

    struct Case
    {
        const char* name;
        WavBytes wav;
        juce::String message;
    };
    std::vector<Case> cases;
    // Every case starts from a valid stereo 16-bit file with 16 frames of 4 bytes, then applies
    // one change.
    auto add = [&] (const char* name, auto change, const juce::String& message)
    {
        WavBytes w;
        w.data = frames (16, 4);
        change (w);
        cases.push_back ({ name, w, message });
    };
    // One frame of 2,000 channels of 32-bit audio once made the reader loop for ever.
    add ("large frame", [&] (WavBytes& w) { w.channels = 2000; w.bits = 32; w.tag = 3; w.data = frames (1, 8000); }, "has 2000 channels");
    add ("three channels", [] (WavBytes& w) { w.channels = 3; }, "unsupported channel count");
    add ("no channels", [] (WavBytes& w) { w.channels = 0; }, "unsupported channel count");
    add ("12-bit", [] (WavBytes& w) { w.bits = 12; }, "unsupported sample format");
    add ("16-bit float", [] (WavBytes& w) { w.tag = 3; }, "unsupported sample format");
    add ("a-law", [] (WavBytes& w) { w.tag = 6; w.bits = 8; }, "format tag 6");
    add ("frame size", [] (WavBytes& w) { w.align = 3; }, "frame size");
    add ("rate zero", [] (WavBytes& w) { w.rate = 0; }, "unsupported sample rate");
    add ("rate huge", [] (WavBytes& w) { w.rate = 0xFFFFFFFF; }, "unsupported sample rate");
    add ("data first", [] (WavBytes& w) { w.dataFirst = true; }, "comes before its format chunk");
    // The tag says extensible, but only the plain 16-byte format body is written, so the extension
    // is missing.
    add ("extensible too short", [] (WavBytes& w) { w.tag = 0xFFFE; }, "extensible format chunk");
    // The sub-format's first two bytes are PCM's tag; the other fourteen make it another format.
    add ("extensible of a foreign sub-format", [] (WavBytes& w) { w.extensible = true; w.guidLast = 0x72; },
         "unsupported sample format in '" + temp.file ("bad.wav").getFullPathName()
             + "': the extensible format's sub-format {00000001-0000-0010-8000-00AA00389B72}");
    // A chunk claiming more than the file holds is named, not the audio or format it hides.
    const auto junk = [] (uint32_t size)
    {
        juce::MemoryOutputStream s;
        s.write ("junk", 4);
        s.writeInt ((int) size);
        return s.getMemoryBlock();
    };
    // The junk header sits at byte 36 and ends at 44. The file is 108 + 8 = 116 bytes, so 72 bytes
    // follow the header.
    add ("a chunk past the end between the format and the audio", [&] (WavBytes& w) { w.between = junk (0x7FFFFFFF); },
         "as a WAV file: its 'junk' chunk claims 2147483647 bytes, and the file ends 72 bytes after its header");
    add ("a chunk past the end before the format", [&] (WavBytes& w) { w.before = junk (0x7FFFFFFF); },
         "as a WAV file: its 'junk' chunk claims 2147483647 bytes, and the file ends");
    // The format header ends at byte 20 of the 108-byte file, which leaves 88 bytes after it.
    add ("a format chunk claiming the file's largest size", [] (WavBytes& w) { w.claimedFormat = 0xFFFFFFFF; },
         "as a WAV file: its 'fmt\\040' chunk claims 4294967295 bytes, and the file ends 88 bytes after its header");
    // Claiming 18 bytes for a 16-byte body makes the next header start two bytes into the data
    // chunk's header.
    add ("a format chunk claiming the audio's header", [] (WavBytes& w) { w.claimedFormat = 18; },
         "as a WAV file: its 'fmt\\040' chunk claims 18 bytes, and no chunk follows where they end");
    // A second format that disagrees with the first, as a careless splice leaves it: neither is
    // taken on a guess.
    add ("two format chunks that disagree", [] (WavBytes& w) {
        WavBytes other;
        other.rate = 44100;
        other.channels = 1;
        const auto whole = other.bytes();
        w.between.append (static_cast<const char*> (whole.getData()) + 12, 24);
    }, "as a WAV file: it has two format chunks that disagree: the first says 48000 Hz, 2 channels, 16-bit PCM, a second at byte 36 says 44100 Hz, 1 channel, 16-bit PCM");
    // Placed after the 64 bytes of audio, at 12 + 24 + 8 + 64 = 108.
    add ("a format chunk after the audio that disagrees", [] (WavBytes& w) {
        WavBytes other;
        other.rate = 44100;
        const auto whole = other.bytes();
        w.after.append (static_cast<const char*> (whole.getData()) + 12, 24);
    }, "as a WAV file: it has two format chunks that disagree: the first says 48000 Hz, 2 channels, 16-bit PCM, a second at byte 108 says 44100 Hz, 2 channels, 16-bit PCM");
    // After the audio the walk keeps the one rule: a chunk that claims more than the file holds
    // is named, and zero bytes are padding, not the end of the chunks.
    add ("a chunk after the audio whose size runs past the end", [] (WavBytes& w) { w.after.append ("abcd\xff\xff\xff\x7f", 8); },
         "as a WAV file: its 'abcd' chunk claims 2147483647 bytes, and the file ends 0 bytes after its header");
    // "INFO" is the only body the file has after the LIST header, so 4 bytes follow it instead of
    // the 100 claimed.
    add ("a LIST after the audio that claims more than the file holds", [] (WavBytes& w) { w.after.append ("LIST\x64\0\0\0INFO", 12); },
         "as a WAV file: its 'LIST' chunk claims 100 bytes, and the file ends 4 bytes after its header");
    // Sixteen zero bytes at 108 move the disagreeing format to byte 124, as the message expects.
    add ("zero bytes after the audio, then a format chunk that disagrees", [] (WavBytes& w) {
        WavBytes other;
        other.rate = 44100;
        const auto whole = other.bytes();
        w.after.setSize (16, true);
        w.after.append (static_cast<const char*> (whole.getData()) + 12, 24);
    }, "as a WAV file: it has two format chunks that disagree: the first says 48000 Hz, 2 channels, 16-bit PCM, a second at byte 124 says 44100 Hz");
    // After a format chunk whose size its own fields tell, the chunk that cannot be read is named
    // where it stands, not the format.
    add ("a chunk after the format whose size runs past the end", [] (WavBytes& w) {
        w.between.append ("abcd\xff\xff\xff\x7f", 8);
    }, "as a WAV file: its 'abcd' chunk at byte 36 claims 2147483647 bytes, and the file ends 72 bytes after its header");
    // The id's NUL appears in the message escaped as \000.
    add ("a chunk after the format whose identifier holds a NUL", [] (WavBytes& w) {
        w.between.append ("ab\0d\x04\0\0\0wxyz", 12);
    }, "as a WAV file: its 'ab\\000d' chunk at byte 36 has no identifier: one is four printable characters");
    // A size that ends a few bytes before the end of the file, too few for a header: that size is
    // wrong, not the audio missing.
    add ("a chunk whose size ends 4 bytes before the end", [&] (WavBytes& w) {
        w.data.fillWith (1);
        w.before = junk (92);
    }, "as a WAV file: its 'junk' chunk claims 92 bytes, and the file ends 4 bytes after them, too few for another chunk's header");
    // A size that lands in the chunk's own text reads words as a header: the size is named.
    add ("a LIST whose size lands in its own text", [] (WavBytes& w) {
        // The claimed 4 bytes cover only "INFO", so the next header would be read from the words
        // that follow. sizeof − 1 leaves out the string's terminating NUL.
        const char list[] = "LIST\x04\0\0\0INFOhello world, and more of it.";
        w.between.append (list, sizeof (list) - 1);
    }, "as a WAV file: its 'LIST' chunk claims 4 bytes, and no chunk follows where they end");

    // Every case is written to the same name, replacing the previous one.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = c.wav.bytes();
        ASSERT_TRUE (temp.file ("bad.wav").replaceWithData (bytes.getData(), bytes.getSize()));
        // A reader that loops for ever never returns here: the test's time limit fails it.
        WavFileReader reader;
        const auto error = openWavReader (reader, temp.file ("bad.wav")).text();
        EXPECT_TRUE (error.contains (c.message)) << error;
        EXPECT_TRUE (error.contains ("bad.wav")) << error;
    }

    // None of these files is a WAV file, and each must be refused with a message that begins
    // "cannot read '".
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } notWav[] = {
        { "empty", {} },
        { "text", juce::MemoryBlock ("not audio at all", 16) },
        { "RIFF without chunks", bytesOf ({ 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E' }) },
        { "cut in a chunk header", bytesOf ({ 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm' }) },
        { "format chunk of 10 bytes", bytesOf ({ 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 10, 0, 0, 0, 1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0 }) },
        { "a chunk claiming 4 GB", bytesOf ({ 'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 'J', 'U', 'N', 'K', 0xF0, 0xFF, 0xFF, 0xFF }) },
    };
    for (auto& c : notWav)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.file ("bad.wav");
        // The file is deleted, created and then appended to, so even the empty case leaves a file
        // of zero bytes to open.
        file.deleteFile();
        ASSERT_TRUE (file.create());
        ASSERT_TRUE (file.appendData (c.bytes.getData(), c.bytes.getSize()));
        WavFileReader reader;
        EXPECT_TRUE (openWavReader (reader, temp.file ("bad.wav")).text().startsWith ("cannot read '")) << c.name;
    }
}

// The data chunk holds 4-byte stereo frames. Whatever its header claims, the frame count comes
// from the bytes actually held: 4096 / 4 = 1024.
TEST (WavFileReader, TheFileHoldsTheLengthNotItsHeader)
{
    TempFolder temp;
    const struct
    {
        const char* name;
        int64_t claimed;
        size_t held;
        int64_t frames;
        bool warns;
    } cases[] = {
        { "4 KB claiming 0xFFFFFFF0 bytes", 0xFFFFFFF0, 4096, 1024, true },
        { "4 KB claiming 10 M frames", 40000000, 4096, 1024, true },
        { "truncated to a tenth", 40960, 4096, 1024, true },
        { "a partial last frame", -1, 4094, 1023, false },
        { "claiming less than it holds", 400, 4096, 100, false },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WavBytes w;
        w.data = juce::MemoryBlock (c.held, true);
        w.claimedData = c.claimed;
        const auto bytes = w.bytes();
        ASSERT_TRUE (temp.file ("lie.wav").replaceWithData (bytes.getData(), bytes.getSize()));

        WavFileReader reader;
        ASSERT_EQ (openWavReader (reader, temp.file ("lie.wav")), "");
        EXPECT_EQ (reader.numFrames(), c.frames);
        // A warning is expected only where the header claims more than the file holds, and it
        // names the frame count actually found.
        EXPECT_EQ (reader.warning().isNotEmpty(), c.warns) << reader.warning();
        if (c.warns)
        {
            EXPECT_TRUE (reader.warning().text().contains ("holds " + juce::String (c.frames))) << reader.warning();
        }
    }
}

// Each path that is not a readable regular file must be refused with a message naming what stands
// there.
TEST (WavFileReader, WhatIsNotAFileIsNamed)
{
    TempFolder temp;
    temp.file ("folder.wav").createDirectory();
    const struct
    {
        juce::File file;
        const char* message;
    } cases[] = {
        { temp.file ("missing.wav"), "cannot find" },
        { temp.file ("folder.wav"), "it is a folder" },
        { juce::File ("/dev/zero"), "not a regular file" },
    };
    for (auto& c : cases)
    {
        WavFileReader reader;
        const auto error = openWavReader (reader, c.file).text();
        EXPECT_TRUE (error.contains (c.message)) << error;
    }
}

// Shows that the chunk count allowed before the audio is 100,000, counting the format chunk, and
// that the audio is still found after the largest allowed count.
TEST (WavFileReader, ChunksBeforeTheAudioAreSkippedByTheirSizesUpToABoundFarAboveRealFiles)
{
    TempFolder temp;
    // Empty "LIST" chunks, and one with an odd size, which a pad byte follows.
    const auto chunks = [] (int count)
    {
        juce::MemoryOutputStream s;
        for (int i = 0; i < count; ++i)
        {
            s.write ("LIST", 4);
            // Only the first chunk has a body: 3 bytes followed by a zero pad byte. Every other
            // chunk is an empty header.
            s.writeInt (i == 0 ? 3 : 0);
            if (i == 0)
                s.write ("abc\0", 4);
        }
        return s.getMemoryBlock();
    };
    const struct
    {
        const char* name;
        int before, between;
        const char* error; ///< empty: read
    } cases[] = {
        { "100 after the format", 0, 100, "" },
        { "1,001 after the format", 0, 1001, "" },
        { "1,001 before the format", 1001, 0, "" },
        { "99,998 in all", 50000, 49998, "" },
        { "exactly 100,000 with the format", 50000, 49999, "" },
        { "100,000 before the format", 100000, 0, "it has more than 100000 chunks before its audio data" },
        { "100,000 after the format", 0, 100000, "it has more than 100000 chunks before its audio data" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WavBytes w;
        w.channels = 1;
        // 200 bytes of mono 16-bit audio make 100 frames.
        w.data.setSize (200, true);
        // Byte 101 is the high byte of frame 50, so that frame reads as 0x4000 / 32768 = 0.5 and
        // every other frame is zero.
        static_cast<char*> (w.data.getData())[101] = 0x40;
        w.before = chunks (c.before);
        w.between = chunks (c.between);
        const auto bytes = w.bytes();
        ASSERT_TRUE (temp.file ("chunks.wav").replaceWithData (bytes.getData(), bytes.getSize()));

        WavFileReader reader;
        const auto error = openWavReader (reader, temp.file ("chunks.wav")).text();
        if (juce::String (c.error).isNotEmpty())
        {
            EXPECT_TRUE (error.startsWith ("cannot read '" + temp.file ("chunks.wav").getFullPathName() + "' as a WAV file: " + c.error))
                << error;
            continue;
        }
        ASSERT_EQ (error, "");
        ASSERT_EQ (reader.numFrames(), 100);
        float samples[100] = {};
        float* channels[] = { samples };
        ASSERT_TRUE (reader.read (channels, 100));
        EXPECT_EQ (samples[50], 0.5f) << "the audio itself";
        EXPECT_EQ (samples[49], 0.0f);
    }
}

TEST (WavFileReader, AnOddSizedChunkWithoutItsPadByteIsNamed)
{
    TempFolder temp;
    // Marks a chunk written with no pad byte after its body.
    constexpr int none = -1;
    // bext is 601 bytes, an odd size. The LIST body is 8 + 38 = 46 bytes.
    const std::string bext (601, 'b'), list = "INFOISFT" + std::string (38, 'x');
    // 1 + 64 = 65 bytes, which is 0x41, so the size's low byte is the letter 'A'.
    const std::string unknownBody = std::string (1, '\0') + std::string (0x40, '\x01');
    // A second format chunk that says what the first does, as some editors repeat it.
    WavBytes mono;
    mono.channels = 1;
    const auto monoBytes = mono.bytes();
    // The mono format chunk, 24 bytes from byte 12, is the same as the one each case's own file
    // carries.
    const juce::MemoryBlock sameFormat (static_cast<const char*> (monoBytes.getData()) + 12, 24);
    WavBytes otherRate;
    otherRate.channels = 1;
    otherRate.rate = 44100;
    const auto otherRateBytes = otherRate.bytes();
    const juce::MemoryBlock otherFormat (static_cast<const char*> (otherRateBytes.getData()) + 12, 24);
    const auto pad = bytesOf ({ 0 });
    // When pad is given, its value is written as the pad byte, so a pad that is not zero can be
    // tested too.
    const auto chunk = [] (const char* id, const char* body, int size, int pad)
    {
        juce::MemoryOutputStream s;
        s.write (id, 4);
        s.writeInt (size);
        s.write (body, (size_t) size);
        if (pad != none)
            s.writeByte ((char) pad);
        return s.getMemoryBlock();
    };
    const struct
    {
        const char* name;
        juce::MemoryBlock before, between;
        size_t dataBytes;
        const char* error; ///< empty: read
        juce::MemoryBlock after = {};
    } cases[] = {
        { "before the audio", {}, chunk ("LIST", "abc", 3, none), 200, "its 'LIST' chunk is 3 bytes long, an odd size, and lacks the pad byte that must follow it" },
        // A size whose low byte is a letter makes the misplaced header look like one.
        { "before audio whose size reads as a letter", {}, chunk ("LIST", "abc", 3, none), 0x42, "its 'LIST' chunk is 3 bytes long" },
        { "before the format", chunk ("junk", "abcde", 5, none), {}, 200, "its 'junk' chunk is 5 bytes long, an odd size, and lacks the pad byte" },
        // The header after the missing pad reads as printable ("IST."): the one rule still sees it.
        { "before a 46-byte LIST", {}, joined (chunk ("bext", bext.c_str(), 601, none), chunk ("LIST", list.c_str(), 46, none)), 200,
          "its 'bext' chunk is 601 bytes long, an odd size, and lacks the pad byte" },
        { "with its pad byte", {}, chunk ("LIST", "abc", 3, 0), 200, "" },
        // Zero bytes between chunks, which some writers leave, read as chunks of nothing.
        { "zero bytes after it, its pad byte there", {}, joined (chunk ("LIST", "abc", 3, 0), juce::MemoryBlock (16, true)), 200, "" },
        { "with its pad byte before a 46-byte LIST", {}, joined (chunk ("bext", bext.c_str(), 601, 0), chunk ("LIST", list.c_str(), 46, none)), 200, "" },
        { "with a pad byte that is not zero", chunk ("junk", "abc", 3, 'x'), chunk ("LIST", "abcde", 5, 'd'), 0x42, "" },
        // A chunk unknown to the reader after the missing pad, whose size's low byte is a letter:
        // the one rule names the chunk that lacks its pad, not one made of the next one's bytes.
        { "before an unknown chunk whose size reads as a letter", {}, joined (chunk ("LIST", "abc", 3, none), chunk ("abcd", unknownBody.c_str(), 0x41, 0)),
          200, "its 'LIST' chunk is 3 bytes long, an odd size, and lacks the pad byte" },
        { "a second format chunk that agrees, after its pad byte", {}, joined (chunk ("LIST", "abc", 3, 0), sameFormat), 200, "" },
        { "a second format chunk that agrees, after the audio", {}, {}, 200, "", sameFormat },
        { "with its pad byte before an unknown chunk whose size reads as a letter", {},
          joined (chunk ("LIST", "abc", 3, 0), chunk ("abcd", unknownBody.c_str(), 0x41, 0)), 200, "" },
        // The audio's own chunk is held to the one rule, whatever follows it.
        { "the audio's, before a format that disagrees", {}, {}, 201, "its 'data' chunk is 201 bytes long, an odd size, and lacks the pad byte", otherFormat },
        { "the audio's with its pad byte, before a format that disagrees", {}, {}, 201,
          "it has two format chunks that disagree: the first says 48000 Hz, 1 channel, 16-bit PCM, a second at byte 246 says 44100 Hz", joined (pad, otherFormat) },
        { "the audio's, before a JUNK chunk", {}, {}, 201, "its 'data' chunk is 201 bytes long, an odd size, and lacks the pad byte",
          chunk ("JUNK", "abcd", 4, none) },
        { "the audio's with its pad byte, before a JUNK chunk", {}, {}, 201, "", joined (pad, chunk ("JUNK", "abcd", 4, none)) },
        // Many writers end the file with the audio of an odd size and no pad byte: nothing follows.
        { "the audio's at the end of the file", {}, {}, 201, "" },
        // What reads as no chunk after the audio is left to the file: stray bytes, zero bytes, an
        // ID3v1 tag (128 bytes from "TAG", whose title would read as a size).
        { "stray bytes after the audio", {}, {}, 200, "", bytesOf ({ 1, 2, 3 }) },
        { "zero bytes after the audio", {}, {}, 200, "", juce::MemoryBlock (20, true) },
        { "an ID3v1 tag after the audio", {}, {}, 200, "", juce::MemoryBlock ((std::string ("TAGA Song Title") + std::string (113, 'x')).data(), 128) },
    };
    // Each case expects either that the file opens with dataBytes / 2 mono 16-bit frames, or an
    // error whose text begins with the standard "cannot read ... as a WAV file" prefix.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WavBytes w;
        w.channels = 1;
        w.data.setSize (c.dataBytes, true);
        // Appended, not assigned: JUCE's copy assignment hands an empty block's null data to memcpy.
        w.before.append (c.before.getData(), c.before.getSize());
        w.between.append (c.between.getData(), c.between.getSize());
        w.after.append (c.after.getData(), c.after.getSize());
        const auto bytes = w.bytes();
        ASSERT_TRUE (temp.file ("odd.wav").replaceWithData (bytes.getData(), bytes.getSize()));

        WavFileReader reader;
        const auto error = openWavReader (reader, temp.file ("odd.wav")).text();
        if (juce::String (c.error).isEmpty())
        {
            EXPECT_EQ (error, "");
            // For example, 201 data bytes give 100 frames, and the odd last byte is not a frame.
            EXPECT_EQ (reader.numFrames(), (juce::int64) c.dataBytes / 2);
            continue;
        }
        // In the case where the audio has its pad byte before a disagreeing format, that format
        // lies at 12 + 24 + 8 + 201 + 1 = 246.
        EXPECT_TRUE (error.startsWith ("cannot read '" + temp.file ("odd.wav").getFullPathName() + "' as a WAV file: " + c.error)) << error;
    }
}

// 400000 bytes make 200000 mono frames. With its 44 bytes of headers, the file's audio runs to
// byte 400044.
TEST (WavFileReader, AFileCutShortWhileItIsReadSaysSo)
{
    TempFolder temp;
    WavBytes w;
    w.channels = 1;
    w.data.setSize (400000, true); // beyond what one read takes ahead
    const auto bytes = w.bytes();
    const auto file = temp.file ("cut.wav");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    WavFileReader reader;
    ASSERT_EQ (openWavReader (reader, file), "");
    std::vector<float> samples (1000);
    float* channels[] = { samples.data() };
    // The first read succeeds and reports no failure, so the failure seen later comes from the
    // truncation.
    ASSERT_TRUE (reader.read (channels, 1000));
    EXPECT_EQ (reader.whyReadFailed(), "");
    // The file is cut to 100000 bytes while the reader still has it open.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 100000), 0);

    bool failed = false;
    // 200 blocks of 1000 frames cover all 200000 frames, so some read has to reach the bytes that
    // were cut away and fail.
    for (int block = 0; block < 200 && ! failed; ++block)
        failed = ! reader.read (channels, 1000);
    ASSERT_TRUE (failed);
    EXPECT_EQ (reader.whyReadFailed().text(), "it was cut short while it was read (it is 100000 bytes long now; its audio ran to byte 400044)");
}
