// How a staged import takes the settings folder's place: the settings lock held for the renames
// alone, the previous folder set aside and merged into the backup after, a kill at any step
// leaving the settings folder whole and the previous data recovered, a linked settings folder
// kept a link.
#include "framework/editor/localdata/LocalDataInstall.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsFolderSwap.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/core/support/TempHome.h"
#include "framework/editor/localdata/LocalDataExport.h"
#include "framework/editor/localdata/LocalDataHooks.h"
#include "framework/editor/localdata/LocalDataImportJob.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/FileHooks.h"
#include "support/HeldByAnotherProcess.h"
#include "support/MessagePump.h"
#include "LocalDataTestPlace.h"
#include "RawZip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <poll.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using Tree = std::map<juce::String, juce::String>;

/** Everything below folder by relative path, links not followed: a folder as "dir <mode>", a
    file as "<mode> <text>", a link as "-> <target>". The settings lock's file holds no data. */
Tree treeOf (const juce::File& folder)
{
    Tree tree;
    localdatatest::forEachBelow (folder, [&tree] (const juce::String& name, const std::string& bytes, const struct stat& info) {
        if (name == settingsLockFileName)
            return;
        const auto mode = juce::String::toHexString ((int) (info.st_mode & 07777)); // hex is as good as octal to compare
        if (S_ISLNK (info.st_mode))
            tree[name] = "-> " + juce::File (juce::File::createFileWithoutCheckingPath (bytes)).getLinkedTarget().getFullPathName();
        else if (S_ISFIFO (info.st_mode))
            tree[name] = "pipe " + mode;
        else if (S_ISDIR (info.st_mode))
            tree[name] = "dir " + mode;
        else
            tree[name] = mode + " " + juce::String (localdatatest::bytesOf (bytes));
    });
    return tree;
}

juce::String modeText (int mode) { return juce::String::toHexString (mode); }

void write (const juce::File& folder, const juce::String& path, const juce::String& text, int mode = 0644)
{
    const auto file = childOf (folder, path);
    createFolderTree (file.getParentDirectory());
    file.replaceWithText (text);
    ::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode);
}

using localdatatest::makeZip;

/** Names beside folder left by imports (".temp-"), whatever they are. */
juce::StringArray leftoversBeside (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& name : localdatatest::namesIn (folder.getParentDirectory()))
        if (name.startsWith (folder.getFileName() + ".temp"))
            names.add (name);
    return names;
}

/** Tries the settings lock's file as another process that asked for the lock would: on a
    descriptor of its own (a lock of a descriptor of its own conflicts as another process's does),
    kept on the file it first found, which the import holds even once it has been renamed away
    with the previous folder. */
struct LockProbe
{
    ~LockProbe()
    {
        if (fd >= 0)
            ::close (fd);
    }
    /** Whether the lock could be taken now; it is let go at once. */
    bool isFree()
    {
        if (fd < 0)
            fd = ::open (getMakerDataFile (settingsLockFileName).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const bool free = ::flock (fd, LOCK_EX | LOCK_NB) == 0;
        if (free)
            ::flock (fd, LOCK_UN);
        return free;
    }
    int fd = -1;
};

/** A settings folder (the maker's, in a home of its own, so the settings lock is its own) with
    the install's test hooks reset around each test. */
struct Place
{
    Place()
    {
        folders = LocalDataFolders::forSettingsFolder (home.folder());
        localDataInstallHooks() = {};
    }
    ~Place() { localDataInstallHooks() = {}; }

    juce::File zip (const std::vector<std::pair<juce::String, juce::String>>& entries, const juce::String& name = "in.zip") const
    {
        return makeZip (home.folder().getSiblingFile (name), entries);
    }

    TempHome home;
    LocalDataFolders folders;
};

/** Whether the child has ended (a zombie not yet waited for included). */
bool processHasEnded (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('Z');
}

/** An import killed (SIGKILL, as a crash or the user ends it) the first time its install reaches
    a step, optionally without the exchange: whether it got there. */
bool importKilledAt (const LocalDataFolders& folders, const juce::File& zip, InstallStep at, bool withoutExchange = false)
{
    const auto child = ::fork();
    if (child == 0)
    {
        localDataInstallHooks().withoutExchange = withoutExchange;
        localDataInstallHooks().atStep = [at] (InstallStep step) {
            if (step == at)
                ::kill (::getpid(), SIGKILL);
        };
        importLocalDataPackage (folders, zip);
        ::_exit (0);
    }
    int status = 0;
    return ::waitpid (child, &status, 0) == child && WIFSIGNALED (status);
}

/** An import in a child process that stops at the first time its install reaches a step, until
    it is let go on or killed. */
struct PausedImport
{
    /** Of the settings folder of folders, under names of its own. */
    PausedImport (const LocalDataFolders& sharing, const juce::File& zip, InstallStep at)
    {
        const auto folders = LocalDataFolders::forSettingsFolder (sharing.settings);
        int toChild[2], fromChild[2];
        if (::pipe (toChild) != 0 || ::pipe (fromChild) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            ::close (toChild[1]);
            ::close (fromChild[0]);
            bool paused = false;
            localDataInstallHooks().atStep = [&] (InstallStep step) {
                if (step != at || std::exchange (paused, true))
                    return;
                char c = 'p';
                if (::write (fromChild[1], &c, 1) == 1)
                    (void) ! ::read (toChild[0], &c, 1); // until let go on or killed
            };
            ::_exit (importLocalDataPackage (folders, zip).outcome == ImportOutcome::imported ? 0 : 1);
        }
        ::close (toChild[0]);
        ::close (fromChild[1]);
        go = toChild[1];
        char c;
        reached = pid > 0 && ::read (fromChild[0], &c, 1) == 1;
        ::close (fromChild[0]);
    }
    ~PausedImport()
    {
        if (pid > 0)
            kill();
    }
    /** Lets it go on to its end; whether it said "imported". */
    bool finish()
    {
        // Written, not closed: another child forked meanwhile holds this end too.
        const char c = 'g';
        (void) ! ::write (go, &c, 1);
        ::close (std::exchange (go, -1));
        int status = 0;
        const bool ended = ::waitpid (std::exchange (pid, -1), &status, 0) > 0;
        return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
    void kill()
    {
        ::kill (pid, SIGKILL);
        ::waitpid (std::exchange (pid, -1), nullptr, 0);
        ::close (std::exchange (go, -1));
    }
    pid_t pid = -1;
    int go = -1;
    bool reached = false;
};

/** Renames every name beside folder of the import whose id holds "-<pid>-" to the id
    "<name>.temp-<newId>", keeping each suffix. */
void renameImportId (const juce::File& folder, pid_t pid, const juce::String& newId)
{
    const auto stem = folder.getFileName() + ".temp-";
    for (const auto& name : localdatatest::namesIn (folder.getParentDirectory()))
    {
        if (! name.startsWith (stem + juce::String (pid) + "-"))
            continue;
        const auto suffix = name.fromLastOccurrenceOf (".", true, false);
        ASSERT_TRUE (folder.getSiblingFile (name).moveFileTo (folder.getSiblingFile (stem + newId + suffix))) << name;
    }
}

/** Waits for a flag that another thread sets, with a bound far above any run. */
struct Signal
{
    void set()
    {
        const std::lock_guard<std::mutex> guard (lock);
        done = true;
        changed.notify_all();
    }
    bool wait (int ms = 60000)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::milliseconds (ms), [this] { return done; });
    }
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
};
} // namespace

// Another process holds the settings lock: nothing is installed until it lets go, and then the
// import is.
TEST (LocalDataInstall, TheInstallWaitsForTheSettingsLockOfAnotherProcess)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    write (place.folders.settings, settingsLockFileName, "");
    StagedLocalData staged (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
    ASSERT_EQ (staged.getResult().outcome, ImportOutcome::imported);

    kestrum::test::HeldByAnotherProcess otherInstance (getMakerDataFile (settingsLockFileName).getFullPathName().toStdString());
    ASSERT_TRUE (otherInstance.holding);
    Signal waitingOrDone;
    std::atomic<bool> waited { false }, done { false };
    localDataInstallHooks().atStep = [&] (InstallStep step) {
        if (step == InstallStep::waitingForLock && ! waited.exchange (true))
            waitingOrDone.set();
    };
    ImportResult installed;
    std::thread installer ([&] {
        installed = staged.install();
        done = true;
        waitingOrDone.set();
    });
    waitingOrDone.wait();
    EXPECT_FALSE (done) << "installed while another process held the settings lock";
    EXPECT_TRUE (waited);
    EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", "1a4 mine" } }));

    EXPECT_TRUE (otherInstance.letGo());
    installer.join();
    EXPECT_EQ (installed.outcome, ImportOutcome::imported);
    EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", "1a4 <VelmoraLabs/>" } }));
    EXPECT_EQ (treeOf (place.folders.backup), (Tree { { "global.conf", "1a4 mine" } }));
}

// The plug-in goes while the import waits for another process's settings lock: the import stops,
// everything as it was.
TEST (LocalDataInstall, AnImportWaitingForTheLockStopsWhenThePlugInGoes)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    write (place.folders.settings, settingsLockFileName, "");
    kestrum::test::HeldByAnotherProcess otherInstance (getMakerDataFile (settingsLockFileName).getFullPathName().toStdString(), O_RDONLY,
                                                       30000);
    ASSERT_TRUE (otherInstance.holding);

    Signal waiting;
    localDataInstallHooks().atStep = [&] (InstallStep step) {
        if (step == InstallStep::waitingForLock)
            waiting.set();
    };
    ImportResult result;
    ASSERT_TRUE (BackgroundJobs::start ("test import", [&] {
        result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
    }));
    EXPECT_TRUE (waiting.wait (30000)) << "the import never looked again while it waited";
    BackgroundJobs::stopAll();
    EXPECT_TRUE (otherInstance.letGo()) << "the plug-in's going waited for the other process";
    EXPECT_EQ (result.outcome, ImportOutcome::stopped);
    EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", "1a4 mine" } }));
    EXPECT_FALSE (place.folders.backup.exists());
    EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
}

// Another process could take the settings lock at every moment of the backup and of the clean-up
// of a killed import's previous folder, however many folders they hold; only the renames hold it.
TEST (LocalDataInstall, TheLockIsFreeWhileTheBackupAndTheCleanUpWork)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    for (int i = 0; i < 30; ++i)
    {
        write (place.folders.settings, "f" + juce::String (i) + "/a.txt", "now " + juce::String (i));
        write (place.folders.backup, "f" + juce::String (i) + "/a.txt", "before " + juce::String (i));
    }
    // A killed import's previous folder that nobody holds any more.
    const auto killed = SwapNames::fresh (place.folders.settings);
    write (killed.previous, "older.txt", "older");
    ASSERT_TRUE (killed.hold.create());

    std::map<InstallStep, std::vector<bool>> lockFree;
    LockProbe otherProcess;
    localDataInstallHooks().atStep = [&] (InstallStep step) { lockFree[step].push_back (otherProcess.isFree()); };
    ASSERT_EQ (importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } })).outcome, ImportOutcome::imported);

    EXPECT_EQ (lockFree[InstallStep::locked], std::vector<bool> { false }) << "the probe sees a held lock";
    EXPECT_EQ (lockFree[InstallStep::installed], std::vector<bool> { false });
    EXPECT_EQ (lockFree[InstallStep::mergedEntry], std::vector<bool> (1 + 31, true)) << "the killed import's one entry, then this import's 31";
    EXPECT_EQ (lockFree[InstallStep::backedUp], (std::vector<bool> { true, true }));

    const auto backup = treeOf (place.folders.backup);
    EXPECT_EQ (backup.at ("older.txt"), "1a4 older");
    EXPECT_EQ (backup.at ("f7/a.txt"), "1a4 now 7");
    EXPECT_EQ (backup.at ("global.conf"), "1a4 mine");
    EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
}

// A kill at any step leaves the settings folder whole, old or new (missing only between the two
// renames where there is no exchanging rename, and put back at the next start), and the next
// start and clean-up leave the previous data in the settings folder or in the backup, and no
// leftover.
TEST (LocalDataInstall, AKillAtAnyStepLeavesTheFolderWholeAndThePreviousDataRecovered)
{
    enum class Left
    {
        previous,
        imported,
        missing
    };
    struct Case
    {
        InstallStep step;
        bool withoutExchange;
        Left right;
    };
    const std::vector<Case> cases {
        { InstallStep::locked, false, Left::previous },        { InstallStep::exchanged, false, Left::imported },
        { InstallStep::installed, false, Left::imported },     { InstallStep::unlocked, false, Left::imported },
        { InstallStep::mergedEntry, false, Left::imported },   { InstallStep::backedUp, false, Left::imported },
        { InstallStep::locked, true, Left::previous },         { InstallStep::setAside, true, Left::missing },
        { InstallStep::installed, true, Left::imported },      { InstallStep::mergedEntry, true, Left::imported },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("step " + std::to_string ((int) c.step) + (c.withoutExchange ? " without exchange" : ""));
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        write (place.folders.settings, "private/key.conf", "secret", 0600);
        ::chmod (place.folders.settings.getChildFile ("private").getFullPathName().toRawUTF8(), 0700);
        place.folders.settings.getChildFile ("empty").createDirectory();
        write (place.folders.backup, "older.txt", "older");
        const auto previous = treeOf (place.folders.settings);
        const auto zip = place.zip ({ { "global.conf", "<VelmoraLabs/>" } });
        const Tree imported { { "global.conf", "1a4 <VelmoraLabs/>" } };

        ASSERT_TRUE (importKilledAt (place.folders, zip, c.step, c.withoutExchange)) << "the import never reached the step";

        switch (c.right)
        {
            case Left::previous: EXPECT_EQ (treeOf (place.folders.settings), previous); break;
            case Left::imported: EXPECT_EQ (treeOf (place.folders.settings), imported); break;
            case Left::missing: EXPECT_FALSE (place.folders.settings.exists()); break;
        }

        // The next start, then the next export.
        ASSERT_TRUE (ensureMakerDataFolder());
        exportLocalDataPackage (place.folders, place.home.folder().getSiblingFile ("out.zip"));
        EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
        auto backedUp = previous;
        backedUp["older.txt"] = "1a4 older";
        if (c.right == Left::imported)
        {
            EXPECT_EQ (treeOf (place.folders.settings), imported);
            EXPECT_EQ (treeOf (place.folders.backup), backedUp);
        }
        else
        {
            EXPECT_EQ (treeOf (place.folders.settings), previous);
            EXPECT_EQ (treeOf (place.folders.backup), (Tree { { "older.txt", "1a4 older" } }));
        }
    }
}

