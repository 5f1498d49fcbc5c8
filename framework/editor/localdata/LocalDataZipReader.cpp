#include "framework/editor/localdata/LocalDataZipReader.h"

#include "framework/editor/localdata/LocalDataEntryRule.h"
#include "framework/editor/localdata/LocalDataZipFormat.h"
#include "framework/files/HeldDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <zlib.h>

using namespace zipformat;

namespace
{
constexpr size_t chunkBytes = 65536;

juce::uint16 u16 (const unsigned char* p) { return (juce::uint16) (p[0] | (p[1] << 8)); }
juce::uint32 u32 (const unsigned char* p) { return (juce::uint32) u16 (p) | ((juce::uint32) u16 (p + 2) << 16); }

/** Whether an extra field is a run of whole blocks, each a 16-bit id and a 16-bit length of the
    data that follows. */
bool isWellFormedExtra (const unsigned char* extra, size_t size)
{
    size_t at = 0;
    while (at < size)
    {
        if (size - at < 4)
            return false;
        const size_t blockSize = u16 (extra + at + 2);
        at += 4;
        if (blockSize > size - at)
            return false;
        at += blockSize;
    }
    return true;
}

/** The fields a local header and its central one must agree on, as they stand in either. */
struct Fields
{
    juce::uint16 flags, method;
    juce::uint32 crc, compressedSize, size;
    juce::uint16 nameBytes, extraBytes;
};

/** The fields of a header from its "version needed" field at p on: 6 bytes into a central
    header, 4 into a local one (which has no "version made by"). */
Fields fieldsAt (const unsigned char* p)
{
    return { u16 (p + 2), u16 (p + 4), u32 (p + 10), u32 (p + 14), u32 (p + 18), u16 (p + 22), u16 (p + 24) };
}
} // namespace

LocalDataZipReader::LocalDataZipReader (int fdToRead, juce::int64 fileSize, int maxEntries) : fd (fdToRead)
{
    if (! readDirectory (fileSize, maxEntries))
        entries.clear();
}

bool LocalDataZipReader::refuse (Fault why, const std::string& entryName)
{
    fault = why;
    faultEntry = entryName.empty() ? juce::String() : carriedName (entryName);
    return false;
}

bool LocalDataZipReader::readAt (juce::int64 offset, void* buffer, size_t size) const
{
    return readAllAt (fd, offset, buffer, size);
}

bool LocalDataZipReader::readDirectory (juce::int64 fileSize, int maxEntries)
{
    // The closing record, and its comment up to the end of the file: the last signature that
    // fits is the one, and its comment must end exactly where the file does.
    if (fileSize < (juce::int64) endRecordBytes)
        return refuse (Fault::notAZip);
    const auto tailBytes = (size_t) std::min (fileSize, (juce::int64) (endRecordBytes + max16));
    const auto tailStart = fileSize - (juce::int64) tailBytes;
    std::vector<unsigned char> tail (tailBytes);
    if (! readAt (tailStart, tail.data(), tailBytes))
        return refuse (Fault::damaged);
    size_t endAt = tailBytes;
    bool sawSignature = false;
    for (size_t i = tailBytes - endRecordBytes + 1; i-- > 0;)
    {
        if (u32 (&tail[i]) != endRecordSignature)
            continue;
        sawSignature = true;
        if (i + endRecordBytes + u16 (&tail[i + 20]) == tailBytes)
        {
            endAt = i;
            break;
        }
    }
    if (endAt == tailBytes)
        return refuse (sawSignature ? Fault::damaged : Fault::notAZip);

    const auto* end = &tail[endAt];
    const auto count = u16 (end + 10);
    const juce::int64 directoryBytes = u32 (end + 12);
    const juce::int64 directoryStart = u32 (end + 16);
    const auto endOffset = tailStart + (juce::int64) endAt;
    // One disk, counted twice alike, and the directory just before the closing record.
    if (u16 (end + 4) != 0 || u16 (end + 6) != 0 || u16 (end + 8) != count)
        return refuse (Fault::damaged);
    if (count > maxEntries)
        return refuse (Fault::tooManyEntries);
    if (directoryStart + directoryBytes != endOffset)
        return refuse (Fault::damaged);

    std::vector<unsigned char> directory ((size_t) directoryBytes);
    if (! readAt (directoryStart, directory.data(), directory.size()))
        return refuse (Fault::damaged);

    entries.reserve (count);
    size_t at = 0;
    for (int i = 0; i < count; ++i)
    {
        if (directory.size() - at < centralHeaderBytes || u32 (&directory[at]) != centralHeaderSignature)
            return refuse (Fault::damaged);
        const auto* header = &directory[at];
        const auto central = fieldsAt (header + 6);
        const size_t commentBytes = u16 (header + 32);
        const auto variableBytes = (size_t) central.nameBytes + central.extraBytes + commentBytes;
        if (directory.size() - at - centralHeaderBytes < variableBytes)
            return refuse (Fault::damaged);
        const auto* nameBytes = header + centralHeaderBytes;
        Entry entry;
        entry.name.assign (reinterpret_cast<const char*> (nameBytes), central.nameBytes);
        at += centralHeaderBytes + variableBytes;

        // The name is judged as bytes first: nothing below makes text of one that is not UTF-8.
        if (! isZipEntryName (entry.name.data(), entry.name.size()))
            return refuse (Fault::damaged, entry.name);
        const auto versionNeeded = u16 (header + 6);
        if ((central.flags & ~(utf8NamesFlag | deflateOptionFlags)) != 0 // encrypted, data descriptors, ...
            || (central.method != stored && central.method != deflated) || versionNeeded > versionNeededDeflated
            || u16 (header + 34) != 0 // the disk it starts on
            || ! isWellFormedExtra (nameBytes + central.nameBytes, central.extraBytes))
            return refuse (Fault::damaged, entry.name);
        entry.deflated = central.method == deflated;
        entry.crc = central.crc;
        entry.compressedSize = central.compressedSize;
        entry.size = central.size;
        entry.attributes = u32 (header + 38);
        entry.headerOffset = u32 (header + 42);
        if ((! entry.deflated && entry.compressedSize != entry.size)
            || (entry.isFolder() && (entry.size != 0 || entry.crc != 0 || (! entry.deflated && entry.compressedSize != 0))))
            return refuse (Fault::damaged, entry.name);

        // The local header says the same, and the entry lies wholly before the directory.
        unsigned char local[localHeaderBytes];
        if (entry.headerOffset + (juce::int64) localHeaderBytes > directoryStart
            || ! readAt (entry.headerOffset, local, sizeof (local)) || u32 (local) != localHeaderSignature)
            return refuse (Fault::damaged, entry.name);
        const auto own = fieldsAt (local + 4);
        if (own.flags != central.flags || own.method != central.method || own.crc != central.crc
            || own.compressedSize != central.compressedSize || own.size != central.size || own.nameBytes != central.nameBytes)
            return refuse (Fault::damaged, entry.name);
        entry.dataOffset = entry.headerOffset + (juce::int64) localHeaderBytes + own.nameBytes + own.extraBytes;
        if (entry.dataOffset + entry.compressedSize > directoryStart)
            return refuse (Fault::damaged, entry.name);
        std::vector<unsigned char> localVariable ((size_t) own.nameBytes + own.extraBytes);
        if (! readAt (entry.headerOffset + (juce::int64) localHeaderBytes, localVariable.data(), localVariable.size())
            || ! std::equal (nameBytes, nameBytes + central.nameBytes, localVariable.begin())
            || ! isWellFormedExtra (localVariable.data() + own.nameBytes, own.extraBytes))
            return refuse (Fault::damaged, entry.name);
        entries.push_back (std::move (entry));
    }
    // The directory holds the entries counted and nothing more.
    if (at != directory.size())
        return refuse (Fault::damaged);

    // No two entries share a byte.
    std::vector<const Entry*> byOffset;
    for (const auto& entry : entries)
        byOffset.push_back (&entry);
    std::sort (byOffset.begin(), byOffset.end(), [] (const Entry* a, const Entry* b) { return a->headerOffset < b->headerOffset; });
    for (size_t i = 1; i < byOffset.size(); ++i)
        if (byOffset[i]->headerOffset < byOffset[i - 1]->dataOffset + byOffset[i - 1]->compressedSize)
            return refuse (Fault::damaged, byOffset[i]->name);
    return true;
}

