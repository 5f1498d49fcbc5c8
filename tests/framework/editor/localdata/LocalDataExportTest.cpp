// The export as a package of the settings folder: what it holds, how open it is, and where it is
// written.
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsFolderSwap.h"
#include "framework/editor/localdata/LocalDataExport.h"
#include "framework/editor/localdata/LocalDataHooks.h"
#include "framework/editor/localdata/LocalDataPackage.h"
#include "framework/core/support/TempHome.h"
#include "LocalDataTestPlace.h"

#include <sys/acl.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace localdatatest;
using Contents = std::map<juce::String, juce::String>;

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

    // What is no file at the destination's name stays (a pipe here; a device, a socket, a folder).
    const auto pipe = place.root.getChildFile ("pipe.zip");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (exportLocalDataPackage (place.folders, pipe).outcome, ExportOutcome::writeFailed);
    struct stat info;
    ASSERT_EQ (::lstat (pipe.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));

    // An existing package is replaced only by a complete one, and only where the user agreed to
    // replace it, while it is the file they agreed to: one put there while the package was being
    // written, or in place of the one agreed to, stays and is named.
    const auto old = place.root.getChildFile ("old.zip");
    place.write (place.root, "old.zip", "old");
    const auto agreed = agreedToReplace (old);
    struct Row
    {
        const char* what;
        bool agreedTo;
        std::function<void()> meanwhile;
        const char* said;
    };
    const Row rows[] = {
        { "none agreed to", false, {}, "was made while the package was written" },
        { "put there while it was written", false,
          [&] { old.deleteFile(), place.write (place.root, "old.zip", "old"); }, "was made while the package was written" },
        // Another file renamed over it: a file of its own while the one agreed to still stood.
        { "replaced while it was written", true,
          [&] {
              place.write (place.root, "other.zip", "old");
              ASSERT_EQ (::rename (place.root.getChildFile ("other.zip").getFullPathName().toRawUTF8(), old.getFullPathName().toRawUTF8()), 0);
          },
          "was replaced while the package was written" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        if (! row.meanwhile)
            place.write (place.root, "old.zip", "old");
        localDataExportHooks().atFolder = [&] (const std::string& prefix) {
            if (prefix.empty() && row.meanwhile)
                row.meanwhile();
        };
        const auto before = agreedToReplace (old);
        const auto refused = exportLocalDataPackage (place.folders, old, row.agreedTo ? &before : nullptr);
        localDataExportHooks().atFolder = {};
        EXPECT_EQ (refused.outcome, ExportOutcome::writeFailed);
        EXPECT_TRUE (refused.why.contains (row.said)) << refused.why;
        EXPECT_EQ (old.loadFileAsString(), "old");
    }
    const auto now = agreedToReplace (old);
    EXPECT_EQ (exportLocalDataPackage (place.folders, old, &now).outcome, ExportOutcome::exported);
    EXPECT_EQ (juce::ZipFile (old).getNumEntries(), 3);
    juce::ignoreUnused (agreed);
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
        std::function<bool (const juce::File& package)> access = {}; ///< more of the package before's access; false: not here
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
        // Its mode shows the ACL's mask (0640): the group itself reads nothing.
        { "a package one other user reads by its ACL replaced", 0755, {}, 0600, 0,
          [] (const juce::File& package) {
              acl_t acl = ::acl_from_text ("u::rw-,u:daemon:r--,g::---,m::r--,o::---");
              const bool set = acl != nullptr && ::acl_set_file (package.getFullPathName().toRawUTF8(), ACL_TYPE_ACCESS, acl) == 0;
              if (acl != nullptr)
                  ::acl_free (acl);
              return set;
          } },
        // What its group read was for that group, not for the runner's.
        { "an open package of another group replaced", 0755, {}, 0644, 0004,
          [] (const juce::File& package) {
              return ::geteuid() == 0 && ::chown (package.getFullPathName().toRawUTF8(), (uid_t) -1, 65534) == 0;
          } },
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
        if (c.access && ! c.access (zipFile))
            continue; // the access cannot be given here (another group: root alone)
        struct stat agreed {};
        const bool there = ::lstat (zipFile.getFullPathName().toRawUTF8(), &agreed) == 0;
        ASSERT_EQ (exportLocalDataPackage (place.folders, zipFile, there ? &agreed : nullptr).outcome, ExportOutcome::exported);
        struct stat info;
        ASSERT_EQ (::stat (zipFile.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 07777, (mode_t) (0600 | (c.readable & ~mask)));
    }
}