// The backup is the union of every import's previous folders with their permission bits, empty
// folders too; the newer entry replaces an older one of another kind.
TEST (LocalDataInstall, TheBackupMergesPreviousFoldersAsTheyWere)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> backupHeld, settingsHeld;
        Tree backup;
        bool backupIsALink = false;
    };
    const auto folderOf = [] (const juce::String& name) {
        return [name] (const juce::File& f) { write (f, name + "/inner.txt", "in a folder"); };
    };
    const std::vector<Case> cases {
        { "a folder that is now a file", folderOf ("notes"), [] (const juce::File& f) { write (f, "notes", "a file"); },
          { { "notes", "1a4 a file" } } },
        { "a file that is now a folder", [] (const juce::File& f) { write (f, "notes", "a file"); }, folderOf ("notes"),
          { { "notes", "dir 1ed" }, { "notes/inner.txt", "1a4 in a folder" } } },
        { "a link that is now a folder",
          [] (const juce::File& f) {
              f.createDirectory();
              ::symlink ("/nowhere", f.getChildFile ("notes").getFullPathName().toRawUTF8());
          },
          folderOf ("notes"), { { "notes", "dir 1ed" }, { "notes/inner.txt", "1a4 in a folder" } } },
        { "private files stay private, read-only ones read-only, empty folders stay",
          [] (const juce::File& f) { write (f, "keep/old.txt", "kept"); },
          [] (const juce::File& f) {
              write (f, "keep/secret.conf", "s", 0600);
              write (f, "keep/fixed.txt", "r", 0444);
              ::chmod (f.getChildFile ("keep").getFullPathName().toRawUTF8(), 0700);
              f.getChildFile ("empty").createDirectory();
          },
          { { "keep", "dir " + modeText (0700) },
            { "keep/old.txt", "1a4 kept" },
            { "keep/secret.conf", modeText (0600) + " s" },
            { "keep/fixed.txt", modeText (0444) + " r" },
            { "empty", "dir 1ed" } } },
        // As the rename of a whole folder into a first backup keeps them.
        { "pipes stay, at the top and in a folder merged",
          [] (const juce::File& f) { write (f, "sub/old.txt", "kept"); },
          [] (const juce::File& f) {
              write (f, "sub/new.txt", "new");
              ASSERT_EQ (::mkfifo (f.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600), 0);
              ASSERT_EQ (::mkfifo (f.getChildFile ("sub/pipe").getFullPathName().toRawUTF8(), 0640), 0);
          },
          { { "sub", "dir 1ed" },
            { "sub/old.txt", "1a4 kept" },
            { "sub/new.txt", "1a4 new" },
            { "pipe", "pipe " + modeText (0600) },
            { "sub/pipe", "pipe " + modeText (0640) } } },
        { "a backup folder kept elsewhere through a link stays a link",
          [] (const juce::File& f) {
              const auto elsewhere = f.getSiblingFile ("kept backup");
              write (elsewhere, "old.txt", "kept");
              elsewhere.createSymbolicLink (f, true);
          },
          [] (const juce::File&) {}, { { "old.txt", "1a4 kept" } }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        c.backupHeld (place.folders.backup);
        write (place.folders.backup, "union.txt", "from an earlier import");
        c.settingsHeld (place.folders.settings);
        write (place.folders.settings, "global.conf", "mine");
        ::chmod (place.folders.settings.getFullPathName().toRawUTF8(), 0700);

        ASSERT_EQ (importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } })).outcome,
                   ImportOutcome::imported);
        auto expected = c.backup;
        expected["union.txt"] = "1a4 from an earlier import";
        expected["global.conf"] = "1a4 mine";
        EXPECT_EQ (treeOf (place.folders.backup), expected);
        EXPECT_EQ (place.folders.backup.isSymbolicLink(), c.backupIsALink);
        struct stat info;
        ASSERT_EQ (::stat (place.folders.backup.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 07777, 0700u) << "the backup folder takes the settings folder's mode";
        ASSERT_EQ (::stat (place.folders.settings.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 07777, 0700u) << "the settings folder keeps its mode";
    }
}

// The merge walks the previous folder and the backup down by name and back up through "..": a
// folder of the previous data moved away while the merge is inside it stops the merge, and no
// folder is given bits that are not its own: the folder the moved one now lies in keeps its mode,
// and the backup folder, opened up while it was filled, gets its own back.
TEST (LocalDataInstall, AFolderMovedAwayDuringTheBackupStopsItAndEveryFolderKeepsItsMode)
{
    Place place;
    const auto root = place.folders.settings.getParentDirectory();
    ::chmod (root.getFullPathName().toRawUTF8(), 0755);
    // Where the previous data holds a file the backup holds a folder, which the merge removes from
    // inside "sub".
    write (place.folders.backup, "sub/x/inner.txt", "older");
    write (place.folders.settings, "sub/x", "newer");
    write (place.folders.settings, "global.conf", "mine");
    ::chmod (place.folders.settings.getFullPathName().toRawUTF8(), 0700);
    ::chmod (place.folders.backup.getFullPathName().toRawUTF8(), 0500);
    const auto moved = root.getChildFile ("moved");
    int moves = 0;
    fileHooks().removing = [&] (const std::string& name) {
        if (name != "x" || moves++ > 0)
            return;
        for (const auto& leftover : leftoversBeside (place.folders.settings))
        {
            if (leftover.endsWith (".previous"))
            {
                ASSERT_EQ (::rename (pathBytes (root.getChildFile (leftover).getChildFile ("sub")).c_str(), pathBytes (moved).c_str()), 0);
            }
        }
    };
    const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
    fileHooks().removing = nullptr;

    EXPECT_EQ (moves, 1);
    EXPECT_EQ (result.outcome, ImportOutcome::backupFailed);
    struct stat info;
    ASSERT_EQ (::stat (root.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0755u) << "the folder the moved one lies in now";
    ASSERT_EQ (::stat (place.folders.backup.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0500u) << "the backup folder";
    ::chmod (place.folders.backup.getFullPathName().toRawUTF8(), 0700);
}

// A settings folder kept elsewhere through a link stays a link, and its target receives the
// import; the backup stays beside the link. The target may lie on another file system, where the
// backup is a copy. A pipe comes into a first backup as into a merged one, renamed or made anew.
TEST (LocalDataInstall, ALinkedSettingsFolderStaysALinkAndItsTargetIsReplaced)
{
    struct Case
    {
        const char* what;
        bool elsewhere;
        bool withoutExchange;
    };
    for (const auto& c : { Case { "beside", false, false }, Case { "beside, without an exchanging rename", false, true },
                           Case { "on another file system", true, false } })
    {
        SCOPED_TRACE (c.what);
        Place place;
        const auto dotfiles = c.elsewhere ? juce::File ("/dev/shm").getNonexistentChildFile ("dotfiles", "") : place.home.folder().getSiblingFile ("dotfiles");
        if (c.elsewhere && ! juce::File ("/dev/shm").isDirectory())
            continue;
        const auto target = dotfiles.getChildFile ("kept settings");
        write (target, "global.conf", "mine");
        write (target, "private/key.conf", "secret", 0600);
        ASSERT_EQ (::mkfifo (target.getChildFile ("private/pipe").getFullPathName().toRawUTF8(), 0600), 0);
        const auto previous = treeOf (target);
        createFolderTree (place.folders.settings.getParentDirectory());
        ASSERT_TRUE (target.createSymbolicLink (place.folders.settings, true));
        place.folders = LocalDataFolders::forSettingsFolder (place.folders.settings);
        localDataInstallHooks().withoutExchange = c.withoutExchange;

        EXPECT_EQ (importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } })).outcome,
                   ImportOutcome::imported);
        EXPECT_TRUE (place.folders.settings.isSymbolicLink());
        EXPECT_EQ (place.folders.settings.getLinkedTarget(), target);
        EXPECT_EQ (treeOf (target), (Tree { { "global.conf", "1a4 <VelmoraLabs/>" } }));
        EXPECT_EQ (treeOf (place.folders.backup), previous);
        EXPECT_TRUE (leftoversBeside (target).isEmpty()) << leftoversBeside (target).joinIntoString (", ");
        removeTree (dotfiles);
    }
}

/** The child's end, waited for at most a minute: a child that waits for ever fails the test
    instead of holding it; false (the child killed) when it had not ended by then. */
bool childEnds (pid_t child, int& status)
{
    for (int i = 0; i < 6000 && ! processHasEnded (child); ++i)
        ::usleep (10000);
    if (! processHasEnded (child))
        ::kill (child, SIGKILL);
    return ::waitpid (child, &status, 0) == child && WIFEXITED (status);
}

// Between the two renames of a system without an exchanging rename, another process that needs
// the settings folder takes the settings lock first, as every read and write does, and its hold
// finds the import's hold of the lock (whose file went aside with the folder): it never makes a
// new, empty folder in its place. Off the message thread it waits, says so, and reads the import's
// data once its second rename is done, or gives up at the lock's limit as for any other process's
// hold; on the message thread it never waits (a frozen editor freezes the host's mix). A pipe put
// at the lock file's name in the folder set aside is never waited on either.
TEST (LocalDataInstall, AnotherProcessWaitsForTheSecondRenameAsForTheSettingsLock)
{
    enum class Waiter { offMessageThread, messageThread };
    enum class Import { goesOn, staysStopped };
    struct Case
    {
        const char* what;
        Waiter waiter;
        Import import;
        bool pipeAtTheLock;
        const char* told; // what the waiter tells, in order: 'w' waiting, 'g' gave up
    };
    for (const auto& c : { Case { "off the message thread", Waiter::offMessageThread, Import::goesOn, false, "w" },
                           Case { "off the message thread, a pipe at the lock file's name", Waiter::offMessageThread, Import::goesOn, true, "w" },
                           Case { "off the message thread, the import stays stopped", Waiter::offMessageThread, Import::staysStopped, false, "wg" },
                           Case { "on the message thread", Waiter::messageThread, Import::staysStopped, false, "" } })
    {
        SCOPED_TRACE (c.what);
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        write (place.folders.settings, settingsLockFileName, "");
        localDataInstallHooks().withoutExchange = true;

        pid_t child = -1;
        int status = -1;
        std::string told;
        localDataInstallHooks().atStep = [&] (InstallStep step) {
            if (step != InstallStep::setAside)
                return;
            if (c.pipeAtTheLock)
            {
                for (const auto& name : leftoversBeside (place.folders.settings))
                {
                    if (! name.endsWith (".previous"))
                        continue;
                    const auto lock = place.folders.settings.getSiblingFile (name).getChildFile (settingsLockFileName);
                    ASSERT_EQ (::unlink (lock.getFullPathName().toRawUTF8()), 0);
                    ASSERT_EQ (::mkfifo (lock.getFullPathName().toRawUTF8(), 0600), 0);
                }
            }
            int tells[2];
            ASSERT_EQ (::pipe2 (tells, O_CLOEXEC), 0);
            child = ::fork();
            if (child == 0)
            {
                ::close (tells[0]);
                static int tellsTo = -1;
                tellsTo = tells[1];
                setSettingsLockWaitReporter ([] (void*, const char*, int gaveUpAfter) {
                    const char said = gaveUpAfter == 0 ? 'w' : 'g';
                    [[maybe_unused]] const auto n = ::write (tellsTo, &said, 1);
                }, nullptr);
                // What every instance does before it reads or writes a settings file: the
                // process's own lock is the import's, held as it was forked.
                const auto readsTheFolder = [&] {
                    const SettingsFolderLock instances;
                    const ScopedSettingsLock lock (instances);
                    if (c.import == Import::goesOn)
                        return ensureMakerDataFolder() && getMakerDataFile ("global.conf").loadFileAsString() == "<VelmoraLabs/>";
                    const bool refused = instances.lockFileRefused() && instances.lockFileBusy() == (c.waiter == Waiter::messageThread);
                    return refused && ! ensureMakerDataFolder() && ! place.folders.settings.exists();
                };
                bool ok = false;
                if (c.waiter == Waiter::messageThread)
                {
                    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
                    ok = readsTheFolder();
                }
                else
                {
                    // A thread of its own: the test's main thread, forked, may be the message thread.
                    std::thread other ([&] { ok = readsTheFolder(); });
                    other.join();
                }
                ::_exit (ok ? 0 : 1);
            }
            ::close (tells[1]);
            // The import goes on once the other process says it waits; a stopped one, once that
            // process has ended, having given up or never waited.
            // Each word within a minute at most: a child that waits for the import for ever
            // says nothing, and fails the test instead of holding it.
            const auto readTold = [&] (size_t upTo) {
                struct pollfd said { tells[0], POLLIN, 0 };
                for (char word = 0; told.size() < upTo && ::poll (&said, 1, 60000) == 1 && ::read (tells[0], &word, 1) == 1;)
                    told += word;
            };
            if (c.import == Import::staysStopped)
            {
                childEnds (child, status);
                readTold (SIZE_MAX);
            }
            else
            {
                readTold (std::strlen (c.told));
            }
            ::close (tells[0]);
        };

        EXPECT_EQ (importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } })).outcome, ImportOutcome::imported);
        localDataInstallHooks() = {};
        ASSERT_GT (child, 0);
        if (status == -1)
            childEnds (child, status);
        EXPECT_EQ (told, c.told) << "what the other process said of its wait";
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
            << "the other process found no settings folder, or an empty one, or made one in its place, or waited where it may not";
        EXPECT_EQ (treeOf (place.folders.backup).at ("global.conf"), "1a4 mine");
        EXPECT_EQ (treeOf (place.folders.settings).at ("global.conf"), "1a4 <VelmoraLabs/>");
    }
}

// A folder set aside whose hold no import could hold (a pipe at its name) is no running import's:
// a hold of the settings lock takes it at once, the settings folder is made beside it, and the
// folder set aside stays where it is, as every import and export then names it.
TEST (LocalDataInstall, ASetAsideFolderNoImportCouldHoldHoldsNothingUp)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    const auto previous = place.folders.settings.getSiblingFile (place.folders.settings.getFileName() + ".temp-4242-abc.previous");
    ASSERT_EQ (::rename (place.folders.settings.getFullPathName().toRawUTF8(), previous.getFullPathName().toRawUTF8()), 0);
    const auto hold = place.folders.settings.getSiblingFile (place.folders.settings.getFileName() + ".temp-4242-abc.hold");
    ASSERT_EQ (::mkfifo (hold.getFullPathName().toRawUTF8(), 0600), 0);

    bool held = false;
    std::thread other ([&] {
        const SettingsFolderLock instances;
        const ScopedSettingsLock lock (instances);
        held = instances.holdsFolderLock() && ! instances.lockFileRefused();
    });
    other.join();
    EXPECT_TRUE (held) << "waited for, or refused, as an import that runs";
    EXPECT_TRUE (place.folders.settings.isDirectory());
    EXPECT_EQ (treeOf (previous), (Tree { { "global.conf", "1a4 mine" } }));
}

