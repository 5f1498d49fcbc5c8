#include "framework/editor/localdata/LocalDataPackage.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsFolderSwap.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/localdata/LocalDataImportJob.h"
#include "framework/editor/localdata/LocalDataInstall.h"
#include "support/HeldByAnotherProcess.h"
#include "support/MessagePump.h"
#include "LocalDataTestPlace.h"
#include "RawZip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <thread>

namespace
{
using localdatatest::Place;
using localdatatest::makeZip;

/** A settings file's text, told apart from others by its id. */
juce::String settingsText (const juce::String& id) { return "<VelmoraLabs id=\"" + id + "\"/>"; }

void addText (juce::ZipFile::Builder& builder, const juce::String& name, const juce::String& text)
{
    builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, name,
                      juce::Time::getCurrentTime());
}

/** A package of global.conf and count - 1 data files, empty but for the last: files with data
    blocks take long to delete where the file system discards each freed block. */
juce::File makeManyEntryZip (const juce::File& zipFile, int count)
{
    juce::ZipFile::Builder builder;
    addText (builder, "global.conf", settingsText ("many"));
    for (int i = 1; i < count; ++i)
        addText (builder, "data/f" + juce::String (i) + ".txt", i == count - 1 ? juce::String (i) : juce::String());
    zipFile.deleteFile();
    juce::FileOutputStream out (zipFile);
    builder.writeToStream (out, nullptr);
    return zipFile;
}

/** A path of a file inside levels nested folders. */
juce::String nestedName (int levels) { return juce::String::repeatedString ("d/", levels) + "x.txt"; }

/** size bytes of zeros, made as they are read. */
class Zeros final : public juce::InputStream
{
public:
    explicit Zeros (juce::int64 total) : size (total) {}
    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override { position = juce::jlimit ((juce::int64) 0, size, p); return true; }
    int read (void* buffer, int bytes) override
    {
        const auto n = (int) juce::jmin ((juce::int64) bytes, size - position);
        std::memset (buffer, 0, (size_t) n);
        position += n;
        return n;
    }

private:
    juce::int64 size, position = 0;
};

/** A package whose entry "big.bin" inflates a few kilobytes into expanded bytes of zeros. With
    lying, the headers claim it holds 100 bytes. */
juce::File makeExpandingZip (const juce::File& zipFile, juce::int64 expanded, bool lying)
{
    juce::ZipFile::Builder builder;
    addText (builder, "global.conf", settingsText ("g"));
    builder.addEntry (new Zeros (expanded), 9, "big.bin", juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    auto bytes = out.getMemoryBlock();

    if (lying)
    {
        // The uncompressed size of every local (30-byte) and central (46-byte) header of big.bin.
        auto* b = static_cast<juce::uint8*> (bytes.getData());
        for (size_t i = 0; i + 46 < bytes.getSize(); ++i)
        {
            const auto signature = juce::ByteOrder::littleEndianInt (b + i);
            const size_t nameAt = signature == 0x04034b50 ? 30 : (signature == 0x02014b50 ? 46 : 0);
            if (nameAt != 0 && std::memcmp (b + i + nameAt, "big.bin", 7) == 0)
            {
                const size_t sizeAt = i + (signature == 0x04034b50 ? 22 : 24);
                b[sizeAt] = 100;
                b[sizeAt + 1] = b[sizeAt + 2] = b[sizeAt + 3] = 0;
            }
        }
    }
    zipFile.replaceWithData (bytes.getData(), bytes.getSize());
    return zipFile;
}

/** Gives an entry of a zip the external attributes given, its "version made by" Unix. */
void setAttributes (const juce::File& zipFile, const char* entryName, juce::uint32 attributes)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (zipFile.loadFileAsData (bytes));
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    const auto nameLength = std::strlen (entryName);
    bool found = false;
    for (size_t i = 0; i + 46 + nameLength <= bytes.getSize(); ++i)
        if (juce::ByteOrder::littleEndianInt (b + i) == 0x02014b50 && std::memcmp (b + i + 46, entryName, nameLength) == 0
            && juce::ByteOrder::littleEndianShort (b + i + 28) == nameLength)
        {
            b[i + 5] = 3;
            for (int k = 0; k < 4; ++k)
                b[i + 38 + (size_t) k] = (juce::uint8) (attributes >> (8 * k));
            found = true;
        }
    ASSERT_TRUE (found) << entryName;
    zipFile.replaceWithData (bytes.getData(), bytes.getSize());
}
/** A path of a file of exactly bytes UTF-8 bytes, through folders of 200-byte names. */
std::string pathOfLength (size_t bytes)
{
    std::string path;
    while (bytes - path.size() > 201)
        path += std::string (200, 'p') + "/";
    return path + std::string (bytes - path.size(), 'n');
}
using Contents = std::map<juce::String, juce::String>;
} // namespace

TEST (LocalDataExport, StoresEveryFileAndFolderUnderItsRelativeNameHiddenOnesToo)
{
    Place place;
    const auto repeated = juce::String::repeatedString ("abcdefgh", 200);
    place.write (place.folders.settings, "global.conf", repeated);
    place.write (place.folders.settings, "VLM Kestrum.conf", "<VelmoraLabs/>");
    place.write (place.folders.settings, ".hidden", "h");
    place.write (place.folders.settings, "sub/inner.txt", "i");
    place.folders.staging.createDirectory();

    const auto zipFile = place.root.getChildFile ("out.zip");
    ASSERT_EQ (exportLocalDataPackage (place.folders, zipFile).outcome, ExportOutcome::exported);

    juce::ZipFile zip (zipFile);
    juce::StringArray names;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.add (zip.getEntry (i)->filename);
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ("./", ".hidden", "VLM Kestrum.conf", "global.conf", "sub/", "sub/inner.txt"));

    // Stored, not compressed: the repetitive text is in the file as it stands.
    juce::MemoryBlock bytes;
    zipFile.loadFileAsData (bytes);
    const std::string raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_NE (raw.find (repeated.toStdString()), std::string::npos);
    EXPECT_FALSE (place.folders.staging.exists());
}

TEST (LocalDataExport, RefusesAFolderWithoutGlobalConfAndReportsAFailedWrite)
{
    Place place;
    place.write (place.folders.settings, "VLM Kestrum.conf", "x");
    const auto zipFile = place.root.getChildFile ("out.zip");
    EXPECT_EQ (exportLocalDataPackage (place.folders, zipFile).outcome, ExportOutcome::noLocalData);
    EXPECT_FALSE (zipFile.exists());

    place.write (place.folders.settings, "global.conf", "g");
    place.write (place.root, "notAFolder", "x");
    EXPECT_EQ (exportLocalDataPackage (place.folders, place.root.getChildFile ("notAFolder/out.zip")).outcome,
               ExportOutcome::writeFailed);

    // An existing package is replaced only by a complete one.
    place.write (place.root, "old.zip", "old");
    EXPECT_EQ (exportLocalDataPackage (place.folders, place.root.getChildFile ("old.zip")).outcome, ExportOutcome::exported);
    EXPECT_EQ (juce::ZipFile (place.root.getChildFile ("old.zip")).getNumEntries(), 3);
}