// The package is written under a temporary name the export holds: a killed export's temporary
// goes with the next export there, and so does nothing else.
TEST (LocalDataExport, AnExportLeavesNoTemporary)
{
    Place place;
    place.write (place.folders.settings, "global.conf", "mine");
    const auto killedExports = place.root.getChildFile (".out.zip.tmp-99999-1a2b");
    place.write (place.root, killedExports.getFileName(), "half a package");
    const auto someoneElses = place.root.getChildFile (".notes.txt.tmp-99999-1a2b");
    place.write (place.root, someoneElses.getFileName(), "not ours");

    ASSERT_EQ (exportLocalDataPackage (place.folders, place.root.getChildFile ("out.zip")).outcome, ExportOutcome::exported);
    EXPECT_EQ (localdatatest::namesIn (place.root), (juce::StringArray { someoneElses.getFileName(), "Velmora Labs", "out.zip" }));
}

// A package goes only where the user may keep one: never into the settings folder (the next
// export would pack it, 945, 1,980, 3,015 bytes...) or its backup, and never in the place of a
// pipe, a socket, a device or a folder, or of a link to one (the link would become a file). What
// stands there stays, and the refusal names it and says what it is.
TEST (LocalDataExport, ADestinationThatMayNotTakeAPackageIsRefusedAndNamed)
{
    const struct
    {
        const char* what;
        std::function<juce::File (Place&)> destination; ///< made as the row says
        const char* why;                                ///< the refusal's text, "%" for the destination's path
    } cases[] = {
        { "the settings folder", [] (Place& p) { return p.folders.settings.getChildFile ("backup.zip"); },
          "would lie in \"%S\", the local data itself" },
        { "a folder in the settings folder",
          [] (Place& p) {
              p.write (p.folders.settings, "sub/x.txt", "x");
              return p.folders.settings.getChildFile ("sub/backup.zip");
          },
          "would lie in \"%S\", the local data itself" },
        { "the backup",
          [] (Place& p) {
              p.write (p.folders.backup, "old.txt", "old");
              return p.folders.backup.getChildFile ("backup.zip");
          },
          "would lie in \"%B\", where imports keep" },
        { "a pipe",
          [] (Place& p) {
              EXPECT_EQ (::mkfifo (p.root.getChildFile ("out.zip").getFullPathName().toRawUTF8(), 0600), 0);
              return p.root.getChildFile ("out.zip");
          },
          "\"%\" is a pipe, not a file" },
        { "a folder",
          [] (Place& p) {
              p.write (p.root, "out.zip/kept.txt", "kept");
              return p.root.getChildFile ("out.zip");
          },
          "\"%\" is a folder, not a file" },
        { "a device", [] (Place&) { return juce::File ("/dev/null"); }, "\"%\" is a device, not a file" },
        { "a link to a device",
          [] (Place& p) {
              EXPECT_EQ (::symlink ("/dev/null", p.root.getChildFile ("out.zip").getFullPathName().toRawUTF8()), 0);
              return p.root.getChildFile ("out.zip");
          },
          "\"%\" is a link to a device, not to a file" },
        { "a folder reached through a link that anyone may swap",
          [] (Place& p) {
              EXPECT_TRUE (p.root.getChildFile ("open").createDirectory());
              EXPECT_EQ (::chmod (p.root.getChildFile ("open").getFullPathName().toRawUTF8(), 0777), 0);
              EXPECT_EQ (::symlink ("..", p.root.getChildFile ("open/out").getFullPathName().toRawUTF8()), 0);
              return p.root.getChildFile ("open/out/backup.zip");
          },
          "\"%\" is reached through \"%L\", a symbolic link" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        place.write (place.folders.settings, "global.conf", "mine");
        const auto destination = c.destination (place);
        const auto before = Place::contents (place.root);
        struct stat was, is;
        const bool existed = ::lstat (destination.getFullPathName().toRawUTF8(), &was) == 0;

        const auto result = exportLocalDataPackage (place.folders, destination);
        EXPECT_EQ (result.outcome, ExportOutcome::writeFailed);
        const auto why = juce::String (c.why)
                             .replace ("%S", place.folders.settings.getFullPathName())
                             .replace ("%B", place.folders.backup.getFullPathName())
                             .replace ("%L", place.root.getChildFile ("open/out").getFullPathName())
                             .replace ("%", destination.getFullPathName());
        EXPECT_TRUE (result.why.contains (why)) << result.why;
        EXPECT_EQ (Place::contents (place.root), before);
        EXPECT_EQ (::lstat (destination.getFullPathName().toRawUTF8(), &is) == 0, existed);
        if (existed)
        {
            EXPECT_TRUE (is.st_ino == was.st_ino && (is.st_mode & S_IFMT) == (was.st_mode & S_IFMT));
        }
    }
}

// The destination is looked at again just before the package takes its place: a pipe put there
// while the export read the settings folder stays, and the package is not left behind.
TEST (LocalDataExport, ADestinationReplacedWhileTheExportReadsIsLookedAtAgain)
{
    Place place;
    place.write (place.folders.settings, "global.conf", "mine");
    const auto destination = place.root.getChildFile ("out.zip");
    place.write (place.root, "out.zip", "an earlier package");
    localDataExportHooks().atFolder = [&] (const std::string&) {
        ::unlink (destination.getFullPathName().toRawUTF8());
        EXPECT_EQ (::mkfifo (destination.getFullPathName().toRawUTF8(), 0600), 0);
    };
    const auto result = exportLocalDataPackage (place.folders, destination);
    localDataExportHooks() = {};
    EXPECT_EQ (result.outcome, ExportOutcome::writeFailed);
    EXPECT_EQ (result.why, "\"" + destination.getFullPathName() + "\" is a pipe, not a file");
    EXPECT_EQ (localdatatest::namesIn (place.root), (juce::StringArray { "Velmora Labs", "out.zip" }));
    struct stat info;
    ASSERT_EQ (::lstat (destination.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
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

// A folder the user may not write (0555), as an ordinary user meets it: the export says which
// folder and why, and writes nothing.
TEST (LocalDataExport, AFolderTheUserMayNotWriteIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to drop to an ordinary user; as one, there is no other to try";
    Place place;
    place.write (place.folders.settings, "global.conf", "mine");
    const auto readOnly = place.root.getChildFile ("read-only");
    ASSERT_TRUE (readOnly.createDirectory());
    const auto told = place.root.getChildFile ("told.txt");
    ASSERT_TRUE (told.create());
    for (const auto& owned : { place.root, place.folders.settings, place.folders.settings.getChildFile ("global.conf"), readOnly, told })
        ASSERT_EQ (::chown (owned.getFullPathName().toRawUTF8(), nobody, nobody), 0);
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0555), 0);

    ASSERT_EQ (runAsNobody ([&] {
                   const auto result = exportLocalDataPackage (place.folders, readOnly.getChildFile ("out.zip"));
                   return told.appendText (juce::String ((int) result.outcome) + "|" + result.why) ? 0 : 1;
               }),
               0);
    EXPECT_EQ (told.loadFileAsString(), juce::String ((int) ExportOutcome::writeFailed) + "|\"" + readOnly.getFullPathName()
                                            + "\" may not be written (Permission denied)");
    EXPECT_TRUE (namesIn (readOnly).isEmpty());
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0755);
}

// A folder the user may not read (mode 0000): the export says which (the settings folder itself,
// or one in it) and the system's reason, never that there is no local data.
TEST (LocalDataExport, AFolderTheUserMayNotReadIsNamedWithTheSystemsReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to drop to an ordinary user; root reads a folder of mode 0000";
    const struct
    {
        const char* unread; // relative to the settings folder
        const char* entry; // as the result names it: empty for the settings folder itself
    } rows[] = { { ".", "" }, { "sub", "sub" } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.unread);
        Place place;
        place.write (place.folders.settings, "global.conf", "mine");
        place.write (place.folders.settings, "sub/inner.txt", "i");
        const auto told = place.root.getChildFile ("told.txt");
        ASSERT_TRUE (told.create());
        for (const auto& owned : { place.root, place.folders.settings, place.folders.settings.getChildFile ("global.conf"),
                                   place.folders.settings.getChildFile ("sub"), told })
            ASSERT_EQ (::chown (owned.getFullPathName().toRawUTF8(), nobody, nobody), 0);
        const auto unread = place.folders.settings.getChildFile (row.unread).getFullPathName();
        ASSERT_EQ (::chmod (unread.toRawUTF8(), 0000), 0);

        ASSERT_EQ (runAsNobody ([&] {
                       const auto result = exportLocalDataPackage (place.folders, place.root.getChildFile ("out.zip"));
                       return told.appendText (juce::String ((int) result.outcome) + "|" + result.entry + "|" + result.why) ? 0 : 1;
                   }),
                   0);
        ::chmod (unread.toRawUTF8(), 0755);
        EXPECT_EQ (told.loadFileAsString(), juce::String ((int) ExportOutcome::readFailed) + "|" + row.entry + "|Permission denied");
        EXPECT_FALSE (place.root.getChildFile ("out.zip").exists());
    }
}