// Imports that overlap, in two processes, leave the backup as if they had run one after another
// in the order they were installed, and so do the leftovers of killed imports, whatever their
// names: the backup holds the newest previous data. Import A installs and stops before its backup;
// the user edits a file of what A installed; import B installs.
TEST (LocalDataInstall, TheBackupEndsAsIfOverlappingImportsHadRunInTurn)
{
    struct Case
    {
        const char* what;
        std::function<void (Place&, PausedImport& a, const juce::File& zipB)> run;
    };
    const std::vector<Case> cases {
        { "B merges whole while A waits, then A goes on",
          [] (Place& place, PausedImport& a, const juce::File& zipB) {
              EXPECT_EQ (importLocalDataPackage (LocalDataFolders::forSettingsFolder (place.folders.settings), zipB).outcome,
                         ImportOutcome::imported);
              EXPECT_TRUE (a.finish());
          } },
        { "A goes on while B waits before its backup",
          [] (Place& place, PausedImport& a, const juce::File& zipB) {
              PausedImport b (place.folders, zipB, InstallStep::unlocked);
              ASSERT_TRUE (b.reached);
              EXPECT_TRUE (a.finish());
              EXPECT_TRUE (b.finish());
          } },
        { "both killed before their backups, B's leftover listed first",
          [] (Place& place, PausedImport& a, const juce::File& zipB) {
              PausedImport b (place.folders, zipB, InstallStep::unlocked);
              ASSERT_TRUE (b.reached);
              const auto pidA = a.pid, pidB = b.pid;
              a.kill();
              b.kill();
              renameImportId (place.folders.settings, pidB, "1-1");
              renameImportId (place.folders.settings, pidA, "2-2");
              exportLocalDataPackage (place.folders, place.home.folder().getSiblingFile ("out.zip"));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        write (place.folders.settings, "notes.txt", "before A");
        write (place.folders.backup, "notes.txt", "long before");
        write (place.folders.backup, "older.txt", "older");
        const auto zipA = place.zip ({ { "global.conf", "<VelmoraLabs/>" }, { "notes.txt", "A's" } }, "a.zip");
        const auto zipB = place.zip ({ { "global.conf", "<VelmoraLabs/>" }, { "notes.txt", "B's" } }, "b.zip");

        PausedImport a (place.folders, zipA, InstallStep::unlocked);
        ASSERT_TRUE (a.reached);
        write (place.folders.settings, "notes.txt", "A's, edited");
        c.run (place, a, zipB);

        EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", "1a4 <VelmoraLabs/>" }, { "notes.txt", "1a4 B's" } }));
        EXPECT_EQ (treeOf (place.folders.backup), (Tree { { "global.conf", "1a4 <VelmoraLabs/>" },
                                                          { "notes.txt", "1a4 A's, edited" },
                                                          { "older.txt", "1a4 older" } }));
        EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
    }
}

// A previous folder older than what the backup holds (an earlier build's leftover, whose order is
// not known) only adds what the backup lacks.
TEST (LocalDataInstall, AnOlderLeftoverOnlyAddsWhatTheBackupLacks)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    write (place.folders.settings, "notes.txt", "newer");
    ASSERT_EQ (importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } })).outcome, ImportOutcome::imported);

    const auto leftover = SwapNames::fresh (place.folders.settings);
    write (leftover.previous, "notes.txt", "older");
    write (leftover.previous, "only there.txt", "added");
    ASSERT_TRUE (leftover.hold.create());
    exportLocalDataPackage (place.folders, place.home.folder().getSiblingFile ("out.zip"));

    EXPECT_EQ (treeOf (place.folders.backup),
               (Tree { { "global.conf", "1a4 mine" }, { "notes.txt", "1a4 newer" }, { "only there.txt", "1a4 added" } }));
    EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
}

// The exchanged previous folder cannot take its name: the import says where the previous data
// is kept, and the next export puts it into the backup.
TEST (LocalDataInstall, APreviousFolderThatCannotBeNamedIsReportedAndBackedUpLater)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    const auto names = SwapNames::ofStaged (place.folders.staging);
    localDataInstallHooks().atStep = [&] (InstallStep step) {
        if (step == InstallStep::exchanged)
            write (names.previous, "in the way.txt", "x"); // a folder that is not empty: no rename replaces it
    };
    const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
    localDataInstallHooks() = {};
    EXPECT_EQ (result.outcome, ImportOutcome::backupFailed);
    EXPECT_EQ (result.entry, place.folders.staging.getFullPathName());
    EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", "1a4 <VelmoraLabs/>" } }));
    EXPECT_EQ (treeOf (place.folders.staging), (Tree { { "global.conf", "1a4 mine" } }));

    ASSERT_TRUE (removeTree (names.previous));
    exportLocalDataPackage (place.folders, place.home.folder().getSiblingFile ("out.zip"));
    EXPECT_EQ (treeOf (place.folders.backup), (Tree { { "global.conf", "1a4 mine" } }));
    EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
}

// An import that puts another folder in the settings folder's place while an export reads it:
// the export walks the folder that is there now, and the package is of it alone.
TEST (LocalDataInstall, AnExportWalksAgainAFolderReplacedMeanwhile)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    for (int i = 0; i < 5; ++i)
        write (place.folders.settings, "mine/" + juce::String (i) + ".txt", "mine");
    StagedLocalData staged (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" }, { "theirs.txt", "theirs" } }));
    ASSERT_EQ (staged.getResult().outcome, ImportOutcome::imported);

    int walks = 0;
    localDataExportHooks().atFolder = [&] (const std::string& prefix) {
        if (prefix.empty() && walks++ == 0)
        {
            EXPECT_EQ (staged.install().outcome, ImportOutcome::imported);
        }
    };
    const auto zipFile = place.home.folder().getSiblingFile ("out.zip");
    const auto exported = exportLocalDataPackage (place.folders, zipFile);
    localDataExportHooks() = {};
    ASSERT_EQ (exported.outcome, ExportOutcome::exported);
    EXPECT_EQ (walks, 2);

    juce::ZipFile zip (zipFile);
    juce::StringArray entries;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        entries.add (zip.getEntry (i)->filename);
    EXPECT_EQ (entries, (juce::StringArray { "./", "global.conf", "theirs.txt" }));

    // A folder replaced during every walk is busy: nothing is written, not even half of it.
    write (place.home.folder().getSiblingFile ("other"), "global.conf", "other");
    localDataExportHooks().atFolder = [&] (const std::string& prefix) {
        if (prefix.empty())
        {
            ASSERT_EQ (::renameat2 (AT_FDCWD, place.folders.settings.getFullPathName().toRawUTF8(), AT_FDCWD,
                                    place.home.folder().getSiblingFile ("other").getFullPathName().toRawUTF8(), RENAME_EXCHANGE),
                       0);
        }
    };
    const auto busy = exportLocalDataPackage (place.folders, zipFile);
    localDataExportHooks() = {};
    EXPECT_EQ (busy.outcome, ExportOutcome::busy);
    EXPECT_EQ (juce::ZipFile (zipFile).getNumEntries(), 3);
    EXPECT_EQ (localdatatest::namesIn (zipFile.getParentDirectory()).joinIntoString (",").contains (".tmp-"), false);
}

// An import that throws (no memory, say) is told as what it did, on the message thread, and the
// process goes on: before its renames nothing is replaced and what it staged goes; after them the
// new data is in place and the previous data waits, named, for the next import or export.
TEST (LocalDataInstall, AnImportJobThatThrowsIsToldAsWhatItDid)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        InstallStep throwsAt;
        ImportOutcome told;
        const char* settings;
        bool previousKept;
    } cases[] = {
        { InstallStep::locked, ImportOutcome::replaceFailed, "1a4 mine", false },
        { InstallStep::unlocked, ImportOutcome::backupFailed, "1a4 <VelmoraLabs/>", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.throwsAt);
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        localDataInstallHooks().atStep = [&c] (InstallStep step) {
            if (step == c.throwsAt)
                throw std::bad_alloc();
        };
        std::vector<ImportResult> reports;
        {
            const LocalDataImportJob job (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }),
                                          [&] (const ImportResult& r) { reports.push_back (r); }, {});
            EXPECT_TRUE (kestrum::test::pumpMessagesUntil ([&] { return ! job.isBusy(); }, 60000));
        }
        localDataInstallHooks() = {};
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports[0].outcome, c.told);
        EXPECT_FALSE (LocalDataImportJob::isAnyRunning());
        EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", c.settings } }));
        if (c.previousKept)
        {
            EXPECT_EQ (treeOf (juce::File (reports[0].entry)), (Tree { { "global.conf", "1a4 mine" } }));
        }
        else
        {
            EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
        }
    }
}

namespace
{
/** Gives everything in and below path to the user and group owner (links themselves). */
void giveTree (const juce::File& path, uid_t owner)
{
    ASSERT_EQ (::lchown (path.getFullPathName().toRawUTF8(), owner, owner), 0);
    localdatatest::forEachBelow (path, [owner] (const juce::String&, const std::string& bytes, const struct stat&) {
        EXPECT_EQ (::lchown (bytes.c_str(), owner, owner), 0) << bytes;
    });
}
} // namespace

// Every file the install opens by a name someone else may put something at is opened without
// waiting and checked to be a regular file: a pipe or a socket at the settings lock's or the backup
// lock's name, before the import or at one of its steps, refuses it, naming the file, and keeps no
// one waiting. Before the renames the settings folder stays as it was; after them the import is done
// and the previous data waits, named, for the next import or export.
TEST (LocalDataInstall, APipeOrSocketAtALockFileIsRefusedAndNamedNotWaitedOn)
{
    const struct
    {
        const char* what;
        bool backupLock; ///< else the settings lock
        std::optional<InstallStep> at; ///< none: before the import
        ImportOutcome told;
        const char* settings;
        bool socket = false; ///< else a pipe
    } cases[] = {
        { "the settings lock", false, std::nullopt, ImportOutcome::replaceFailed, "1a4 mine" },
        { "a socket at the settings lock", false, std::nullopt, ImportOutcome::replaceFailed, "1a4 mine", true },
        { "the backup's lock", true, std::nullopt, ImportOutcome::replaceFailed, "1a4 mine" },
        { "the backup's lock once the settings lock is held", true, InstallStep::locked, ImportOutcome::replaceFailed, "1a4 mine" },
        { "the backup's lock after the renames", true, InstallStep::unlocked, ImportOutcome::backupFailed, "1a4 <VelmoraLabs/>" },
        // A socket opens as nothing at all: what stands at the name tells.
        { "a socket at the backup's lock", true, std::nullopt, ImportOutcome::replaceFailed, "1a4 mine", true },
        { "a socket at the backup's lock after the renames", true, InstallStep::unlocked, ImportOutcome::backupFailed,
          "1a4 <VelmoraLabs/>", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        const auto pipe = c.backupLock ? place.folders.backup.getSiblingFile ("." + place.folders.backup.getFileName() + ".lock")
                                       : place.folders.settings.getChildFile (settingsLockFileName);
        const auto makePipe = [&pipe, &c] {
            ::unlink (pipe.getFullPathName().toRawUTF8());
            if (c.socket)
                localdatatest::makeSocket (pipe);
            else
                ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
        };
        if (c.at)
            localDataInstallHooks().atStep = [&] (InstallStep step) {
                if (step == *c.at)
                    makePipe();
            };
        else
            makePipe();

        const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
        localDataInstallHooks() = {};
        EXPECT_EQ (result.outcome, c.told);
        EXPECT_EQ (treeOf (place.folders.settings).at ("global.conf"), c.settings);
        if (c.told == ImportOutcome::replaceFailed)
        {
            EXPECT_EQ (result.entry, pipe.getFullPathName());
            EXPECT_EQ (result.why, c.socket ? "is a socket, not a regular file" : "is a pipe, not a regular file");
            EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
        }
        else
        {
            EXPECT_TRUE (result.why.contains (pipe.getFullPathName())) << result.why;
            EXPECT_EQ (treeOf (juce::File (result.entry)), (Tree { { "global.conf", "1a4 mine" } }));
        }
    }
}

// Unpacking reaches every staged file through the staging folder's descriptor, a name at a time
// and never through a link: a staged folder swapped for a link to a folder outside while the
// package unpacks leads nothing there, and the refusal says what happened, naming the entry.
TEST (LocalDataInstall, AFolderSwappedForALinkWhileUnpackingLeadsNothingOutside)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    const auto victim = place.home.folder().getSiblingFile ("victim");
    ASSERT_TRUE (victim.createDirectory());
    const auto staged = place.folders.staging.getChildFile ("sub");
    localDataInstallHooks().atEntry = [&] (const juce::String& path) {
        if (path != "sub/b.txt")
            return;
        ASSERT_EQ (::rename (staged.getFullPathName().toRawUTF8(), place.folders.staging.getChildFile ("moved").getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), staged.getFullPathName().toRawUTF8()), 0);
    };
    const auto result = importLocalDataPackage (
        place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" }, { "sub/a.txt", "a" }, { "sub/b.txt", "b" }, { "sub/c/d.txt", "d" } }));
    localDataInstallHooks() = {};
    EXPECT_EQ (result.outcome, ImportOutcome::unzipFailed);
    EXPECT_EQ (result.entry, "sub/b.txt");
    EXPECT_EQ (result.why, "a link took the place of a folder of the staging folder while it was unpacked");
    EXPECT_TRUE (treeOf (victim).empty());
    EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", "1a4 mine" } }));
    EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
}

// A staged settings or help file is judged as it stands in the staging folder, reached a name at a
// time and opened once, never through a link: one swapped for a link to a sound file outside is
// not read for it, and the package's own damaged files are told as damaged.
TEST (LocalDataInstall, AStagedFileSwappedForALinkIsNotJudgedByWhatTheLinkLeadsTo)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    const auto outside = place.home.folder().getSiblingFile ("outside");
    write (outside, "global.conf", "<VelmoraLabs/>");
    write (outside, "help.json", "{}");
    // Swapped for the look alone, and back before the next entry unpacks.
    juce::File swapped;
    localDataInstallHooks().atUnpacked = [&] (const juce::String& path) {
        if (path.endsWith (".txt"))
            return;
        swapped = place.folders.staging.getChildFile (path);
        const auto sound = outside.getChildFile (path.endsWith (".conf") ? "global.conf" : "help.json");
        ASSERT_EQ (::rename (swapped.getFullPathName().toRawUTF8(), (swapped.getFullPathName() + ".kept").toRawUTF8()), 0);
        ASSERT_EQ (::symlink (sound.getFullPathName().toRawUTF8(), swapped.getFullPathName().toRawUTF8()), 0);
    };
    localDataInstallHooks().atEntry = [&] (const juce::String&) {
        if (swapped == juce::File())
            return;
        ASSERT_EQ (::rename ((swapped.getFullPathName() + ".kept").toRawUTF8(), swapped.getFullPathName().toRawUTF8()), 0);
        swapped = juce::File();
    };
    const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs" },
                                                                             { "sub/VLM Kestrum_help.json", "{ \"help\": " },
                                                                             { "sub/z.txt", "z" } }));
    localDataInstallHooks() = {};
    EXPECT_EQ (result.outcome, ImportOutcome::imported);
    EXPECT_EQ (result.damaged, (juce::StringArray { "global.conf", "sub/VLM Kestrum_help.json" }));
}