TEST (LocalDataImport, ReplacesTheFolderAndKeepsTheOldOneInTheBackup)
{
    Place place;
    place.write (place.folders.settings, "global.conf", "old global");
    place.write (place.folders.settings, "VLM Kestrum.conf", "old product");
    const auto zipFile = makeZip (place.root.getChildFile ("in.zip"), { { "global.conf", settingsText ("new global") }, { "sub/x.txt", "x" } });

    ASSERT_EQ (importLocalDataPackage (place.folders, zipFile).outcome, ImportOutcome::imported);
    EXPECT_EQ (Place::contents (place.folders.settings), (Contents { { "global.conf", settingsText ("new global") }, { "sub/x.txt", "x" } }));
    EXPECT_EQ (Place::contents (place.folders.backup),
               (Contents { { "global.conf", "old global" }, { "VLM Kestrum.conf", "old product" } }));
    EXPECT_FALSE (place.folders.staging.exists());

    // A second import adds to the backup: the union, the newest version of each file winning.
    const auto second = makeZip (place.root.getChildFile ("in2.zip"), { { "global.conf", settingsText ("third") } });
    ASSERT_EQ (importLocalDataPackage (place.folders, second).outcome, ImportOutcome::imported);
    EXPECT_EQ (Place::contents (place.folders.backup), (Contents { { "global.conf", settingsText ("new global") },
                                                                    { "VLM Kestrum.conf", "old product" },
                                                                    { "sub/x.txt", "x" } }));
    EXPECT_EQ (Place::contents (place.folders.settings), (Contents { { "global.conf", settingsText ("third") } }));
}

// Packages that must change nothing: the settings folder, the backup and the places around them
// stay as they were, and the staging folder is gone.
TEST (LocalDataImport, RefusedPackagesChangeNothing)
{
    struct Case
    {
        const char* what;
        std::function<juce::File (Place&)> makePackage;
        ImportOutcome expected;
        juce::String entry = {}; ///< the entry the refusal names
        juce::String why = {};   ///< and what it says is wrong with it
    };
    using Entries = std::vector<std::pair<juce::String, juce::String>>;
    const auto zipOf = [] (Entries entries) {
        return [entries] (Place& p) { return makeZip (p.root.getChildFile ("p.zip"), entries); };
    };
    const auto global = settingsText ("theirs");
    /** A zip written byte by byte, then given its fault. */
    const auto raw = [] (std::vector<rawzip::Entry> entries, std::function<void (rawzip::Zip&)> spoil = {}) {
        return [entries, spoil] (Place& p) {
            auto zip = rawzip::make (entries);
            if (spoil)
                spoil (zip);
            return zip.writeTo (p.root.getChildFile ("p.zip"));
        };
    };
    const rawzip::Entry globalEntry { "global.conf", global.toStdString() };
    const std::vector<Case> cases {
        { "top folder", [] (Place& p) { return makeZip (p.root.getChildFile ("p.zip"), { { "Velmora Labs/global.conf", settingsText ("g") } }); },
          ImportOutcome::invalidPackage },
        { "parent entry",
          [] (Place& p) { return makeZip (p.root.getChildFile ("p.zip"), { { "global.conf", settingsText ("g") }, { "../escaped.txt", "bad" } }); },
          ImportOutcome::unsafePackage, "../escaped.txt", "leads outside the settings folder" },
        { "deep parent entry",
          [] (Place& p) { return makeZip (p.root.getChildFile ("p.zip"), { { "global.conf", settingsText ("g") }, { "a/../../escaped.txt", "bad" } }); },
          ImportOutcome::unsafePackage, "a/../../escaped.txt", "leads outside the settings folder" },
        { "absolute entry",
          [] (Place& p) {
              return makeZip (p.root.getChildFile ("p.zip"),
                              { { "global.conf", settingsText ("g") }, { "/tmp/escaped.txt", "bad" } });
          },
          ImportOutcome::unsafePackage, "/tmp/escaped.txt", "leads outside the settings folder" },
        { "symbolic link entry",
          [] (Place& p) {
              const auto secret = p.root.getChildFile ("secret.txt");
              secret.replaceWithText ("the user's other file");
              const auto link = p.root.getChildFile ("work/VLM Kestrum.conf");
              link.getParentDirectory().createDirectory();
              secret.createSymbolicLink (link, true);
              juce::ZipFile::Builder builder;
              addText (builder, "global.conf", settingsText ("g"));
              builder.addFile (link, 0, "VLM Kestrum.conf");
              const auto zipFile = p.root.getChildFile ("p.zip");
              juce::FileOutputStream out (zipFile);
              builder.writeToStream (out, nullptr);
              return zipFile;
          },
          ImportOutcome::unsafePackage, "VLM Kestrum.conf", "is a link" },
        { "a pipe entry",
          [] (Place& p) {
              const auto zipFile = makeZip (p.root.getChildFile ("p.zip"), { { "global.conf", settingsText ("g") }, { "fifo", "" } });
              setAttributes (zipFile, "fifo", (juce::uint32) (S_IFIFO | 0644) << 16);
              return zipFile;
          },
          ImportOutcome::unsafePackage, "fifo", "is a pipe" },
        // Refused by the file system as it is unpacked: named, and why.
        { "a name part longer than a file system takes", zipOf ({ { "global.conf", global }, { juce::String (std::string (300, 'n')), "x" } }),
          ImportOutcome::unzipFailed, juce::String (std::string (300, 'n')), "a name in its path is longer than the file system takes" },
        { "a file under a file", zipOf ({ { "global.conf", global }, { "a", "1" }, { "a/b", "2" } }), ImportOutcome::unzipFailed, "a/b",
          "a file of the package stands where its folder would be" },
        { "text file named .zip",
          [] (Place& p) {
              p.write (p.root, "p.zip", "not a zip");
              return p.root.getChildFile ("p.zip");
          },
          ImportOutcome::invalidPackage },
        { "missing file", [] (Place& p) { return p.root.getChildFile ("none.zip"); }, ImportOutcome::invalidPackage },
        // A few kilobytes that unpack to more than a settings folder ever holds, counted as they
        // come, whatever the headers say.
        { "expands past the cap",
          [] (Place& p) { return makeExpandingZip (p.root.getChildFile ("p.zip"), maxLocalDataBytes + 1, false); },
          ImportOutcome::tooLarge },
        // Held to the size its headers give, it is damaged at once.
        { "expands past the cap, headers lying",
          [] (Place& p) { return makeExpandingZip (p.root.getChildFile ("p.zip"), maxLocalDataBytes + 1, true); },
          ImportOutcome::damagedPackage, "big.bin" },
        // Entries and folder depths far past what an export writes, refused before anything is
        // unpacked: each entry would cost a file, each level a folder.
        { "file larger than a package can be",
          [] (Place& p) {
              const auto file = p.root.getChildFile ("p.zip");
              file.create();
              EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), maxLocalDataPackageBytes + 1), 0);
              return file;
          },
          ImportOutcome::fileTooLarge },
        { "more entries than the cap", [] (Place& p) { return makeManyEntryZip (p.root.getChildFile ("p.zip"), maxLocalDataEntries + 1); },
          ImportOutcome::tooManyEntries },
        { "a folder deeper than the cap", zipOf ({ { "global.conf", global }, { nestedName (maxLocalDataDepth + 1), "x" } }),
          ImportOutcome::tooDeep },
        { "2,000 folders deep", zipOf ({ { "global.conf", global }, { nestedName (2000), "x" } }), ImportOutcome::tooDeep },
        { "a path longer than the cap",
          zipOf ({ { "global.conf", global }, { juce::String (pathOfLength (maxLocalDataPathBytes + 1)), "x" } }),
          ImportOutcome::pathTooLong, juce::String (pathOfLength (maxLocalDataPathBytes + 1)) },
        // Two entries for one file: which would win is nobody's choice.
        { "global.conf twice", zipOf ({ { "global.conf", global }, { "global.conf", settingsText ("second") } }),
          ImportOutcome::duplicateEntry, "global.conf" },
        { "a second global.conf that does not parse", zipOf ({ { "global.conf", global }, { "global.conf", "<VelmoraLabs" } }),
          ImportOutcome::duplicateEntry, "global.conf" },
        { "one file under two spellings", zipOf ({ { "global.conf", global }, { "sub/x.txt", "1" }, { "sub//./x.txt", "2" } }),
          ImportOutcome::duplicateEntry, "sub/x.txt" },
        { "a file and a folder entry of one name", zipOf ({ { "global.conf", global }, { "sub", "1" }, { "sub/", "" } }),
          ImportOutcome::duplicateEntry, "sub" },
        // Told apart only by the file system: the folder an earlier entry's file made.
        { "a file where an earlier entry made a folder", zipOf ({ { "global.conf", global }, { "sub/x.txt", "1" }, { "sub", "2" } }),
          ImportOutcome::duplicateEntry, "sub" },
        // What breaks the zip format where no writer of packages does: read strictly, named.
        { "a name that is not UTF-8", raw ({ globalEntry, { "a\xaf" "b", "x" } }), ImportOutcome::damagedPackage,
          juce::String::fromUTF8 ("a\xef\xbf\xbd" "b") },
        { "a NUL in a name", raw ({ globalEntry, { std::string ("a\0b", 3), "x" } }), ImportOutcome::damagedPackage,
          juce::String::fromUTF8 ("a\xef\xbf\xbd" "b") },
        { "an export with one byte of a file changed",
          [] (Place& p) {
              const auto zipFile = p.root.getChildFile ("p.zip");
              EXPECT_EQ (exportLocalDataPackage (p.folders, zipFile).outcome, ExportOutcome::exported);
              juce::MemoryBlock bytes;
              zipFile.loadFileAsData (bytes);
              std::string data (static_cast<const char*> (bytes.getData()), bytes.getSize());
              data[data.find ("my presets") + 9] = 'X';
              zipFile.replaceWithData (data.data(), data.size());
              return zipFile;
          },
          ImportOutcome::damagedPackage, "VLM Kestrum.conf" },
        { "a deflated entry with a wrong checksum",
          raw ({ globalEntry, { "notes.txt", "hello nested", 0, 1 << 11, 8 } },
               [] (rawzip::Zip& z) {
                   z.put32 (z.local[1] + 14, rawzip::crcOf ("hellX nested"));
                   z.put32 (z.central[1] + 16, rawzip::crcOf ("hellX nested"));
               }),
          ImportOutcome::damagedPackage, "notes.txt" },
        { "an end record counting one entry short",
          raw ({ globalEntry, { "notes.txt", "n" } },
               [] (rawzip::Zip& z) {
                   z.put16 (z.end + 8, 1);
                   z.put16 (z.end + 10, 1);
               }),
          ImportOutcome::damagedPackage },
        { "a central name length past the directory",
          raw ({ globalEntry, { "a.txt", "a" } }, [] (rawzip::Zip& z) { z.put16 (z.central[1] + 28, 200); }),
          ImportOutcome::damagedPackage },
        { "local and central names differing",
          raw ({ globalEntry, { "a.txt", "a" } }, [] (rawzip::Zip& z) { z.bytes[z.local[1] + 30] = 'b'; }),
          ImportOutcome::damagedPackage, "a.txt" },
        { "local and central sizes differing",
          raw ({ globalEntry, { "a.txt", "a" } },
               [] (rawzip::Zip& z) {
                   z.put32 (z.local[1] + 18, 0);
                   z.put32 (z.local[1] + 22, 0);
               }),
          ImportOutcome::damagedPackage, "a.txt" },
        { "an unknown method",
          raw ({ globalEntry, { "a.txt", "a" } },
               [] (rawzip::Zip& z) {
                   z.put16 (z.local[1] + 8, 12);
                   z.put16 (z.central[1] + 10, 12);
               }),
          ImportOutcome::damagedPackage, "a.txt" },
        { "a bad central signature", raw ({ globalEntry, { "a.txt", "a" } }, [] (rawzip::Zip& z) { z.put32 (z.central[1], 0x02014b51); }),
          ImportOutcome::damagedPackage },
        { "overlapping entries",
          raw ({ globalEntry, { "outer.txt", "" }, { "inner.txt", "inside outer.txt", 0, 1 << 11, 0, {}, true } }),
          ImportOutcome::damagedPackage, "inner.txt" },
        { "a corrupt extra field", raw ({ globalEntry, { "a.txt", "a", 0, 1 << 11, 0, std::string ("\x01\x00\x09\x00" "abc", 7) } }),
          ImportOutcome::damagedPackage, "a.txt" },
        { "the encryption flag", raw ({ globalEntry, { "a.txt", "a", 0, (1 << 11) | 1 } }), ImportOutcome::damagedPackage, "a.txt" },
        { "a folder entry holding data",
          raw ({ globalEntry, { "fd/", std::string (16, 'd'), ((juce::uint32) (S_IFDIR | 0755) << 16) | 0x10 } }),
          ImportOutcome::damagedPackage, "fd/" },
    };

    for (const auto& c : cases)
    {
        Place place;
        place.write (place.folders.settings, "global.conf", "mine");
        place.write (place.folders.settings, "VLM Kestrum.conf", "my presets");
        const auto package = c.makePackage (place);
        const auto before = Place::contents (place.root);

        const auto result = importLocalDataPackage (place.folders, package);
        EXPECT_EQ (result.outcome, c.expected) << c.what;
        EXPECT_EQ (result.entry, c.entry) << c.what;
        EXPECT_EQ (result.why, c.why) << c.what;
        EXPECT_EQ (Place::contents (place.root), before) << c.what;
        EXPECT_FALSE (place.folders.staging.exists()) << c.what;
        EXPECT_FALSE (place.root.getChildFile ("escaped.txt").exists()) << c.what;
        EXPECT_FALSE (juce::File ("/tmp/escaped.txt").exists()) << c.what;
    }
}