// A full disk, as a small one of its own (a 200 KiB tmpfs) meets it, as root and as an ordinary
// user: the export says what the system said, after the package's name, and the import names the
// file or folder it could not make or write and why; the settings folder stays as it was, and
// nothing is left beside it.
TEST (LocalDataExport, AFullDiskIsToldWithTheSystemsReason)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to mount a disk of its own";
    for (const bool asNobody : { false, true })
    {
        SCOPED_TRACE (asNobody ? "as nobody" : "as root");
        Place place;
        const auto disk = place.root.getChildFile ("disk");
        ASSERT_TRUE (disk.createDirectory());
        const auto package = makeZip (place.root.getChildFile ("in.zip"), { { "global.conf", settingsText ("theirs") } });
        const auto told = place.root.getChildFile ("told.txt");
        ASSERT_TRUE (told.create());
        ASSERT_EQ (::chown (told.getFullPathName().toRawUTF8(), nobody, nobody), 0);
        const auto child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // Seen by this process alone, and gone with it.
            const auto diskPath = pathBytes (disk);
            if (::unshare (CLONE_NEWNS) != 0 || ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount ("tmpfs", diskPath.c_str(), "tmpfs", 0, "size=200k,mode=0777") != 0)
                ::_exit (125);
            if (asNobody && (::setgroups (0, nullptr) != 0 || ::setgid (nobody) != 0 || ::setuid (nobody) != 0))
                ::_exit (124);
            const auto folders = LocalDataFolders::forSettingsFolder (disk.getChildFile ("Velmora Labs"));
            makeFile (pathBytes (folders.settings) + "/global.conf", "mine");
            makeFile (pathBytes (folders.settings) + "/notes.txt", std::string (60000, 'n'));
            // Filled to the last block.
            const int filler = ::open ((diskPath + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            const std::vector<char> block (4096, 'f');
            while (filler >= 0 && ::write (filler, block.data(), block.size()) > 0)
            {
            }
            ::close (filler);

            const auto exported = exportLocalDataPackage (folders, disk.getChildFile ("e.zip"));
            const auto imported = importLocalDataPackage (folders, package);
            const bool written = told.appendText (juce::String ((int) exported.outcome) + "|" + exported.why + "\n" + juce::String ((int) imported.outcome)
                                                  + "|" + imported.why + "\n" + folders.settings.getChildFile ("global.conf").loadFileAsString()
                                                  + "|" + namesIn (disk).joinIntoString (","));
            ::_exit (written ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status));
        if (WEXITSTATUS (status) == 125)
            GTEST_SKIP() << "no disk of its own can be mounted here";
        ASSERT_EQ (WEXITSTATUS (status), 0);
        const auto lines = juce::StringArray::fromLines (told.loadFileAsString());
        ASSERT_EQ (lines.size(), 3);
        EXPECT_EQ (lines[0], juce::String ((int) ExportOutcome::writeFailed) + "|No space left on device");
        EXPECT_TRUE (lines[1].startsWith (juce::String ((int) ImportOutcome::replaceFailed) + "|\"" + disk.getFullPathName() + "/Velmora Labs.temp-"))
            << lines[1];
        EXPECT_TRUE (lines[1].endsWith ("\" could not be written (No space left on device)")
                     || lines[1].endsWith ("\" could not be made (No space left on device)"))
            << lines[1];
        EXPECT_EQ (lines[2], "mine|Velmora Labs,filler");
    }
}

