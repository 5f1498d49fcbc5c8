#include "framework/editor/localdata/LocalDataZipWriter.h"

#include "framework/editor/localdata/LocalDataEntryRule.h"
#include "framework/editor/localdata/LocalDataZipFormat.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldDescriptor.h"

#include <array>
#include <cerrno>
#include <ctime>

namespace
{
constexpr size_t writeBufferBytes = 65536;

using namespace zipformat;

constexpr juce::uint16 versionNeeded = versionNeededStored; // stored entries, no more
constexpr juce::uint16 versionMadeByUnix = (3 << 8) | 20;   // the attributes' upper half is a mode

// What the caps let through fits the fields the format gives it: a name in 16 bits, every size
// and offset in 32 and the count of entries in 16, so no Zip64 is needed. The writer holds each
// field to its cap where it is written all the same.
constexpr juce::int64 maxNameBytes = maxLocalDataPathBytes + 1; // a folder's "/"
constexpr juce::int64 maxEntries = maxLocalDataEntries + 1;     // "./"
static_assert (maxNameBytes <= max16 && maxEntries <= max16, "names and counts fit 16 bits");
static_assert (maxLocalDataPackageBytes <= max32, "sizes and offsets fit 32 bits");

constexpr std::array<juce::uint32, 256> makeCrcTable()
{
    std::array<juce::uint32, 256> table {};
    for (juce::uint32 i = 0; i < 256; ++i)
    {
        auto c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto crcTable = makeCrcTable();

juce::uint32 crc32 (const char* data, size_t size)
{
    juce::uint32 c = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
        c = crcTable[(c ^ (juce::uint8) data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

/** Little-endian fields, as the zip format has them. */
struct Fields
{
    void u16 (juce::uint16 v)
    {
        bytes.push_back ((char) (v & 0xff));
        bytes.push_back ((char) (v >> 8));
    }
    void u32 (juce::uint32 v)
    {
        u16 ((juce::uint16) (v & 0xffff));
        u16 ((juce::uint16) (v >> 16));
    }
    void text (const std::string& s) { bytes.insert (bytes.end(), s.begin(), s.end()); }

    std::vector<char> bytes;
};

/** MS-DOS time and date of a moment, in local time as zip tools show it: from 1980 to the end
    of 2107, the years its 7 bits hold, a moment outside them taken as the nearest they do. */
void dosTimeOf (time_t moment, juce::uint16& time, juce::uint16& date)
{
    struct tm local {};
    if (::localtime_r (&moment, &local) == nullptr || local.tm_year < 80)
    {
        time = 0;
        date = (1 << 5) | 1;
        return;
    }
    if (local.tm_year > 80 + 127)
    {
        time = (juce::uint16) ((23 << 11) | (59 << 5) | (58 / 2));
        date = (juce::uint16) ((127 << 9) | (12 << 5) | 31);
        return;
    }
    time = (juce::uint16) ((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    date = (juce::uint16) (((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}
} // namespace

LocalDataZipWriter::LocalDataZipWriter (int fdToWrite) : fd (fdToWrite) {}

bool LocalDataZipWriter::write (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    pending.insert (pending.end(), bytes, bytes + size);
    position += (juce::int64) size;
    return pending.size() < writeBufferBytes || flush();
}

bool LocalDataZipWriter::flush()
{
    if (! failed && ! writeAll (fd, pending.data(), pending.size()))
    {
        failed = true;
        error = errno;
    }
    pending.clear();
    return ! failed;
}

bool LocalDataZipWriter::addEntry (Entry entry, const char* data, size_t size, time_t modified)
{
    // Past the caps the fields would wrap: the walk never gets here with more.
    if (entry.name.size() > (size_t) maxNameBytes || entries.size() >= (size_t) maxEntries || (juce::int64) size > maxLocalDataBytes
        || position + (juce::int64) (localHeaderBytes + entry.name.size() + size) > maxLocalDataPackageBytes)
        return false;
    entry.crc = crc32 (data, size);
    entry.size = (juce::uint32) size;
    entry.offset = (juce::uint32) position;
    dosTimeOf (modified, entry.time, entry.date);

    Fields header;
    header.u32 (localHeaderSignature);
    header.u16 (versionNeeded);
    header.u16 (utf8NamesFlag);
    header.u16 (0); // stored
    header.u16 (entry.time);
    header.u16 (entry.date);
    header.u32 (entry.crc);
    header.u32 (entry.size); // compressed size: the same, stored
    header.u32 (entry.size);
    header.u16 ((juce::uint16) entry.name.size());
    header.u16 (0); // no extra field
    header.text (entry.name);
    const bool ok = write (header.bytes.data(), header.bytes.size()) && write (data, size);
    entries.push_back (std::move (entry));
    return ok;
}

bool LocalDataZipWriter::addFolder (const std::string& name, mode_t mode, time_t modified)
{
    Entry entry;
    entry.name = name;
    entry.attributes = zipAttributesOf (true, mode);
    return addEntry (std::move (entry), nullptr, 0, modified);
}

LocalDataZipWriter::Added LocalDataZipWriter::addFile (const std::string& name, mode_t mode, time_t modified, int source,
                                                       juce::int64 room, juce::int64& size)
{
    // Read whole first: the header before the data holds its size and checksum. A file that grows
    // while it is read is taken as far as it is read.
    std::string data;
    switch (readBounded (source, room, data))
    {
        case BoundedRead::tooLarge: return Added::tooLarge;
        case BoundedRead::unreadable: return Added::readFailed;
        case BoundedRead::ok: break;
    }
    size = (juce::int64) data.size();

    Entry entry;
    entry.name = name;
    entry.attributes = zipAttributesOf (false, mode);
    return addEntry (std::move (entry), data.data(), data.size(), modified) ? Added::ok : Added::writeFailed;
}

bool LocalDataZipWriter::finish()
{
    // The directory repeats each entry's header with its name, and the closing record follows.
    juce::int64 directoryBytes = 0;
    for (const auto& entry : entries)
        directoryBytes += (juce::int64) (centralHeaderBytes + entry.name.size());
    if (position + directoryBytes + (juce::int64) endRecordBytes > maxLocalDataPackageBytes)
        return false;
    const auto directoryStart = (juce::uint32) position;
    for (const auto& entry : entries)
    {
        Fields record;
        record.u32 (centralHeaderSignature);
        record.u16 (versionMadeByUnix);
        record.u16 (versionNeeded);
        record.u16 (utf8NamesFlag);
        record.u16 (0); // stored
        record.u16 (entry.time);
        record.u16 (entry.date);
        record.u32 (entry.crc);
        record.u32 (entry.size);
        record.u32 (entry.size);
        record.u16 ((juce::uint16) entry.name.size());
        record.u16 (0); // no extra field
        record.u16 (0); // no comment
        record.u16 (0); // disk 0
        record.u16 (0); // no internal attributes
        record.u32 (entry.attributes);
        record.u32 (entry.offset);
        record.text (entry.name);
        if (! write (record.bytes.data(), record.bytes.size()))
            return false;
    }
    Fields end;
    end.u32 (endRecordSignature);
    end.u16 (0);
    end.u16 (0);
    end.u16 ((juce::uint16) entries.size());
    end.u16 ((juce::uint16) entries.size());
    end.u32 ((juce::uint32) position - directoryStart);
    end.u32 (directoryStart);
    end.u16 (0); // no comment
    return write (end.bytes.data(), end.bytes.size()) && flush();
}
