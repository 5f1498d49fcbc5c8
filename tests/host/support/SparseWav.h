#pragma once
// A long WAV file that takes no room: a 16 or 8-bit PCM header for frames frames, its audio a hole
// in the file (sparse), as long as it claims.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

inline void writeSparseWav (const juce::File& file, juce::int64 frames, int channels, int bits = 16)
{
    const auto dataBytes = frames * channels * bits / 8;
    juce::MemoryOutputStream s;
    s.write ("RIFF", 4);
    s.writeInt ((int) (juce::uint32) (36 + dataBytes));
    s.write ("WAVEfmt ", 8);
    s.writeInt (16);
    s.writeShort (1);
    s.writeShort ((short) channels);
    s.writeInt (48000);
    s.writeInt (48000 * channels * bits / 8);
    s.writeShort ((short) (channels * bits / 8));
    s.writeShort ((short) bits);
    s.write ("data", 4);
    s.writeInt ((int) (juce::uint32) dataBytes);
    ASSERT_TRUE (file.replaceWithData (s.getData(), s.getDataSize()));
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (44 + dataBytes)), 0);
}