// The export carries what a link leads to away, to be read elsewhere: it follows links by the rule
// of a written file, as the import follows the folder it replaces. Another user's link to a folder
// only root may read, met inside the settings folder or on its path, is left out or refuses the
// export, named with its owner; the root-only file is in no package.
TEST (LocalDataExport, ALinkTheRuleOfAWrittenFileRefusesIsLeftOutAndNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to plant another user's links";
    const std::string marker = "root-only victim";
    const auto nobodysLink = [] (const std::string& target, const std::string& at) {
        ASSERT_EQ (::symlink (target.c_str(), at.c_str()), 0) << at;
        ASSERT_EQ (::lchown (at.c_str(), nobody, nobody), 0);
    };
    const struct
    {
        const char* what;
        bool sticky;       ///< the link lies in root's folder every user may write, else in one of that user's
        bool refusedWhole; ///< the link stands in the settings folder's place, else the user's own link in it leads there
    } cases[] = {
        { "in a sticky folder every user may write, reached through the user's own link", true, false },
        { "in a folder that user owns, reached through the user's own link", false, false },
        { "in the settings folder's place", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        place.write (place.folders.settings, "global.conf", "mine");
        const auto victim = pathBytes (place.root) + "/victim";
        place.write (place.root, "victim/global.conf", marker);
        place.write (place.root, "victim/secret", marker);
        ASSERT_EQ (::chmod (victim.c_str(), 0700), 0);
        const auto there = pathBytes (place.root) + "/there";
        ASSERT_EQ (::mkdir (there.c_str(), 0755), 0);
        ASSERT_EQ (c.sticky ? ::chmod (there.c_str(), 01777) : ::chown (there.c_str(), nobody, nobody), 0);
        nobodysLink (victim, there + "/presets");
        if (c.refusedWhole)
        {
            ASSERT_TRUE (removeTree (place.folders.settings));
        }
        const auto linkedFrom = pathBytes (place.folders.settings) + (c.refusedWhole ? "" : "/presets");
        ASSERT_EQ (::symlink ((there + "/presets").c_str(), linkedFrom.c_str()), 0);
        const auto zipFile = place.root.getChildFile ("out.zip");

        const auto result = exportLocalDataPackage (place.folders, zipFile);
        if (c.refusedWhole)
        {
            EXPECT_EQ (result.outcome, ExportOutcome::readFailed);
            EXPECT_TRUE (result.why.contains ("belongs to user 'nobody'")) << result.why;
            EXPECT_FALSE (zipFile.exists());
        }
        else
        {
            ASSERT_EQ (result.outcome, ExportOutcome::exported);
            ASSERT_EQ (result.refusedLinks.size(), 1u);
            EXPECT_EQ (result.refusedLinks[0].owner, nobody);
            EXPECT_TRUE (juce::String (result.refusedLinks[0].path).endsWith ("/presets")) << result.refusedLinks[0].path;
            EXPECT_FALSE (bytesOf (pathBytes (zipFile)).find (marker) != std::string::npos) << "the victim's bytes are in the package";
        }
        EXPECT_EQ (bytesOf (victim + "/secret"), marker);
    }
}

// Another user's settings folder (a folder of theirs at its name, as a root run with that user's
// HOME meets it) is theirs to change while it is read or removed: the export and the delete refuse
// it as the import does, in the same words, and make nothing in it (no lock file of ours).
TEST (LocalDataExport, AnotherUsersSettingsFolderIsRefusedAlikeByTheExportTheDeleteAndTheImport)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to give the settings folder to another user";
    const struct
    {
        const char* what;
        /** What the operation says of the settings folder: the refusal, or what it did instead. */
        std::function<juce::String (const LocalDataFolders&, const juce::File& besides)> run;
    } operations[] = {
        { "export", [] (const LocalDataFolders& folders, const juce::File& besides)
          {
              const auto result = exportLocalDataPackage (folders, besides.getChildFile ("out.zip"));
              return result.outcome == ExportOutcome::readFailed ? result.why : "outcome " + juce::String ((int) result.outcome);
          } },
        { "delete", [] (const LocalDataFolders& folders, const juce::File&)
          {
              juce::String why;
              return deleteLocalDataFolder (folders, &why) ? juce::String ("deleted") : why;
          } },
        { "import", [] (const LocalDataFolders& folders, const juce::File& besides)
          {
              const auto result = importLocalDataPackage (folders, makeZip (besides.getChildFile ("in.zip"), { { "global.conf", "<VelmoraLabs/>" } }));
              return "\"" + result.entry + "\" " + result.why;
          } },
    };
    for (const auto& operation : operations)
    {
        SCOPED_TRACE (operation.what);
        TempHome home;
        const auto folders = LocalDataFolders::standard();
        home.write ("global.conf", "theirs");
        for (const auto& owned : { home.folder(), home.file ("global.conf") })
            ASSERT_EQ (::chown (owned.getFullPathName().toRawUTF8(), nobody, nobody), 0);

        EXPECT_EQ (operation.run (folders, home.folder().getParentDirectory()),
                   "\"" + home.folder().getFullPathName() + "\" is a folder that belongs to user 'nobody': a folder of another user's is neither used nor changed");
        EXPECT_EQ (namesIn (home.folder()), juce::StringArray ("global.conf")) << "nothing made in it";
        EXPECT_EQ (bytesOf (pathBytes (home.file ("global.conf"))), "theirs");
        EXPECT_FALSE (home.folder().getSiblingFile ("out.zip").exists());
        for (const auto& owned : { home.folder(), home.file ("global.conf") })
            ::chown (owned.getFullPathName().toRawUTF8(), 0, 0);
    }
}