// The disk does not confirm the renames: the import says it is done but not confirmed.
TEST (LocalDataInstall, RenamesTheDiskDidNotConfirmAreToldSo)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    localDataInstallHooks().atStep = [] (InstallStep step) {
        if (step == InstallStep::exchanged || step == InstallStep::setAside)
            fileHooks().sync = [] (int) { return false; };
        if (step == InstallStep::installed)
            fileHooks().sync = nullptr;
    };
    const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
    localDataInstallHooks() = {};
    fileHooks().sync = nullptr;
    EXPECT_EQ (result.outcome, ImportOutcome::notDurable);
    EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", "1a4 <VelmoraLabs/>" } }));
    EXPECT_EQ (treeOf (place.folders.backup), (Tree { { "global.conf", "1a4 mine" } }));
}

// What an ordinary user meets (root passes every permission): a folder the user made read-only,
// and one a package of modes 0000 brought (folders 0500, files 0400), go into the backup with
// their modes, opened up only while the backup moves them; and a read-only pipe at the settings
// lock's name keeps nobody waiting.
TEST (LocalDataInstall, AnOrdinaryUsersReadOnlyFoldersGoIntoTheBackup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to drop to an ordinary user; as one, there is no other to try";
    using localdatatest::nobody;
    using localdatatest::runAsNobody;
    const auto closed = [] (const char* name, bool folder) {
        return rawzip::Entry { name, {}, ((juce::uint32) (folder ? S_IFDIR : S_IFREG) << 16) | (folder ? 0x10u : 0u) };
    };
    const struct
    {
        const char* what;
        std::function<void (Place&)> before;
        Tree backup;          ///< what the backup holds after the import
        ImportOutcome told;
        const char* settings; ///< the settings file after it
    } cases[] = {
        { "a read-only folder of the user's",
          [] (Place& p) {
              write (p.folders.settings, "mypresets/a.xml", "a");
              ASSERT_EQ (::chmod (p.folders.settings.getChildFile ("mypresets").getFullPathName().toRawUTF8(), 0555), 0);
          },
          { { "global.conf", "1a4 mine" }, { "mypresets", "dir 16d" }, { "mypresets/a.xml", "1a4 a" }, { "older.txt", "1a4 o" } },
          ImportOutcome::imported, "1a4 <VelmoraLabs/>" },
        { "a package of modes 0000",
          [closed] (Place& p) {
              auto zip = rawzip::make ({ closed ("./", true), { "global.conf", "<VelmoraLabs/>", (juce::uint32) S_IFREG << 16 },
                                         closed ("sub/", true), { "sub/x.txt", "x", (juce::uint32) S_IFREG << 16 } });
              ASSERT_EQ (importLocalDataPackage (p.folders, zip.writeTo (p.home.folder().getSiblingFile ("closed.zip"))).outcome,
                         ImportOutcome::imported);
              ASSERT_EQ (treeOf (p.folders.settings).at ("sub"), "dir 140");
          },
          // An entry without a mode takes the mode of what it replaces.
          { { "global.conf", "100 <VelmoraLabs/>" }, { "sub", "dir 140" }, { "sub/x.txt", "100 x" }, { "older.txt", "1a4 o" } },
          ImportOutcome::imported, "100 <VelmoraLabs/>" },
        // A folder its owner may not enter reaches the backup all the same, merged into the one
        // there or moved whole, and keeps its mode.
        { "a folder of the user's of mode 0000, merged",
          [] (Place& p) {
              write (p.folders.settings, "closed/a.xml", "a");
              write (p.folders.backup, "closed/b.xml", "b");
              ASSERT_EQ (::chmod (p.folders.settings.getChildFile ("closed").getFullPathName().toRawUTF8(), 0000), 0);
          },
          { { "global.conf", "1a4 mine" }, { "closed", "dir 0" }, { "closed/a.xml", "1a4 a" }, { "closed/b.xml", "1a4 b" }, { "older.txt", "1a4 o" } },
          ImportOutcome::imported, "1a4 <VelmoraLabs/>" },
        { "folders of the user's of modes 0400 and 0600",
          [] (Place& p) {
              write (p.folders.settings, "read/a.xml", "a");
              write (p.folders.settings, "write/c.xml", "c");
              write (p.folders.backup, "read/b.xml", "b");
              ASSERT_EQ (::chmod (p.folders.settings.getChildFile ("read").getFullPathName().toRawUTF8(), 0400), 0);
              ASSERT_EQ (::chmod (p.folders.settings.getChildFile ("write").getFullPathName().toRawUTF8(), 0600), 0);
          },
          { { "global.conf", "1a4 mine" }, { "read", "dir 100" }, { "read/a.xml", "1a4 a" }, { "read/b.xml", "1a4 b" },
            { "write", "dir 180" }, { "write/c.xml", "1a4 c" }, { "older.txt", "1a4 o" } },
          ImportOutcome::imported, "1a4 <VelmoraLabs/>" },
        { "a read-only pipe at the settings lock's name",
          [] (Place& p) { ASSERT_EQ (::mkfifo (p.folders.settings.getChildFile (settingsLockFileName).getFullPathName().toRawUTF8(), 0444), 0); },
          { { "older.txt", "1a4 o" } }, ImportOutcome::replaceFailed, "1a4 mine" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        // A backup there already: the previous folder goes in entry by entry.
        write (place.folders.backup, "older.txt", "o");
        c.before (place);
        const auto zipFile = place.zip ({ { "global.conf", "<VelmoraLabs/>" } });
        giveTree (place.home.folder().getParentDirectory().getParentDirectory(), nobody);

        const auto status = runAsNobody ([&] { return (int) importLocalDataPackage (place.folders, zipFile).outcome; });
        EXPECT_EQ (status, (int) c.told);
        EXPECT_EQ (treeOf (place.folders.settings).at ("global.conf"), c.settings);
        EXPECT_EQ (treeOf (place.folders.backup), c.backup);
        EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
        giveTree (place.home.folder().getParentDirectory().getParentDirectory(), 0);
    }
}

// A folder of another owner in the user's read-only folder (root's, say): the user may read it but
// neither move it nor open it up. The backup copies what it can read of it and gives every
// folder it opened up its bits back, whether it succeeds or not; what keeps the previous folder
// from going is named, by this import and by every later import (whose own previous folder goes)
// and export, never passed over.
TEST (LocalDataInstall, AFolderOfAnotherOwnerIsCopiedAndWhatStaysIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to drop to an ordinary user; as one, there is no other to try";
    using localdatatest::nobody;
    using localdatatest::runAsNobody;
    const struct
    {
        const char* what;
        int fileMode;           ///< of the file in root's folder
        const char* whyHolds;   ///< what the first import's why says
        Tree backupHas;         ///< entries of the backup after it, among others
    } cases[] = {
        { "a file it can read: copied, the remains stay", 0444, "is in the backup but holds entries that may not be removed",
          { { "mypresets", "dir 16d" }, { "mypresets/a.xml", "1a4 a" }, { "mypresets/old.xml", "1a4 old" },
            { "mypresets/roots", "dir 16d" }, { "mypresets/roots/k.txt", "104 k" } } }, // root group's bits are not the runner's group's
        { "a file it cannot read: the backup stops there", 0400, "/mypresets/roots/k.txt\" could not be added to the backup",
          { { "mypresets", "dir 16d" }, { "mypresets/old.xml", "1a4 old" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        write (place.folders.settings, "mypresets/a.xml", "a");
        write (place.folders.backup, "mypresets/old.xml", "old");
        const auto zipFile = place.zip ({ { "global.conf", "<VelmoraLabs/>" } });
        const auto top = place.home.folder().getParentDirectory().getParentDirectory();
        giveTree (top, nobody);
        const auto roots = place.folders.settings.getChildFile ("mypresets/roots");
        write (roots, "k.txt", "k", c.fileMode);
        ASSERT_EQ (::chmod (roots.getFullPathName().toRawUTF8(), 0555), 0);
        for (const auto& folder : { place.folders.settings, place.folders.backup })
            ASSERT_EQ (::chmod (folder.getChildFile ("mypresets").getFullPathName().toRawUTF8(), 0555), 0);

        // What each step tells, kept where the parent reads it.
        const auto told = place.home.folder().getSiblingFile ("told.txt");
        ASSERT_TRUE (told.create());
        ASSERT_EQ (::chown (told.getFullPathName().toRawUTF8(), nobody, nobody), 0);
        const auto tell = [&told] (const juce::String& text) { return told.appendText (text + "\n") ? 0 : 1; };
        ASSERT_EQ (runAsNobody ([&] {
                       const auto first = importLocalDataPackage (place.folders, zipFile);
                       const auto exported = exportLocalDataPackage (place.folders, place.home.folder().getSiblingFile ("out.zip"));
                       // A later import stages under a name of its own.
                       auto later = place.folders;
                       later.staging = SwapNames::fresh (place.folders.settings).staged;
                       const auto second = importLocalDataPackage (later, zipFile);
                       return tell (juce::String ((int) first.outcome) + "|" + first.entry + "|" + first.why)
                              | tell (juce::String ((int) exported.outcome) + "|" + exported.keptPrevious.folder.getFullPathName() + "|"
                                      + exported.keptPrevious.why)
                              | tell (juce::String ((int) second.outcome) + "|" + second.keptPrevious.folder.getFullPathName() + "|"
                                      + second.keptPrevious.why);
                   }),
                   0);
        auto lines = juce::StringArray::fromLines (told.loadFileAsString().trimEnd());
        ASSERT_EQ (lines.size(), 3);
        const auto previous = juce::StringArray::fromTokens (lines[0], "|", "")[1];
        EXPECT_TRUE (lines[0].startsWith (juce::String ((int) ImportOutcome::backupFailed) + "|")) << lines[0];
        EXPECT_TRUE (previous.contains (".temp-")) << lines[0];
        EXPECT_TRUE (lines[0].contains (c.whyHolds)) << lines[0];
        // Told again, the same folder, as long as it stays.
        EXPECT_TRUE (lines[1].startsWith (juce::String ((int) ExportOutcome::exported) + "|" + previous + "|")) << lines[1];
        EXPECT_TRUE (lines[1].contains (c.whyHolds)) << lines[1];
        EXPECT_TRUE (lines[2].startsWith (juce::String ((int) ImportOutcome::imported) + "|" + previous + "|")) << lines[2];
        EXPECT_TRUE (lines[2].contains (c.whyHolds)) << lines[2];

        // Every folder opened up has its bits back; the user's own files are all somewhere.
        const auto backup = treeOf (place.folders.backup);
        for (const auto& [name, entry] : c.backupHas)
            EXPECT_EQ (backup.count (name) != 0 ? backup.at (name) : "<none>", entry) << name;
        const auto kept = treeOf (juce::File (previous));
        EXPECT_EQ (kept.at ("mypresets"), "dir 16d");
        EXPECT_EQ (kept.at ("mypresets/roots"), "dir 16d");
        EXPECT_EQ (treeOf (place.folders.settings).at ("global.conf"), "1a4 <VelmoraLabs/>");
        giveTree (top, 0);
    }
}

// Where the backup's lock cannot be opened (an ordinary user's read-only lock file), no order is
// recorded in it and nothing keeps an older previous folder from replacing a newer one's data:
// the previous folders of killed imports go in oldest install first, and the newest wins.
TEST (LocalDataInstall, LeftoversGoIntoTheBackupOldestFirstWhereTheLockRecordsNoOrder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to drop to an ordinary user; as one, there is no other to try";
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    write (place.folders.backup, "notes.txt", "long before");
    for (const auto& [text, order] : { std::pair<const char*, juce::uint64> { "older", 100 }, { "newer", 200 } })
    {
        const auto names = SwapNames::fresh (place.folders.settings);
        write (names.previous, "notes.txt", text);
        write (names.previous, juce::String (text) + ".txt", text);
        const auto hold = createSwapHold (names);
        ASSERT_GE (hold, 0);
        ASSERT_TRUE (recordInstallOrder (hold, order));
        releaseSwapHold (hold);
    }
    write (place.folders.backup.getParentDirectory(), "." + place.folders.backup.getFileName() + ".lock", "", 0444);
    giveTree (place.home.folder().getParentDirectory().getParentDirectory(), localdatatest::nobody);

    const auto zipFile = place.home.folder().getSiblingFile ("out.zip");
    EXPECT_EQ (localdatatest::runAsNobody ([&] { return (int) exportLocalDataPackage (place.folders, zipFile).outcome; }),
               (int) ExportOutcome::exported);
    EXPECT_EQ (treeOf (place.folders.backup),
               (Tree { { "notes.txt", "1a4 newer" }, { "older.txt", "1a4 older" }, { "newer.txt", "1a4 newer" } }));
    EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
    giveTree (place.home.folder().getParentDirectory().getParentDirectory(), 0);
}

// Only what was staged and checked takes the settings folder's place: the staged folder held
// since it was made, holding only the files and folders unpacked. A link put in the staged
// folder's place, or in the place of a file or folder in it, once the lock is held, is never
// installed: the import is refused, naming what stands there, everything is as it was, and the
// settings written next go into the settings folder, never where the link leads. (One put there
// between the look and the rename: below.)
TEST (LocalDataInstall, ALinkSwappedForWhatWasStagedIsNeverInstalled)
{
    const struct
    {
        const char* what;
        const char* swapped; ///< below the staging folder; empty: the staging folder itself
        bool withoutExchange;
        const char* why;
    } cases[] = {
        { "the staging folder, once locked", "", false, "is no longer the folder the package was unpacked into" },
        { "the staging folder, once locked, without an exchange", "", true, "is no longer the folder the package was unpacked into" },
        { "a file in it, once locked", "global.conf", false, "is a link, put in the place of what was unpacked there" },
        { "a folder in it, once locked", "sub", false, "is a link, put in the place of what was unpacked there" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        const auto victim = place.home.folder().getSiblingFile ("victim");
        write (victim, "global.conf", "the victim's");
        write (victim, "x.txt", "the victim's");
        const auto before = treeOf (place.folders.settings);
        const auto swapped = juce::String (c.swapped).isEmpty() ? place.folders.staging : place.folders.staging.getChildFile (c.swapped);
        const auto swap = [&] {
            ASSERT_EQ (::rename (swapped.getFullPathName().toRawUTF8(), (swapped.getFullPathName() + ".moved").toRawUTF8()), 0);
            ASSERT_EQ (::symlink ((c.swapped[0] == 's' ? victim : victim.getChildFile ("global.conf")).getFullPathName().toRawUTF8(),
                                  swapped.getFullPathName().toRawUTF8()),
                       0);
        };
        localDataInstallHooks().withoutExchange = c.withoutExchange;
        localDataInstallHooks().atStep = [&] (InstallStep step) {
            if (step == InstallStep::locked)
                swap();
        };
        const auto result = importLocalDataPackage (
            place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" }, { "sub/a.txt", "a" } }));
        localDataInstallHooks() = {};

        EXPECT_EQ (result.outcome, ImportOutcome::replaceFailed);
        EXPECT_EQ (result.entry, swapped.getFullPathName());
        EXPECT_EQ (result.why, c.why);
        EXPECT_TRUE (place.folders.settings.isDirectory() && ! place.folders.settings.isSymbolicLink());
        EXPECT_EQ (treeOf (place.folders.settings), before);
        EXPECT_EQ (treeOf (victim), (Tree { { "global.conf", "1a4 the victim's" }, { "x.txt", "1a4 the victim's" } }));
        EXPECT_FALSE (place.folders.backup.exists());

        // The settings written next go into the settings folder.
        {
            const ScopedSettingsLock lock (settingsFolderLock());
            EXPECT_TRUE (writeXmlFile (juce::XmlElement ("VelmoraLabs"), getMakerDataFile ("global.conf")));
        }
        EXPECT_EQ (treeOf (victim), (Tree { { "global.conf", "1a4 the victim's" }, { "x.txt", "1a4 the victim's" } }));
        removeTree (juce::File (swapped.getFullPathName() + ".moved"));
    }
}

// What a rename of the import's finds at its new name after it is left where it stands, never
// moved back (which cannot be told from something put there just after the rename), and the
// import says what stands where and where the previous local data is. A link swapped in for the
// staged folder between the look and the rename stands in the settings folder's place; a folder
// of the user's put at the previous name just after the previous folder went there (another user
// may, where the settings folder lies in a folder they may rename in) stays there, never moved to
// the staged name, and the import says the previous local data is not there.
TEST (LocalDataInstall, WhatARenameFindsAtItsNameAfterIsLeftAndNamedWithWhereThePreviousDataIs)
{
    enum class Put
    {
        linkForTheStagedFolder,
        folderAtThePreviousName
    };
    const struct
    {
        const char* what;
        bool withoutExchange;
        Put put;
    } cases[] = {
        { "a link for the staged folder, at the exchange", false, Put::linkForTheStagedFolder },
        { "a link for the staged folder, at the rename", true, Put::linkForTheStagedFolder },
        { "the backup at the previous name, after the exchange", false, Put::folderAtThePreviousName },
        { "the backup at the previous name, as the settings folder is set aside", true, Put::folderAtThePreviousName },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        write (place.folders.backup, "kept.txt", "backed up");
        const auto victim = place.home.folder().getSiblingFile ("victim");
        write (victim, "x.txt", "the victim's");
        const auto staging = place.folders.staging;
        const auto names = SwapNames::ofStaged (staging);
        const auto moved = juce::File (place.home.folder().getSiblingFile ("moved"));
        localDataInstallHooks().withoutExchange = c.withoutExchange;
        bool swapped = false;
        fileHooks().beforeRename = [&] (const std::string& name) {
            if (c.put != Put::linkForTheStagedFolder || name != staging.getFileName().toStdString() || std::exchange (swapped, true))
                return;
            ASSERT_EQ (::rename (staging.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()), 0);
            ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), staging.getFullPathName().toRawUTF8()), 0);
        };
        // The rename that gives the previous folder its name: after the exchange, the staged
        // name's; without one, the settings folder's.
        bool armed = false;
        localDataInstallHooks().atStep = [&] (InstallStep step) {
            armed = step == (c.withoutExchange ? InstallStep::locked : InstallStep::exchanged);
        };
        const auto setAsideFrom = (c.withoutExchange ? place.folders.settings : staging).getFileName().toStdString();
        fileHooks().afterRename = [&] (const std::string& name) {
            if (c.put != Put::folderAtThePreviousName || ! armed || name != setAsideFrom)
                return;
            armed = false;
            ASSERT_EQ (::rename (names.previous.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()), 0);
            ASSERT_EQ (::rename (place.folders.backup.getFullPathName().toRawUTF8(), names.previous.getFullPathName().toRawUTF8()), 0);
        };
        const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
        fileHooks().beforeRename = nullptr;
        fileHooks().afterRename = nullptr;
        localDataInstallHooks() = {};

        EXPECT_EQ (treeOf (victim), (Tree { { "x.txt", "1a4 the victim's" } }));
        if (c.put == Put::linkForTheStagedFolder)
        {
            EXPECT_EQ (result.outcome, ImportOutcome::replaceFailed);
            EXPECT_EQ (result.entry, place.folders.settings.getFullPathName());
            const auto previous = c.withoutExchange ? names.previous : staging;
            EXPECT_TRUE (result.why.contains ("\" as it was put in place, or at its own name just after; it was left as it is: "
                                              "the previous local data is at \"" + previous.getFullPathName() + "\""))
                << result.why;
            EXPECT_TRUE (place.folders.settings.isSymbolicLink()) << "left where the rename put it";
            EXPECT_EQ (treeOf (previous), (Tree { { "global.conf", "1a4 mine" } }));
            continue;
        }
        EXPECT_EQ (result.outcome, c.withoutExchange ? ImportOutcome::replaceFailed : ImportOutcome::backupFailed);
        EXPECT_EQ (result.entry, names.previous.getFullPathName());
        EXPECT_EQ (result.why, c.withoutExchange ? juce::String ("was to hold the previous local data as it was set aside, and holds something "
                                                                 "else; it was left as it is: the previous local data was moved while the "
                                                                 "import ran, and is at none of the names it gave it")
                                                 : juce::String ("was to hold the previous local data, which was moved or replaced while the "
                                                                 "import ran: it is not there, and what stands there was left as it is"));
        EXPECT_EQ (treeOf (names.previous), (Tree { { "kept.txt", "1a4 backed up" } })) << "the backup stays where it was put";
        EXPECT_FALSE (staging.exists());
        EXPECT_EQ (treeOf (moved), (Tree { { "global.conf", "1a4 mine" } }));
    }
}

// A lock file the user may not open (mode 0000), as an ordinary user meets it: no import goes on
// without the lock, the work stops and names the file, and no settings file is written unlocked.
TEST (LocalDataInstall, ALockFileThatCannotBeOpenedStopsTheWorkAndIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to drop to an ordinary user; as one, there is no other to try";
    using localdatatest::nobody;
    using localdatatest::runAsNobody;
    const struct
    {
        const char* what;
        bool backupLock; ///< else the settings lock
        bool afterTheRenames;
        ImportOutcome told;
        const char* settings;
    } cases[] = {
        { "the settings lock", false, false, ImportOutcome::replaceFailed, "1a4 mine" },
        { "the backup's lock", true, false, ImportOutcome::replaceFailed, "1a4 mine" },
        { "the backup's lock after the renames", true, true, ImportOutcome::backupFailed, "1a4 <VelmoraLabs/>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        const auto lock = c.backupLock ? place.folders.backup.getSiblingFile ("." + place.folders.backup.getFileName() + ".lock")
                                       : place.folders.settings.getChildFile (settingsLockFileName);
        const auto zipFile = place.zip ({ { "global.conf", "<VelmoraLabs/>" } });
        const auto told = place.home.folder().getSiblingFile ("told.txt");
        ASSERT_TRUE (told.create());
        const auto top = place.home.folder().getParentDirectory().getParentDirectory();
        const auto closeLock = [&lock] { write (lock.getParentDirectory(), lock.getFileName(), "", 0000); };
        if (! c.afterTheRenames)
            closeLock();
        giveTree (top, nobody);

        ASSERT_EQ (runAsNobody ([&] {
                       localDataInstallHooks().atStep = [&] (InstallStep step) {
                           if (step == InstallStep::unlocked && c.afterTheRenames)
                               closeLock();
                       };
                       const auto result = importLocalDataPackage (place.folders, zipFile);
                       // A settings write under the lock, as every instance makes one.
                       bool written = false;
                       {
                           const ScopedSettingsLock settingsLock (settingsFolderLock());
                           written = writeXmlFile (juce::XmlElement ("VelmoraLabs"), getMakerDataFile ("VLM Kestrum.conf"));
                       }
                       return told.appendText (juce::String ((int) result.outcome) + "|" + result.entry + "|" + result.why + "|"
                                               + (written ? "written" : "not written"))
                                  ? 0
                                  : 1;
                   }),
                   0);
        const auto line = told.loadFileAsString();
        EXPECT_TRUE (line.startsWith (juce::String ((int) c.told) + "|")) << line;
        EXPECT_TRUE (line.contains ((c.afterTheRenames ? "\"" + lock.getFullPathName() + "\" " : lock.getFullPathName() + "|")
                                    + "could not be opened (Permission denied)"))
            << line;
        EXPECT_TRUE (line.endsWith (c.backupLock ? "|written" : "|not written")) << line;
        EXPECT_EQ (treeOf (place.folders.settings).at ("global.conf"), c.settings);
        EXPECT_FALSE (place.folders.settings.getChildFile ("VLM Kestrum.conf").exists() && ! c.backupLock);
        giveTree (top, 0);
    }
}

// A killed import's previous folder whose hold file no import could hold (a pipe, a socket, a
// link, a folder, or a file of mode 0000 to an ordinary user) is nobody's to take into the
// backup: it stays, whole, and every export and import names it and says what its hold file is,
// as root and as an ordinary user; under the staged name too, where a kill at the exchange
// left it.
TEST (LocalDataInstall, APreviousFolderWhoseHoldFileCannotBeHeldIsNamedByEveryExportAndImport)
{
    const struct
    {
        const char* what;
        std::function<void (const juce::File& hold)> make;
        const char* why;
        bool asNobodyOnly = false;
    } cases[] = {
        { "a pipe", [] (const juce::File& hold) { ASSERT_EQ (::mkfifo (hold.getFullPathName().toRawUTF8(), 0600), 0); },
          "is a pipe, not a regular file" },
        { "a socket", [] (const juce::File& hold) { localdatatest::makeSocket (hold); }, "is a socket, not a regular file" },
        { "a link to a file",
          [] (const juce::File& hold) {
              write (hold.getSiblingFile ("elsewhere"), "file", "");
              ASSERT_EQ (::symlink (hold.getSiblingFile ("elsewhere/file").getFullPathName().toRawUTF8(), hold.getFullPathName().toRawUTF8()), 0);
          },
          "is a link that belongs to %u, not a regular file: a lock is never taken through a link" },
        { "a link to nothing",
          [] (const juce::File& hold) { ASSERT_EQ (::symlink ("/nowhere", hold.getFullPathName().toRawUTF8()), 0); },
          "is a link that belongs to %u, not a regular file: a lock is never taken through a link" },
        { "a folder", [] (const juce::File& hold) { write (hold, "x", ""); }, "is a folder, not a regular file" },
        { "a file of mode 0000", [] (const juce::File& hold) { write (hold.getParentDirectory(), hold.getFileName(), "", 0000); },
          "could not be opened (Permission denied)", true },
    };
    for (const bool asNobody : { false, true })
    for (const bool atExchanged : { false, true })
    {
        if (asNobody && ::geteuid() != 0)
            continue;
        for (const auto& c : cases)
        {
            if (c.asNobodyOnly && ! asNobody)
                continue;
            SCOPED_TRACE (juce::String (c.what) + (asNobody ? ", as nobody" : ", as root")
                          + (atExchanged ? ", killed at the exchange" : ", killed once installed"));
            Place place;
            write (place.folders.settings, "global.conf", "mine");
            const auto leftover = SwapNames::fresh (place.folders.settings);
            // Killed at the exchange, the previous folder is still under the staged name.
            const auto waiting = atExchanged ? leftover.staged : leftover.previous;
            write (waiting, "global.conf", "older");
            c.make (leftover.hold);
            const auto zipFile = place.zip ({ { "global.conf", "<VelmoraLabs/>" } });
            const auto told = place.home.folder().getSiblingFile ("told.txt");
            ASSERT_TRUE (told.create());
            const auto top = place.home.folder().getParentDirectory().getParentDirectory();
            const auto exportAndImport = [&] {
                const auto exported = exportLocalDataPackage (place.folders, place.home.folder().getSiblingFile ("out.zip"));
                const auto imported = importLocalDataPackage (place.folders, zipFile);
                return told.appendText (juce::String ((int) exported.outcome) + "|" + exported.keptPrevious.folder.getFullPathName() + "|"
                                        + exported.keptPrevious.why + "\n" + juce::String ((int) imported.outcome) + "|"
                                        + imported.keptPrevious.folder.getFullPathName() + "|" + imported.keptPrevious.why)
                           ? 0
                           : 1;
            };
            if (asNobody)
            {
                giveTree (top, localdatatest::nobody);
                ASSERT_EQ (localdatatest::runAsNobody (exportAndImport), 0);
                giveTree (top, 0);
            }
            else
            {
                ASSERT_EQ (exportAndImport(), 0);
            }
            const auto lines = juce::StringArray::fromLines (told.loadFileAsString());
            ASSERT_EQ (lines.size(), 2);
            // A link is named with its owner: the user the tree was given to.
            const auto why = juce::String (c.why).replace ("%u", asNobody ? "user 'nobody'" : "user 'root'");
            const auto named = waiting.getFullPathName() + "|\"" + leftover.hold.getFullPathName() + "\" " + why;
            EXPECT_EQ (lines[0], juce::String ((int) ExportOutcome::exported) + "|" + named);
            EXPECT_EQ (lines[1], juce::String ((int) ImportOutcome::imported) + "|" + named);
            EXPECT_EQ (treeOf (waiting), (Tree { { "global.conf", "1a4 older" } }));
            EXPECT_EQ (treeOf (place.folders.backup), (Tree { { "global.conf", "1a4 mine" } }));
            EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", "1a4 <VelmoraLabs/>" } }));
        }
    }
}

// Where the backup takes nothing (a pipe at its name), the first import keeps its previous
// folder beside the settings folder and names the backup and what it is; every import after it
// refuses, naming that folder and why, rather than leave one more previous folder each time.
TEST (LocalDataInstall, ABackupThatTakesNothingLeavesOnePreviousFolderAtMost)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    ASSERT_EQ (::mkfifo (place.folders.backup.getFullPathName().toRawUTF8(), 0600), 0);
    const auto refusal = "\"" + place.folders.backup.getFullPathName() + "\" is a pipe, not a folder";

    const auto first = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", localdatatest::settingsText ("first") } }));
    EXPECT_EQ (first.outcome, ImportOutcome::backupFailed);
    EXPECT_EQ (first.why, refusal);
    const auto kept = first.entry;
    for (const auto* id : { "second", "third" })
    {
        SCOPED_TRACE (id);
        const auto later = importLocalDataPackage (LocalDataFolders::forSettingsFolder (place.folders.settings),
                                                   place.zip ({ { "global.conf", localdatatest::settingsText (id) } }));
        EXPECT_EQ (later.outcome, ImportOutcome::replaceFailed);
        EXPECT_EQ (later.entry, kept);
        EXPECT_TRUE (later.why.contains (refusal)) << later.why;
    }
    EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", "1a4 " + localdatatest::settingsText ("first") } }));
    EXPECT_EQ (treeOf (juce::File (kept)), (Tree { { "global.conf", "1a4 mine" } }));
    auto leftovers = leftoversBeside (place.folders.settings);
    leftovers.sort (false);
    const auto keptName = juce::File (kept).getFileName();
    EXPECT_EQ (leftovers, juce::StringArray (keptName.replace (".previous", ".hold"), keptName));
}

// An import killed after its exchange, whose hold file the user then removed as rubbish: what
// stands under the staged name is the previous local data, and the next export puts it into the
// backup, never away.
TEST (LocalDataInstall, APreviousFolderWithoutItsHoldFileGoesIntoTheBackup)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    write (place.folders.settings, "notes.txt", "my notes");
    const auto zip = place.zip ({ { "global.conf", "<VelmoraLabs/>" } });
    ASSERT_TRUE (importKilledAt (place.folders, zip, InstallStep::exchanged)) << "the import never reached the exchange";
    for (const auto& name : leftoversBeside (place.folders.settings))
    {
        if (name.endsWith (".hold"))
        {
            ASSERT_TRUE (place.folders.settings.getSiblingFile (name).deleteFile());
        }
    }

    exportLocalDataPackage (place.folders, place.home.folder().getSiblingFile ("out.zip"));
    EXPECT_EQ (treeOf (place.folders.backup), (Tree { { "global.conf", "1a4 mine" }, { "notes.txt", "1a4 my notes" } }));
    EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", "1a4 <VelmoraLabs/>" } }));
    EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
}

/** Whether the process sleeps now (the wait between looks at a lock held elsewhere), as the kernel
    shows it. */
bool sleepsNow (pid_t pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/syscall");
    long number = -1;
    return (in >> number) && (number == SYS_clock_nanosleep || number == SYS_nanosleep);
}

// A leftover listed by a clean-up that another merge takes whole (previous folder and hold file)
// while the clean-up waits for the backup's lock: the hold file the clean-up makes anew to look at
// it goes again, and nothing of that import stays beside the settings folder.
TEST (LocalDataInstall, ALeftoverTakenWhileTheBackupLockWasAwaitedLeavesNoHoldFile)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    const auto zip = place.zip ({ { "global.conf", "<VelmoraLabs/>" } });
    ASSERT_TRUE (importKilledAt (place.folders, zip, InstallStep::unlocked)) << "the import never reached its backup";
    juce::File previous, hold;
    for (const auto& name : leftoversBeside (place.folders.settings))
        (name.endsWith (".previous") ? previous : hold) = place.folders.settings.getSiblingFile (name);
    ASSERT_TRUE (previous.isDirectory() && hold.existsAsFile());

    // The other merge holds the backup's lock while the clean-up lists the leftover.
    const auto lockFile = place.folders.backup.getSiblingFile ("." + place.folders.backup.getFileName() + ".lock");
    const int lock = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ (::flock (lock, LOCK_EX), 0);
    const auto cleanUp = ::fork();
    if (cleanUp == 0)
    {
        exportLocalDataPackage (place.folders, place.home.folder().getSiblingFile ("out.zip"));
        ::_exit (0);
    }
    while (! sleepsNow (cleanUp) && ! processHasEnded (cleanUp))
        ::sched_yield();
    ASSERT_EQ (::rename (previous.getFullPathName().toRawUTF8(), place.folders.backup.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::unlink (hold.getFullPathName().toRawUTF8()), 0);
    // Let go of at once: the clean-up forked meanwhile shares the descriptor.
    ::flock (lock, LOCK_UN);
    ::close (lock);
    int status = 0;
    ASSERT_EQ (::waitpid (cleanUp, &status, 0), cleanUp);

    EXPECT_EQ (treeOf (place.folders.backup), (Tree { { "global.conf", "1a4 mine" } }));
    EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (", ");
}

// What is put in the place of a staged file or folder once it is unpacked is never waited on and
// never installed: a pipe keeps neither the judging of a settings file nor the syncing waiting,
// and is refused before the renames; a link leads the syncing nowhere. Each refusal names the
// entry and what took its place.
TEST (LocalDataInstall, WhatTakesTheStagedFilesPlaceIsNamedNeverWaitedOnOrInstalled)
{
    const struct
    {
        const char* what;
        const char* at;      ///< the entry just unpacked when the swap is made
        const char* swapped; ///< what is swapped
        bool pipe;           ///< else a link to a file outside
        ImportOutcome told;
        const char* why;
    } cases[] = {
        { "a pipe for a settings file", "VLM Kestrum.conf", "VLM Kestrum.conf", true, ImportOutcome::replaceFailed,
          "is a pipe, put in the place of what was unpacked there" },
        { "a pipe for a file", "sub/a.txt", "sub/a.txt", true, ImportOutcome::replaceFailed,
          "is a pipe, put in the place of what was unpacked there" },
        { "a link for a file", "sub/a.txt", "sub/a.txt", false, ImportOutcome::unzipFailed,
          "a link took its place, or its folder's, after it was unpacked" },
        { "a link for a folder", "sub/a.txt", "sub", false, ImportOutcome::unzipFailed,
          "a link took its place, or its folder's, after it was unpacked" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        const auto outside = place.home.folder().getSiblingFile ("outside");
        write (outside, "a.txt", "outside");
        localDataInstallHooks().atUnpacked = [&] (const juce::String& path) {
            if (path != c.at)
                return;
            const auto swapped = place.folders.staging.getChildFile (c.swapped);
            ASSERT_EQ (::rename (swapped.getFullPathName().toRawUTF8(), place.folders.staging.getChildFile ("moved").getFullPathName().toRawUTF8()), 0);
            if (c.pipe)
                ASSERT_EQ (::mkfifo (swapped.getFullPathName().toRawUTF8(), 0600), 0);
            else
                ASSERT_EQ (::symlink ((juce::String (c.swapped) == "sub" ? outside : outside.getChildFile ("a.txt")).getFullPathName().toRawUTF8(),
                                      swapped.getFullPathName().toRawUTF8()),
                           0);
        };
        const auto result = importLocalDataPackage (
            place.folders, place.zip ({ { "sub/a.txt", "a" }, { "VLM Kestrum.conf", "<VelmoraLabs/>" }, { "global.conf", "<VelmoraLabs/>" } }));
        localDataInstallHooks() = {};
        EXPECT_EQ (result.outcome, c.told);
        EXPECT_EQ (result.entry, c.told == ImportOutcome::unzipFailed ? juce::String (c.at)
                                                                       : place.folders.staging.getChildFile (c.swapped).getFullPathName());
        EXPECT_EQ (result.why, c.why);
        EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", "1a4 mine" } }));
        EXPECT_EQ (treeOf (outside), (Tree { { "a.txt", "1a4 outside" } }));
    }
}

// The settings folder replaced while the package was staged (a link to a folder elsewhere, a file
// once the lock is held): nothing is replaced, and the refusal names the settings folder and
// says what it is now.
TEST (LocalDataInstall, ASettingsFolderReplacedWhileStagingIsNamed)
{
    const struct
    {
        const char* what;
        bool link; ///< else a file, once locked
    } cases[] = { { "a link to a folder elsewhere", true }, { "a file, once locked", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        const auto elsewhere = place.home.folder().getParentDirectory().getSiblingFile ("elsewhere");
        write (elsewhere, "global.conf", "elsewhere");
        StagedLocalData staged (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
        ASSERT_EQ (staged.getResult().outcome, ImportOutcome::imported);
        const auto moved = place.folders.settings.getSiblingFile ("moved");
        const auto replace = [&] {
            ASSERT_EQ (::rename (place.folders.settings.getFullPathName().toRawUTF8(), moved.getFullPathName().toRawUTF8()), 0);
            if (c.link)
                ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), place.folders.settings.getFullPathName().toRawUTF8()), 0);
            else
                write (place.folders.settings.getParentDirectory(), place.folders.settings.getFileName(), "a file");
        };
        if (c.link)
            replace();
        else
            localDataInstallHooks().atStep = [&] (InstallStep step) {
                if (step == InstallStep::locked)
                    replace();
            };
        const auto result = staged.install();
        localDataInstallHooks() = {};
        EXPECT_EQ (result.outcome, ImportOutcome::replaceFailed);
        EXPECT_EQ (result.entry, place.folders.settings.getFullPathName());
        EXPECT_EQ (result.why, c.link ? "now leads to \"" + elsewhere.getFullPathName() + "\", not beside the folder the package was unpacked into"
                                      : juce::String ("is a file, not a folder"));
        EXPECT_EQ (treeOf (elsewhere), (Tree { { "global.conf", "1a4 elsewhere" } }));
        EXPECT_EQ (treeOf (moved), (Tree { { "global.conf", "1a4 mine" } }));
    }
}

// Root's settings folder or backup is its own link to a name in a shared folder with the sticky
// bit that leads nowhere (a reboot emptied /tmp); another user then puts a link of theirs at that
// name, to a folder only root may enter. The import follows neither: it is refused, naming the
// link, its owner and why, and the folder the link leads to stays as it was, its mode too.
TEST (LocalDataInstall, ALinkAnotherUserPlantedLeadsNoImportElsewhere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can plant a link as another user";
    for (const bool backup : { false, true })
    {
        SCOPED_TRACE (backup ? "the backup" : "the settings folder");
        Place place;
        const auto top = place.home.folder().getParentDirectory().getParentDirectory();
        const auto shared = top.getChildFile ("shared"), victim = top.getChildFile ("private");
        ASSERT_TRUE (shared.createDirectory() && victim.createDirectory());
        ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
        write (victim, "secret", "root's", 0600);
        write (victim, "global.conf", "root's settings", 0600);
        ASSERT_EQ (::chmod (victim.getFullPathName().toRawUTF8(), 0700), 0);
        const auto victimBefore = treeOf (victim);
        ASSERT_TRUE (createFolderTree (place.folders.settings.getParentDirectory()));
        const auto linked = backup ? place.folders.backup : place.folders.settings;
        const auto planted = shared.getChildFile (backup ? "old" : "settings");
        if (backup)
            write (place.folders.settings, "global.conf", "mine");
        ASSERT_EQ (::symlink (planted.getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (localdatatest::runAsNobody ([&] { return ::symlink (victim.getFullPathName().toRawUTF8(), planted.getFullPathName().toRawUTF8()); }), 0);
        const auto settingsBefore = treeOf (place.folders.settings);
        place.folders = LocalDataFolders::forSettingsFolder (place.folders.settings);
        const auto zip = place.zip ({ { "global.conf", "<VelmoraLabs/>" } });

        const auto result = importLocalDataPackage (place.folders, zip);
        EXPECT_NE (result.outcome, ImportOutcome::imported);
        EXPECT_EQ (result.entry, linked.getFullPathName());
        EXPECT_TRUE (result.why.contains ("\"" + planted.getFullPathName() + "\", a symbolic link that belongs to user 'nobody'")) << result.why;
        EXPECT_EQ (treeOf (victim), victimBefore);
        struct stat info {};
        EXPECT_TRUE (::stat (victim.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & 07777) == 0700);
        EXPECT_EQ (treeOf (place.folders.settings), settingsBefore);
        // Nor does a settings write go through it.
        EXPECT_TRUE (backup || ! writeXmlFile (juce::XmlElement ("VelmoraLabs"), place.folders.settings.getChildFile ("VLM Kestrum.conf")));
        EXPECT_EQ (treeOf (victim), victimBefore);
    }
}

// The backup takes the previous folder whole: one that is the settings folder, or lies in it, or
// holds it, would pour the previous data over what was just installed (or into itself). The
// import is refused before anything changes, whichever of them is a link.
TEST (LocalDataInstall, ABackupThatIsInOrHoldsTheSettingsFolderIsRefused)
{
    const struct
    {
        const char* what;
        const char* backupLeadsTo;   ///< relative to the folder of both; null: a folder
        const char* settingsLeadsTo; ///< likewise
        const char* said;
    } cases[] = {
        { "the backup a link to the settings folder", "Velmora Labs", nullptr, "is the settings folder" },
        { "the backup a link into the settings folder", "Velmora Labs/sub", nullptr, "lies within the settings folder" },
        { "the backup a link to nothing inside the settings folder", "Velmora Labs/nothing", nullptr, "lies within the settings folder" },
        { "the settings folder a link into the backup", nullptr, "Velmora Labs.old/current", "holds the settings folder" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        const auto beside = place.folders.settings.getParentDirectory();
        const auto settings = c.settingsLeadsTo != nullptr ? beside.getChildFile (c.settingsLeadsTo) : place.folders.settings;
        write (settings, "global.conf", "mine");
        write (settings, "sub/kept.conf", "kept");
        write (place.folders.backup.getSiblingFile ("Velmora Labs.old"), "earlier.conf", "earlier");
        if (c.settingsLeadsTo != nullptr)
        {
            ASSERT_TRUE (settings.createSymbolicLink (place.folders.settings, true));
        }
        if (c.backupLeadsTo != nullptr)
        {
            removeTree (place.folders.backup);
            ASSERT_EQ (::symlink (c.backupLeadsTo, place.folders.backup.getFullPathName().toRawUTF8()), 0);
        }
        place.folders = LocalDataFolders::forSettingsFolder (place.folders.settings);
        const auto zip = place.zip ({ { "global.conf", "<VelmoraLabs/>" } });
        const auto before = treeOf (beside);

        const auto result = importLocalDataPackage (place.folders, zip);
        EXPECT_EQ (result.outcome, ImportOutcome::replaceFailed);
        EXPECT_EQ (result.entry, place.folders.backup.getFullPathName());
        EXPECT_TRUE (result.why.startsWith (c.said)) << result.why;
        EXPECT_EQ (treeOf (beside), before);
    }
}

// The export's destination and the imported package are the user's choice, and a link on the way
// to either is followed by the same rule: another user's link in a shared folder with the sticky
// bit is refused and named, and what it leads to (a folder or a package only root may read) is
// neither written nor read.
TEST (LocalDataInstall, ALinkAnotherUserPlantedOnTheWayToAnExportOrAPackageIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can plant a link as another user";
    Place place;
    write (place.folders.settings, "global.conf", "<VelmoraLabs/>");
    const auto top = place.home.folder().getParentDirectory().getParentDirectory();
    const auto shared = top.getChildFile ("shared"), victim = top.getChildFile ("private");
    ASSERT_TRUE (shared.createDirectory() && victim.createDirectory());
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 01777), 0);
    ASSERT_EQ (::chmod (victim.getFullPathName().toRawUTF8(), 0700), 0);
    const auto roots = makeZip (victim.getChildFile ("roots.zip"), { { "global.conf", "<VelmoraLabs/>" }, { "secret.conf", "root's" } });
    const auto before = treeOf (victim);
    const auto plant = [&] (const juce::File& target, const char* name) {
        ASSERT_EQ (localdatatest::runAsNobody ([&] {
                       return ::symlink (target.getFullPathName().toRawUTF8(), shared.getChildFile (name).getFullPathName().toRawUTF8());
                   }),
                   0);
    };
    plant (victim, "dir");
    plant (roots, "package.zip");
    const auto named = [&] (const char* name) { return "\"" + shared.getChildFile (name).getFullPathName() + "\", a symbolic link that belongs to user 'nobody'"; };

    const auto exported = writeLocalDataPackage (place.folders, shared.getChildFile ("dir/e.zip"));
    EXPECT_EQ (exported.outcome, ExportOutcome::writeFailed);
    EXPECT_TRUE (exported.why.contains (named ("dir"))) << exported.why;

    const auto imported = importLocalDataPackage (place.folders, shared.getChildFile ("package.zip"));
    EXPECT_NE (imported.outcome, ImportOutcome::imported);
    EXPECT_TRUE (imported.why.contains (named ("package.zip"))) << imported.why;
    EXPECT_FALSE (place.folders.settings.getChildFile ("secret.conf").exists());
    EXPECT_EQ (treeOf (victim), before);
}

// A previous folder a killed import left waits for the backup; the backup is then made a link to
// the settings folder. The clean-up of the next export merges nothing over the settings folder:
// the previous folder stays, named, and the settings folder holds what was installed.
TEST (LocalDataInstall, ALeftoverIsNeverMergedIntoABackupThatIsTheSettingsFolder)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    write (place.folders.settings, "old.conf", "old");
    ASSERT_TRUE (importKilledAt (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }), InstallStep::unlocked));
    ASSERT_EQ (::symlink ("Velmora Labs", place.folders.backup.getFullPathName().toRawUTF8()), 0);
    const auto installed = treeOf (place.folders.settings);
    ASSERT_EQ (installed.count ("old.conf"), 0u);

    const auto result = exportLocalDataPackage (place.folders, place.home.folder().getSiblingFile ("e.zip"));
    EXPECT_EQ (treeOf (place.folders.settings), installed);
    EXPECT_TRUE (result.keptPrevious.why.contains ("is the settings folder")) << result.keptPrevious.why;
    EXPECT_EQ (treeOf (result.keptPrevious.folder).count ("old.conf"), 1u) << "the previous folder stays whole";
}

