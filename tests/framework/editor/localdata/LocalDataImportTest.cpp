#include "framework/editor/localdata/LocalDataPackage.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsFolderSwap.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/localdata/LocalDataHooks.h"
#include "framework/editor/localdata/LocalDataImportJob.h"
#include "framework/editor/localdata/LocalDataInstall.h"
#include "framework/files/FileHooks.h"
#include "support/HeldByAnotherProcess.h"
#include "support/MessagePump.h"
#include "LocalDataTestPlace.h"
#include "RawZip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace
{
using namespace localdatatest;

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

using Contents = std::map<juce::String, juce::String>;
} // namespace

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
          stringOfBytes ("a\xaf" "b") },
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

// Only a regular file the user may read is read as a package; anything else is named, with what
// it is, and nothing is changed. A pipe is never waited on (a writer would never come).
// The folder the settings folder lies in (~/.config, or XDG_CONFIG_HOME's) reached through another
// user's link in a sticky folder: the import's hold is not made through it, and the message names
// the link and its owner, not a failure of the system's.
TEST (LocalDataImport, AHoldReachedThroughARefusedLinkNamesTheLink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to plant another user's link";
    Place place;
    const auto shared = pathBytes (place.root) + "/shared", real = pathBytes (place.root) + "/real";
    ASSERT_EQ (::mkdir (shared.c_str(), 0755), 0);
    ASSERT_EQ (::chmod (shared.c_str(), 01777), 0);
    ASSERT_EQ (::mkdir (real.c_str(), 0700), 0);
    const auto config = shared + "/config";
    ASSERT_EQ (::symlink (real.c_str(), config.c_str()), 0);
    ASSERT_EQ (::lchown (config.c_str(), nobody, nobody), 0);
    const auto folders = LocalDataFolders::forSettingsFolder (juce::File (stringOfBytes (config + "/Velmora Labs")));
    const auto zipFile = makeZip (place.root.getChildFile ("in.zip"), { { "global.conf", settingsText ("new") } });

    const auto result = importLocalDataPackage (folders, zipFile);
    EXPECT_EQ (result.outcome, ImportOutcome::replaceFailed) << "the package was fine: nothing failed to unzip";
    EXPECT_TRUE (result.why.contains ("\"" + stringOfBytes (config) + "\"")) << result.why;
    EXPECT_TRUE (result.why.contains ("belongs to user 'nobody'")) << result.why;
    EXPECT_FALSE (result.why.contains ("could not be made")) << result.why;
    std::vector<std::string> names;
    const Descriptor inReal (openFolder (real, FolderUse::listNames, LinkRule::read));
    ASSERT_TRUE (namesInFolder (inReal.fd, names));
    EXPECT_TRUE (names.empty()) << names.front();
}

