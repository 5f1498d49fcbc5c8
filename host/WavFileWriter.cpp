/*
 * Writes a 32-bit float WAV file. start writes a 58-byte header whose sizes are left zero, and
 * write interleaves each block of per-channel samples, appends it and counts its frames. finish
 * then writes the RIFF, fact and data sizes into the header in place, from that count. The calls
 * must come in that order: start, then write any number of times, then finish.
 */
#include "WavFileWriter.h"

#include <cstring>

namespace
{
// RIFF header, an 18-byte fmt chunk, a fact chunk and the data chunk's header.
constexpr int headerBytes = 12 + 8 + 18 + 8 + 4 + 8;
// The fact chunk's frame count follows the RIFF header, the fmt chunk and the fact header: 12 + 8
// + 18 + 8 = 46.
constexpr int factFramesOffset = 12 + 8 + 18 + 8;
// The data size is the header's last four bytes, at 54.
constexpr int dataSizeOffset = headerBytes - 4;

void put16 (unsigned char* b, uint32_t v) { b[0] = (unsigned char) v; b[1] = (unsigned char) (v >> 8); }
void put32 (unsigned char* b, uint32_t v) { put16 (b, v & 0xFFFF); put16 (b + 2, v >> 16); }
} // namespace

juce::int64 WavFileWriter::maxFrames (int channels)
{
    // The RIFF size, 50 header bytes plus the audio, must fit in 32 bits; in stereo, (4294967295 −
    // 50) / 8 gives 536870905 frames.
    return (0xFFFFFFFFll - headerBytes + 8) / (4 * std::max (1, channels));
}

ShownText WavFileWriter::start (OutputFile& file, double sampleRate, int channels)
{
    out = &file;
    numChannels = channels;
    framesWritten = 0;

    unsigned char h[headerBytes] = {};
    std::memcpy (h, "RIFF", 4);
    std::memcpy (h + 8, "WAVE", 4);
    std::memcpy (h + 12, "fmt ", 4);
    // 18 bytes: the 16 plain fields plus a zero extension size at byte 36.
    put32 (h + 16, 18);
    put16 (h + 20, 3); // IEEE float
    put16 (h + 22, (uint32_t) channels);
    put32 (h + 24, (uint32_t) std::lround (sampleRate));
    put32 (h + 28, (uint32_t) std::lround (sampleRate) * 4u * (uint32_t) channels);
    put16 (h + 32, 4u * (uint32_t) channels);
    put16 (h + 34, 32);
    put16 (h + 36, 0);
    std::memcpy (h + 38, "fact", 4);
    put32 (h + 42, 4);
    std::memcpy (h + 50, "data", 4);
    if (! file.write (h, sizeof (h)))
        return file.finish();
    return {};
}

bool WavFileWriter::write (const float* const* channels, int frames)
{
    if (frames <= 0)
        return true;
    interleaved.resize ((size_t) frames * (size_t) numChannels);
    // Frame i of channel ch goes to i * numChannels + ch, so stereo runs L0 R0 L1 R1.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < frames; ++i)
            interleaved[(size_t) i * (size_t) numChannels + (size_t) ch] = channels[ch][i];
    framesWritten += frames;
    // On a little-endian machine the samples are the file's bytes as they stand.
    static_assert (sizeof (float) == 4 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    return out->write (interleaved.data(), interleaved.size() * sizeof (float));
}

ShownText WavFileWriter::finish()
{
    const auto dataBytes = (uint32_t) (framesWritten * 4 * numChannels);
    unsigned char riffSize[4], factFrames[4], dataSize[4];
    // The RIFF size counts everything after its own first 8 bytes.
    put32 (riffSize, (uint32_t) (headerBytes - 8) + dataBytes);
    put32 (factFrames, (uint32_t) framesWritten);
    put32 (dataSize, dataBytes);
    out->writeAt (4, riffSize, 4);
    out->writeAt (factFramesOffset, factFrames, 4);
    out->writeAt (dataSizeOffset, dataSize, 4);
    return out->finish();
}
