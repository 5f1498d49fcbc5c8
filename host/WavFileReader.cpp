#include "WavFileReader.h"

#include "WavFileWriter.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/files/PathWalk.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int formatPcm = 1;
constexpr int formatFloat = 3;
constexpr int formatExtensible = 0xFFFE;
// Chunks before the audio that a reader skips by their sizes, one small read each; real files
// carry a handful, and this many take a fraction of a second.
constexpr int maxChunksBeforeData = 100000;

uint32_t le32 (const unsigned char* b) { return (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24); }
uint16_t le16 (const unsigned char* b) { return (uint16_t) (b[0] | (b[1] << 8)); }

/** Whether a chunk's identifier can stand at offset: four printable characters, as every
    chunk's identifier is, with room for its size after them. */
bool chunkIdAt (int fd, juce::int64 offset, juce::int64 fileSize, unsigned char (&head)[8])
{
    if (offset < 0 || offset + 8 > fileSize || ! readAllAt (fd, offset, head, sizeof (head)))
        return false;
    return std::all_of (head, head + 4, [] (unsigned char c) { return c >= 0x20 && c <= 0x7E; });
}

/** Whether a chunk identifier is one of the chunks of the audio itself, or of those recorders and
    editors write beside it. */
bool isKnownChunk (const unsigned char* id)
{
    static const char* const known[] = { "fmt ", "data", "fact", "LIST", "JUNK", "junk", "bext", "iXML", "cue ", "smpl",
                                         "inst", "PEAK", "acid", "cart", "id3 ", "ID3 ", "FLLR", "PAD ", "axml", "umid" };
    return std::any_of (std::begin (known), std::end (known), [id] (const char* k) { return std::memcmp (id, k, 4) == 0; });
}

/** How surely a chunk header stands at offset: 0 when none can (no identifier there, or one
    that claims more than the file holds, which only the audio data may: a file cut short keeps
    what it holds of it); more for a header of a chunk this reader knows than for one it does not,
    and one more where its size leads on to another chunk's identifier or to the end of the file
    (or it is the audio, which ends the chunks read): a few printable bytes inside another chunk
    rarely lead anywhere. */
int chunkHeaderAt (int fd, juce::int64 offset, juce::int64 fileSize)
{
    unsigned char head[8];
    if (! chunkIdAt (fd, offset, fileSize, head))
        return 0;
    const bool isData = std::memcmp (head, "data", 4) == 0;
    const juce::int64 size = le32 (head + 4);
    if (! isData && offset + 8 + size > fileSize)
        return 0;
    const int sure = isKnownChunk (head) ? 3 : 1;
    const auto next = offset + 8 + size + (size & 1);
    unsigned char after[8];
    const bool leadsOn = isData || (next >= fileSize - 1 && next <= fileSize) || chunkIdAt (fd, next, fileSize, after)
                      || ((size & 1) != 0 && chunkIdAt (fd, next - 1, fileSize, after));
    return sure + (leadsOn ? 1 : 0);
}

/** A GUID's 16 bytes as it is written: {00000001-0000-0010-8000-00AA00389B71}. */
ShownText guidText (const unsigned char* g)
{
    juce::String t ("{");
    auto hex = [&t] (uint32_t value, int digits) { t << juce::String::toHexString ((juce::int64) value).paddedLeft ('0', digits).toUpperCase(); };
    hex (le32 (g), 8);
    t << "-";
    hex (le16 (g + 4), 4);
    t << "-";
    hex (le16 (g + 6), 4);
    t << "-";
    for (int i = 8; i < 16; ++i)
    {
        if (i == 10)
            t << "-";
        hex (g[i], 2);
    }
    return shownText (t + "}");
}

/** What a file that is not a WAV file is, by its first bytes, for the audio formats a user is
    likely to have; empty for anything else. */
ShownText otherAudioFormat (const unsigned char* b)
{
    if (std::memcmp (b, "fLaC", 4) == 0)
        return "a FLAC file";
    if (std::memcmp (b, "FORM", 4) == 0 && (std::memcmp (b + 8, "AIFF", 4) == 0 || std::memcmp (b + 8, "AIFC", 4) == 0))
        return "an AIFF file";
    // An MP3 file starts with its ID3 tag or with the sync bits of its first MPEG audio frame.
    if (std::memcmp (b, "ID3", 3) == 0 || (b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] & 0x06) != 0))
        return "an MP3 file";
    return {};
}
} // namespace