TEST (LocalDataImport, WhatIsNoPackageOrCannotBeReadIsNamed)
{
    const struct
    {
        const char* what;
        std::function<void (const juce::File& package)> make;
        const char* why;
        bool asNobody = false;
    } cases[] = {
        { "a pipe", [] (const juce::File& p) { ASSERT_EQ (::mkfifo (p.getFullPathName().toRawUTF8(), 0600), 0); }, "is a pipe, not a file" },
        { "a folder", [] (const juce::File& p) { ASSERT_TRUE (p.createDirectory()); }, "is a folder, not a file" },
        { "a link to a pipe",
          [] (const juce::File& p) {
              ASSERT_EQ (::mkfifo ((p.getFullPathName() + ".pipe").toRawUTF8(), 0600), 0);
              ASSERT_EQ (::symlink ((p.getFullPathName() + ".pipe").toRawUTF8(), p.getFullPathName().toRawUTF8()), 0);
          },
          "is a pipe, not a file" },
        { "a package of mode 0000, to an ordinary user",
          [] (const juce::File& p) {
              makeZip (p, { { "global.conf", settingsText ("g") } });
              ASSERT_EQ (::chmod (p.getFullPathName().toRawUTF8(), 0000), 0);
          },
          "could not be read (Permission denied)", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.asNobody && ::geteuid() != 0)
            continue;
        Place place;
        place.write (place.folders.settings, "global.conf", "mine");
        const auto package = place.root.getChildFile ("p.zip");
        c.make (package);
        const auto before = Place::contents (place.folders.settings);
        ImportResult result;
        if (c.asNobody)
        {
            ASSERT_EQ (::chmod (place.root.getFullPathName().toRawUTF8(), 0777), 0);
            ASSERT_EQ (::chown (package.getFullPathName().toRawUTF8(), nobody, nobody), 0);
            const auto told = place.root.getChildFile ("told.txt");
            ASSERT_TRUE (told.create());
            ASSERT_EQ (::chown (told.getFullPathName().toRawUTF8(), nobody, nobody), 0);
            ASSERT_EQ (runAsNobody ([&] {
                           // Read only: the settings folder is root's, and no import gets that far.
                           const auto r = importLocalDataPackage (place.folders, package);
                           return told.appendText (juce::String ((int) r.outcome) + "|" + r.entry + "|" + r.why) ? 0 : 1;
                       }),
                       0);
            const auto parts = juce::StringArray::fromTokens (told.loadFileAsString(), "|", "");
            result = { (ImportOutcome) parts[0].getIntValue(), parts[1], {}, parts[2], {}, {}, {} };
        }
        else
        {
            result = importLocalDataPackage (place.folders, package);
        }
        EXPECT_EQ (result.outcome, ImportOutcome::invalidPackage);
        EXPECT_EQ (result.entry, package.getFullPathName());
        EXPECT_EQ (result.why, c.why);
        EXPECT_EQ (Place::contents (place.folders.settings), before);
        EXPECT_FALSE (place.folders.staging.exists());
    }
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

// A settings folder whose path is not UTF-8 text cannot be carried through the import's names:
// the refusal names the folder and says why, never an empty reason.
TEST (LocalDataImport, ASettingsPathThatIsNotUtf8IsNamedWithWhy)
{
    Place place;
    const auto parentBytes = pathBytes (place.root) + "/caf\xe9";
    makeFolder (parentBytes, 0700);
    const auto folders = LocalDataFolders::forSettingsFolder (juce::File (stringOfBytes (parentBytes + "/Velmora Labs")));
    const auto result = importLocalDataPackage (folders, makeZip (place.root.getChildFile ("in.zip"), { { "global.conf", settingsText ("new") } }));
    EXPECT_EQ (result.outcome, ImportOutcome::replaceFailed);
    EXPECT_EQ (pathBytes (juce::File (result.entry)), parentBytes + "/Velmora Labs");
    EXPECT_TRUE (result.why.isNotEmpty());
}

namespace
{
/** The previous folder a killed import left beside the settings folder (which is there), for the
    next clean-up to merge into the backup. */
juce::File leftoverPrevious (const Place& place)
{
    place.folders.settings.createDirectory();
    return SwapNames::fresh (place.folders.settings).previous;
}
} // namespace

TEST (LocalDataBackup, KeepsLinksAsLinks)
{
    Place place;
    const auto secret = place.root.getChildFile ("secret.txt");
    secret.replaceWithText ("elsewhere");
    const auto previous = leftoverPrevious (place);
    place.write (previous, "global.conf", "g");
    secret.createSymbolicLink (previous.getChildFile ("link.conf"), true);
    previous.createSymbolicLink (previous.getChildFile ("loop"), true);

    ASSERT_EQ (removeAbandonedStagingFolders (place.folders, false).folder, juce::File());
    EXPECT_FALSE (previous.exists());
    EXPECT_TRUE (place.folders.backup.getChildFile ("link.conf").isSymbolicLink());
    EXPECT_EQ (place.folders.backup.getChildFile ("link.conf").getLinkedTarget(), secret);
    EXPECT_TRUE (place.folders.backup.getChildFile ("loop").isSymbolicLink());
    EXPECT_EQ (place.folders.backup.getChildFile ("global.conf").loadFileAsString(), "g");
    EXPECT_EQ (secret.loadFileAsString(), "elsewhere");
}

// Another user's entry in the backup (their link in a backup folder others may write, or a folder
// of theirs in the user's own backup) stops the merge there: nothing of the user's goes into it or
// in its place, it is named with its owner, and the next import, which would stop at it too,
// leaves no second previous folder.
TEST (LocalDataBackup, AnotherUsersEntryInTheBackupIsNamedAndPilesUpNoPreviousFolders)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can make a link as another user";
    for (const bool sharedBackup : { true, false })
    {
        SCOPED_TRACE (sharedBackup ? "their link in a backup others may write" : "their folder in the user's own backup");
        Place place;
        const auto previous = leftoverPrevious (place);
        place.write (place.folders.settings, "global.conf", "now");
        place.write (previous, "presets/a.xml", "a");
        makeFolder (pathBytes (place.folders.backup), sharedBackup ? 0777 : 0755);
        const auto theirs = place.folders.backup.getChildFile ("presets");
        if (sharedBackup)
        {
            ASSERT_EQ (runAsNobody ([&] { return ::symlink ("/nowhere", theirs.getFullPathName().toRawUTF8()) == 0 ? 0 : 1; }), 0);
        }
        else
        {
            makeFolder (pathBytes (theirs), 0777);
            ASSERT_EQ (::chown (theirs.getFullPathName().toRawUTF8(), nobody, nobody), 0);
        }

        const auto kept = removeAbandonedStagingFolders (place.folders, false);
        EXPECT_EQ (kept.folder, previous);
        EXPECT_TRUE (kept.why.startsWith ("\"" + theirs.getFullPathName() + "\" is a " + (sharedBackup ? "symbolic link" : "folder")
                                          + " that belongs to user 'nobody'"))
            << kept.why;
        EXPECT_TRUE (kept.backupRefuses);
        EXPECT_EQ (Place::contents (previous)["presets/a.xml"], "a");
        EXPECT_FALSE (theirs.getChildFile ("a.xml").exists()) << "merged into another user's folder";

        const auto result = importLocalDataPackage (place.folders, makeZip (place.root.getChildFile ("in.zip"), { { "global.conf", settingsText ("new") } }));
        EXPECT_EQ (result.outcome, ImportOutcome::replaceFailed);
        EXPECT_EQ (Place::contents (place.folders.settings), (Contents { { "global.conf", "now" } }));
        int previousFolders = 0;
        for (const auto& name : namesIn (place.root))
            previousFolders += name.endsWith (".previous") ? 1 : 0;
        EXPECT_EQ (previousFolders, 1);
    }
}