TEST (LocalDataImport, APipeIsNoPackage)
{
    // Opening one would wait for a writer that never comes.
    Place place;
    const auto pipe = juce::File::createTempFile (".zip");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (importLocalDataPackage (place.folders, pipe).outcome, ImportOutcome::invalidPackage);
    pipe.deleteFile();
}

namespace
{
/** The id of a process that has ended. */
pid_t endedProcess()
{
    const auto pid = ::fork();
    if (pid == 0)
        ::_exit (0);
    ::waitpid (pid, nullptr, 0);
    return pid;
}

/** The settings lock's file, which another process holds while it works on the settings folder. */
std::string settingsLockFile()
{
    const auto file = getMakerDataFile (settingsLockFileName);
    file.create();
    return file.getFullPathName().toStdString();
}
} // namespace

// An import killed half way leaves its staging folder. The next import or export removes it when
// no import holds it, whatever process has the id in its name now; one an import holds stays,
// in a process of this system or of a container sharing the folder.
TEST (LocalDataImport, StagingFoldersNoImportHoldsAreRemovedAndHeldOnesKept)
{
    Place place;
    place.write (place.folders.settings, "global.conf", "mine");
    const auto name = place.folders.settings.getFileName();
    const auto stagingOf = [&] (const juce::String& suffix) { return place.root.getChildFile (name + suffix); };
    const auto deadPid = juce::String (endedProcess());
    const auto runningPid = juce::String (::getppid());

    const auto ended = stagingOf (".temp-" + deadPid + "-1a2b");
    const auto idTakenSince = stagingOf (".temp-" + runningPid + "-3c4d");
    const auto inAnotherContainer = stagingOf (".temp-" + deadPid + "-5e6f");
    const auto ofThisProcess = stagingOf (".temp-" + juce::String (::getpid()) + "-7a8b");
    const auto earlierBuild = stagingOf (".temp-" + runningPid);
    const auto unmarked = stagingOf (".temp");
    const auto notOurs = stagingOf (".temp-12ab");
    for (const auto& folder : { ended, idTakenSince, inAnotherContainer, ofThisProcess, earlierBuild, unmarked, notOurs })
        place.write (folder, "global.conf", "half unpacked");

    kestrum::test::HeldByAnotherProcess otherImport (inAnotherContainer.getFullPathName().toStdString(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE (otherImport.holding);
    const int ownHold = ::open (ofThisProcess.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE (holdNewFile (ownHold)); // another import of this process, under way

    const auto zipFile = makeZip (place.root.getChildFile ("in.zip"), { { "global.conf", settingsText ("new") } });
    ASSERT_EQ (importLocalDataPackage (place.folders, zipFile).outcome, ImportOutcome::imported);
    EXPECT_EQ (Place::contents (place.folders.settings), (Contents { { "global.conf", settingsText ("new") } }));
    for (const auto& gone : { ended, idTakenSince, earlierBuild, unmarked, place.folders.staging })
        EXPECT_FALSE (gone.exists()) << gone.getFileName();
    for (const auto& kept : { inAnotherContainer, ofThisProcess, notOurs })
        EXPECT_EQ (Place::contents (kept), (Contents { { "global.conf", "half unpacked" } })) << kept.getFileName();

    // Once let go of, they are leftovers too.
    EXPECT_TRUE (otherImport.letGo());
    ::close (ownHold);
    ASSERT_EQ (exportLocalDataPackage (place.folders, place.root.getChildFile ("out.zip")).outcome, ExportOutcome::exported);
    EXPECT_FALSE (inAnotherContainer.exists());
    EXPECT_FALSE (ofThisProcess.exists());
    EXPECT_TRUE (notOurs.getChildFile ("global.conf").existsAsFile());
}

namespace
{
/** A file, folder or link as the tree of a folder shows it. */
struct Node
{
    char kind = '?';   ///< 'f' file, 'd' folder, 'l' link, 'o' anything else
    mode_t mode = 0;   ///< the permission bits
    std::string bytes; ///< a file's contents, a link's target

    bool operator== (const Node& other) const { return kind == other.kind && mode == other.mode && bytes == other.bytes; }
};

void PrintTo (const Node& node, std::ostream* out)
{
    *out << node.kind << " " << std::oct << node.mode << std::dec << " \"" << node.bytes.substr (0, 40) << "\"";
}

using Tree = std::map<std::string, Node>;

void addTree (const std::string& folder, const std::string& prefix, Tree& tree)
{
    std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (folder.c_str()), ::closedir);
    ASSERT_NE (dir, nullptr) << folder;
    while (auto* entry = ::readdir (dir.get()))
    {
        const std::string name (entry->d_name);
        if (name == "." || name == "..")
            continue;
        const auto path = folder + "/" + name;
        struct stat info;
        ASSERT_EQ (::lstat (path.c_str(), &info), 0) << path;
        Node node;
        node.mode = info.st_mode & 07777;
        if (S_ISREG (info.st_mode))
        {
            node.kind = 'f';
            std::ifstream in (path, std::ios::binary);
            node.bytes.assign (std::istreambuf_iterator<char> (in), {});
        }
        else if (S_ISDIR (info.st_mode))
        {
            node.kind = 'd';
            addTree (path, prefix + name + "/", tree);
        }
        else if (S_ISLNK (info.st_mode))
        {
            node.kind = 'l';
            char target[4096];
            const auto n = ::readlink (path.c_str(), target, sizeof (target));
            node.bytes.assign (target, (size_t) juce::jmax ((ssize_t) 0, n));
            node.mode = 0;
        }
        else
        {
            node.kind = 'o';
        }
        tree[prefix + name] = node;
    }
}

/** Every file, folder and link below folder by its path's bytes, and the folder itself as ".". */
Tree treeOf (const juce::File& folder)
{
    Tree tree;
    struct stat info;
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) == 0)
        tree["."] = Node { 'd', (mode_t) (info.st_mode & 07777), {} };
    addTree (folder.getFullPathName().toStdString(), {}, tree);
    return tree;
}

/** Makes a folder and the folders above it with the mode given, whatever the umask. */
void makeFolder (const std::string& path, mode_t mode = 0755)
{
    const auto slash = path.rfind ('/');
    if (slash != std::string::npos && slash > 0 && ::access (path.substr (0, slash).c_str(), F_OK) != 0)
        makeFolder (path.substr (0, slash));
    ASSERT_TRUE (::mkdir (path.c_str(), 0700) == 0 || errno == EEXIST) << path;
    ASSERT_EQ (::chmod (path.c_str(), mode), 0) << path;
}

/** Writes a file of the name's bytes, as they are, with the mode given. */
void makeFile (const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    const auto slash = path.rfind ('/');
    if (::access (path.substr (0, slash).c_str(), F_OK) != 0)
        makeFolder (path.substr (0, slash));
    std::ofstream (path, std::ios::binary) << bytes;
    ASSERT_EQ (::chmod (path.c_str(), mode), 0) << path;
}

/** count empty files in a folder "data". */
void makeManyFiles (const std::string& settings, int count)
{
    makeFolder (settings + "/data");
    for (int i = 0; i < count; ++i)
    {
        const int fd = ::open ((settings + "/data/f" + std::to_string (i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }
}

/** A path of a folder inside levels nested folders. */
std::string nestedFolder (int levels)
{
    std::string path = "d";
    for (int i = 1; i < levels; ++i)
        path += "/d";
    return path;
}

} // namespace

// What an export writes comes back as it was: its files byte for byte, its folders, empty ones
// too, and every permission bit, the settings folder's own included. Damaged files moved aside
// and a write's leftover are data, an empty settings file is one its readers start afresh,
// folders as deep as the cap are the user's own, and settings and help files their readers would
// not take (a help file with a syntax error, a settings file no product has opened yet) are
// installed as they stand and named. What a package cannot hold as it is, the export names; where
// the folder breaks a cap the import keeps, the export writes nothing.
TEST (LocalDataImport, WhatAnExportWritesImportsAsItWas)
{
    struct Case
    {
        const char* what;
        Contents files;
        std::function<void (const std::string& settings)> make = {}; ///< the rest of the folder
        juce::StringArray damaged = {};
        /** What the export names: the lists of ExportResult one after the other. */
        juce::StringArray named = {};
        /** How the folder that comes back differs from the one exported, where it may. */
        std::function<void (Tree&)> comesBack = {};
        ExportOutcome refused = ExportOutcome::exported;
        juce::String entry = {}; ///< the entry a refusal names
    };
    const auto global = settingsText ("global");
    const Case cases[] = {
        { "readable files",
          { { "global.conf", global },
            { "VLM Kestrum.conf", settingsText ("product") },
            { "Other.conf", "" },
            { "VLM Kestrum.conf.unreadable", "<VelmoraLabs" },
            { ".VLM Kestrum.conf.tmp-1a2b", "<Velmo" },
            { "VLM Kestrum_help.json", "{ \"texts\": { \"gain\": \"Gain\" } }" },
            { nestedName (maxLocalDataDepth), "deep" } } },
        { "a broken help file and a damaged settings file nobody opened",
          { { "global.conf", global },
            { "VLM Kestrum.conf", settingsText ("product") },
            { "VLM Kestrum_help.json", "{ \"help\": { \"gain\": { \"title\": \"Gain\" } }" },
            { "Other Product.conf", "<VelmoraLabs><presets>" },
            { "more/Third.conf", "  \r\n" } },
          {},
          { "Other Product.conf", "VLM Kestrum_help.json", "more/Third.conf" } },
        { "a damaged global.conf", { { "global.conf", "<VelmoraLabs" } }, {}, { "global.conf" } },
        // Names a path would take for a home folder's, were they read as paths.
        { "names beginning with a tilde",
          { { "global.conf", global }, { "~my notes.txt", "notes" }, { "sub/~/x.txt", "x" }, { "~", "t" } } },
        { "empty folders, one as deep as the cap",
          { { "global.conf", global } },
          [] (const std::string& s) {
              makeFolder (s + "/Presets");
              makeFolder (s + "/a/b/c");
              makeFolder (s + "/" + nestedFolder (maxLocalDataDepth));
          } },
        { "private settings and a read-only file",
          { { "global.conf", global } },
          [] (const std::string& s) {
              ASSERT_EQ (::chmod (s.c_str(), 0700), 0);
              makeFolder (s + "/private", 0700);
              makeFile (s + "/private/VLM Kestrum.conf", settingsText ("mine").toStdString(), 0600);
              makeFile (s + "/private/keys.txt", "k", 0600);
              makeFile (s + "/read-only.conf", settingsText ("fixed").toStdString(), 0444);
              makeFile (s + "/group.txt", "g", 0640);
              makeFolder (s + "/shared", 0750);
              makeFile (s + "/shared/run.sh", "#!/bin/sh", 0755);
          } },
        // "\" is a character of a name here, as any other.
        { "backslashes in names",
          { { "global.conf", global }, { "a\\b", "one file" }, { "a/b", "a folder's file" }, { "..\\notes.txt", "notes" },
            { "\\", "a backslash" }, { "c\\d\\", "trailing" } } },
        { "a path as long as the cap", { { "global.conf", global }, { pathOfLength (maxLocalDataPathBytes), "long" } } },
        { "what a package cannot hold as it is",
          { { "global.conf", global } },
          [] (const std::string& s) {
              ASSERT_EQ (::symlink ("nowhere", (s + "/gone.conf").c_str()), 0);
              ASSERT_EQ (::symlink (".", (s + "/here").c_str()), 0);
              makeFile (s + "/caf\xe9.txt", "latin-1 name");
              makeFile (s + "/old\xff/inside.txt", "in a folder of such a name");
              ASSERT_EQ (::mkfifo ((s + "/pipe").c_str(), 0600), 0);
          },
          {},
          { "gone.conf", "here", juce::String::fromUTF8 ("caf\xef\xbf\xbd.txt"), juce::String::fromUTF8 ("old\xef\xbf\xbd"), "pipe" },
          [] (Tree& t) {
              for (const char* leftOut : { "gone.conf", "here", "caf\xe9.txt", "old\xff", "old\xff/inside.txt", "pipe" })
                  t.erase (leftOut);
          } },
        { "links go in as what they lead to",
          { { "global.conf", global } },
          [] (const std::string& s) {
              const auto outside = s + "/../outside";
              makeFile (outside + "/file.txt", "linked file", 0640);
              ASSERT_EQ (::chmod (outside.c_str(), 0750), 0);
              makeFile (outside + "/folder/inner.txt", "in the linked folder");
              ASSERT_EQ (::symlink ((outside + "/file.txt").c_str(), (s + "/linked.txt").c_str()), 0);
              ASSERT_EQ (::symlink ("../outside/folder", (s + "/linked folder").c_str()), 0);
          },
          {},
          { "linked folder", "linked.txt" },
          [] (Tree& t) {
              t["linked.txt"] = Node { 'f', 0640, "linked file" };
              t["linked folder"] = Node { 'd', 0755, {} };
              t["linked folder/inner.txt"] = Node { 'f', 0644, "in the linked folder" };
          } },
        { "as many files and folders as the cap",
          { { "global.conf", global } },
          [] (const std::string& s) { makeManyFiles (s, maxLocalDataEntries - 2); } },
        // Caps the import keeps: a package past one could never be brought back.
        { "more files and folders than the cap",
          { { "global.conf", global } },
          [] (const std::string& s) { makeManyFiles (s, maxLocalDataEntries - 1); },
          {}, {}, {}, ExportOutcome::tooManyEntries },
        { "a folder deeper than the cap",
          { { "global.conf", global } },
          [] (const std::string& s) { makeFolder (s + "/" + nestedFolder (maxLocalDataDepth + 1)); },
          {}, {}, {}, ExportOutcome::tooDeep, nestedFolder (maxLocalDataDepth + 1) },
        { "a path longer than the cap",
          { { "global.conf", global }, { pathOfLength (maxLocalDataPathBytes + 1), "long" } },
          {}, {}, {}, {}, ExportOutcome::pathTooLong, pathOfLength (maxLocalDataPathBytes + 1) },
        { "more bytes than the cap",
          { { "global.conf", global } },
          [] (const std::string& s) {
              makeFile (s + "/big.bin", "");
              ASSERT_EQ (::truncate ((s + "/big.bin").c_str(), maxLocalDataBytes), 0);
          },
          {}, {}, {}, ExportOutcome::tooLarge },
    };
    // In the home folder, where a name beginning with a tilde would lead.
    const auto homeFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("x.txt");
    const auto homeFileWasThere = homeFile.existsAsFile();
    const auto homeFileText = homeFile.loadFileAsString();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        const auto settings = place.folders.settings.getFullPathName().toStdString();
        makeFolder (settings);
        for (const auto& [path, text] : c.files)
            makeFile (settings + "/" + path.toStdString(), text.toStdString());
        if (c.make)
            c.make (settings);
        auto expected = treeOf (place.folders.settings);
        if (c.comesBack)
            c.comesBack (expected);

        // An earlier package at the destination is replaced only by a whole one.
        const auto zipFile = place.root.getChildFile ("out/backup.zip");
        place.write (zipFile.getParentDirectory(), zipFile.getFileName(), "the package before");
        const auto exported = exportLocalDataPackage (place.folders, zipFile);
        if (c.refused != ExportOutcome::exported)
        {
            EXPECT_EQ (exported.outcome, c.refused);
            EXPECT_EQ (exported.entry, c.entry);
            EXPECT_EQ (Place::contents (zipFile.getParentDirectory()), (Contents { { "backup.zip", "the package before" } }));
            continue;
        }
        ASSERT_EQ (exported.outcome, ExportOutcome::exported);
        juce::StringArray named;
        for (const auto* list : { &exported.danglingLinks, &exported.loopingLinks, &exported.changedNames, &exported.otherKinds,
                                  &exported.followedLinks })
            named.addArray (*list);
        EXPECT_EQ (named, c.named);

        // The folder changes, modes too, before the package is brought back.
        place.write (place.folders.settings, "global.conf", settingsText ("changed"));
        place.write (place.folders.settings, "added later.txt", "x");
        ASSERT_EQ (::chmod (settings.c_str(), 0755), 0);
        const auto result = importLocalDataPackage (place.folders, zipFile);
        ASSERT_EQ (result.outcome, ImportOutcome::imported);
        EXPECT_EQ (treeOf (place.folders.settings), expected);
        auto damaged = result.damaged;
        damaged.sort (false);
        EXPECT_EQ (damaged, c.damaged);

        EXPECT_EQ (Place::contents (place.folders.backup).count ("added later.txt"), 1u);

        // Again, so that the backup copies what the first import brought.
        removeTree (place.folders.backup);
        ASSERT_EQ (importLocalDataPackage (place.folders, zipFile).outcome, ImportOutcome::imported);
        EXPECT_EQ (treeOf (place.folders.settings), expected);
        EXPECT_EQ (Place::contents (place.folders.backup), Place::contents (place.folders.settings));
    }
    EXPECT_EQ (homeFile.existsAsFile(), homeFileWasThere);
    EXPECT_EQ (homeFile.loadFileAsString(), homeFileText);

    // A settings file a crash left starting with a NUL byte comes back with every byte.
    Place place;
    place.write (place.folders.settings, "global.conf", settingsText ("global"));
    const char nulLed[] = "\0<VelmoraLabs/>";
    place.folders.settings.getChildFile ("VLM Kestrum.conf").replaceWithData (nulLed, sizeof (nulLed) - 1);
    const auto zipFile = place.root.getChildFile ("out.zip");
    ASSERT_EQ (exportLocalDataPackage (place.folders, zipFile).outcome, ExportOutcome::exported);
    place.folders.settings.getChildFile ("VLM Kestrum.conf").deleteFile();
    const auto result = importLocalDataPackage (place.folders, zipFile);
    ASSERT_EQ (result.outcome, ImportOutcome::imported);
    EXPECT_EQ (result.damaged, juce::StringArray ("VLM Kestrum.conf"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (place.folders.settings.getChildFile ("VLM Kestrum.conf").loadFileAsData (bytes));
    EXPECT_EQ (bytes, juce::MemoryBlock (nulLed, sizeof (nulLed) - 1));
}

namespace
{
/** The process's umask, as new files and folders get it. */
mode_t currentUmask()
{
    const auto mask = ::umask (0);
    ::umask (mask);
    return mask;
}

} // namespace

// Packages of earlier builds hold no modes: what they bring gets the modes of new files and
// folders. A mode from outside brings its permission bits only, never a set-id or sticky bit and
// never the group's or others' writing (no other user may change the settings), and never takes
// the owner's reading.
TEST (LocalDataImport, APackageWithoutModesGetsNewOnesAndOneWithModesOnlyItsPermissionBits)
{
    Place place;
    place.write (place.folders.settings, "global.conf", "mine");
    const auto zipFile = makeZip (place.root.getChildFile ("in.zip"),
                                  { { "global.conf", settingsText ("new") }, { "sub/x.txt", "x" }, { "empty/", "" }, { "tool.sh", "t" } });
    ASSERT_EQ (importLocalDataPackage (place.folders, zipFile).outcome, ImportOutcome::imported);
    const auto mask = currentUmask();
    const auto file = Node { 'f', (mode_t) (0644 & ~mask), {} }, folder = Node { 'd', (mode_t) (0777 & ~mask), {} };
    const auto withBytes = [] (Node n, std::string bytes) {
        n.bytes = std::move (bytes);
        return n;
    };
    EXPECT_EQ (treeOf (place.folders.settings), (Tree { { ".", folder },
                                                         { "global.conf", withBytes (file, settingsText ("new").toStdString()) },
                                                         { "sub", folder },
                                                         { "sub/x.txt", withBytes (file, "x") },
                                                         { "empty", folder },
                                                         { "tool.sh", withBytes (file, "t") } }));

    // The settings can always be read: the owner reads every file and enters every folder.
    setAttributes (zipFile, "tool.sh", (juce::uint32) (S_IFREG | S_ISUID | S_ISGID | 0755) << 16);
    setAttributes (zipFile, "empty/", ((juce::uint32) (S_IFDIR | S_ISVTX | 0777) << 16) | 0x10);
    setAttributes (zipFile, "sub/x.txt", (juce::uint32) S_IFREG << 16);
    setAttributes (zipFile, "global.conf", 0200u << 16); // permission bits alone, as some writers give
    ASSERT_EQ (importLocalDataPackage (place.folders, zipFile).outcome, ImportOutcome::imported);
    const auto tree = treeOf (place.folders.settings);
    EXPECT_EQ (tree.at ("tool.sh").mode, 0755u);
    EXPECT_EQ (tree.at ("empty").mode, 0755u);
    EXPECT_EQ (tree.at ("sub/x.txt").mode, 0400u);
    EXPECT_EQ (tree.at ("global.conf").mode, 0600u);

    // A settings folder and files open to everyone's writing come back open to the owner's only.
    const auto open = makeZip (place.root.getChildFile ("open.zip"),
                               { { "./", "" }, { "global.conf", settingsText ("open") }, { "shared/", "" }, { "shared/notes.txt", "n" } });
    setAttributes (open, "./", ((juce::uint32) (S_IFDIR | 0777) << 16) | 0x10);
    setAttributes (open, "global.conf", (juce::uint32) (S_IFREG | 0666) << 16);
    setAttributes (open, "shared/", ((juce::uint32) (S_IFDIR | 0775) << 16) | 0x10);
    setAttributes (open, "shared/notes.txt", (juce::uint32) (S_IFREG | 0662) << 16);
    ASSERT_EQ (importLocalDataPackage (place.folders, open).outcome, ImportOutcome::imported);
    const auto opened = treeOf (place.folders.settings);
    EXPECT_EQ (opened.at (".").mode, 0755u);
    EXPECT_EQ (opened.at ("global.conf").mode, 0644u);
    EXPECT_EQ (opened.at ("shared").mode, 0755u);
    EXPECT_EQ (opened.at ("shared/notes.txt").mode, 0640u);

    // An entry without a mode is no more open than what it replaces: "./" keeps the settings
    // folder's mode, a file its own, and what is new gets a new one's, without the group's and
    // others' writing even where the umask would give it.
    const auto settings = place.folders.settings.getFullPathName().toStdString();
    ASSERT_EQ (::chmod (settings.c_str(), 0700), 0);
    makeFile (settings + "/private.txt", "p", 0600);
    makeFolder (settings + "/closed", 0700);
    const auto modeless = makeZip (place.root.getChildFile ("modeless.zip"), { { "./", "" },
                                                                                { "global.conf", settingsText ("modeless") },
                                                                                { "private.txt", "p2" },
                                                                                { "closed/", "" },
                                                                                { "new/", "" },
                                                                                { "new.txt", "n" } });
    const auto saved = ::umask (0);
    const auto outcome = importLocalDataPackage (place.folders, modeless).outcome;
    ::umask (saved);
    ASSERT_EQ (outcome, ImportOutcome::imported);
    const auto kept = treeOf (place.folders.settings);
    EXPECT_EQ (kept.at (".").mode, 0700u);
    EXPECT_EQ (kept.at ("private.txt").mode, 0600u);
    EXPECT_EQ (kept.at ("closed").mode, 0700u);
    EXPECT_EQ (kept.at ("new").mode, 0755u);
    EXPECT_EQ (kept.at ("new.txt").mode, 0644u);
}

// A package is no more open to other users than its most private entry: written private, it gets
// the group's and others' reading (as the umask allows) only where every file, every folder above
// it and the settings folder give it, and where a package it replaces did.
TEST (LocalDataExport, APackageIsNoMoreOpenThanItsMostPrivateEntry)
{
    const auto privateKeys = [] (const std::string& s) {
        makeFolder (s + "/private", 0700);
        makeFile (s + "/private/keys.txt", "k", 0600);
    };
    const struct
    {
        const char* what;
        mode_t folderMode;
        std::function<void (const std::string& settings)> make;
        int destinationMode; ///< of a package there before; -1 for none
        mode_t readable;     ///< the group's and others' reading it gets, before the umask
    } cases[] = {
        { "a private settings folder", 0700, {}, -1, 0 },
        { "a folder the group reads", 0750, {}, -1, 0040 },
        { "a folder everyone reads", 0755, {}, -1, 0044 },
        { "a folder everyone writes", 0777, {}, -1, 0044 },
        { "a private file in a private folder of an open one", 0755, privateKeys, -1, 0 },
        { "the same in a folder the group reads", 0750, privateKeys, -1, 0 },
        { "a file the group alone reads", 0755, [] (const std::string& s) { makeFile (s + "/group.txt", "g", 0640); }, -1, 0040 },
        { "a folder others may read but not enter", 0755,
          [] (const std::string& s) {
              makeFolder (s + "/listed", 0744);
              makeFile (s + "/listed/x.txt", "x", 0644);
          },
          -1, 0 },
        { "a private package replaced", 0755, {}, 0600, 0 },
        { "an open package replaced", 0755, {}, 0644, 0044 },
    };
    const auto mask = currentUmask();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        place.write (place.folders.settings, "global.conf", "mine");
        ASSERT_EQ (::chmod (place.folders.settings.getChildFile ("global.conf").getFullPathName().toRawUTF8(), 0644), 0);
        if (c.make)
            c.make (place.folders.settings.getFullPathName().toStdString());
        ASSERT_EQ (::chmod (place.folders.settings.getFullPathName().toRawUTF8(), c.folderMode), 0);
        const auto zipFile = place.root.getChildFile ("out.zip");
        if (c.destinationMode >= 0)
            makeFile (zipFile.getFullPathName().toStdString(), "the package before", (mode_t) c.destinationMode);
        ASSERT_EQ (exportLocalDataPackage (place.folders, zipFile).outcome, ExportOutcome::exported);
        struct stat info;
        ASSERT_EQ (::stat (zipFile.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 07777, (mode_t) (0600 | (c.readable & ~mask)));
    }
}

// The package is written under a temporary name the export holds: a killed export's temporary
// goes with the next export there, and an export into the settings folder itself never packs
// its own.
TEST (LocalDataExport, AnExportLeavesNoTemporaryAndNeverPacksItsOwn)
{
    Place place;
    place.write (place.folders.settings, "global.conf", "mine");
    const auto killedExports = place.root.getChildFile (".out.zip.tmp-99999-1a2b");
    place.write (place.root, killedExports.getFileName(), "half a package");
    const auto someoneElses = place.root.getChildFile (".notes.txt.tmp-99999-1a2b");
    place.write (place.root, someoneElses.getFileName(), "not ours");

    ASSERT_EQ (exportLocalDataPackage (place.folders, place.root.getChildFile ("out.zip")).outcome, ExportOutcome::exported);
    EXPECT_EQ (localdatatest::namesIn (place.root), (juce::StringArray { someoneElses.getFileName(), "Velmora Labs", "out.zip" }));

    const auto inside = place.folders.settings.getChildFile ("backup.zip");
    ASSERT_EQ (exportLocalDataPackage (place.folders, inside).outcome, ExportOutcome::exported);
    juce::ZipFile zip (inside);
    juce::StringArray entries;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        entries.add (zip.getEntry (i)->filename);
    EXPECT_EQ (entries, (juce::StringArray { "./", "global.conf" }));
    EXPECT_EQ (localdatatest::namesIn (place.folders.settings), (juce::StringArray { "backup.zip", "global.conf" }));
}

// Unpacking, checking and making the staged files durable belong to the importing process alone:
// other instances go on saving while a package is read. Only the install waits for the lock.
TEST (LocalDataImport, OnlyTheInstallWaitsForTheSettingsLock)
{
    Place place;
    place.write (place.folders.settings, "global.conf", "mine");
    const auto zipFile = makeZip (place.root.getChildFile ("in.zip"), { { "global.conf", settingsText ("new") },
                                                                         { "VLM Kestrum_help.json", "{ \"help\": {} }" } });

    kestrum::test::HeldByAnotherProcess otherInstance (settingsLockFile());
    ASSERT_TRUE (otherInstance.holding);
    StagedLocalData staged (place.folders, zipFile);
    ASSERT_EQ (staged.getResult().outcome, ImportOutcome::imported);
    EXPECT_TRUE (place.folders.staging.getChildFile ("VLM Kestrum_help.json").existsAsFile());
    EXPECT_EQ (Place::contents (place.folders.settings), (Contents { { "global.conf", "mine" } }));

    ImportResult installed;
    std::thread installer ([&] { installed = staged.install(); });
    EXPECT_TRUE (otherInstance.letGo()) << "staging waited for the other instance's lock";
    installer.join();
    EXPECT_EQ (installed.outcome, ImportOutcome::imported);
    EXPECT_EQ (Place::contents (place.folders.settings),
               (Contents { { "global.conf", settingsText ("new") }, { "VLM Kestrum_help.json", "{ \"help\": {} }" } }));
    EXPECT_EQ (Place::contents (place.folders.backup), (Contents { { "global.conf", "mine" } }));
}

// The job reports on the message thread to its owner; an owner that goes does not wait for the
// import, which goes on to its end and reports to whoever is told after the owner.
TEST (LocalDataImport, AJobReportsToItsOwnerAndGoesOnWithoutOne)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    Place place;
    place.write (place.folders.settings, "global.conf", "mine");

    struct Report
    {
        ImportOutcome outcome;
        bool owned, onMessageThread;
    };
    std::vector<Report> reports;
    const auto record = [&reports] (bool owned) {
        return [&reports, owned] (const ImportResult& result) {
            reports.push_back ({ result.outcome, owned, juce::MessageManager::getInstance()->isThisTheMessageThread() });
        };
    };

    {
        const LocalDataImportJob job (place.folders, makeZip (place.root.getChildFile ("in.zip"), { { "global.conf", settingsText ("theirs") } }),
                                      record (true), record (false));
        EXPECT_TRUE (kestrum::test::pumpMessagesUntil ([&] { return ! job.isBusy(); }, 60000));
    }
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].outcome, ImportOutcome::imported);
    EXPECT_TRUE (reports[0].owned);
    EXPECT_TRUE (reports[0].onMessageThread);

    // The owner goes while the import waits for another instance's settings lock: it returns at
    // once, and the import ends whole once the lock is free.
    {
        kestrum::test::HeldByAnotherProcess otherInstance (settingsLockFile());
        ASSERT_TRUE (otherInstance.holding);
        {
            const LocalDataImportJob job (place.folders, makeZip (place.root.getChildFile ("in2.zip"), { { "global.conf", settingsText ("later") } }),
                                          record (true), record (false));
        }
        EXPECT_EQ (Place::contents (place.folders.settings), (Contents { { "global.conf", settingsText ("theirs") } }))
            << "nothing is installed before the lock is free";
        EXPECT_TRUE (otherInstance.letGo()) << "the owner waited for the import";
    }
    ASSERT_TRUE (kestrum::test::pumpMessagesUntil ([&] { return reports.size() == 2; }, 60000));
    EXPECT_EQ (reports[1].outcome, ImportOutcome::imported);
    EXPECT_FALSE (reports[1].owned);
    EXPECT_TRUE (reports[1].onMessageThread);
    EXPECT_EQ (Place::contents (place.folders.settings), (Contents { { "global.conf", settingsText ("later") } }));
}

TEST (LocalDataImport, APackageAtTheEntryCapImportsWhole)
{
    Place place;
    place.write (place.folders.settings, "global.conf", "mine");
    const auto zipFile = makeManyEntryZip (place.root.getChildFile ("in.zip"), maxLocalDataEntries);

    ASSERT_EQ (importLocalDataPackage (place.folders, zipFile).outcome, ImportOutcome::imported);
    EXPECT_EQ (localdatatest::namesIn (place.folders.settings), (juce::StringArray { "data", "global.conf" }));
    EXPECT_EQ (localdatatest::namesIn (place.folders.settings.getChildFile ("data")).size(),
               maxLocalDataEntries - 1);
    EXPECT_EQ (place.folders.settings.getChildFile ("data/f" + juce::String (maxLocalDataEntries - 1) + ".txt").loadFileAsString(),
               juce::String (maxLocalDataEntries - 1));
}

// The import is done, but the previous data is kept where it was set aside, never removed, until
// a later import or export can put it into the backup.
TEST (LocalDataImport, AFailingBackupKeepsThePreviousDataAside)
{
    Place place;
    place.write (place.folders.settings, "global.conf", "mine");
    place.write (place.folders.settings, "sub/preset.xml", "p");
    // The backup cannot be made: a file of the user's lies where the backup folder must go.
    place.write (place.root, place.folders.backup.getFileName(), "in the way");
    const auto zipFile = makeZip (place.root.getChildFile ("in.zip"), { { "global.conf", settingsText ("new") } });

    const auto result = importLocalDataPackage (place.folders, zipFile);
    EXPECT_EQ (result.outcome, ImportOutcome::backupFailed);
    EXPECT_EQ (Place::contents (place.folders.settings), (Contents { { "global.conf", settingsText ("new") } }));
    EXPECT_EQ (place.folders.backup.loadFileAsString(), "in the way");
    EXPECT_EQ (Place::contents (juce::File (result.entry)), (Contents { { "global.conf", "mine" }, { "sub/preset.xml", "p" } }));

    place.folders.backup.deleteFile();
    ASSERT_EQ (exportLocalDataPackage (place.folders, place.root.getChildFile ("out.zip")).outcome, ExportOutcome::exported);
    EXPECT_EQ (Place::contents (place.folders.backup), (Contents { { "global.conf", "mine" }, { "sub/preset.xml", "p" } }));
    EXPECT_FALSE (juce::File (result.entry).exists());
}

TEST (LocalDataImport, ImportsIntoAMissingSettingsFolder)
{
    Place place;
    const auto zipFile = makeZip (place.root.getChildFile ("in.zip"), { { "global.conf", settingsText ("new") } });
    ASSERT_EQ (importLocalDataPackage (place.folders, zipFile).outcome, ImportOutcome::imported);
    EXPECT_EQ (Place::contents (place.folders.settings), (Contents { { "global.conf", settingsText ("new") } }));
    EXPECT_FALSE (place.folders.backup.exists());
}

TEST (LocalDataImport, NoSettingsFolderPathNoImport)
{
    Place place;
    const auto zipFile = makeZip (place.root.getChildFile ("in.zip"), { { "global.conf", settingsText ("new") } });
    const auto none = LocalDataFolders::forSettingsFolder ({});
    EXPECT_EQ (importLocalDataPackage (none, zipFile).outcome, ImportOutcome::replaceFailed);
    EXPECT_EQ (exportLocalDataPackage (none, place.root.getChildFile ("out.zip")).outcome, ExportOutcome::noLocalData);
    EXPECT_FALSE (deleteLocalDataFolder (none));
}

// A killed import's settings folder set aside, with nothing in its place, is put back before the
// export looks for local data.
TEST (LocalDataExport, PutsBackASettingsFolderAKilledImportSetAside)
{
    Place place;
    const auto names = SwapNames::fresh (place.folders.settings);
    place.write (names.previous, "global.conf", "mine");
    ASSERT_FALSE (place.folders.settings.exists());

    ASSERT_EQ (exportLocalDataPackage (place.folders, place.root.getChildFile ("out.zip")).outcome, ExportOutcome::exported);
    EXPECT_EQ (Place::contents (place.folders.settings), (Contents { { "global.conf", "mine" } }));
    EXPECT_FALSE (names.previous.exists());
}

TEST (LocalDataBackup, KeepsLinksAsLinks)
{
    Place place;
    const auto secret = place.root.getChildFile ("secret.txt");
    secret.replaceWithText ("elsewhere");
    const auto previous = place.root.getChildFile ("previous");
    place.write (previous, "global.conf", "g");
    secret.createSymbolicLink (previous.getChildFile ("link.conf"), true);
    previous.createSymbolicLink (previous.getChildFile ("loop"), true);

    ASSERT_TRUE (mergeIntoBackup (previous, place.folders.backup));
    EXPECT_TRUE (place.folders.backup.getChildFile ("link.conf").isSymbolicLink());
    EXPECT_EQ (place.folders.backup.getChildFile ("link.conf").getLinkedTarget(), secret);
    EXPECT_TRUE (place.folders.backup.getChildFile ("loop").isSymbolicLink());
    EXPECT_EQ (place.folders.backup.getChildFile ("global.conf").loadFileAsString(), "g");
    EXPECT_EQ (secret.loadFileAsString(), "elsewhere");
}

TEST (LocalDataDelete, RemovesTheFolderButNotWhatItLinksTo)
{
    Place place;
    const auto outside = place.root.getChildFile ("outside");
    place.write (outside, "keep.txt", "k");
    place.write (place.folders.settings, "global.conf", "g");
    outside.createSymbolicLink (place.folders.settings.getChildFile ("linked"), true);

    EXPECT_TRUE (deleteLocalDataFolder (place.folders));
    EXPECT_FALSE (place.folders.settings.exists());
    EXPECT_TRUE (outside.getChildFile ("keep.txt").existsAsFile());
    EXPECT_TRUE (deleteLocalDataFolder (place.folders));
}

// The plug-in going away stops an import before it touches the settings folder.
TEST (LocalDataImport, AnImportStopsWhenThePlugInGoes)
{
    Place place;
    place.write (place.folders.settings, "global.conf", "mine");
    const auto zipFile = makeZip (place.root.getChildFile ("in.zip"), { { "global.conf", settingsText ("new") } });

    ImportResult result;
    ASSERT_TRUE (BackgroundJobs::start ("test import", [&] {
        while (! BackgroundJobs::stopRequested())
            std::this_thread::yield();
        result = importLocalDataPackage (place.folders, zipFile);
    }));
    BackgroundJobs::stopAll();
    EXPECT_EQ (result.outcome, ImportOutcome::stopped);
    EXPECT_EQ (Place::contents (place.folders.settings), (Contents { { "global.conf", "mine" } }));
    EXPECT_FALSE (place.folders.staging.exists());
    EXPECT_FALSE (place.folders.backup.exists());
    EXPECT_FALSE (BackgroundJobs::stopRequested());
}