LocalDataZipReader::Read LocalDataZipReader::read (const Entry& entry, const std::function<bool (const char*, size_t)>& write) const
{
    std::vector<char> input (chunkBytes), output (entry.deflated ? chunkBytes : 0);
    juce::int64 readSoFar = 0, written = 0;
    uLong crc = ::crc32 (0, nullptr, 0);
    const auto pass = [&] (const char* data, size_t size) {
        written += (juce::int64) size;
        crc = ::crc32 (crc, reinterpret_cast<const Bytef*> (data), (uInt) size);
        return write (data, size);
    };

    if (! entry.deflated)
    {
        while (readSoFar < entry.compressedSize)
        {
            const auto n = (size_t) std::min ((juce::int64) chunkBytes, entry.compressedSize - readSoFar);
            if (! readAt (entry.dataOffset + readSoFar, input.data(), n))
                return Read::failed;
            readSoFar += (juce::int64) n;
            if (! pass (input.data(), n))
                return Read::failed;
        }
        return crc == entry.crc ? Read::ok : Read::damaged;
    }

    z_stream stream {};
    if (::inflateInit2 (&stream, -MAX_WBITS) != Z_OK) // raw deflate, as zip holds it
        return Read::failed;
    const std::unique_ptr<z_stream, int (*) (z_stream*)> ending (&stream, ::inflateEnd);
    for (;;)
    {
        if (stream.avail_in == 0 && readSoFar < entry.compressedSize)
        {
            const auto n = (size_t) std::min ((juce::int64) chunkBytes, entry.compressedSize - readSoFar);
            if (! readAt (entry.dataOffset + readSoFar, input.data(), n))
                return Read::failed;
            readSoFar += (juce::int64) n;
            stream.next_in = reinterpret_cast<Bytef*> (input.data());
            stream.avail_in = (uInt) n;
        }
        // Never more out than the entry's size, whatever the stream would expand to.
        const auto room = (size_t) std::min ((juce::int64) chunkBytes, entry.size - written + 1);
        stream.next_out = reinterpret_cast<Bytef*> (output.data());
        stream.avail_out = (uInt) room;
        const auto status = ::inflate (&stream, Z_NO_FLUSH);
        const auto produced = room - stream.avail_out;
        if (written + (juce::int64) produced > entry.size)
            return Read::damaged;
        if (produced > 0 && ! pass (output.data(), produced))
            return Read::failed;
        if (status == Z_STREAM_END)
            break;
        // A stream that wants more than the entry holds, or makes no progress, is damaged.
        if ((status != Z_OK && status != Z_BUF_ERROR) || (status == Z_BUF_ERROR && stream.avail_in == 0 && readSoFar == entry.compressedSize))
            return Read::damaged;
    }
    // The stream ends where the entry does, having made exactly its size.
    const bool whole = stream.avail_in == 0 && readSoFar == entry.compressedSize && written == entry.size;
    return whole && crc == entry.crc ? Read::ok : Read::damaged;
}
