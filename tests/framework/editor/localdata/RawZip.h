#pragma once
// Zip files written byte by byte, so that a test can give one exactly the fault it is about.
#include <juce_core/juce_core.h>

#include <string>
#include <vector>
#include <zlib.h>

namespace rawzip
{
struct Entry
{
    std::string name;
    std::string data;
    juce::uint32 attributes = 0;
    juce::uint16 flags = 1 << 11; ///< UTF-8 names
    juce::uint16 method = 0;      ///< stored; 8 deflates data here
    std::string centralExtra = {};
    /** This entry's local record stands in the previous entry's place as that entry's data. */
    bool insidePrevious = false;
};

/** A zip file, and where each of its records starts. */
struct Zip
{
    std::string bytes;
    std::vector<size_t> local, central;
    size_t end = 0;

    void put16 (size_t at, juce::uint16 v)
    {
        bytes[at] = (char) (v & 0xff);
        bytes[at + 1] = (char) (v >> 8);
    }
    void put32 (size_t at, juce::uint32 v)
    {
        put16 (at, (juce::uint16) (v & 0xffff));
        put16 (at + 2, (juce::uint16) (v >> 16));
    }
    juce::File writeTo (const juce::File& file) const
    {
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }
};

inline void add16 (std::string& s, juce::uint32 v)
{
    s += (char) (v & 0xff);
    s += (char) ((v >> 8) & 0xff);
}
inline void add32 (std::string& s, juce::uint32 v)
{
    add16 (s, v & 0xffff);
    add16 (s, v >> 16);
}

inline std::string deflate (const std::string& data)
{
    z_stream z {};
    deflateInit2 (&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out (deflateBound (&z, (uLong) data.size()), '\0');
    z.next_in = (Bytef*) data.data();
    z.avail_in = (uInt) data.size();
    z.next_out = (Bytef*) out.data();
    z.avail_out = (uInt) out.size();
    ::deflate (&z, Z_FINISH);
    out.resize (z.total_out);
    deflateEnd (&z);
    return out;
}

inline juce::uint32 crcOf (const std::string& data)
{
    return (juce::uint32) ::crc32 (0, (const Bytef*) data.data(), (uInt) data.size());
}

/** A zip of the entries as a writer of the format would write it, every field right. */
inline Zip make (std::vector<Entry> entries)
{
    const auto fields = [] (const Entry& e, const std::string& stored) {
        std::string s;
        add16 (s, e.method == 8 ? 20 : 10);
        add16 (s, e.flags);
        add16 (s, e.method);
        add16 (s, 0);
        add16 (s, (1 << 5) | 1);
        add32 (s, crcOf (e.data));
        add32 (s, (juce::uint32) stored.size());
        add32 (s, (juce::uint32) e.data.size());
        add16 (s, (juce::uint32) e.name.size());
        return s;
    };
    const auto record = [&fields] (const Entry& e) {
        const auto stored = e.method == 8 ? deflate (e.data) : e.data;
        std::string s;
        add32 (s, 0x04034b50);
        s += fields (e, stored);
        add16 (s, 0);
        return s + e.name + stored;
    };
    // An entry inside the one before it: that one holds its record as data.
    for (size_t i = entries.size(); i-- > 1;)
        if (entries[i].insidePrevious)
            entries[i - 1].data = record (entries[i]);

    Zip zip;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].insidePrevious)
        {
            zip.local.push_back (zip.local.back() + 30 + entries[i - 1].name.size());
            continue;
        }
        zip.local.push_back (zip.bytes.size());
        zip.bytes += record (entries[i]);
    }
    const auto directoryStart = zip.bytes.size();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        zip.central.push_back (zip.bytes.size());
        std::string s;
        add32 (s, 0x02014b50);
        add16 (s, (3 << 8) | 20);
        s += fields (e, e.method == 8 ? deflate (e.data) : e.data);
        add16 (s, (juce::uint32) e.centralExtra.size());
        add16 (s, 0);
        add16 (s, 0);
        add16 (s, 0);
        add32 (s, e.attributes);
        add32 (s, (juce::uint32) zip.local[i]);
        zip.bytes += s + e.name + e.centralExtra;
    }
    zip.end = zip.bytes.size();
    std::string end;
    add32 (end, 0x06054b50);
    add16 (end, 0);
    add16 (end, 0);
    add16 (end, (juce::uint32) entries.size());
    add16 (end, (juce::uint32) entries.size());
    add32 (end, (juce::uint32) (zip.end - directoryStart));
    add32 (end, (juce::uint32) directoryStart);
    add16 (end, 0);
    zip.bytes += end;
    return zip;
}
} // namespace rawzip