ShownText inputLengthError (const ShownText& named, juce::int64 frames, int channels)
{
    const auto most = WavFileWriter::maxFrames (channels);
    if (frames <= most)
        return {};
    return named + " is longer than a 32-bit float WAV file can hold (" + ShownText::number (frames) + " frames; at most "
         + ShownText::number (most) + (channels == 1 ? ShownText (" in mono)") : " in stereo)");
}

WavFileReader::~WavFileReader()
{
    if (fd >= 0)
        closeHeld (fd);
}

ShownText WavFileReader::open (int opened, const ShownText& name)
{
    struct stat info {};
    if (! lookAt (opened, info))
        return "cannot read " + quoted (name) + ": " + shownText (std::strerror (errno));
    if (S_ISDIR (info.st_mode))
        return "cannot read " + quoted (name) + ": it is a folder";
    // Devices and pipes have no length to check and may never end.
    if (! S_ISREG (info.st_mode))
        return "cannot read " + quoted (name) + ": it is not a regular file";
    fd = duplicateDescriptor (opened);
    if (fd < 0)
        return "cannot read " + quoted (name) + ": " + shownText (std::strerror (errno));
    return parseHeader (name, (juce::int64) info.st_size);
}

ShownText WavFileReader::parseHeader (const ShownText& name, juce::int64 fileSize)
{
    const auto notWav = [&name] (const ShownText& why) { return "cannot read " + quoted (name) + " as a WAV file: " + why; };

    unsigned char riff[12];
    if (fileSize < 12 || ! readAllAt (fd, 0, riff, sizeof (riff)))
        return notWav ("it is too short");
    if (std::memcmp (riff, "RIFF", 4) != 0 || std::memcmp (riff + 8, "WAVE", 4) != 0)
    {
        if (const auto kind = otherAudioFormat (riff); kind.isNotEmpty())
            return "cannot read " + quoted (name) + ": it is " + kind + "; kestrum-host reads only WAV files (convert it to WAV first)";
        return notWav ("it does not start with a RIFF WAVE header");
    }

    fileName = name;
    juce::int64 offset = 12;
    ShownText lastChunk; ///< the chunk read last, as messages name it
    juce::int64 lastSize = 0;
    // One walk of the chunks, before the audio and after it, with one pad rule, one rule for
    // formats, one for zero bytes between chunks and one for a chunk whose size runs past the
    // end (named). Before the audio, what cannot be read as chunks is named: the audio or the
    // format it hides cannot be found. After the audio, the walk ends at what reads as no chunk
    // instead: what else stands after it (a few stray bytes, an ID3v1 tag) was always left to
    // the file.
    bool afterAudio = false;
    for (int chunk = 0;; ++chunk)
    {
        const auto unreadable = [&] (const ShownText& why) { return afterAudio ? ShownText() : notWav (why); };
        unsigned char head[8];
        // As many chunks before the audio as the bound says may be there, and not one more.
        if (chunk > maxChunksBeforeData)
            return unreadable ("it has more than " + ShownText::number (maxChunksBeforeData) + " chunks before its audio data");
        // A few bytes left, too few for a header, that are no padding: the size before them is wrong.
        if (offset < fileSize && offset + 8 > fileSize && lastChunk.isNotEmpty())
            if (unsigned char rest[8] = {}; readAllAt (fd, offset, rest, (size_t) (fileSize - offset))
                                            && ! std::all_of (rest, rest + (fileSize - offset), [] (unsigned char c) { return c == 0; }))
                return unreadable (lastChunk + " claims " + ShownText::number (lastSize) + " bytes, and the file ends "
                                   + ShownText::number (fileSize - offset) + (fileSize - offset == 1 ? ShownText (" byte") : ShownText (" bytes"))
                                   + " after them, too few for another chunk's header");
        if (offset + 8 > fileSize || ! readAllAt (fd, offset, head, sizeof (head)))
            return unreadable (haveFormat ? ShownText ("it holds no audio data") : "it has no format chunk");
        // Zero bytes are padding wherever they stand; the 128 bytes of an ID3v1 tag, which some
        // taggers append to any file, end it.
        const bool zeroes = std::all_of (head, head + 4, [] (unsigned char c) { return c == 0; });
        if (afterAudio && ((! zeroes && ! chunkIdAt (fd, offset, fileSize, head)) || (fileSize - offset == 128 && std::memcmp (head, "TAG", 3) == 0)))
            return {};
        const juce::int64 size = le32 (head + 4);
        const juce::int64 body = offset + 8;
        const bool isAudio = std::memcmp (head, "data", 4) == 0 && ! afterAudio;
        const auto chunkName = "its '" + shownPath (std::string (reinterpret_cast<const char*> (head), 4)) + "' chunk";
        bool sizeIsSure = false;

        // Only the audio may claim more than the file holds (a file cut short keeps what it has
        // of it); any other such chunk is named, not the audio or format it hides.
        if (! isAudio && body + size > fileSize)
            return notWav (chunkName + " claims " + ShownText::number (size) + " bytes, and the file ends "
                               + ShownText::number (fileSize - body) + " bytes after its header");

        if (std::memcmp (head, "fmt ", 4) == 0)
        {
            if (auto error = takeFormat (offset, size); error.isNotEmpty())
                return error;
            // A format's size is told by its own fields: where they agree with it, a chunk after
            // it that cannot be read is that chunk's fault, not this size's.
            sizeIsSure = formatSizeIsItsOwn;
        }
        else if (isAudio && haveFormat)
        {
            // What the file holds counts, not what the header claims.
            const auto held = std::min (size, fileSize - body);
            frames = held / frameBytes;
            dataStart = body;
            const auto claimed = size / frameBytes;
            if (claimed > frames)
                lengthWarning = quoted (name) + " claims " + ShownText::number (claimed) + " frames but holds "
                              + ShownText::number (frames) + "; reading the " + ShownText::number (frames) + " it holds";
            // A file cut short in its audio holds nothing after it.
            if (held < size)
                return {};
            afterAudio = true;
        }
        else if (isAudio)
            return notWav ("its audio data comes before its format chunk");

        lastChunk = chunkName;
        lastSize = size;
        offset = body + size + (size & 1); // chunks are padded to an even size
        // A writer that leaves the pad byte out puts the next chunk where the pad belongs. One
        // rule, whatever follows and wherever it stands: the header after the pad is taken,
        // unless a surer one stands a byte before it (chunkHeaderAt).
        if ((size & 1) != 0 && chunkHeaderAt (fd, offset - 1, fileSize) > chunkHeaderAt (fd, offset, fileSize))
            return notWav (chunkName + " is " + ShownText::number (size)
                           + " bytes long, an odd size, and lacks the pad byte that must follow it");
        // Where a chunk's size leads to no chunk, that size is what is wrong, not the audio
        // missing further on. Zero bytes there are padding some writers leave between chunks,
        // skipped as chunks of nothing, as they always were.
        // A chunk this reader knows that claims too much is named itself, when it is read; one it
        // does not know, whose size leads past the end, is the text of this one misread.
        if (unsigned char next[8] = {}; offset + 8 <= fileSize && readAllAt (fd, offset, next, sizeof (next))
                                         && ! std::all_of (next, next + 4, [] (unsigned char c) { return c == 0; }))
        {
            const bool hasId = chunkIdAt (fd, offset, fileSize, next);
            // After the audio a chunk is read where one stands, and named if it claims too much.
            if (hasId && (afterAudio || isKnownChunk (next) || chunkHeaderAt (fd, offset, fileSize) > 0))
                continue;
            if (afterAudio)
                return {};
            if (! sizeIsSure)
                return notWav (chunkName + " claims " + ShownText::number (size) + " bytes, and no chunk follows where they end");
            const auto nextName = "its '" + shownPath (std::string (reinterpret_cast<const char*> (next), 4)) + "' chunk at byte " + ShownText::number (offset);
            if (! hasId)
                return notWav (nextName + " has no identifier: one is four printable characters");
            return notWav (nextName + " claims " + ShownText::number ((juce::int64) le32 (next + 4)) + " bytes, and the file ends "
                           + ShownText::number (fileSize - offset - 8) + " bytes after its header");
        }
    }
}