// A backup that is a bind mount of a folder inside the settings folder lies in it though ".." does
// not show it: the merge, which judges every folder by its device and inode, never copies the
// previous folder into itself. The previous data stays beside, named, and nothing grows.
TEST (LocalDataInstall, ABackupMountedFromInsideTheSettingsFolderIsNeverCopiedIntoItself)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to bind a mount";
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    write (place.folders.settings, "sub/kept.conf", "kept");
    ASSERT_TRUE (place.folders.backup.createDirectory());
    if (::mount (pathBytes (place.folders.settings.getChildFile ("sub")).c_str(), pathBytes (place.folders.backup).c_str(), nullptr, MS_BIND,
                 nullptr)
        != 0)
        GTEST_SKIP() << "no bind mount may be made here: " << std::strerror (errno);
    struct Unmount
    {
        std::string at;
        ~Unmount() { ::umount2 (at.c_str(), MNT_DETACH); }
    } const unmount { pathBytes (place.folders.backup) };

    const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
    EXPECT_EQ (result.outcome, ImportOutcome::backupFailed);
    EXPECT_TRUE (result.why.contains ("is the backup itself or holds it")) << result.why;
    EXPECT_EQ (treeOf (place.folders.settings), (Tree { { "global.conf", "1a4 <VelmoraLabs/>" } }));
    const auto backup = treeOf (place.folders.backup);
    EXPECT_LE (backup.size(), 3u) << "the backup grew: " << backup.rbegin()->first;
    EXPECT_EQ (backup.count ("kept.conf"), 1u);
}

