#include "framework/editor/localdata/LocalDataZipReader.h"

#include "framework/core/settings/SettingsFolder.h"
#include "framework/editor/localdata/LocalDataPackage.h"
#include "framework/editor/localdata/LocalDataZipWriter.h"
#include "LocalDataTestPlace.h"
#include "RawZip.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
/** A place whose settings folder is there to be exported. */
struct Folder : localdatatest::Place
{
    Folder() : Place ("zipreader") { folders.settings.createDirectory(); }
};

/** Every entry of a package, by name, with what it holds as the reader reads it; fails the test
    where the reader refuses the package or an entry. */
std::map<std::string, std::string> readAll (const juce::File& package, std::vector<LocalDataZipReader::Entry>* entries = nullptr)
{
    std::map<std::string, std::string> result;
    Descriptor fd (::open (package.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));
    EXPECT_GE (fd.fd, 0);
    const LocalDataZipReader zip (fd.fd, package.getSize(), maxLocalDataEntries + 1);
    EXPECT_EQ (zip.getFault(), LocalDataZipReader::Fault::none) << zip.getFaultEntry();
    for (const auto& entry : zip.getEntries())
    {
        std::string data;
        EXPECT_EQ (zip.read (entry, [&data] (const char* bytes, size_t size) {
                       data.append (bytes, size);
                       return true;
                   }),
                   LocalDataZipReader::Read::ok)
            << entry.name;
        result[entry.name] = data;
    }
    if (entries != nullptr)
        *entries = zip.getEntries();
    return result;
}
} // namespace

// The checksum the writer gives each entry is the CRC-32 of what the entry holds, as zlib counts
// it, and the strict reader takes every entry of an export.
TEST (LocalDataZipReader, ReadsWhatAnExportWritesWithTheChecksumOfEveryFile)
{
    Folder place;
    const std::map<std::string, std::string> files { { "global.conf", "<VelmoraLabs/>" },
                                                     { "notes.txt", "hello nested" },
                                                     { "sub/empty.bin", "" },
                                                     { "sub/big.bin", std::string (200000, 'b') + "end" } };
    for (const auto& [name, data] : files)
    {
        const auto file = place.folders.settings.getChildFile (name);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.create()); // replaceWithData deletes a file it is given no bytes for
        if (! data.empty())
        {
            ASSERT_TRUE (file.replaceWithData (data.data(), data.size()));
        }
    }
    const auto package = place.root.getChildFile ("out.zip");
    ASSERT_EQ (exportLocalDataPackage (place.folders, package).outcome, ExportOutcome::exported);

    std::vector<LocalDataZipReader::Entry> entries;
    const auto read = readAll (package, &entries);
    EXPECT_EQ (read.size(), files.size() + 2); // "./" and "sub/"
    for (const auto& entry : entries)
    {
        const auto file = files.find (entry.name);
        if (file == files.end())
        {
            EXPECT_TRUE (entry.isFolder()) << entry.name;
            EXPECT_EQ (entry.crc, 0u) << entry.name;
            continue;
        }
        EXPECT_EQ (entry.crc, rawzip::crcOf (file->second)) << entry.name;
        EXPECT_EQ (entry.size, (juce::int64) file->second.size()) << entry.name;
        EXPECT_EQ (read.at (entry.name), file->second);
    }
}

// Packages of earlier builds came from JUCE's writer: deflated, without attributes or folders.
TEST (LocalDataZipReader, APackageOfAnEarlierBuildImports)
{
    Folder place;
    const std::map<std::string, std::string> files { { "global.conf", "<VelmoraLabs id=\"old\"/>" },
                                                     { "VLM Kestrum.conf", "<VelmoraLabs/>" },
                                                     { "sub/preset.txt", std::string (100000, 'p') } };
    juce::ZipFile::Builder builder;
    for (const auto& [name, data] : files)
        builder.addEntry (new juce::MemoryInputStream (data.data(), data.size(), true), 9, name, juce::Time::getCurrentTime());
    const auto package = place.root.getChildFile ("old.zip");
    {
        juce::FileOutputStream out (package);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }
    EXPECT_EQ (readAll (package), files);

    ASSERT_EQ (importLocalDataPackage (place.folders, package).outcome, ImportOutcome::imported);
    for (const auto& [name, data] : files)
        EXPECT_EQ (place.folders.settings.getChildFile (name).loadFileAsString().toStdString(), data) << name;
}

// The MS-DOS date holds the years 1980 to 2107: a later one is written as the last it holds,
// not wrapped round to an early one.
TEST (LocalDataZipWriter, ClampsDatesToTheYearsTheFormatHolds)
{
    Folder place;
    const auto conf = place.folders.settings.getChildFile ("global.conf");
    conf.replaceWithText ("<VelmoraLabs/>");
    const struct timeval times[2] = { { 7258118400, 0 }, { 7258118400, 0 } }; // 2200
    ASSERT_EQ (::utimes (conf.getFullPathName().toRawUTF8(), times), 0);
    const auto package = place.root.getChildFile ("out.zip");
    ASSERT_EQ (exportLocalDataPackage (place.folders, package).outcome, ExportOutcome::exported);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (package.loadFileAsData (bytes));
    const std::string data (static_cast<const char*> (bytes.getData()), bytes.getSize());
    size_t found = 0;
    for (auto at = data.find ("PK\x01\x02"); at != std::string::npos; at = data.find ("PK\x01\x02", at + 1))
        if (data.compare (at + 46, 11, "global.conf") == 0)
        {
            const auto* b = reinterpret_cast<const unsigned char*> (data.data() + at);
            EXPECT_EQ (b[14] | (b[15] << 8), (127 << 9) | (12 << 5) | 31);
            ++found;
        }
    EXPECT_EQ (found, 1u);
}

// Names, counts, sizes and offsets are held to the caps where they are written: past them a field
// would wrap round and the package would read as another.
TEST (LocalDataZipWriter, WritesNoEntryPastTheCaps)
{
    Folder place;
    Descriptor out (::open (place.root.getChildFile ("out.zip").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_GE (out.fd, 0);
    LocalDataZipWriter zip (out.fd);
    EXPECT_FALSE (zip.addFolder (std::string ((size_t) maxLocalDataPathBytes + 1, 'n') + "/", 0755, 0));
    for (int i = 0; i < maxLocalDataEntries + 1; ++i)
        ASSERT_TRUE (zip.addFolder (std::to_string (i) + "/", 0755, 0)) << i;
    EXPECT_FALSE (zip.addFolder ("one more/", 0755, 0));
    EXPECT_TRUE (zip.finish());
}
