#pragma once
// Writes a local-data package: a zip file of stored (uncompressed) entries with UTF-8 names, each
// with its kind and permission bits in its external attributes and "version made by" Unix, as
// Info-ZIP writes them, so that an import gives every file and folder back its mode. JUCE's
// writer keeps no attributes and writes no folders.
#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>
#include <vector>

class LocalDataZipWriter
{
public:
    /** Writes at the start of fd, which it does not own. */
    explicit LocalDataZipWriter (int fd);

    /** A folder entry; name ends with "/" ("./" for the folder the package is of). */
    bool addFolder (const std::string& name, mode_t mode, time_t modified);

    enum class Added
    {
        ok,
        tooLarge,   ///< source holds more than room bytes: nothing more may be written
        readFailed, ///< source could not be read
        writeFailed
    };
    /** A file entry holding everything source (a regular file open for reading) holds, at most
        room bytes; size receives how many there were. */
    Added addFile (const std::string& name, mode_t mode, time_t modified, int source, juce::int64 room, juce::int64& size);

    /** Writes the central directory and the closing record; false when writing failed. */
    bool finish();

    /** Why the writing failed, as the system said it (errno: ENOSPC on a full disk); 0 while it
        has not, or where a cap of the format stopped it. */
    int writeError() const noexcept { return error; }

private:
    struct Entry
    {
        std::string name;
        juce::uint32 crc = 0, size = 0, offset = 0, attributes = 0;
        juce::uint16 time = 0, date = 0;
    };

    bool addEntry (Entry entry, const char* data, size_t size, time_t modified);
    bool write (const void* data, size_t size);
    bool flush();

    int fd;
    juce::int64 position = 0;
    std::vector<Entry> entries;
    std::vector<char> pending;
    bool failed = false;
    int error = 0;

    JUCE_DECLARE_NON_COPYABLE (LocalDataZipWriter)
};