// Beside a settings folder in a folder every user may write, another user may make entries named
// as an import's leftovers: they are that user's, never merged, renamed, removed or taken as the
// backup, and the import says it left them.
TEST (LocalDataInstall, AnotherUsersLookAlikeOfALeftoverIsLeftWhereItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can plant entries as another user";
    const struct
    {
        const char* what;
        std::vector<const char*> folders; ///< suffixes of the settings folder's name nobody makes
        const char* file;                 ///< a file nobody makes in the first folder
    } cases[] = {
        { "a previous folder", { ".temp-4242-0123456789abcdef.previous" }, "notes.txt" },
        { "a previous folder holding settings", { ".temp-1-00000000000000ff.previous" }, "global.conf" },
        { "a staged folder", { ".temp-4242-0123456789abcdef.new" }, "global.conf" },
        { "an earlier build's staging folder", { ".temp-77" }, "global.conf" },
        { "both of one import", { ".temp-4242-0123456789abcdef.new", ".temp-4242-0123456789abcdef.previous" }, "x" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Place place;
        const auto parent = place.folders.settings.getParentDirectory();
        ASSERT_TRUE (createFolderTree (parent));
        ASSERT_EQ (::chmod (parent.getFullPathName().toRawUTF8(), 01777), 0);
        write (place.folders.settings, "global.conf", "root's", 0600);
        std::vector<juce::File> planted;
        for (const auto* suffix : c.folders)
            planted.push_back (parent.getChildFile (place.folders.settings.getFileName() + suffix));
        ASSERT_EQ (localdatatest::runAsNobody ([&] {
                       for (const auto& folder : planted)
                           if (::mkdir (folder.getFullPathName().toRawUTF8(), 0755) != 0)
                               return 1;
                       return planted[0].getChildFile (c.file).replaceWithText ("nobody's") ? 0 : 1;
                   }),
                   0);
        std::vector<Tree> before;
        for (const auto& folder : planted)
            before.push_back (treeOf (folder));

        const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
        EXPECT_EQ (result.outcome, ImportOutcome::imported) << result.why;
        for (size_t i = 0; i < planted.size(); ++i)
        {
            struct stat info {};
            EXPECT_TRUE (::lstat (planted[i].getFullPathName().toRawUTF8(), &info) == 0 && info.st_uid == localdatatest::nobody && S_ISDIR (info.st_mode))
                << planted[i].getFullPathName();
            EXPECT_EQ (treeOf (planted[i]), before[i]);
        }
        EXPECT_EQ (treeOf (place.folders.backup), (Tree { { "global.conf", "180 root's" } }));
        struct stat backup {};
        EXPECT_TRUE (::lstat (place.folders.backup.getFullPathName().toRawUTF8(), &backup) == 0 && backup.st_uid == 0);
        // The import's own names are gone; another's look-alike of one is named where it matters.
        if (juce::String (c.folders[0]).contains ("-0"))
        {
            ASSERT_FALSE (result.othersLookAlikes.empty());
            EXPECT_TRUE (result.othersLookAlikes[0].contains ("\"" + planted[0].getFullPathName() + "\" is a folder that belongs to user 'nobody'"))
                << result.othersLookAlikes[0];
        }
    }
}

namespace
{
/** Gives the folder at path the ACL text says, whole ("u::rwx,g::r-x,o::r-x,u:65534:rwx,m::rwx"). */
bool setAcl (const juce::File& folder, const char* text)
{
    acl_t acl = ::acl_from_text (text);
    const bool set = acl != nullptr && ::acl_set_file (folder.getFullPathName().toRawUTF8(), ACL_TYPE_ACCESS, acl) == 0;
    if (acl != nullptr)
        ::acl_free (acl);
    return set;
}
} // namespace

// Where another user may rename the runner's own folders beside the settings folder (a folder
// they may write by its bits or its ACL, without the sticky bit), the settings folder or its
// backup renamed to a leftover's name is no leftover: no import, export or delete removes it,
// merges it or puts it back, and each names it. A leftover the program recorded is still taken.
TEST (LocalDataInstall, AFolderAnotherUserRenamedToALeftoversNameIsLeftWhereItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can rename entries as another user";
    const struct
    {
        const char* how;
        mode_t mode;
        const char* acl; ///< or nullptr
    } shared[] = {
        { "every user may write it", 0777, nullptr },
        { "user nobody may write it by its ACL", 0755, "u::rwx,g::r-x,o::r-x,u:65534:rwx,m::rwx" },
    };
    const struct
    {
        bool backup;        ///< renamed: the backup, else the settings folder
        const char* suffix; ///< of the name it is given
    } renames[] = {
        { false, ".temp-4242-0123456789abcdef.previous" }, { true, ".temp-4242-0123456789abcdef.previous" },
        { false, ".temp-4242-0123456789abcdef.new" },      { true, ".temp-4242-0123456789abcdef.new" },
        { false, ".temp" },                                { true, ".temp-77" },
        { false, ".temp-4242-0123456789abcdef" },
    };
    enum Operation { import, exportTo, remove };
    for (const auto& folder : shared)
        for (const auto& rename : renames)
            for (const auto operation : { import, exportTo, remove })
            {
                SCOPED_TRACE (juce::String (folder.how) + ", " + (rename.backup ? "the backup" : "the settings folder") + " renamed to *"
                              + rename.suffix + ", " + juce::String (operation == import ? "import" : operation == exportTo ? "export" : "delete"));
                Place place;
                const auto parent = place.folders.settings.getParentDirectory();
                ASSERT_TRUE (createFolderTree (parent));
                ASSERT_EQ (::chmod (parent.getFullPathName().toRawUTF8(), folder.mode), 0);
                if (folder.acl != nullptr)
                {
                    ASSERT_TRUE (setAcl (parent, folder.acl));
                }
                write (place.folders.settings, "global.conf", "root's", 0600);
                write (place.folders.backup, "old.txt", "root's old", 0600);
                const auto victim = rename.backup ? place.folders.backup : place.folders.settings;
                const auto renamed = parent.getChildFile (place.folders.settings.getFileName() + rename.suffix);
                const auto before = treeOf (victim);
                ASSERT_EQ (localdatatest::runAsNobody ([&] {
                               return ::rename (victim.getFullPathName().toRawUTF8(), renamed.getFullPathName().toRawUTF8()) == 0 ? 0 : 1;
                           }),
                           0);

                std::vector<juce::String> named;
                if (operation == import)
                {
                    const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
                    EXPECT_EQ (result.outcome, ImportOutcome::imported) << result.why;
                    named = result.othersLookAlikes;
                }
                else if (operation == exportTo)
                {
                    named = exportLocalDataPackage (place.folders, place.home.folder().getSiblingFile ("out.zip")).keptPrevious.leftAlone;
                }
                else
                {
                    KeptPrevious cleanedUp;
                    deleteLocalDataFolder (place.folders, nullptr, &cleanedUp);
                    named = cleanedUp.leftAlone;
                }
                struct stat info {};
                EXPECT_TRUE (::lstat (renamed.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode));
                EXPECT_EQ (treeOf (renamed), before);
                // Named where the operation got as far as its clean-up (an export of no settings
                // folder stops before it).
                if (! (operation == exportTo && ! rename.backup))
                {
                    const auto said = std::any_of (named.begin(), named.end(), [&] (const juce::String& text) {
                        return text.startsWith ("\"" + renamed.getFullPathName() + "\" has the name of an");
                    });
                    EXPECT_TRUE (said) << juce::StringArray (named.data(), (int) named.size()).joinIntoString ("\n");
                }
            }
}

// In such a folder a leftover the program recorded is still its own: an import killed after its
// renames leaves a previous folder the next import merges into the backup.
TEST (LocalDataInstall, ARecordedLeftoverBesideAFolderOthersMayRenameInGoesIntoTheBackup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone sets an ACL for another user here";
    for (const auto step : { InstallStep::exchanged, InstallStep::installed, InstallStep::unlocked })
    {
        SCOPED_TRACE ((int) step);
        Place place;
        const auto parent = place.folders.settings.getParentDirectory();
        ASSERT_TRUE (createFolderTree (parent));
        ASSERT_TRUE (setAcl (parent, "u::rwx,g::r-x,o::r-x,u:65534:rwx,m::rwx"));
        write (place.folders.settings, "global.conf", "first", 0600);
        ASSERT_TRUE (importKilledAt (place.folders, place.zip ({ { "global.conf", "second" } }), step));

        const auto result = importLocalDataPackage (LocalDataFolders::forSettingsFolder (place.folders.settings),
                                                    place.zip ({ { "global.conf", "third" } }, "third.zip"));
        EXPECT_EQ (result.outcome, ImportOutcome::imported) << result.why;
        EXPECT_TRUE (result.othersLookAlikes.empty()) << result.othersLookAlikes[0];
        EXPECT_EQ (treeOf (place.folders.settings)["global.conf"], "180 third");
        EXPECT_EQ (treeOf (place.folders.backup)["global.conf"], "180 second");
        EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (" ");
    }
}

// The backup's lock file is one of the runner's own: another user's file planted at its name
// (its folder shared) is refused, named, before anything is renamed, never written, and never
// waited on, held or not.
TEST (LocalDataInstall, AnotherUsersBackupLockFileIsRefusedBeforeAnythingChanges)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can plant a file as another user";
    for (const bool held : { false, true })
    {
        SCOPED_TRACE (held ? "held by its owner" : "not held");
        Place place;
        const auto parent = place.folders.settings.getParentDirectory();
        ASSERT_TRUE (createFolderTree (parent));
        ASSERT_EQ (::chmod (parent.getFullPathName().toRawUTF8(), 01777), 0);
        write (place.folders.settings, "global.conf", "root's", 0600);
        const auto lock = parent.getChildFile ("." + place.folders.backup.getFileName() + ".lock");
        ASSERT_EQ (localdatatest::runAsNobody ([&] {
                       const int fd = ::open (lock.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                       return fd >= 0 && ::fchmod (fd, 0666) == 0 && ::close (fd) == 0 ? 0 : 1;
                   }),
                   0);
        std::optional<kestrum::test::HeldByAnotherProcess> holder;
        if (held)
        {
            holder.emplace (pathBytes (lock));
            ASSERT_TRUE (holder->holding);
        }
        const auto settingsBefore = treeOf (place.folders.settings);

        const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
        EXPECT_EQ (result.outcome, ImportOutcome::replaceFailed);
        EXPECT_EQ (result.entry, lock.getFullPathName());
        EXPECT_TRUE (result.why.contains ("belongs to user 'nobody'")) << result.why;
        EXPECT_EQ (treeOf (place.folders.settings), settingsBefore);
        EXPECT_EQ (lock.getSize(), 0);
        EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (" ");
    }
}

// A wait for the backup's lock is the settings lock's: told after a second, given up at its limit
// and named, before anything is renamed, so a holder stuck for ever keeps no import waiting.
TEST (LocalDataInstall, AWaitForTheBackupLockIsToldAndGivenUpWithNothingLeftBehind)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    const auto lock = place.folders.backup.getSiblingFile ("." + place.folders.backup.getFileName() + ".lock");
    ASSERT_TRUE (lock.replaceWithText (""));
    const kestrum::test::HeldByAnotherProcess holder (pathBytes (lock));
    ASSERT_TRUE (holder.holding);
    static std::vector<std::pair<juce::String, int>> told;
    told.clear();
    setSettingsLockWaitReporter ([] (void*, const char* file, int gaveUpAfter) { told.emplace_back (file, gaveUpAfter); }, nullptr);
    const auto settingsBefore = treeOf (place.folders.settings);

    const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
    setSettingsLockWaitReporter (nullptr, nullptr);
    EXPECT_EQ (result.outcome, ImportOutcome::replaceFailed);
    EXPECT_EQ (result.entry, lock.getFullPathName());
    EXPECT_TRUE (result.why.contains ("was held by another process for more than")) << result.why;
    EXPECT_EQ (told, (std::vector<std::pair<juce::String, int>> { { lock.getFullPathName(), 0 }, { lock.getFullPathName(), settingsLockWaitLimitSeconds } }));
    EXPECT_EQ (treeOf (place.folders.settings), settingsBefore);
    EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (" ");
}