// Another user's file or folder is theirs to change at any moment: met through the user's own
// link (into a folder every user may write), or inside the settings folder, it is left out of the
// package and named with its owner, so no import installs it as the user's own. What is the
// user's or root's beside it is packed. The import after it sets the settings folder aside for the
// backup: another user's file there stays where it is, named, never moved into the backup.
TEST (LocalDataExport, AnotherUsersEntryMetThroughALinkOrInTheFolderIsLeftOutAndNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to make files and folders of another user";
    const std::string marker = "NOBODYS-BYTES";
    const auto asNobody = [] (const std::string& path) { ASSERT_EQ (::lchown (path.c_str(), nobody, nobody), 0) << path; };
    const struct
    {
        const char* what;
        std::function<void (const std::string& settings, const std::string& shared)> plant;
        const char* told;
        const char* leftInPrevious = nullptr; ///< another user's file the import's previous folder keeps
    } rows[] = {
        { "the user's link to that user's folder in a shared folder", [&] (const std::string& settings, const std::string& shared)
          {
              makeFile (shared + "/presets/nobodys.xml", marker);
              asNobody (shared + "/presets/nobodys.xml");
              asNobody (shared + "/presets");
              ASSERT_EQ (::symlink ((shared + "/presets").c_str(), (settings + "/presets").c_str()), 0);
          },
          "\"presets\" leads to a folder that belongs to user 'nobody'" },
        { "that user's file in a shared folder the user's link leads to", [&] (const std::string& settings, const std::string& shared)
          {
              makeFile (shared + "/nobodys.xml", marker);
              asNobody (shared + "/nobodys.xml");
              ASSERT_EQ (::symlink (shared.c_str(), (settings + "/shared").c_str()), 0);
          },
          "\"shared/nobodys.xml\" is a file that belongs to user 'nobody'" },
        { "the user's link to that user's file", [&] (const std::string& settings, const std::string& shared)
          {
              makeFile (shared + "/nobodys.conf", marker);
              asNobody (shared + "/nobodys.conf");
              ASSERT_EQ (::symlink ((shared + "/nobodys.conf").c_str(), (settings + "/x.conf").c_str()), 0);
          },
          "\"x.conf\" leads to a file that belongs to user 'nobody'" },
        { "that user's file in a settings folder every user may write", [&] (const std::string& settings, const std::string&)
          {
              ASSERT_EQ (::chmod (settings.c_str(), 01777), 0);
              makeFile (settings + "/nobodys-note.txt", marker);
              asNobody (settings + "/nobodys-note.txt");
          },
          "\"nobodys-note.txt\" is a file that belongs to user 'nobody'", "nobodys-note.txt" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Place place;
        place.write (place.folders.settings, "global.conf", "mine");
        const auto shared = pathBytes (place.root) + "/pub";
        makeFolder (shared, 01777);
        makeFile (shared + "/roots.txt", "root's");
        row.plant (pathBytes (place.folders.settings), shared);
        const auto zipFile = place.root.getChildFile ("out.zip");

        const auto result = exportLocalDataPackage (place.folders, zipFile);
        ASSERT_EQ (result.outcome, ExportOutcome::exported) << result.why;
        EXPECT_EQ (result.othersEntries, juce::StringArray (row.told));
        EXPECT_EQ (bytesOf (pathBytes (zipFile)).find (marker), std::string::npos) << "another user's bytes are in the package";

        // What an import of it brings back is the user's alone.
        ::chmod (pathBytes (place.folders.settings).c_str(), 0755);
        const auto imported = importLocalDataPackage (place.folders, zipFile);
        for (const auto& [path, text] : Place::contents (place.folders.settings))
            EXPECT_FALSE (text.contains (marker)) << path;
        if (row.leftInPrevious == nullptr)
        {
            EXPECT_EQ (imported.outcome, ImportOutcome::imported) << imported.why;
            continue;
        }
        EXPECT_EQ (imported.outcome, ImportOutcome::backupFailed) << imported.why;
        for (const auto& [path, text] : Place::contents (place.folders.backup))
            EXPECT_FALSE (text.contains (marker)) << path;
        const auto left = juce::File (imported.entry).getChildFile (row.leftInPrevious);
        EXPECT_TRUE (imported.why.contains ("\"" + left.getFullPathName() + "\", a file that belongs to user 'nobody'")) << imported.why;
        struct stat info;
        EXPECT_TRUE (::lstat (left.getFullPathName().toRawUTF8(), &info) == 0 && info.st_uid == nobody) << "left where it was";
        EXPECT_EQ (Place::contents (place.folders.backup)["global.conf"], "mine") << "the user's own went into the backup";
    }
}