ShownText WavFileReader::takeFormat (juce::int64 offset, juce::int64 size)
{
    const auto& name = fileName;
    const auto notWav = [&name] (const ShownText& why) { return "cannot read " + quoted (name) + " as a WAV file: " + why; };
    const auto body = offset + 8;
    unsigned char fmt[40] = {};
    if (size < 16 || ! readAllAt (fd, body, fmt, (size_t) std::min<juce::int64> (size, sizeof (fmt))))
        return notWav ("its format chunk is cut short");

    const auto first = std::make_tuple (channels, rate, frameBytes, sampleEncoding);
    const auto firstText = formatText();
    int tag = le16 (fmt);
    const int channelCount = le16 (fmt + 2);
    const uint32_t frameRate = le32 (fmt + 4);
    const int align = le16 (fmt + 12);
    const int bits = le16 (fmt + 14);
    if (tag == formatExtensible)
    {
        if (size < 40)
            return notWav ("its extensible format chunk is cut short");
        // The sub-format is a GUID whose first two bytes are a plain format tag and
        // whose other fourteen are always these; any other GUID is another format.
        static const unsigned char baseGuid[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        if (std::memcmp (fmt + 26, baseGuid, sizeof (baseGuid)) != 0)
            return "unsupported sample format in " + quoted (name) + ": the extensible format's sub-format "
                 + guidText (fmt + 24) + "; kestrum-host reads 8, 16, 24 and 32-bit PCM and 32 and 64-bit float";
        tag = le16 (fmt + 24);
    }

    // The channel count first: nothing is read or sized for a frame that cannot be rendered.
    if (channelCount < 1 || channelCount > 2)
        return "unsupported channel count: " + quoted (name) + " has " + ShownText::number (channelCount)
             + " channels; kestrum-host renders mono or stereo";

    if (tag == formatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
        sampleEncoding = bits == 8 ? Encoding::pcm8 : bits == 16 ? Encoding::pcm16 : bits == 24 ? Encoding::pcm24 : Encoding::pcm32;
    else if (tag == formatFloat && (bits == 32 || bits == 64))
        sampleEncoding = bits == 32 ? Encoding::float32 : Encoding::float64;
    else
        return "unsupported sample format in " + quoted (name) + ": "
             + (tag == formatPcm ? ShownText::number (bits) + "-bit PCM"
                : tag == formatFloat ? ShownText::number (bits) + "-bit float"
                                     : "format tag " + ShownText::number (tag))
             + "; kestrum-host reads 8, 16, 24 and 32-bit PCM and 32 and 64-bit float";

    if (align != channelCount * bits / 8)
        return notWav ("its frame size (" + ShownText::number (align) + " bytes) does not match "
                       + ShownText::number (channelCount) + " channels of " + ShownText::number (bits) + " bits");
    if (frameRate < 1000 || frameRate > 768000)
        return "unsupported sample rate in " + quoted (name) + ": " + ShownText::number (frameRate) + " Hz";

    channels = channelCount;
    rate = frameRate;
    frameBytes = align;
    // A second format that says otherwise leaves the file's audio read by a guess: which
    // of the two the writer meant.
    if (haveFormat && first != std::make_tuple (channels, rate, frameBytes, sampleEncoding))
        return notWav ("it has two format chunks that disagree: the first says " + firstText + ", a second at byte "
                       + ShownText::number (offset) + " says " + formatText());
    haveFormat = true;
    formatSizeIsItsOwn = size == 16 || (size >= 18 && size == 18 + le16 (fmt + 16));
    return {};
}

bool WavFileReader::read (float* const* dest, int count)
{
    // Read ahead in pieces large enough that a system call per host block costs less than the
    // decoding, and no larger, however many frames are asked for at once: a whole file read
    // into memory is held once, as samples, never also as its bytes.
    constexpr size_t readAhead = 1 << 16;
    bool ok = true;
    int done = 0;
    while (done < count && position < frames)
    {
        if (position < bufferFrom || position >= bufferFrom + bufferFrames)
        {
            bufferFrom = position;
            bufferFrames = std::min<juce::int64> ((juce::int64) (readAhead / (size_t) frameBytes), frames - position);
            bytes.resize ((size_t) bufferFrames * (size_t) frameBytes);
            if (! readAllAt (fd, dataStart + position * frameBytes, bytes.data(), bytes.size()))
            {
                ok = false;
                std::fill (bytes.begin(), bytes.end(), 0);
                if (readFailure.isEmpty())
                    readFailure = whyShort (errno);
            }
        }
        const int n = (int) std::min<juce::int64> (count - done, bufferFrom + bufferFrames - position);
        decode (bytes.data() + (size_t) (position - bufferFrom) * (size_t) frameBytes, dest, done, n);
        done += n;
        position += n;
    }

    for (int ch = 0; ch < channels; ++ch)
        std::fill (dest[ch] + done, dest[ch] + count, 0.0f);
    position += count - done;
    return ok;
}

ShownText WavFileReader::formatText() const
{
    static const char* const encodings[] = { "8-bit PCM", "16-bit PCM", "24-bit PCM", "32-bit PCM", "32-bit float", "64-bit float" };
    return ShownText::number (rate) + " Hz, " + ShownText::number (channels) + (channels == 1 ? ShownText (" channel, ") : ShownText (" channels, "))
         + shownText (encodings[(int) sampleEncoding]);
}

ShownText WavFileReader::whyShort (int error) const
{
    if (error != 0)
        return shownText (std::strerror (error));
    struct stat info {};
    if (! lookAt (fd, info))
        return shownText (std::strerror (errno));
    return "it was cut short while it was read (it is " + ShownText::number ((juce::int64) info.st_size)
         + " bytes long now; its audio ran to byte " + ShownText::number (dataStart + frames * frameBytes) + ")";
}

void WavFileReader::decode (const unsigned char* b, float* const* dest, int offset, int available) const
{
    const int width = frameBytes / channels;
    // One pass over the frames for both channels, with the sample conversion inlined.
    auto deinterleave = [&] (auto convert)
    {
        const unsigned char* s = b;
        if (channels == 2)
        {
            float* left = dest[0] + offset;
            float* right = dest[1] + offset;
            for (int i = 0; i < available; ++i, s += frameBytes)
            {
                left[i] = convert (s);
                right[i] = convert (s + width);
            }
        }
        else
        {
            float* mono = dest[0] + offset;
            for (int i = 0; i < available; ++i, s += frameBytes)
                mono[i] = convert (s);
        }
    };

    switch (sampleEncoding)
    {
        case Encoding::pcm8:
            deinterleave ([] (const unsigned char* s) { return (float) ((int) s[0] - 128) * (1.0f / 128.0f); });
            break;
        case Encoding::pcm16:
            deinterleave ([] (const unsigned char* s) { return (float) (int16_t) le16 (s) * (1.0f / 32768.0f); });
            break;
        case Encoding::pcm24:
            deinterleave ([] (const unsigned char* s)
                          {
                              const auto u = ((uint32_t) s[0] << 8) | ((uint32_t) s[1] << 16) | ((uint32_t) s[2] << 24);
                              return (float) ((int32_t) u >> 8) * (1.0f / 8388608.0f);
                          });
            break;
        case Encoding::pcm32:
            deinterleave ([] (const unsigned char* s) { return (float) ((double) (int32_t) le32 (s) * (1.0 / 2147483648.0)); });
            break;
        case Encoding::float32:
            deinterleave ([] (const unsigned char* s)
                          {
                              const uint32_t u = le32 (s);
                              float f;
                              std::memcpy (&f, &u, 4);
                              return f;
                          });
            break;
        case Encoding::float64:
            deinterleave ([] (const unsigned char* s)
                          {
                              const uint64_t u = (uint64_t) le32 (s) | ((uint64_t) le32 (s + 4) << 32);
                              double d;
                              std::memcpy (&d, &u, 8);
                              // A finite sample beyond the 32-bit range is the largest float of
                              // its sign, not an infinity: finite in the file, beyond full scale.
                              if (std::isfinite (d))
                                  d = std::clamp (d, (double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max());
                              return (float) d;
                          });
            break;
    }
}