// A settings folder or backup another user made at its name (in a folder every user may write) is
// theirs: the import refuses it, naming its owner, and changes nothing in it, its mode included.
TEST (LocalDataInstall, AnotherUsersSettingsFolderOrBackupIsRefusedAndKeepsItsMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can make a folder as another user";
    for (const bool backup : { false, true })
    {
        SCOPED_TRACE (backup ? "the backup" : "the settings folder");
        Place place;
        const auto parent = place.folders.settings.getParentDirectory();
        ASSERT_TRUE (createFolderTree (parent));
        ASSERT_EQ (::chmod (parent.getFullPathName().toRawUTF8(), 01777), 0);
        const auto theirs = backup ? place.folders.backup : place.folders.settings;
        if (backup)
            write (place.folders.settings, "global.conf", "root's", 0600);
        ASSERT_EQ (localdatatest::runAsNobody ([&] {
                       return ::mkdir (theirs.getFullPathName().toRawUTF8(), 0777) == 0 && ::chmod (theirs.getFullPathName().toRawUTF8(), 0777) == 0
                                      && theirs.getChildFile ("global.conf").replaceWithText ("nobody's")
                                  ? 0
                                  : 1;
                   }),
                   0);
        const auto theirsBefore = treeOf (theirs), settingsBefore = treeOf (place.folders.settings);

        const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
        EXPECT_EQ (result.outcome, ImportOutcome::replaceFailed);
        EXPECT_EQ (result.entry, theirs.getFullPathName());
        EXPECT_TRUE (result.why.contains ("belongs to user 'nobody'")) << result.why;
        struct stat info {};
        EXPECT_TRUE (::lstat (theirs.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & 07777) == 0777 && info.st_uid == localdatatest::nobody);
        EXPECT_EQ (treeOf (theirs), theirsBefore);
        EXPECT_EQ (treeOf (place.folders.settings), settingsBefore);
        EXPECT_TRUE (leftoversBeside (place.folders.settings).isEmpty()) << leftoversBeside (place.folders.settings).joinIntoString (" ");
    }
}

