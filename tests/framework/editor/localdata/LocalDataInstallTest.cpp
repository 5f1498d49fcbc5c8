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
#include "support/HeldByAnotherProcess.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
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
    std::function<void (const juce::File&, const juce::String&)> walk = [&] (const juce::File& dir, const juce::String& prefix) {
        for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            const auto f = entry.getFile();
            const auto name = prefix + f.getFileName();
            if (name == settingsLockFileName)
                continue;
            struct stat info;
            ::lstat (f.getFullPathName().toRawUTF8(), &info);
            const auto mode = juce::String::toHexString ((int) (info.st_mode & 07777)); // hex is as good as octal to compare
            if (S_ISLNK (info.st_mode))
                tree[name] = "-> " + f.getLinkedTarget().getFullPathName();
            else if (S_ISDIR (info.st_mode))
            {
                tree[name] = "dir " + mode;
                walk (f, name + "/");
            }
            else
                tree[name] = mode + " " + f.loadFileAsString();
        }
    };
    walk (folder, {});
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

juce::File makeZip (const juce::File& zipFile, const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [name, text] : entries)
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0, name,
                          juce::Time::getCurrentTime());
    zipFile.deleteFile();
    juce::FileOutputStream out (zipFile);
    builder.writeToStream (out, nullptr);
    return zipFile;
}

/** Names beside folder left by imports (".temp-"), whatever they are. */
juce::StringArray leftoversBeside (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder.getParentDirectory(), false, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().startsWith (folder.getFileName() + ".temp"))
            names.add (entry.getFile().getFileName());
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

    juce::File zip (const std::vector<std::pair<juce::String, juce::String>>& entries) const
    {
        return makeZip (home.folder().getSiblingFile ("in.zip"), entries);
    }

    TempHome home;
    LocalDataFolders folders;
};

/** Whether the process waits for a file lock now (the system's table of locks says so). */
bool waitsForALock (pid_t pid)
{
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/locks").loadFileAsString()))
    {
        auto fields = juce::StringArray::fromTokens (line, " ", {});
        fields.removeEmptyStrings(); // columns are padded
        if (fields.size() > 5 && fields[1] == "->" && fields[5] == juce::String (pid))
            return true;
    }
    return false;
}

/** Whether the child has ended (a zombie not yet waited for included). */
bool processHasEnded (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('Z');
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

        const auto child = ::fork();
        if (child == 0)
        {
            localDataInstallHooks().withoutExchange = c.withoutExchange;
            localDataInstallHooks().atStep = [&c] (InstallStep step) {
                if (step == c.step)
                    ::kill (::getpid(), SIGKILL);
            };
            importLocalDataPackage (place.folders, zip);
            ::_exit (0);
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFSIGNALED (status)) << "the import never reached the step";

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

// A settings folder kept elsewhere through a link stays a link, and its target receives the
// import; the backup stays beside the link. The target may lie on another file system, where the
// backup is a copy.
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
        dotfiles.deleteRecursively();
    }
}

// Between the two renames of a system without an exchanging rename, another process that needs
// the settings folder waits for the import's second rename instead of making a new, empty one.
TEST (LocalDataInstall, AnotherProcessWaitsForTheSecondRename)
{
    Place place;
    write (place.folders.settings, "global.conf", "mine");
    write (place.folders.settings, settingsLockFileName, "");
    localDataInstallHooks().withoutExchange = true;

    pid_t child = -1;
    bool childWaited = false;
    localDataInstallHooks().atStep = [&] (InstallStep step) {
        if (step != InstallStep::setAside)
            return;
        child = ::fork();
        if (child == 0)
        {
            // What every instance does before it reads or writes a settings file.
            const bool ok = ensureMakerDataFolder() && getMakerDataFile ("global.conf").loadFileAsString() == "<VelmoraLabs/>";
            ::_exit (ok ? 0 : 1);
        }
        // The import goes on only once the other process waits for a lock (or has ended).
        while (! childWaited && ! processHasEnded (child))
            childWaited = waitsForALock (child);
    };

    EXPECT_EQ (importLocalDataPackage (place.folders, place.zip ({ { "global.conf", "<VelmoraLabs/>" } })).outcome, ImportOutcome::imported);
    ASSERT_GT (child, 0);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (childWaited) << "the other process did not wait for the import";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the other process found no settings folder, or an empty one";
    EXPECT_EQ (treeOf (place.folders.backup), (Tree { { "global.conf", "1a4 mine" } }));
}
