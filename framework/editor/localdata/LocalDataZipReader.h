#pragma once
// Reads a local-data package strictly, as LocalDataZipWriter writes it and as packages of earlier
// builds (JUCE's writer: deflated entries, no attributes) were written, and nothing looser: one
// closing record that ends the file, a central directory just before it that holds exactly the
// entries it counts, each local header the same as its central one (name, sizes, method, flags,
// checksum), entries stored or deflated only, none encrypted, none overlapping another, extra
// fields well formed, a folder entry holding nothing, and every entry's CRC-32 checked as it is
// read. Names are judged as bytes (isZipEntryName) before anything makes text of them. Zip64,
// data descriptors and packages split over disks are never written, so never read.
#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

class LocalDataZipReader
{
public:
    enum class Fault
    {
        none,
        notAZip,        ///< no closing record at all
        damaged,        ///< a rule above broken (entry names the entry at fault, when one is)
        tooManyEntries  ///< the closing record counts more entries than the reader was given
    };

    struct Entry
    {
        std::string name; ///< its bytes as the package holds them: UTF-8, no NUL
        juce::uint32 attributes = 0; ///< external attributes
        juce::uint32 crc = 0;
        juce::int64 compressedSize = 0, size = 0;
        juce::int64 headerOffset = 0, dataOffset = 0;
        bool deflated = false;

        bool isFolder() const { return ! name.empty() && name.back() == '/'; }
    };

    /** Reads and checks the whole directory and every local header of the package open at fd (a
        regular file of fileSize bytes, which the reader reads by position and does not own), at
        most maxEntries entries. */
    LocalDataZipReader (int fd, juce::int64 fileSize, int maxEntries);

    Fault getFault() const noexcept { return fault; }
    /** The entry at fault, as a message names it (carriedName), or empty when the fault is not of one. */
    const juce::String& getFaultEntry() const noexcept { return faultEntry; }
    /** The entries in the central directory's order; empty unless getFault() is none. */
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    enum class Read
    {
        ok,
        damaged, ///< the data does not expand to the size and checksum its headers give
        failed   ///< the package could not be read, or write said no
    };
    /** Reads an entry's contents, passing them to write in pieces as they come: never more than
        the entry's size, and its checksum checked at the end (a piece already passed may be of a
        damaged entry, so the caller keeps what it writes private until every entry is read). */
    Read read (const Entry& entry, const std::function<bool (const char*, size_t)>& write) const;

private:
    bool readDirectory (juce::int64 fileSize, int maxEntries);
    bool refuse (Fault why, const std::string& entryName = {});
    bool readAt (juce::int64 offset, void* buffer, size_t size) const;

    const int fd;
    Fault fault = Fault::none;
    juce::String faultEntry;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (LocalDataZipReader)
};