namespace
{
/** The one name beside folder an import or a delete gave ending in suffix; empty when none. */
juce::File leftoverNamed (const juce::File& folder, const juce::String& suffix)
{
    for (const auto& name : leftoversBeside (folder))
        if (name.endsWith (suffix))
            return folder.getSiblingFile (name);
    return {};
}
} // namespace

// Where another user may rename the runner's own entries beside the settings folder (its ACL), a
// folder of the user's they put at a name the program gave what it set aside, just after the
// program renamed it there, is no leftover of its own: the import merges into the backup only the
// folder it recorded, the delete removes only the folder it renamed. The folder put there stays
// whole, where it was put, and the operation says what it did instead.
TEST (LocalDataInstall, AFolderPutAtANameTheProgramGaveItsOwnIsNeitherMergedNorRemoved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone sets an ACL for another user here";
    const struct
    {
        const char* what;
        /** Runs the operation, calling swap once the program's name holds what it put there; says
            what the operation told. */
        std::function<juce::String (Place&, const std::function<void()>& swap)> run;
        const char* suffix; ///< of the name the folder is put at
        const char* told;   ///< in what the operation tells
    } rows[] = {
        { "the import's previous folder, before it goes into the backup",
          [] (Place& place, const std::function<void()>& swap) {
              // Once the import has looked for what waits for the backup, while it waits for the
              // backup's lock, which another process takes just after the renames.
              static std::function<void()> onWait;
              std::optional<kestrum::test::HeldByAnotherProcess> other;
              localDataInstallHooks().atStep = [&] (InstallStep step) {
                  if (step == InstallStep::unlocked)
                      other.emplace (pathBytes (place.folders.backup.getSiblingFile ("." + place.folders.backup.getFileName() + ".lock")));
              };
              onWait = [&] {
                  swap();
                  other->letGo();
              };
              setSettingsLockWaitReporter ([] (void*, const char*, int gaveUpAfter) {
                  if (gaveUpAfter == 0)
                      onWait();
              }, nullptr);
              const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
              setSettingsLockWaitReporter (nullptr, nullptr);
              return juce::String ((int) result.outcome) + " " + result.why;
          },
          ".previous", "is no longer the folder its import set aside" },
        { "the delete's settings folder, renamed for its removal",
          [] (Place& place, const std::function<void()>& swap) {
              // The rename's sync is the first moment the name holds it.
              bool swapped = false;
              fileHooks().sync = [&] (int fd) {
                  if (! swapped && leftoverNamed (place.folders.settings, ".new") != juce::File())
                      swapped = true, swap();
                  return ::fsync (fd) == 0;
              };
              juce::String why;
              const bool deleted = deleteLocalDataFolder (place.folders, &why);
              fileHooks().sync = nullptr;
              return juce::String (deleted ? "deleted " : "kept ") + why;
          },
          ".new", "was moved as it was deleted" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Place place;
        const auto parent = place.folders.settings.getParentDirectory();
        ASSERT_TRUE (createFolderTree (parent));
        ASSERT_TRUE (setAcl (parent, "u::rwx,g::r-x,o::r-x,u:65534:rwx,m::rwx"));
        write (place.folders.settings, "global.conf", "mine", 0600);
        const auto users = parent.getChildFile ("projects");
        write (users, "song.txt", "the user's own", 0600);
        const auto before = treeOf (users);
        juce::File putAt;
        const auto told = row.run (place, [&] {
            const auto given = leftoverNamed (place.folders.settings, row.suffix);
            ASSERT_NE (given, juce::File());
            // As that user may: what the program put there goes elsewhere, the user's folder
            // comes in its place.
            ASSERT_EQ (::rename (given.getFullPathName().toRawUTF8(), parent.getChildFile ("moved").getFullPathName().toRawUTF8()), 0);
            ASSERT_EQ (::rename (users.getFullPathName().toRawUTF8(), given.getFullPathName().toRawUTF8()), 0);
            putAt = given;
        });
        ASSERT_NE (putAt, juce::File()) << "never swapped";
        EXPECT_EQ (treeOf (putAt), before) << told;
        EXPECT_TRUE (told.contains (row.told)) << told;
        EXPECT_EQ (treeOf (place.folders.backup).count ("song.txt"), 0u);
    }
}

// A backup that shows the previous folder inside it (a bind mount of the settings folder there) is
// never filled from it: the merge keeps out of the previous folder wherever it meets it, so
// nothing of it is moved into itself and lost with its remains. It stays whole, named.
TEST (LocalDataInstall, ABackupThatShowsThePreviousFolderInsideItTakesNothingOfItIntoItself)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to bind a mount";
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    write (place.folders.settings, "x/kept.txt", "kept");
    ASSERT_TRUE (place.folders.backup.getChildFile ("x").createDirectory());
    const auto mountPoint = pathBytes (place.folders.backup.getChildFile ("x"));
    if (::mount (pathBytes (place.folders.settings).c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount may be made here: " << std::strerror (errno);
    struct Unmount
    {
        std::string at;
        ~Unmount() { ::umount2 (at.c_str(), MNT_DETACH); }
    } const unmount { mountPoint };

    const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
    EXPECT_EQ (result.outcome, ImportOutcome::backupFailed);
    EXPECT_TRUE (result.why.contains ("is the backup itself or holds it, or a folder the merge is in")) << result.why;
    EXPECT_EQ (treeOf (juce::File (result.entry))["x/kept.txt"], "1a4 kept") << result.entry;
}

// What stops an import or a delete is said as it is: the name another put in the way, with what
// stands there and whose; a mount as a mount, never as a link or a busy device.
TEST (LocalDataInstall, WhatStopsAnImportOrADeleteIsSaidAsItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to give entries to another user and bind mounts";
    struct Unmount
    {
        std::string at;
        ~Unmount()
        {
            if (! at.empty())
                ::umount2 (at.c_str(), MNT_DETACH);
        }
    };
    const auto importOf = [] (Place& place) {
        const auto result = importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } }));
        return juce::String ((int) result.outcome) + " \"" + result.entry + "\" " + result.why;
    };
    const auto deleteOf = [] (Place& place) {
        juce::String why;
        return deleteLocalDataFolder (place.folders, &why) ? juce::String ("deleted") : why;
    };
    /** Makes a folder at the import's own name ending in suffix, as another process may. */
    const auto takeName = [] (Place& place, const char* suffix) {
        const auto hold = leftoverNamed (place.folders.settings, ".hold");
        ASSERT_NE (hold, juce::File());
        ASSERT_TRUE (hold.getSiblingFile (hold.getFileName().replace (".hold", suffix)).createDirectory());
    };
    std::unique_ptr<kestrum::test::HeldByAnotherProcess> holder;
    const struct
    {
        const char* what;
        std::function<void (Place&, Unmount&)> make;
        std::function<juce::String (Place&)> run;
        juce::String told;
        bool changesNothing = false;
    } rows[] = {
        { "the name the settings folder was to be set aside under, taken first",
          [&] (Place& place, Unmount&) {
              localDataInstallHooks().withoutExchange = true;
              localDataInstallHooks().atStep = [&] (InstallStep step) {
                  if (step == InstallStep::locked)
                      takeName (place, ".previous");
              };
          },
          importOf, "\" was to hold the previous local data as it was set aside, and something else was put there first; it was left as it is" },
        { "the previous folder's name, taken just after the exchange",
          [&] (Place& place, Unmount&) {
              localDataInstallHooks().atStep = [&] (InstallStep step) {
                  if (step == InstallStep::exchanged)
                      takeName (place, ".previous");
              };
          },
          importOf, "holds the previous local data, which could not be given its name for the backup: \"" },
        { "another user's entry in a settings folder every user may write",
          [] (Place& place, Unmount&) {
              ASSERT_EQ (::chmod (place.folders.settings.getFullPathName().toRawUTF8(), 01777), 0);
              write (place.folders.settings, "theirs.txt", "theirs");
              ASSERT_EQ (::chown (place.folders.settings.getChildFile ("theirs.txt").getFullPathName().toRawUTF8(), 65534, 65534), 0);
          },
          deleteOf, "still holds \"theirs.txt\", a file that belongs to user 'nobody': another user's entry is theirs, and the delete leaves it" },
        { "another process holding the settings lock past the wait, for the delete off the message thread",
          [&holder] (Place& place, Unmount&) {
              const auto lockFile = getMakerDataFile (settingsLockFileName);
              ASSERT_EQ (lockFile, place.folders.settings.getChildFile (settingsLockFileName));
              write (place.folders.settings, settingsLockFileName, "");
              holder = std::make_unique<kestrum::test::HeldByAnotherProcess> (lockFile.getFullPathName().toStdString());
              ASSERT_TRUE (holder->holding);
          },
          [&] (Place& place) {
              const auto told = deleteOf (place);
              EXPECT_TRUE (holder->letGo());
              return told;
          },
          "was held by another process for more than 10 seconds; nothing was deleted", true },
        { "another user's entries deep in a folder of the user's that every user may write, for the delete",
          [] (Place& place, Unmount&) {
              const auto presets = place.folders.settings.getChildFile ("presets");
              ASSERT_TRUE (presets.getChildFile ("deeper").createDirectory());
              ASSERT_EQ (::chmod (presets.getChildFile ("deeper").getFullPathName().toRawUTF8(), 0777), 0);
              write (presets.getChildFile ("deeper"), "theirs.xml", "theirs");
              ASSERT_EQ (::chown (presets.getChildFile ("deeper/theirs.xml").getFullPathName().toRawUTF8(), 65534, 65534), 0);
          },
          deleteOf, "still holds \"presets/deeper/theirs.xml\", a file that belongs to user 'nobody': another user's entry is theirs, and the delete leaves it" },
        { "another user's folder made at the name as it was deleted",
          [] (Place& place, Unmount&) {
              const auto parent = place.folders.settings.getParentDirectory();
              ASSERT_TRUE (setAcl (parent, "u::rwx,g::r-x,o::r-x,u:65534:rwx,m::rwx"));
              fileHooks().sync = [&place] (int fd) {
                  if (! place.folders.settings.exists() && place.folders.settings.createDirectory())
                      ::chown (place.folders.settings.getFullPathName().toRawUTF8(), 65534, 65534);
                  return ::fsync (fd) == 0;
              };
          },
          deleteOf, "\" was deleted, and a folder that belongs to user 'nobody' was put at its name meanwhile, which was left as it is" },
        { "a mount in the settings folder, for the backup",
          [] (Place& place, Unmount& unmount) {
              // A backup there already: the merge moves entry by entry.
              write (place.folders.backup, "old.txt", "old");
              write (place.home.folder().getSiblingFile ("elsewhere"), "e.txt", "e");
              ASSERT_TRUE (place.folders.settings.getChildFile ("m").createDirectory());
              unmount.at = pathBytes (place.folders.settings.getChildFile ("m"));
              ASSERT_EQ (::mount (pathBytes (place.home.folder().getSiblingFile ("elsewhere")).c_str(), unmount.at.c_str(), nullptr, MS_BIND, nullptr), 0);
          },
          importOf, "could not be added to the backup: a file system is mounted there, and a mount is neither moved nor removed" },
        { "the settings folder reached through another user's link in a folder of theirs (HOME), for the delete",
          [] (Place& place, Unmount&) {
              const auto top = place.home.folder().getParentDirectory().getParentDirectory();
              const auto theirs = top.getChildFile ("theirs"), home = theirs.getChildFile ("home");
              ASSERT_TRUE (theirs.createDirectory());
              ASSERT_EQ (::symlink (top.getFullPathName().toRawUTF8(), home.getFullPathName().toRawUTF8()), 0);
              for (const auto& entry : { home, theirs })
                  ASSERT_EQ (::lchown (entry.getFullPathName().toRawUTF8(), 65534, 65534), 0);
              ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
              ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
              place.folders = LocalDataFolders::forSettingsFolder (place.home.folder());
          },
          deleteOf, "/theirs/home\", a symbolic link that belongs to user 'nobody': a file is written through a link only where it "
                    "belongs to the user who runs the plug-in or to root", true },
        { "a mount of the settings folder inside it, for the delete",
          [] (Place& place, Unmount& unmount) {
              ASSERT_TRUE (place.folders.settings.getChildFile ("a/loop").createDirectory());
              unmount.at = pathBytes (place.folders.settings.getChildFile ("a/loop"));
              ASSERT_EQ (::mount (pathBytes (place.folders.settings).c_str(), unmount.at.c_str(), nullptr, MS_BIND, nullptr), 0);
          },
          deleteOf, "(a folder in it leads back into one that holds it (a mount), or lies deeper than any walk goes)" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Place place;
        write (place.folders.settings, "global.conf", "mine");
        Unmount unmount;
        row.make (place, unmount);
        const auto told = row.run (place);
        localDataInstallHooks() = {};
        fileHooks().sync = nullptr;
        EXPECT_TRUE (told.contains (row.told)) << told;
        EXPECT_FALSE (told.contains ("Too many levels") || told.contains ("busy") || told.contains ("another instance")) << told;
        if (row.changesNothing)
        {
            EXPECT_EQ (treeOf (place.folders.settings)["global.conf"], "1a4 mine") << "what stopped it changed something";
        }
    }
}
