#include "framework/editor/localdata/LocalDataInstall.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsFolderSwap.h"
#include "framework/core/settings/SettingsLock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int copyBufferBytes = 65536;
// Tries at making the staging folder, should a clean-up take its hold file before it is held.
constexpr int maxStagingAttempts = 3;
// Between looks at the backup's lock held by another import, which the plug-in's going may end.
constexpr int backupLockPollMs = 10;

void atStep (InstallStep step)
{
    if (const auto& hook = localDataInstallHooks().atStep)
        hook (step);
}

bool renamePath (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

/** The names in folder, "." and ".." left out; false when it cannot be read whole. */
bool namesIn (const juce::File& folder, juce::StringArray& names)
{
    Descriptor fd (openFolderAt (AT_FDCWD, pathBytes (folder)));
    std::vector<std::string> bytes;
    if (fd.fd < 0 || ! namesInFolder (fd.fd, bytes))
        return false;
    for (const auto& name : bytes)
        names.add (juce::String::fromUTF8 (name.data(), (int) name.size()));
    return true;
}

/** Copies a regular file to a new file of the same permission bits. */
bool copyRegularFile (const juce::File& from, const juce::File& to, mode_t mode)
{
    const int in = ::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0)
        return false;
    const int out = ::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
    {
        ::close (in);
        return false;
    }
    bool ok = true;
    juce::HeapBlock<char> buffer (copyBufferBytes);
    for (;;)
    {
        const auto n = ::read (in, buffer.get(), copyBufferBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        if (! writeAll (out, buffer.get(), (size_t) n))
        {
            ok = false;
            break;
        }
    }
    // Set last: a read-only file is written first.
    ok = ok && ::fchmod (out, mode & 07777) == 0;
    ok = (::close (out) == 0) && ok;
    ::close (in);
    return ok;
}

bool copyLink (const juce::File& from, const juce::File& to)
{
    char target[PATH_MAX];
    const auto length = ::readlink (from.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
    if (length < 0)
        return false;
    target[length] = 0;
    return ::symlink (target, to.getFullPathName().toRawUTF8()) == 0;
}

/** How mergeEntry brings an entry over. */
enum class Bring
{
    moveWherePossible, ///< rename, or copy across file systems
    copy
};

/** Brings from into to, the newer over the older: folders of both merge, anything else of the
    same name is replaced, an entry of another kind included (written lists what to sync). Links
    come as links, never followed; pipes and sockets hold no data and are left out. */
bool mergeEntry (const juce::File& from, const juce::File& to, Bring bring, std::vector<juce::File>& written, bool top)
{
    struct stat info;
    if (::lstat (from.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    const auto kind = info.st_mode & S_IFMT;
    if (kind != S_IFDIR && kind != S_IFREG && kind != S_IFLNK)
        return true;
    const auto existing = kindAt (to);

    if (kind == S_IFDIR && existing == S_IFDIR)
    {
        juce::StringArray names;
        if (! namesIn (from, names))
            return false;
        // Writable while it is filled; its own bits once it is. A folder moved out of is
        // writable too: it goes once empty.
        ::chmod (to.getFullPathName().toRawUTF8(), (info.st_mode & 07777) | S_IRWXU);
        if (bring == Bring::moveWherePossible)
            ::chmod (from.getFullPathName().toRawUTF8(), (info.st_mode & 07777) | S_IRWXU);
        for (const auto& name : names)
        {
            if (! mergeEntry (childOf (from, name), childOf (to, name), bring, written, false))
                return false;
            if (top)
                atStep (InstallStep::mergedEntry);
        }
        written.push_back (to);
        return ::chmod (to.getFullPathName().toRawUTF8(), info.st_mode & 07777) == 0;
    }

    if (existing != 0)
    {
        // The backup folder itself is replaced by nothing but a folder: something else in its
        // place is the user's.
        if (top)
            return false;
        // A rename replaces a file or link at once; a folder, or a file by a folder, goes first.
        const bool renameReplaces = bring == Bring::moveWherePossible && existing != S_IFDIR && kind != S_IFDIR;
        if (! renameReplaces && ! removeTree (to))
            return false;
    }

    // The folder renamed into is synced once its merge is done (written, above).
    if (bring == Bring::moveWherePossible)
    {
        if (renamePath (from, to))
            return true;
        if (errno != EXDEV || ! removeTree (to))
            return false;
    }

    written.push_back (to);
    switch (kind)
    {
        case S_IFLNK: return copyLink (from, to);
        case S_IFREG: return copyRegularFile (from, to, info.st_mode);
        default: break;
    }
    if (::mkdir (to.getFullPathName().toRawUTF8(), 0700) != 0)
        return false;
    juce::StringArray names;
    if (! namesIn (from, names))
        return false;
    for (const auto& name : names)
        if (! mergeEntry (childOf (from, name), childOf (to, name), Bring::copy, written, false))
            return false;
    return ::chmod (to.getFullPathName().toRawUTF8(), info.st_mode & 07777) == 0;
}

/** The hidden file whose lock serialises backups between processes, beside the backup folder. */
juce::File backupLockFile (const juce::File& backup)
{
    return backup.getSiblingFile ("." + backup.getFileName() + ".lock");
}

/** The settings folder and the folder it stands for (its target, when a link). */
juce::File replacedFolder (const LocalDataFolders& folders) { return resolveSymbolicLinks (folders.settings); }

/** Deals with one import's leftovers that nobody holds: a staged folder never installed goes; the
    previous folder set aside goes back when the settings folder is missing, else into the backup
    and then away. Kept when the backup cannot take it. */
void recoverLeftover (const LocalDataFolders& folders, const juce::File& target, const SwapNames& names)
{
    const auto hold = takeLeftoverHold (names);
    if (hold < 0)
        return;

    auto previous = names.previous;
    if (kindAt (names.staged) != 0)
    {
        if (isRecordedStaged (hold, names.staged))
            removeTree (names.staged);
        else if (kindAt (previous) == 0)
            previous = names.staged; // killed between the exchange and the rename that follows it
    }
    if (kindAt (previous) == S_IFDIR)
    {
        if (kindAt (target) == 0)
        {
            if (renamePath (previous, target))
                syncFolder (target.getParentDirectory());
        }
        else
        {
            mergeIntoBackup (previous, folders.backup);
        }
    }

    if (kindAt (names.staged) == 0 && kindAt (names.previous) == 0)
        removeSwapHold (hold, names);
    else
        releaseSwapHold (hold);
}

/** Earlier builds' staging folders beside folder, by the settings folder's name there:
    "<name>.temp-<pid>-<hex>", held by a lock on the folder itself while in use, and (unmarked)
    "<name>.temp" and "<name>.temp-<pid>", whose imports held the settings lock throughout. */
void findEarlierBuildsFolders (const juce::File& folder, std::vector<juce::File>& held, std::vector<juce::File>& unmarked)
{
    const auto parent = folder.getParentDirectory();
    const auto stem = swapStem (folder);
    juce::StringArray names;
    namesIn (parent, names);
    for (const auto& name : names)
    {
        const auto tail = name.substring (stem.length() + 1);
        if (name == stem || (name.startsWith (stem + "-") && tail.isNotEmpty() && tail.length() <= 9 && tail.containsOnly ("0123456789")))
            unmarked.push_back (childOf (parent, name));
        else if (name.startsWith (stem + "-") && isProcessAndRandomId (tail.toStdString()))
            held.push_back (childOf (parent, name));
    }
}

bool stopOrReportWaiting()
{
    atStep (InstallStep::waitingForLock);
    return BackgroundJobs::stopRequested();
}
} // namespace

LocalDataInstallHooks& localDataInstallHooks()
{
    static LocalDataInstallHooks hooks;
    return hooks;
}

LocalDataFolders LocalDataFolders::forSettingsFolder (const juce::File& settingsFolder)
{
    if (settingsFolder == juce::File())
        return {};
    // Staged beside the folder it replaces (a link's target), on its file system, so that one
    // rename can exchange the two; the backup stays beside the settings folder's own name.
    return { settingsFolder, SwapNames::fresh (resolveSymbolicLinks (settingsFolder)).staged,
             settingsFolder.getSiblingFile (settingsFolder.getFileName() + ".old") };
}

LocalDataFolders LocalDataFolders::standard() { return forSettingsFolder (juce::File (getMakerDataFolder ({}))); }

int makeHeldFolder (const juce::File& folder)
{
    const auto names = SwapNames::ofStaged (folder);
    for (int attempt = 0; attempt < maxStagingAttempts; ++attempt)
    {
        // The hold file comes first and goes last: no clean-up takes a folder of a held name.
        const auto hold = createSwapHold (names);
        if (hold < 0)
            continue;
        // Private until the unpacking gives it the mode the package says.
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
        {
            if (recordStaged (hold, folder))
                return hold;
            ::rmdir (folder.getFullPathName().toRawUTF8());
        }
        removeSwapHold (hold, names);
        return -1;
    }
    return -1;
}

bool mergeIntoBackup (const juce::File& previous, const juce::File& backup)
{
    // The settings lock's file holds no data, and a folder that held nothing else leaves nothing
    // to keep.
    childOf (previous, settingsLockFileName).deleteFile();
    juce::StringArray names;
    if (namesIn (previous, names) && names.isEmpty())
        return removeTree (previous);

    // Backups of two imports, in this process or others, merge one after the other. A wait for
    // another's ends when the plug-in goes: the previous folder then stays for the next import or
    // export.
    const auto lockFd = ::open (backupLockFile (backup).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    for (int locked = -1; lockFd >= 0 && locked != 0;)
    {
        locked = ::flock (lockFd, LOCK_EX | LOCK_NB);
        const auto error = errno;
        if (locked == 0 || error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
            break; // no locks here: merged without
        if (BackgroundJobs::stopRequested())
        {
            ::close (lockFd);
            return false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (backupLockPollMs));
    }

    // A backup folder kept elsewhere through a link stays a link: its target takes the merge.
    const auto backupFolder = resolveSymbolicLinks (backup);
    std::vector<juce::File> written;
    bool ok = mergeEntry (previous, backupFolder, Bring::moveWherePossible, written, true);
    if (ok)
    {
        // The backup is durable before the previous folder's remains go.
        written.push_back (backupFolder.getParentDirectory());
        ok = syncWritten (std::move (written));
        atStep (InstallStep::backedUp);
        ok = ok && removeTree (previous);
    }
    if (lockFd >= 0)
        ::close (lockFd);
    return ok;
}

void removeAbandonedStagingFolders (const LocalDataFolders& folders, bool alsoEarlierBuilds)
{
    if (folders.settings == juce::File())
        return;
    const auto target = replacedFolder (folders);
    for (const auto& names : findSwaps (target))
        recoverLeftover (folders, target, names);

    std::vector<juce::File> held, unmarked;
    findEarlierBuildsFolders (folders.settings, held, unmarked);
    if (target != folders.settings)
        findEarlierBuildsFolders (target, held, unmarked);

    // An unmarked one is renamed, under the settings lock that its import held throughout, to a
    // name of the held kind that nobody holds, and removed with those after the lock.
    if (alsoEarlierBuilds && ! unmarked.empty())
    {
        const ScopedSettingsLockUnless settingsLock (settingsFolderLock(), [] { return BackgroundJobs::stopRequested(); });
        if (settingsLock.isLocked())
        {
            for (const auto& folder : unmarked)
            {
                const auto name = folder.getFileName();
                const auto stem = name.endsWith (".temp") ? name : name.upToLastOccurrenceOf ("-", false, false);
                const auto renamed = folder.getSiblingFile (stem + "-" + juce::String ((int) ::getpid()) + "-"
                                                            + juce::String::toHexString (juce::Random().nextInt64()));
                if (renamePath (folder, renamed))
                    held.push_back (renamed);
            }
        }
    }
    for (const auto& folder : held)
        removeIfNotHeld (folder, true);
}

StagedLocalData::~StagedLocalData()
{
    if (hold < 0)
        return;
    const auto names = SwapNames::ofStaged (folders.staging);
    // The staged folder goes only while it is the one staged: after an exchange whose second
    // rename failed, its name holds the previous folder, which the next clean-up keeps.
    if (kindAt (names.staged) != 0 && isRecordedStaged (hold, names.staged))
        removeTree (names.staged);
    if (kindAt (names.staged) == 0 && kindAt (names.previous) == 0)
        removeSwapHold (hold, names);
    else
        releaseSwapHold (hold);
}

ImportResult StagedLocalData::install()
{
    if (result.outcome != ImportOutcome::imported || hold < 0)
        return result;
    const auto fail = [this] (ImportOutcome outcome) {
        result.outcome = outcome;
        return result;
    };

    // Leftovers of killed imports are dealt with first, without the settings lock.
    removeAbandonedStagingFolders (folders, true);

    const auto names = SwapNames::ofStaged (folders.staging);
    const auto target = replacedFolder (folders);
    const auto parent = target.getParentDirectory();
    // Staged beside the folder it replaces; a link changed since then leads elsewhere.
    if (parent != folders.staging.getParentDirectory())
        return fail (ImportOutcome::replaceFailed);
    struct stat targetInfo;
    // The staged folder has its mode already: the package's for the folder, or the settings
    // folder's own where the package gives none.
    if (::lstat (target.getFullPathName().toRawUTF8(), &targetInfo) == 0 && ! S_ISDIR (targetInfo.st_mode))
        return fail (ImportOutcome::replaceFailed);
    // The staged folder's and the hold file's names are durable before anything is renamed.
    if (! syncFolder (parent))
        return fail (ImportOutcome::replaceFailed);

    {
        // Every instance's settings writes wait only for the renames: one waiting on the old
        // folder's lock file takes the new folder's once it gets its turn (SettingsFolderLock).
        // A wait for another process's hold ends when the plug-in goes, with nothing changed.
        const ScopedSettingsLockUnless settingsLock (settingsFolderLock(), stopOrReportWaiting);
        if (! settingsLock.isLocked())
            return fail (ImportOutcome::stopped);
        atStep (InstallStep::locked);

        const bool hadTarget = kindAt (target) == S_IFDIR;
        if (! hadTarget && kindAt (target) != 0)
            return fail (ImportOutcome::replaceFailed);
        bool exchanged = false;
       #if JUCE_LINUX
        if (hadTarget && ! localDataInstallHooks().withoutExchange)
        {
            exchanged = ::renameat2 (AT_FDCWD, folders.staging.getFullPathName().toRawUTF8(), AT_FDCWD,
                                     target.getFullPathName().toRawUTF8(), RENAME_EXCHANGE)
                        == 0;
            if (! exchanged && errno != EINVAL && errno != ENOSYS)
                return fail (ImportOutcome::replaceFailed);
        }
       #endif
        if (exchanged)
        {
            atStep (InstallStep::exchanged);
            // Named as the previous folder (which the hold's record tells apart also before).
            renamePath (folders.staging, names.previous);
        }
        else
        {
            if (hadTarget && ! renamePath (target, names.previous))
                return fail (ImportOutcome::replaceFailed);
            atStep (InstallStep::setAside);
            if (! renamePath (folders.staging, target))
            {
                if (hadTarget)
                    renamePath (names.previous, target);
                return fail (ImportOutcome::replaceFailed);
            }
        }
        // The renames are durable once the folder holding them is.
        syncFolder (parent);
        atStep (InstallStep::installed);
    }
    atStep (InstallStep::unlocked);

    // The previous folder goes into the backup now, without the lock. Kept for the next import or
    // export when the plug-in is going away, or when the backup cannot take it.
    const auto previous = kindAt (names.previous) == S_IFDIR ? names.previous : folders.staging;
    if (kindAt (previous) == S_IFDIR && ! BackgroundJobs::stopRequested() && ! mergeIntoBackup (previous, folders.backup))
    {
        result.outcome = ImportOutcome::backupFailed;
        result.entry = previous.getFullPathName();
    }
    return result;
}

bool deleteLocalDataFolder (const LocalDataFolders& folders)
{
    if (folders.settings == juce::File())
        return false;
    // Previous folders of killed imports go into the backup while the settings folder still
    // says where they belong.
    removeAbandonedStagingFolders (folders, true);

    // A link goes, not what it leads to.
    if (kindAt (folders.settings) != S_IFDIR)
    {
        const ScopedSettingsLock settingsLock (settingsFolderLock());
        return removeTree (folders.settings);
    }

    // Renamed away under the lock to a name whose hold records it as a folder to remove, so a
    // kill during the removal leaves a leftover the next clean-up removes; removed after.
    const auto names = SwapNames::fresh (folders.settings);
    const auto hold = createSwapHold (names);
    if (hold < 0 || ! recordStaged (hold, folders.settings))
    {
        removeSwapHold (hold, names);
        const ScopedSettingsLock settingsLock (settingsFolderLock());
        return removeTree (folders.settings);
    }
    {
        const ScopedSettingsLock settingsLock (settingsFolderLock());
        if (kindAt (folders.settings) == S_IFDIR && renamePath (folders.settings, names.staged))
            syncFolder (folders.settings.getParentDirectory());
    }
    // The hold file goes only with the folder: a leftover keeps the record that says it is to go.
    if (removeTree (names.staged))
        removeSwapHold (hold, names);
    else
        releaseSwapHold (hold);
    return kindAt (folders.settings) == 0;
}