// Another user's entry of a previous folder (their file or link in a folder of it others may
// write, their folder, their file in the user's own folder) is theirs: the merge leaves it where it
// is, as it was, neither moved nor copied nor removed, brings the user's own beside it into the
// backup, and names it with its owner. A folder the backup lacks goes whole only where nothing in
// it is another's.
TEST (LocalDataBackup, AnotherUsersEntryOfAPreviousFolderStaysWhereItIsAndIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to make entries of another user";
    const auto theirs = [] (const std::string& path) { ASSERT_EQ (::lchown (path.c_str(), nobody, nobody), 0) << path; };
    const struct
    {
        const char* what;
        std::function<void (const std::string& previous)> plant;
        const char* entry; ///< theirs, in the previous folder
        const char* said;
        const char* mine;  ///< the user's own beside it, which goes into the backup
    } rows[] = {
        { "their file in a previous folder every user may write",
          [&] (const std::string& p) {
              ASSERT_EQ (::chmod (p.c_str(), 01777), 0);
              makeFile (p + "/note.txt", "theirs");
              theirs (p + "/note.txt");
          },
          "note.txt", "a file", "global.conf" },
        { "their link in a folder their group may write, which the backup has",
          [&] (const std::string& p) {
              makeFile (p + "/presets/a.xml", "a");
              ASSERT_EQ (::chown ((p + "/presets").c_str(), 0, nobody), 0);
              ASSERT_EQ (::chmod ((p + "/presets").c_str(), 0775), 0);
              ASSERT_EQ (::symlink ("/nowhere", (p + "/presets/b.xml").c_str()), 0);
              theirs (p + "/presets/b.xml");
          },
          "presets/b.xml", "a symbolic link", "presets/a.xml" },
        { "their file in a folder every user may write, which the backup lacks",
          [&] (const std::string& p) {
              makeFile (p + "/shared/a.xml", "a");
              makeFile (p + "/shared/b.xml", "theirs");
              theirs (p + "/shared/b.xml");
              ASSERT_EQ (::chmod ((p + "/shared").c_str(), 01777), 0);
          },
          "shared/b.xml", "a file", "shared/a.xml" },
        { "their folder, which the backup has",
          [&] (const std::string& p) {
              makeFile (p + "/presets/b.xml", "theirs");
              theirs (p + "/presets/b.xml");
              theirs (p + "/presets");
          },
          "presets", "a folder", "global.conf" },
        { "their file in the user's own folder, which the backup lacks",
          [&] (const std::string& p) {
              makeFile (p + "/kept/a.xml", "a");
              makeFile (p + "/kept/b.xml", "theirs");
              theirs (p + "/kept/b.xml");
          },
          "kept/b.xml", "a file", "kept/a.xml" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Place place;
        const auto previous = leftoverPrevious (place);
        place.write (previous, "global.conf", "g");
        place.write (place.folders.backup, "presets/old.xml", "old");
        row.plant (pathBytes (previous));
        const auto entry = previous.getChildFile (row.entry);
        struct stat before, after;
        ASSERT_EQ (::lstat (entry.getFullPathName().toRawUTF8(), &before), 0);

        const auto kept = removeAbandonedStagingFolders (place.folders, false);
        EXPECT_EQ (kept.folder, previous);
        EXPECT_TRUE (kept.why.contains ("\"" + entry.getFullPathName() + "\", " + row.said + " that belongs to user 'nobody'")) << kept.why;
        EXPECT_FALSE (kept.backupRefuses);
        EXPECT_TRUE (::lstat (entry.getFullPathName().toRawUTF8(), &after) == 0 && after.st_ino == before.st_ino && after.st_uid == nobody)
            << "left where it was";
        const auto backup = Place::contents (place.folders.backup);
        EXPECT_EQ (backup.count (row.entry), 0u) << "in the backup";
        EXPECT_EQ (backup.count ("presets/b.xml"), 0u) << "in the backup";
        EXPECT_TRUE (backup.count (row.mine) != 0 && backup.count ("global.conf") != 0) << "the user's own is not in the backup";
        EXPECT_EQ (backup.count ("presets/old.xml"), 1u);
    }
}

// In a folder of the previous one that others may change, another user may swap their own file
// in for the user's at the moment it is brought into the backup: what goes in is what was looked
// at, copied, never what stands at the name by then, which is named and left where it is.
TEST (LocalDataBackup, AnotherUsersFileSwappedInAsItIsBroughtStaysOutOfTheBackup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to make entries of another user";
    Place place;
    const auto previous = leftoverPrevious (place);
    place.write (previous, "global.conf", "g");
    place.write (previous, "presets/Night.xml", "mine");
    ASSERT_EQ (::chmod (previous.getChildFile ("presets").getFullPathName().toRawUTF8(), 0777), 0);
    place.write (place.folders.backup, "presets/Night.xml", "older of mine");
    const auto night = pathBytes (previous.getChildFile ("presets/Night.xml"));
    localDataInstallHooks().bringing = [&] (const std::string& path) {
        if (path != "presets/Night.xml")
            return;
        // As another user would: their own file put at the name, the user's moved aside.
        ASSERT_EQ (::rename (night.c_str(), (night + ".moved").c_str()), 0);
        makeFile (night, "theirs");
        ASSERT_EQ (::lchown (night.c_str(), nobody, nobody), 0);
    };
    const auto kept = removeAbandonedStagingFolders (place.folders, false);
    localDataInstallHooks() = {};

    struct stat inBackup {};
    const bool there = ::lstat (pathBytes (place.folders.backup.getChildFile ("presets/Night.xml")).c_str(), &inBackup) == 0;
    EXPECT_FALSE (there && inBackup.st_uid == nobody) << "their file went into the backup as the user's";
    EXPECT_EQ (place.folders.backup.getChildFile ("presets/Night.xml").loadFileAsString(), "older of mine")
        << "the backup's own went before anything stood in its place";
    // The user's own stays in the previous folder, which is kept with what was put there.
    EXPECT_EQ (juce::File (night + ".moved").loadFileAsString(), "mine");
    EXPECT_EQ (kept.folder, previous);
    EXPECT_TRUE (kept.why.contains ("\"" + juce::String (night) + "\", a file that belongs to user 'nobody', put in place of what was there as it was merged"))
        << kept.why;
}

// A previous folder the backup cannot take holds the user's data still: the delete, which leaves
// it, says where it is, deleted or not.
TEST (LocalDataDelete, APreviousFolderTheBackupCannotTakeIsSaidWhereItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can make a folder as another user";
    Place place;
    const auto previous = leftoverPrevious (place);
    place.write (place.folders.settings, "global.conf", "now");
    place.write (previous, "presets/a.xml", "mine");
    makeFolder (pathBytes (place.folders.backup.getChildFile ("presets")), 0755);
    ASSERT_EQ (::chown (place.folders.backup.getChildFile ("presets").getFullPathName().toRawUTF8(), nobody, nobody), 0);

    juce::String why;
    KeptPrevious cleanedUp;
    EXPECT_TRUE (deleteLocalDataFolder (place.folders, &why, &cleanedUp)) << why;
    EXPECT_EQ (cleanedUp.folder, previous);
    EXPECT_TRUE (cleanedUp.why.contains ("another user's entry in the backup")) << cleanedUp.why;
    EXPECT_EQ (previous.getChildFile ("presets/a.xml").loadFileAsString(), "mine");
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

// What cannot be deleted (another user's folder in the settings folder) is said, and stays
// under the settings folder's own name: no name of the program's is left beside it. Where the
// settings folder is moved as it is renamed back (another process, or another user who may rename
// in the folder holding it), the delete says it is at none of its names, never that a name holds
// what it does not.
TEST (LocalDataDelete, WhatStaysIsSaidAndKeptUnderTheSettingsFoldersName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can make a folder as another user";
    enum class Move
    {
        none,
        beforeTheRenameBack,
        afterTheRenameBack
    };
    for (const auto move : { Move::none, Move::beforeTheRenameBack, Move::afterTheRenameBack })
    {
        SCOPED_TRACE ((int) move);
        Place place;
        place.write (place.folders.settings, "global.conf", "g");
        const auto theirs = place.folders.settings.getChildFile ("theirs");
        ASSERT_TRUE (theirs.createDirectory());
        place.write (theirs, "kept.txt", "k");
        ASSERT_EQ (::chown (theirs.getFullPathName().toRawUTF8(), nobody, nobody), 0);
        ASSERT_EQ (::chown (theirs.getChildFile ("kept.txt").getFullPathName().toRawUTF8(), nobody, nobody), 0);
        const auto moved = place.root.getChildFile ("moved");
        // The second rename of the settings folder's is the one back.
        int renames = 0;
        const auto moveAway = [&] (const std::string& name, Move when) {
            if (move != when || name.find (".new") == std::string::npos || ++renames > 1)
                return;
            const auto at = when == Move::beforeTheRenameBack ? place.root.getChildFile (juce::String (name)) : place.folders.settings;
            ASSERT_EQ (::rename (at.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()), 0);
        };
        fileHooks().beforeRename = [&] (const std::string& name) { moveAway (name, Move::beforeTheRenameBack); };
        fileHooks().afterRename = [&] (const std::string& name) { moveAway (name, Move::afterTheRenameBack); };
        juce::String why;
        const bool deleted = deleteLocalDataFolder (place.folders, &why);
        fileHooks().beforeRename = nullptr;
        fileHooks().afterRename = nullptr;

        EXPECT_FALSE (deleted);
        if (move == Move::none)
        {
            EXPECT_TRUE (why.startsWith ("\"" + place.folders.settings.getFullPathName() + "\" still holds \"theirs\"")) << why;
            EXPECT_EQ (Place::contents (place.folders.settings), (Contents { { "theirs/kept.txt", "k" } }));
            EXPECT_EQ (localdatatest::namesIn (place.root), juce::StringArray { place.folders.settings.getFileName() });
            continue;
        }
        EXPECT_EQ (why, "\"" + place.folders.settings.getFullPathName()
                            + "\" was moved as it was deleted, and is at none of the names the delete gave it; what stands at them was left as it is");
        EXPECT_EQ (Place::contents (moved), (Contents { { "theirs/kept.txt", "k" } }));
        EXPECT_EQ (localdatatest::namesIn (place.root), juce::StringArray { "moved" }) << "no hold file left for what is gone";
    }
}

// A settings folder that could not be removed and stays under the name it was renamed to for its
// removal (its own name was made again meanwhile, by another instance writing its settings) is
// named by every delete after, never passed over in silence.
TEST (LocalDataDelete, ALeftoverItCouldNotRemoveIsNamedByTheNextDelete)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can make a folder as another user";
    Place place;
    place.write (place.folders.settings, "global.conf", "g");
    const auto theirs = place.folders.settings.getChildFile ("theirs");
    ASSERT_TRUE (theirs.createDirectory());
    place.write (theirs, "kept.txt", "k");
    ASSERT_EQ (::chown (theirs.getFullPathName().toRawUTF8(), nobody, nobody), 0);
    ASSERT_EQ (::chown (theirs.getChildFile ("kept.txt").getFullPathName().toRawUTF8(), nobody, nobody), 0);
    const auto settingsName = place.folders.settings.getFileName().toStdString();
    bool madeAgain = false;
    fileHooks().afterRename = [&] (const std::string& name) {
        if (name == settingsName && ! std::exchange (madeAgain, true))
            place.write (place.folders.settings, "global.conf", "made again");
    };
    juce::String why;
    EXPECT_FALSE (deleteLocalDataFolder (place.folders, &why));
    fileHooks().afterRename = nullptr;
    juce::File staged;
    for (const auto& name : namesIn (place.root))
        if (name.endsWith (".new"))
            staged = place.root.getChildFile (name);
    ASSERT_NE (staged, juce::File());
    EXPECT_TRUE (why.startsWith ("\"" + staged.getFullPathName() + "\" still holds \"theirs\"")) << why;

    // The folder made again is deleted; once more made again as it is deleted, the delete says so.
    KeptPrevious cleanedUp;
    const auto& leftAlone = cleanedUp.leftAlone;
    madeAgain = false;
    fileHooks().afterRename = [&] (const std::string& name) {
        if (name == settingsName && ! std::exchange (madeAgain, true))
            place.write (place.folders.settings, "global.conf", "made again");
    };
    EXPECT_FALSE (deleteLocalDataFolder (place.folders, &why, &cleanedUp));
    fileHooks().afterRename = nullptr;
    EXPECT_EQ (why, "\"" + place.folders.settings.getFullPathName() + "\" was made again while it was deleted (by another instance writing "
                                                                    "its settings): the folder deleted is gone, and the new one stays");
    cleanedUp = {};
    EXPECT_TRUE (deleteLocalDataFolder (place.folders, &why, &cleanedUp)) << why;
    ASSERT_EQ (leftAlone.size(), 1u);
    EXPECT_TRUE (leftAlone[0].startsWith ("\"" + staged.getFullPathName() + "\" holds what an earlier import or delete could not remove"))
        << leftAlone[0];
    EXPECT_TRUE (staged.getChildFile ("theirs").isDirectory()) << "left where it is";
}

// A settings folder that is another user's link (in a folder every user may write) is not the
// user's to delete: the delete says so, naming the link and its owner, and the link stays.
TEST (LocalDataDelete, AnotherUsersLinkAtTheSettingsFolderIsNamedWithItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can make a link as another user";
    Place place;
    ASSERT_EQ (::chmod (place.root.getFullPathName().toRawUTF8(), 01777), 0);
    const auto elsewhere = place.root.getChildFile ("elsewhere");
    place.write (elsewhere, "global.conf", "g");
    ASSERT_EQ (runAsNobody ([&] { return ::symlink (elsewhere.getFullPathName().toRawUTF8(), place.folders.settings.getFullPathName().toRawUTF8()) == 0 ? 0 : 1; }), 0);

    juce::String why;
    EXPECT_FALSE (deleteLocalDataFolder (place.folders, &why));
    EXPECT_TRUE (why.startsWith ("\"" + place.folders.settings.getFullPathName() + "\" is a symbolic link that belongs to user 'nobody'")) << why;
    EXPECT_TRUE (place.folders.settings.isSymbolicLink());
    EXPECT_EQ (elsewhere.getChildFile ("global.conf").loadFileAsString(), "g");
}

// A delete removes only the settings folder it renamed for the removal. A folder of the user's
// that stands at the name it renames to, put there just before the rename (which then fails) or
// just after it (another process, which cannot be told from a swap), stays where it is, and the
// delete says the settings folder was not removed.
TEST (LocalDataDelete, OnlyTheSettingsFolderItRenamedIsRemoved)
{
    for (const bool afterTheRename : { false, true })
    {
        SCOPED_TRACE (afterTheRename ? "put there just after the rename" : "put there just before the rename");
        Place place;
        place.write (place.folders.settings, "global.conf", "g");
        const auto precious = place.root.getChildFile ("precious");
        place.write (precious, "kept.txt", "k");
        const auto moved = place.root.getChildFile ("moved");
        const auto settingsName = place.folders.settings.getFileName().toStdString();
        // The name the delete renames to: its hold file's, made before the rename.
        const auto stagedName = [&] {
            for (const auto& name : namesIn (place.root))
                if (name.endsWith (".hold"))
                    return place.root.getChildFile (name.dropLastCharacters (5) + ".new");
            return juce::File();
        };
        bool put = false;
        const auto putThere = [&] (const std::string& name) {
            if (name != settingsName || std::exchange (put, true))
                return;
            const auto staged = stagedName();
            ASSERT_NE (staged, juce::File());
            if (afterTheRename)
            {
                ASSERT_EQ (::rename (staged.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()), 0);
            }
            ASSERT_EQ (::rename (precious.getFullPathName().toRawUTF8(), staged.getFullPathName().toRawUTF8()), 0);
        };
        (afterTheRename ? fileHooks().afterRename : fileHooks().beforeRename) = putThere;
        juce::String why;
        const bool deleted = deleteLocalDataFolder (place.folders, &why);
        fileHooks().beforeRename = nullptr;
        fileHooks().afterRename = nullptr;

        EXPECT_TRUE (put);
        EXPECT_FALSE (deleted);
        EXPECT_TRUE (why.contains (afterTheRename ? "was moved or replaced as it was deleted" : "was taken meanwhile")) << why;
        EXPECT_TRUE (why.contains ("left as it is")) << why;
        juce::File standing;
        for (const auto& name : namesIn (place.root))
            if (name.endsWith (".new"))
                standing = place.root.getChildFile (name);
        EXPECT_EQ (Place::contents (standing), (Contents { { "kept.txt", "k" } })) << "left where it was put";
        EXPECT_EQ (Place::contents (afterTheRename ? moved : place.folders.settings), (Contents { { "global.conf", "g" } }));
    }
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

// A tree deeper than the descriptors a process may hold, in the previous folder and the backup
// alike, merges all the same: the merge holds none of the folders above the one it is in. Tried
// in a child process allowed 64 descriptors, on 300 levels.
TEST (LocalDataBackup, MergesATreeDeeperThanTheDescriptorsAProcessMayHold)
{
    Place place;
    const auto previous = leftoverPrevious (place);
    const auto deep = [] (const juce::File& top, const char* fileName) {
        makeFolder (top.getFullPathName().toStdString());
        int at = ::open (top.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < 300 && at >= 0; ++i)
        {
            ASSERT_TRUE (::mkdirat (at, "d", 0700) == 0 || errno == EEXIST);
            const int next = ::openat (at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close (at);
            at = next;
        }
        ASSERT_GE (at, 0);
        const int file = ::openat (at, fileName, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE (file, 0);
        ASSERT_EQ (::write (file, fileName, std::strlen (fileName)), (ssize_t) std::strlen (fileName));
        ::close (file);
        ::close (at);
    };
    deep (previous, "newer.txt");
    deep (place.folders.backup, "older.txt");

    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        const struct rlimit few { 64, 64 };
        ::_exit (::setrlimit (RLIMIT_NOFILE, &few) == 0 && removeAbandonedStagingFolders (place.folders, false).folder == juce::File() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_FALSE (previous.exists());
    auto bottom = pathBytes (place.folders.backup);
    for (int i = 0; i < 300; ++i)
        bottom += "/d";
    EXPECT_EQ (bytesOf (bottom + "/newer.txt"), "newer.txt");
    EXPECT_EQ (bytesOf (bottom + "/older.txt"), "older.txt");
}
