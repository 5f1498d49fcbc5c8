#include "framework/editor/localdata/LocalDataInstall.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsFolderSwap.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/localdata/LocalDataHooks.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/EntryWriters.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathWalk.h"
#include "framework/text/TextOfBytes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// Tries at making the staging folder, should a clean-up take its hold file before it is held.
constexpr int maxStagingAttempts = 3;

void atStep (InstallStep step)
{
    if (const auto& hook = localDataInstallHooks().atStep)
        hook (step);
}

/** Why an entry could not be moved or removed, as a message says it: a mount as a mount (the
    walks refuse a folder that leads back into one they are in with ELOOP, and the system will
    not move or remove a mount point: EBUSY), else what the system said. */
juce::String movalFault (int error)
{
    switch (error)
    {
        case EBUSY: return "a file system is mounted there, and a mount is neither moved nor removed";
        case ELOOP: return "a folder in it leads back into one that holds it (a mount), or lies deeper than any walk goes";
        default: break;
    }
    return std::strerror (error);
}

/** Renames from to to, names of one folder (beside the settings folder), while from is the entry
    expected (else what stands there when looked at), and never over anything at to. */
bool renameBeside (const juce::File& from, const juce::File& to, const struct stat* expected = nullptr, bool* nameTaken = nullptr)
{
    if (nameTaken != nullptr)
        *nameTaken = false;
    const Descriptor folder (openFolder (pathBytes (from.getParentDirectory())));
    const auto fromName = from.getFileName().toStdString();
    struct stat info;
    if (folder.fd < 0 || (expected == nullptr && ! lookAtEntry (folder.fd, fromName, info)))
        return false;
    return renameChecked (folder.fd, fromName, folder.fd, to.getFileName().toStdString(), expected != nullptr ? *expected : info, false,
                          nameTaken);
}

/** How a merge brings an entry over. */
enum class Bring
{
    moveWherePossible, ///< rename, or copy across file systems
    copy
};

/** The merge of one previous folder into the backup, through descriptors: every entry is looked
    at and acted on relative to its folder's descriptor, by its name's bytes. */
class BackupMerge
{
public:
    /** older: the previous folder is older than what the backup holds, and only adds what it
        lacks. */
    explicit BackupMerge (bool older) : onlyMissing (older) {}

    /** Brings previous, while it is the folder expected, into backupFolder and makes the backup
        durable. */
    bool into (const juce::File& previous, const juce::File& backupFolder, const struct stat& expected)
    {
        expectedTop = expected;
        previousPath = previous.getFullPathName();
        backupPath = backupFolder.getFullPathName();
        backupParentPath = backupFolder.getParentDirectory().getFullPathName();
        Descriptor fromParent (openFolder (pathBytes (previous.getParentDirectory()), FolderUse::listNames));
        Descriptor toParent (openFolder (pathBytes (backupFolder.getParentDirectory()), FolderUse::listNames));
        if (fromParent.fd < 0 || toParent.fd < 0)
        {
            refusedWhole = toParent.fd < 0;
            return failed ({});
        }
        {
            // Each folder the merge goes into is writable while it is filled or emptied, and
            // durable with its bits once it is left, however the merge ends: the walks give every
            // folder they opened up its bits back as they leave it.
            // Neither walk enters the other's tree (a mount may show one inside the other, which
            // the copy would fill as it walks it), nor goes past the walk's bound: an earlier
            // build's folder may be deeper than a package, and is still backed up.
            FolderWalk from (fromParent.fd, { true, true, true });
            FolderWalk to (toParent.fd, { true, false, true });
            struct stat fromInfo, toInfo;
            if (lookAtEntry (fromParent.fd, previous.getFileName().toStdString(), fromInfo))
                to.keepOutOf (fromInfo);
            if (lookAtEntry (toParent.fd, backupFolder.getFileName().toStdString(), toInfo))
                from.keepOutOf (toInfo);
            if (! entry (from, previous.getFileName().toStdString(), to, backupFolder.getFileName().toStdString(), {},
                         Bring::moveWherePossible, true))
                return false;
        }
        // Folders were synced as each was done; the files copied are synced now, reached from
        // the folder the backup lies in as they were made, and that folder last.
        return (syncPathsBeneath (toParent.fd, copiedFiles) && syncHeld (toParent.fd)) || failed ({});
    }

    /** Why the merge stopped, naming the entry of the previous folder it stopped at. */
    const juce::String& why() const noexcept { return failure; }
    /** The entries of the previous folder left where they are, each by its path, quoted, with
        what it is and whose (othersToLeave). */
    const juce::StringArray& leftAlone() const noexcept { return leftOut; }
    /** Whether it stopped as the backup takes nothing (no folder, or out of reach), whatever the
        previous folder holds. */
    bool backupRefuses() const noexcept { return refusedWhole; }

private:
    /** Keeps why the first failure happened, at the entry of path (below the backup's parent: its
        first name is the backup's, the rest the entry's path in the previous folder); false. */
    bool failed (const std::string& path)
    {
        const auto error = errno;
        if (failure.isEmpty())
        {
            const auto slash = path.find ('/');
            const auto inside = slash == std::string::npos ? std::string() : path.substr (slash);
            failure = "\"" + previousPath + stringOfBytes (inside)
                      + "\" could not be added to the backup: " + movalFault (error);
        }
        errno = error;
        return false;
    }

    /** failed, but where the entry toName of the folder open at to, in the backup, is another
        user's that may be neither replaced nor removed (othersEntryText), names it with its owner:
        every merge would stop there until the user deals with it, so the backup takes nothing
        (backupRefuses) and no further previous folder is left beside this one. */
    bool failed (const std::string& path, int to, const std::string& toName)
    {
        const auto error = errno;
        if (const auto others = error == EPERM ? othersEntryText (to, toName) : std::string(); failure.isEmpty() && ! others.empty())
        {
            failure = "\"" + backupParentPath + "/" + stringOfBytes (path) + "\" is " + textOfBytes (others.data(), others.size());
            refusedWhole = true;
        }
        errno = error;
        return failed (path);
    }

    /** Keeps why walk refused the folder of path, where it did (a folder of the other tree, or
        one past the depth), else what the system said; false. */
    bool notEntered (const FolderWalk& walk, const std::string& path)
    {
        const auto refusal = walk.refusal();
        if (refusal == FolderWalk::Refusal::none || ! failure.isEmpty())
            return failed (path);
        const auto slash = path.find ('/');
        failure = "\"" + previousPath + stringOfBytes (slash == std::string::npos ? std::string() : path.substr (slash))
                  + "\" could not be added to the backup: "
                  + (refusal == FolderWalk::Refusal::tooDeep
                         ? "it lies deeper than " + juce::String ((int) maxFolderWalkDepth) + " folders"
                         : juce::String ("it is the backup itself or holds it, or a folder the merge is in (a mount or a link leads there)"));
        return false;
    }

    /** Brings the entry fromName of the folder the walk from is in into the folder the walk to is
        in as toName (toPath: that folder's path below the backup's parent, "" for that parent),
        the newer over the older: folders of both merge, anything else of the same name is
        replaced, an entry of another kind included; with onlyMissing only what to lacks comes.
        Links come as links, never followed; a pipe, socket or device is kept as it was, as the
        rename of a whole folder keeps it. The walks hold one folder each, so a tree of any depth
        costs a few descriptors. */
    bool entry (FolderWalk& fromWalk, const std::string& fromName, FolderWalk& toWalk, const std::string& toName, const std::string& toPath,
                Bring bring, bool top)
    {
        const int from = fromWalk.folder(), to = toWalk.folder();
        struct stat info, there;
        const auto path = toPath.empty() ? toName : toPath + "/" + toName;
        if (! lookAtEntry (from, fromName, info))
            return failed (path);
        if (top && ! isSameEntry (info, expectedTop))
        {
            errno = ESTALE;
            return failed (path);
        }
        // Another user's entry of the previous folder (or one in a folder others may write, which
        // they may have put there) stays theirs, where it is: neither moved nor copied into the
        // backup as the user's, nor entered. It is named, and the previous folder stays with it.
        if (! top)
            if (const auto theirs = othersToLeave (from, info); ! theirs.empty())
            {
                leftOut.add ("\"" + previousPath + stringOfBytes (path.substr (path.find ('/'))) + "\", " + stringOfBytes (theirs));
                return true;
            }
        // In a folder others may change, they may swap their own entry in for the user's at any
        // moment: what is brought is copied from what was looked at, never renamed by its name.
        if (! top && bring == Bring::moveWherePossible && othersMayChange (from))
            bring = Bring::copy;
        if (! top && localDataInstallHooks().bringing)
            localDataInstallHooks().bringing (path.substr (path.find ('/') + 1));
        const auto kind = info.st_mode & S_IFMT;
        const mode_t existing = lookAtEntry (to, toName, there) ? (there.st_mode & S_IFMT) : 0;
        // Another user's entry in the backup (one root gave them, or a mount shows there) is
        // theirs to change: nothing of the user's goes into it or in its place, and every merge
        // would stop there, so the backup takes nothing until the user deals with it.
        if (existing != 0 && ! top && isAnotherUsers (there))
        {
            if (failure.isEmpty())
                failure = "\"" + backupParentPath + "/" + stringOfBytes (path) + "\" is " + stringOfBytes (anotherUsersText (there))
                          + ": another user's entry in the backup is neither merged into nor replaced";
            refusedWhole = true;
            return false;
        }

        if (kind == S_IFDIR && existing == S_IFDIR)
        {
            if (! fromWalk.enter (fromName, &info))
                return notEntered (fromWalk, path);
            if (! toWalk.enter (toName, &there))
                return notEntered (toWalk, path);
            // The newer folder's bits: the backup's own where it holds the newer.
            return both (fromWalk, toWalk, path, bring, top, onlyMissing ? toWalk.mode() : fromWalk.mode());
        }

        if (existing != 0)
        {
            // The backup folder itself is replaced by nothing but a folder: something else in its
            // place is the user's.
            if (top)
            {
                refusedWhole = true;
                failure = "\"" + backupPath + "\" is " + kindName (existing) + ", not a folder";
                return false;
            }
            if (onlyMissing)
                return true;
            // A rename replaces a file or link at once, as does a copy made beside it and renamed
            // over it (copyOver), so the backup's own stays until what replaces it stands whole; a
            // folder, or a file by a folder, goes first.
            const bool replacedAtOnce = existing != S_IFDIR && kind != S_IFDIR;
            if (! replacedAtOnce && ! removeTreeAt (to, toName))
                return failed (path, to, toName);
        }

        // The folder renamed into is synced once its merge is done (above), the backup's own
        // folder by into.
        if (bring == Bring::moveWherePossible)
        {
            bool renamed = false;
            // A folder goes whole only where nothing in it is another user's or lies where others
            // may put something: else it is made in the backup and filled entry by entry.
            if (kind == S_IFDIR && existing == 0 && ! holdsOnlyRunners (from, fromName, info))
                return intoNewFolder (fromWalk, fromName, toWalk, toName, path, info, bring);
            if (kind == S_IFDIR)
            {
                // A folder moved into another needs its owner's writing (its ".." changes): a
                // read-only one of the user's is opened up for the move and given its bits back.
                mode_t mode = 0;
                Descriptor moved (openFolderOpenedUp (from, fromName, mode, &info));
                if (moved.fd < 0)
                    return failed (path);
                renamed = renameChecked (from, fromName, to, toName, info);
                const auto error = errno;
                setModeOf (moved.fd, mode, true);
                errno = error;
            }
            else
            {
                renamed = renameChecked (from, fromName, to, toName, info);
            }
            if (renamed)
                return true;
            // Another file system, or what the user may read but not move (a folder of another
            // owner, whose ".." cannot change; anything in one): copied, as far as it can be read.
            const bool copies = errno == EXDEV || errno == EACCES || errno == EPERM;
            if (! copies || ! removeTreeAt (to, toName))
                return failed (path, to, toName);
        }
        if (copy (fromWalk, fromName, toWalk, toName, path, info))
            return true;
        // Something else was put at the name since it was looked at, in a folder others may
        // change: theirs, left where it is and named; the previous folder stays with it.
        if (errno == ESTALE && ! top && othersMayChange (from))
        {
            struct stat now {};
            const bool seen = lookAtEntry (from, fromName, now);
            leftOut.add ("\"" + previousPath + stringOfBytes (path.substr (path.find ('/'))) + "\", "
                         + (seen && isAnotherUsers (now) ? stringOfBytes (anotherUsersText (now)) + "," : juce::String ("something else,"))
                         + " put in place of what was there as it was merged, in a folder others may change");
            return true;
        }
        return failed (path);
    }

    /** Brings everything in the folder the walk from is in into the folder the walk to is in, then
        leaves both, to's folder with the bits given. */
    bool both (FolderWalk& from, FolderWalk& to, const std::string& path, Bring bring, bool top, mode_t bits)
    {
        for (std::string name; from.next (name);)
        {
            // One that fails ends the merge: the walks leave every folder as they go.
            if (! entry (from, name, to, name, path, bring, false))
                return false;
            if (top)
                atStep (InstallStep::mergedEntry);
        }
        const bool given = to.leave (&bits);
        from.leave();
        return (given && ! from.lost()) || failed (path);
    }

    /** Copies an entry to another file system, as it is: a folder with everything in it, anything
        else as copyEntryAt copies it (a regular file synced with the others once all are copied). */
    bool copy (FolderWalk& fromWalk, const std::string& fromName, FolderWalk& toWalk, const std::string& toName, const std::string& path,
               const struct stat& info)
    {
        if (! S_ISDIR (info.st_mode))
        {
            if (! copyOver (fromWalk.folder(), fromName, toWalk.folder(), toName, info))
                return false;
            if (S_ISREG (info.st_mode))
                copiedFiles.push_back (path);
            return true;
        }
        return intoNewFolder (fromWalk, fromName, toWalk, toName, path, info, Bring::copy);
    }

    /** Makes the folder toName in the folder the walk to is in and brings everything in the
        folder fromName into it, as bring says, the new folder given the bits of fromName's. */
    bool intoNewFolder (FolderWalk& fromWalk, const std::string& fromName, FolderWalk& toWalk, const std::string& toName,
                        const std::string& path, const struct stat& info, Bring bring)
    {
        // Entered first: a folder the walk refuses (the backup itself, shown through a mount)
        // leaves nothing made in the backup.
        if (! fromWalk.enter (fromName, &info))
            return notEntered (fromWalk, path);
        const Descriptor made (makeFolderAt (toWalk.folder(), toName, 0700));
        if (made.fd < 0)
        {
            const auto error = errno;
            fromWalk.leave();
            errno = error;
            return false;
        }
        if (! toWalk.enter (toName))
        {
            fromWalk.leave();
            return notEntered (toWalk, path);
        }
        return both (fromWalk, toWalk, path, bring, false, fromWalk.mode());
    }

    /** Copies the entry fromName of the folder open at from (not a folder) to a fresh name in the
        folder open at to and renames it over toName: whatever stood there (the backup's older
        one) stays until the copy stands whole, and stays where the copy fails. */
    static bool copyOver (int from, const std::string& fromName, int to, const std::string& toName, const struct stat& info)
    {
        // A name of its own, short whatever toName's length.
        const auto temporary = ".kestrum-merging-" + std::to_string ((int) ::getpid()) + "-"
                             + juce::String::toHexString (juce::Random().nextInt64()).toStdString();
        struct stat made {};
        if (copyEntryAt (from, fromName, to, temporary, info) && lookAtEntry (to, temporary, made) && renameChecked (to, temporary, to, toName, made, true))
            return true;
        const auto error = errno;
        removeFileAt (to, temporary, made.st_ino != 0 ? &made : nullptr);
        errno = error;
        return false;
    }

    /** Whether someone besides the user and root may change the folder open at folder (rename
        or put entries in it), judged as the settings folder is (changersOf). */
    static bool othersMayChange (int folder)
    {
        struct stat in;
        return ! lookAt (folder, in) || changersOf (folder, in, false).any();
    }

    /** What the entry of info, in the folder open at folder, is and whose, where it is not the
        user's to bring into the backup: another user's, or one not the runner's own in a folder
        others may write. Empty where it is the user's. */
    static std::string othersToLeave (int folder, const struct stat& info)
    {
        if (isAnotherUsers (info))
            return anotherUsersText (info);
        if (info.st_uid == ::geteuid())
            return {};
        struct stat in;
        if (! lookAt (folder, in))
            return anotherUsersText (info) + ", in a folder that cannot be looked at";
        const auto changers = changersOf (folder, in, false);
        return changers.othersOwn       ? anotherUsersText (info) + ", in a folder of " + userSaid (changers.owner)
             : changers.writers.any() ? anotherUsersText (info) + ", in a folder " + changers.writers.said() + " may write"
                                      : std::string();
    }

    /** Whether everything in the folder name of the folder open at folder, while it is the
        folder of info, is the user's, in folders nobody else may write: one rename of it then
        moves nothing of anyone else's. */
    static bool holdsOnlyRunners (int folder, const std::string& name, const struct stat& info)
    {
        return walkTreeAt (folder, name, [&info] (int entry, const struct stat& seen, const std::string& path) {
            return (! path.empty() || isSameEntry (seen, info))
                && (S_ISDIR (seen.st_mode) ? ! changersOf (entry, seen, false).any() : ! isAnotherUsers (seen));
        });
    }

    const bool onlyMissing;
    struct stat expectedTop {};
    std::vector<std::string> copiedFiles;
    juce::String previousPath, backupPath, backupParentPath, failure;
    juce::StringArray leftOut;
    bool refusedWhole = false;
};

/** The hidden file whose lock serialises backups between processes, beside the backup folder. It
    records the install order of the newest previous folder the backup holds. */
juce::File backupLockFile (const juce::File& backup)
{
    return backup.getSiblingFile ("." + backup.getFileName() + ".lock");
}

/** Opens the backup's lock file without waiting (a pipe in its place never keeps an import or a
    clean-up waiting, holding the settings lock) and without following a link at its name, the
    links on its path followed by the rule of a written file (openRegularFile). One the user
    may only read is opened for reading: flock needs no writing, and the order it records then
    stays as it is. -1 with refusal naming what stands there when it may not be used (a link not
    followed, no regular file, another user's file), empty when nothing does. */
int openBackupLock (const juce::File& backup, int flags, juce::String& refusal)
{
    const auto file = backupLockFile (backup);
    mode_t kind = 0;
    RefusedLink refused;
    Descriptor fd (openRegularFile (pathBytes (file), flags, kind, LastName::asItStands, &refused));
    if (fd.fd < 0 && kind == S_IFREG && (flags & O_ACCMODE) != O_RDONLY)
        fd.fd = openRegularFile (pathBytes (file), O_RDONLY, kind, LastName::asItStands, &refused);
    const auto error = errno;
    struct stat info;
    // A lock file another user planted beside the backup (its folder is shared) is theirs to
    // hold for ever and to read what is written into it: neither written nor waited on. One of
    // root's is no other user's trap.
    if (fd.fd >= 0 && lookAt (fd.fd, info) && info.st_uid != ::geteuid() && info.st_uid != 0)
    {
        refusal = "is a file that belongs to " + stringOfBytes (userSaid (info.st_uid)) + ": another user's lock file is neither written nor waited on";
        return -1;
    }
    if (fd.fd >= 0)
        return std::exchange (fd.fd, -1);
    if (refused.isRefused())
        refusal = "is reached through " + refusedLinkText (refused);
    else if (kind != 0 || error != ENOENT)
        refusal = lockFileFault (kind, error, file);
    return -1;
}

/** The install order the backup lock file at fd records (0: none), read as the bytes of a
    decimal number. */
juce::uint64 backupOrder (int fd)
{
    char buffer[32] = {};
    const auto got = readUpToAt (fd, 0, buffer, sizeof (buffer) - 1);
    juce::uint64 order = 0;
    int digits = 0;
    for (juce::int64 i = 0; i < got && buffer[i] != '\n'; ++i)
    {
        if (buffer[i] < '0' || buffer[i] > '9' || ++digits > 19)
            return 0;
        order = order * 10 + (juce::uint64) (buffer[i] - '0');
    }
    return order;
}

bool recordBackupOrder (int fd, juce::uint64 order)
{
    const auto text = juce::String (order) + "\n";
    return rewriteHeld (fd, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** Holds the backup's lock (blocking other imports' and clean-ups' merges, in this process or
    others) while it lives. A wait for another's ends when the plug-in goes. */
struct BackupLock
{
    explicit BackupLock (const juce::File& backup) : fd (openBackupLock (backup, O_RDWR | O_CREAT, reason))
    {
        const auto file = backupLockFile (backup);
        // Another process's hold is waited for as the settings lock's is: told after a second,
        // given up, named, at its limit; a wait ends too when the plug-in goes.
        for (bool gaveUp = false; fd.fd >= 0;)
        {
            const auto locked = lockHeld (fd.fd, HeldLock::exclusive, false);
            if (locked || errno != EWOULDBLOCK)
                break; // held, or no locks here: merged without
            if (waitForAnotherLockFile (file.getFullPathName(), [] { return BackgroundJobs::stopRequested(); }, gaveUp))
                continue;
            if (gaveUp)
                reason = "was held by another process for more than " + juce::String (settingsLockWaitLimitSeconds) + " seconds";
            stopped = ! gaveUp;
            fd.close();
        }
        // Nothing goes into the backup without its lock: a pipe, a folder or a link there,
        // another user's file, a file that cannot be opened or one held for ever, is named.
        if (fd.fd < 0 && ! stopped)
            refusal = "\"" + file.getFullPathName() + "\" " + (reason.isNotEmpty() ? reason : "could not be made (" + juce::String (std::strerror (errno)) + ")");
    }

    juce::String reason;  ///< why it could not be taken
    Descriptor fd;
    bool stopped = false;
    juce::String refusal; ///< why it could not be taken, naming it: then nothing is merged
};

/** Why the remains of a previous folder stay once the backup holds what it held. */
juce::String remainsStay (const juce::File& previous)
{
    return "\"" + previous.getFullPathName() + "\" is in the backup but holds entries that may not be removed";
}

/** Merges one previous folder into the backup under its lock, then removes its remains; why
    receives why it stays, naming the entry, when it does, and backupRefuses whether the backup
    takes nothing at all. */
bool mergeOne (const juce::File& previous, const struct stat& expected, const juce::File& backup, bool older, juce::String& why, bool& backupRefuses)
{
    // Only the folder taken as the previous one (mayTakeAsPrevious) is merged and removed, never
    // one put at its name since.
    const FolderOnPath at (pathBytes (previous));
    const auto removeRemains = [&] { return removeTreeAt (at.fd, at.name, &expected) || (why = remainsStay (previous), false); };
    // The settings lock's file holds no data, and a folder that held nothing else leaves nothing
    // to keep.
    Descriptor folder (openFolder (at.fd, at.name));
    struct stat opened;
    if (folder.fd >= 0 && (! lookAt (folder.fd, opened) || ! isSameEntry (opened, expected)))
    {
        why = "\"" + previous.getFullPathName() + "\" was replaced as it was to go into the backup";
        return false;
    }
    if (folder.fd >= 0)
        removeFileAt (folder.fd, settingsLockFileName);
    std::vector<std::string> names;
    if (folder.fd >= 0 && namesInFolder (folder.fd, names) && names.empty())
        return removeRemains();
    folder.close();

    // A backup folder kept elsewhere through a link stays a link: its target takes the merge.
    BackupMerge merge (older);
    juce::String notFollowed;
    const auto backupTarget = followLinksToWrite (backup, &notFollowed);
    if (backupTarget == juce::File() || (notFollowed = othersFolderText (backupTarget)).isNotEmpty())
    {
        why = "\"" + (backupTarget == juce::File() ? backup : backupTarget).getFullPathName() + "\" " + notFollowed;
        backupRefuses = true;
        return false;
    }
    if (! merge.into (previous, backupTarget, expected))
    {
        why = merge.why();
        backupRefuses = merge.backupRefuses();
        return false;
    }
    // The backup is durable before the previous folder's remains go. Where another user's entries
    // stayed, they stay where they are, with the folders that hold them: none of them is removed.
    atStep (InstallStep::backedUp);
    if (const auto& theirs = merge.leftAlone(); ! theirs.isEmpty())
    {
        constexpr int maxNamed = 3;
        why = "\"" + previous.getFullPathName() + "\" went into the backup but for another user's entries in it, which stay where they are: ";
        for (int i = 0; i < juce::jmin (theirs.size(), maxNamed); ++i)
            why << (i > 0 ? "; " : "") << theirs[i];
        if (theirs.size() > maxNamed)
            why << "; and " << (theirs.size() - maxNamed) << " more";
        why << ": another user's entry is neither moved nor copied into the backup as yours";
        return false;
    }
    return removeRemains();
}

/** Why the hold file of names is one no import could hold (what stands there, lockFileFault);
    empty when it is a regular file that could be opened, or missing. */
juce::String holdFileFault (const SwapNames& names)
{
    mode_t kind = 0;
    RefusedLink refused;
    const Descriptor fd (openRegularFile (pathBytes (names.hold), O_RDWR, kind, LastName::asItStands, &refused));
    if (refused.isRefused())
        return "is reached through " + refusedLinkText (refused);
    return fd.fd < 0 && kind != 0 ? lockFileFault (kind, errno, names.hold) : juce::String();
}

/** A previous folder waiting for the backup. */
struct Waiting
{
    SwapNames names;
    juce::uint64 order; ///< of its install; 0 when unknown
    int hold;           ///< taken here from a killed import; -1 when its own import holds it
};

/** Merges into the backup, under the backup's lock, every previous folder beside target whose
    install is done, oldest install first, as if the imports had run one after another: those of
    killed imports (leftovers nobody holds), and, for an import whose install order is mine, its
    own and those of running imports installed before it. One older than what the backup holds
    already (an earlier build's leftover, or one that could not be merged in its turn) only adds
    what the backup lacks. Returns whether own (when given) is in the backup and no previous
    folder this merge took stays beside target; kept then names the one that stays (own first)
    and why, and it stays where it is. ownMerged, when given, is set where this merge put own's
    previous folder into the backup: whatever stands at its name after is no longer its. */
bool backUpInInstallOrder (const LocalDataFolders& folders, const juce::File& target, const SwapNames* own, juce::uint64 mine,
                           KeptPrevious& kept, bool* ownMerged = nullptr, int targetsFolder = -1)
{
    std::vector<SwapNames> found;
    for (const auto& names : targetsFolder >= 0 ? findSwaps (targetsFolder, target) : findSwaps (target))
    {
        if (kindAt (names.previous) == S_IFDIR)
            found.push_back (names);
        // Killed between the exchange and the rename after it, the previous folder waits under
        // the staged name, which only the hold's record tells from a staged one: with a hold
        // file no import could hold, it is nobody's to take, and named as one under the
        // previous name is.
        else if (kept.folder == juce::File() && kindAt (names.staged) == S_IFDIR)
            if (const auto fault = holdFileFault (names); fault.isNotEmpty())
                kept = { names.staged, "\"" + names.hold.getFullPathName() + "\" " + fault, false, {} };
    }
    if (found.empty())
        return true;

    // Every merge passes here: a backup that is, lies in or holds the settings folder takes none
    // of the previous folders, which wait, named, as for a backup that takes nothing.
    if (const auto overlap = backupOverlap (folders.settings, folders.backup); overlap.isNotEmpty())
    {
        for (const auto& names : found)
            if ((own != nullptr && names.previous == own->previous) || kept.folder == juce::File())
                kept = { names.previous, "\"" + folders.backup.getFullPathName() + "\" " + overlap, true, {} };
        return kept.folder == juce::File() && (own == nullptr || kindAt (own->previous) == 0);
    }

    const BackupLock lock (folders.backup);
    if (lock.refusal.isNotEmpty())
    {
        // What waits is named, this import's own first, whoever asks: nothing goes in.
        for (const auto& names : found)
            if ((own != nullptr && names.previous == own->previous) || (kept.folder == juce::File() && ! isHeldByImport (names)))
                kept = { names.previous, lock.refusal, true, {} };
        return kept.folder == juce::File() && (own == nullptr || kindAt (own->previous) == 0);
    }
    if (lock.stopped)
    {
        if (own == nullptr || kindAt (own->previous) == 0)
            return true;
        kept = { own->previous, {}, false, {} };
        return false;
    }

    std::vector<Waiting> waiting;
    for (const auto& names : found)
    {
        if (own != nullptr && names.previous == own->previous)
        {
            waiting.push_back ({ names, mine, -1 });
            continue;
        }
        juce::String holdFault;
        const auto hold = takeLeftoverHold (names, &holdFault);
        if (holdFault.isNotEmpty())
        {
            // A hold file that no import could hold leaves its previous folder stranded until the
            // user deals with it: named, as a folder the backup cannot take is.
            if (kept.folder == juce::File())
                kept = { names.previous, "\"" + names.hold.getFullPathName() + "\" " + holdFault, false, {} };
            continue;
        }
        if (hold >= 0)
        {
            // A settings folder set aside by a killed import goes back into place, not into the
            // backup (recoverLeftover).
            if (kindAt (target) == S_IFDIR && kindAt (names.previous) == S_IFDIR)
                waiting.push_back ({ names, recordedInstallOrder (hold), hold });
            // Its import ended meanwhile, taking its names with it: the hold file made anew
            // here is all that is left of it.
            else if (kindAt (names.staged) == 0 && kindAt (names.previous) == 0)
                removeSwapHold (hold, names);
            else
                releaseSwapHold (hold);
            continue;
        }
        // A running import's, installed before this one: its renames are done, and its own merge
        // waits for this lock.
        const auto order = recordedInstallOrder (names);
        if (own != nullptr && order != 0 && order < mine)
            waiting.push_back ({ names, order, -1 });
    }
    std::stable_sort (waiting.begin(), waiting.end(), [] (const Waiting& a, const Waiting& b) { return a.order < b.order; });

    auto newest = lock.fd.fd >= 0 ? backupOrder (lock.fd.fd) : 0;
    for (const auto& w : waiting)
    {
        // Another merge may have taken it meanwhile (before this one had the lock).
        juce::String why;
        bool backupRefuses = false, merged = false;
        struct stat previous;
        if (kindAt (w.names.previous) == S_IFDIR && ! mayTakeAsPrevious (w.names, w.hold, w.names.previous, previous))
            why = "\"" + w.names.previous.getFullPathName() + "\" is no longer the folder its import set aside";
        else if (kindAt (w.names.previous) == S_IFDIR && mergeOne (w.names.previous, previous, folders.backup, w.order < newest, why, backupRefuses))
        {
            merged = true;
            if (w.order > newest && lock.fd.fd >= 0 && recordBackupOrder (lock.fd.fd, w.order))
                newest = w.order;
        }
        // One that stays is told, its own import's first: a reason that does not change (an
        // entry the user may not move or remove) would otherwise keep it there unseen.
        const bool isOwn = own != nullptr && w.names.previous == own->previous;
        if (isOwn && merged && ownMerged != nullptr)
            *ownMerged = true;
        if (! merged && kindAt (w.names.previous) == S_IFDIR && (isOwn || kept.folder == juce::File()))
            kept = { w.names.previous, why, backupRefuses, {} };
        if (w.hold >= 0 && kindAt (w.names.staged) == 0 && kindAt (w.names.previous) == 0)
            removeSwapHold (w.hold, w.names);
        else
            releaseSwapHold (w.hold);
    }
    return kept.folder == juce::File() && (own == nullptr || kindAt (own->previous) == 0 || (ownMerged != nullptr && *ownMerged));
}

/** The settings folder and the folder it stands for (its target, when a link). */
juce::File replacedFolder (const LocalDataFolders& folders, juce::String* why = nullptr) { return followLinksToWrite (folders.settings, why); }

/** The order of an install starting now, under the settings lock: after every install recorded
    beside target or in the backup, and the time now where the clock goes forward. Returns why the
    backup's lock file cannot be used (lockFault), empty when it can or is not there. */
juce::String nextInstallOrder (const LocalDataFolders& folders, const juce::File& target, juce::uint64& order)
{
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
    order = (juce::uint64) juce::jmax ((juce::int64) 1, (juce::int64) now);
    for (const auto& names : findSwaps (target))
        order = juce::jmax (order, recordedInstallOrder (names) + 1);
    juce::String refusal;
    const Descriptor backupLock (openBackupLock (folders.backup, O_RDONLY, refusal));
    if (backupLock.fd < 0)
        return refusal;
    order = juce::jmax (order, backupOrder (backupLock.fd) + 1);
    return {};
}

/** Deals with one import's leftovers that nobody holds: a staged folder never installed goes; the
    previous folder set aside, under either name, is named as the previous folder and goes back
    into place when the settings folder is missing (else it waits for the backup). */
void recoverLeftover (const juce::File& target, const SwapNames& names, std::vector<juce::String>& leftAlone)
{
    const auto hold = takeLeftoverHold (names);
    if (hold < 0)
        return;

    struct stat previous;
    if (kindAt (names.staged) != 0)
    {
        // One that cannot go (another user's entry in it, a mount) is named at every clean-up
        // until it can: it may hold the user's own data.
        if (isRecordedStaged (hold, names.staged))
        {
            if (! removeRecordedStaged (hold, names.staged))
                leftAlone.push_back ("\"" + names.staged.getFullPathName() + "\" holds what an earlier import or delete could not remove ("
                                     + movalFault (errno) + ")");
        }
        else if (kindAt (names.previous) == 0 && mayTakeAsPrevious (names, hold, names.staged, previous)
                 && renameBeside (names.staged, names.previous, &previous))
            syncFolder (target.getParentDirectory()); // killed between the exchange and the rename that follows it
    }
    if (kindAt (target) == 0 && mayTakeAsPrevious (names, hold, names.previous, previous) && renameBeside (names.previous, target, &previous))
        syncFolder (target.getParentDirectory());

    if (kindAt (names.staged) == 0 && kindAt (names.previous) == 0)
        removeSwapHold (hold, names);
    else
        releaseSwapHold (hold);
}

/** Earlier builds' staging folders beside folder (in the folder open at parentFolder, -1 where
    it could not be opened), by the settings folder's name there:
    "<name>.temp-<pid>-<hex>", held by a lock on the folder itself while in use, and (unmarked)
    "<name>.temp" and "<name>.temp-<pid>", whose imports held the settings lock throughout. They
    kept no record of their own: where others may rename the runner's entries beside folder
    (othersMayRenameIn), such a name may be the settings folder's or the backup's, and each is
    named in leftAlone instead, as another user's look-alike is (findSwaps). */
void findEarlierBuildsFolders (int parentFolder, const juce::File& folder, std::vector<juce::File>& held, std::vector<juce::File>& unmarked,
                               std::vector<juce::String>& leftAlone)
{
    const auto parent = folder.getParentDirectory();
    const auto stem = swapStem (folder).toStdString();
    std::vector<std::string> names;
    if (parentFolder < 0 || ! namesInFolder (parentFolder, names))
        return;
    std::optional<bool> unrecordedStay;
    juce::String renamers;
    for (const auto& name : names)
    {
        if (name.compare (0, stem.size(), stem) != 0)
            continue;
        const auto tail = std::string_view (name).substr (stem.size());
        const bool dashed = ! tail.empty() && tail[0] == '-';
        const auto id = dashed ? tail.substr (1) : std::string_view();
        // Read as bytes: what passes is the stem, as the folder's name is, and ASCII.
        const bool isUnmarked = tail.empty() || (dashed && ! id.empty() && id.size() <= 9 && id.find_first_not_of ("0123456789") == std::string_view::npos);
        const bool isHeld = ! isUnmarked && dashed && isProcessAndRandomId (id);
        if (! isUnmarked && ! isHeld)
            continue;
        const auto file = childOf (parent, textOfBytes (name.data(), name.size()));
        // Another user's look-alike in a folder others may write is theirs (findSwaps).
        if (const auto others = othersEntryText (parentFolder, name); ! others.empty())
        {
            leftAlone.push_back ("\"" + file.getFullPathName() + "\" is " + textOfBytes (others.data(), others.size()));
            continue;
        }
        if (! unrecordedStay.has_value())
            unrecordedStay = othersMayRenameIn (parentFolder, &renamers);
        if (*unrecordedStay)
            leftAlone.push_back ("\"" + file.getFullPathName() + "\" has the name of an earlier version's import leftover, which kept no record, in a folder "
                                 + renamers + ": it is left where it is (it may be a folder of yours moved there: look at it before you remove it)");
        else
            (isUnmarked ? unmarked : held).push_back (file);
    }
}

/** Whether the entry stagedName of the folder open at parent is still the staged folder (open at
    staged) and holds only what staging makes, files and folders: a link, or anything else, put in
    its place or in the place of what it holds since it was checked is never installed. Else at
    receives the path of the entry at fault below it (empty for the folder itself) and why what
    stands there. */
bool isAsStaged (int parent, const std::string& stagedName, int staged, std::string& at, juce::String& why)
{
    struct stat named, held;
    if (! lookAt (staged, held) || ! lookAtEntry (parent, stagedName, named) || ! isSameEntry (named, held))
    {
        why = "is no longer the folder the package was unpacked into";
        return false;
    }
    mode_t kind = 0;
    const bool whole = walkTreeAt (staged, ".", [&] (int, const struct stat& info, const std::string& path) {
        if (S_ISREG (info.st_mode) || S_ISDIR (info.st_mode) || kind != 0)
            return true;
        at = path;
        kind = info.st_mode & S_IFMT;
        return false;
    });
    if (kind != 0)
        why = juce::String ("is ") + kindName (kind) + ", put in the place of what was unpacked there";
    else if (! whole)
        why = "could not be read whole";
    return whole;
}

/** The names a folder that could not be removed still holds, quoted, a few of them, another
    user's with what it is and whose (othersAmong then set). */
juce::String namesLeftIn (const juce::File& folder, bool& othersAmong)
{
    constexpr size_t maxNamed = 3;
    othersAmong = false;
    std::vector<std::string> names;
    const Descriptor fd (openFolder (pathBytes (folder), FolderUse::listNames));
    if (fd.fd < 0 || ! namesInFolder (fd.fd, names) || names.empty())
        return "what could not be removed";
    juce::StringArray shown;
    for (size_t i = 0; i < std::min (names.size(), maxNamed); ++i)
    {
        struct stat info {};
        auto at = names[i];
        bool others = lookAtEntry (fd.fd, names[i], info) && isAnotherUsers (info);
        // A folder of the user's that stays is kept by what lies in it: another user's entry
        // there, however deep, is named for it.
        if (! others && S_ISDIR (info.st_mode))
            walkTreeAt (fd.fd, names[i], [&] (int, const struct stat& inside, const std::string& path) {
                if (! isAnotherUsers (inside))
                    return true;
                others = true;
                info = inside;
                at = names[i] + "/" + path;
                return false;
            });
        othersAmong = othersAmong || others;
        shown.add ("\"" + stringOfBytes (at) + "\"" + (others ? ", " + stringOfBytes (anotherUsersText (info)) : juce::String()));
    }
    if (names.size() > maxNamed)
        shown.add ("and " + juce::String ((int) (names.size() - maxNamed)) + " more");
    return shown.joinIntoString (", ");
}

bool stopOrReportWaiting()
{
    atStep (InstallStep::waitingForLock);
    return BackgroundJobs::stopRequested();
}
} // namespace

LocalDataFolders LocalDataFolders::forSettingsFolder (const juce::File& settingsFolder)
{
    if (settingsFolder == juce::File())
        return {};
    // Staged beside the folder it replaces (a link's target), on its file system, so that one
    // rename can exchange the two; the backup stays beside the settings folder's own name.
    // A settings folder that cannot be followed is staged beside its own name, and refused by
    // the install.
    const auto target = followLinksToWrite (settingsFolder);
    return { settingsFolder, SwapNames::fresh (target != juce::File() ? target : settingsFolder).staged,
             settingsFolder.getSiblingFile (settingsFolder.getFileName() + ".old") };
}

LocalDataFolders LocalDataFolders::standard() { return forSettingsFolder (juce::File (getMakerDataFolder ({}))); }

int makeHeldFolder (const juce::File& folder, int& staged, juce::String& why)
{
    staged = -1;
    const auto names = SwapNames::ofStaged (folder);
    // Said before anything is undone, which may change errno.
    const auto said = [&why] (const juce::File& file, const char* what) {
        why = "\"" + file.getFullPathName() + "\" " + what + " (" + juce::String (std::strerror (errno)) + ")";
    };
    for (int attempt = 0; attempt < maxStagingAttempts; ++attempt)
    {
        // The hold file comes first and goes last: no clean-up takes a folder of a held name.
        RefusedLink refused;
        const auto hold = createSwapHold (names, &refused);
        if (hold < 0 && refused.isRefused())
        {
            why = "\"" + names.hold.getFullPathName() + "\" is reached through " + refusedLinkText (refused);
            return -1;
        }
        if (hold < 0)
        {
            said (names.hold, "could not be made");
            continue;
        }
        // Private until the unpacking gives it the mode the package says, and held from its
        // making: what is put at its name later is never taken for it.
        const FolderOnPath at (pathBytes (folder));
        Descriptor made (makeFolderAt (at.fd, at.name, 0700));
        struct stat info;
        if (at.refused.isRefused())
        {
            why = "\"" + folder.getFullPathName() + "\" is reached through " + refusedLinkText (at.refused);
        }
        else if (made.fd >= 0 && lookAt (made.fd, info))
        {
            if (recordStaged (hold, info))
            {
                staged = std::exchange (made.fd, -1);
                return hold;
            }
            said (names.hold, "could not be written");
            removeTreeAt (at.fd, at.name, &info);
        }
        else
        {
            said (folder, "could not be made");
        }
        removeSwapHold (hold, names);
        return -1;
    }
    return -1;
}

KeptPrevious removeAbandonedStagingFolders (const LocalDataFolders& folders, bool alsoEarlierBuilds)
{
    KeptPrevious kept;
    const auto target = replacedFolder (folders);
    if (target == juce::File())
        return kept;
    // The folder the leftovers lie in is followed to once and looked in through what it opened:
    // a clean-up that finds nothing walks no path again. The settings folder's own name, where a
    // link leads elsewhere, lies in a folder of its own.
    const Descriptor targetsFolder (openFolder (pathBytes (target.getParentDirectory()), FolderUse::listNames));
    std::vector<juce::String> leftAlone;
    if (targetsFolder.fd >= 0)
    {
        for (const auto& names : findSwaps (targetsFolder.fd, target, &leftAlone))
            recoverLeftover (target, names, leftAlone);
        backUpInInstallOrder (folders, target, nullptr, 0, kept, nullptr, targetsFolder.fd);
    }

    std::vector<juce::File> held, unmarked;
    if (target != folders.settings)
    {
        const Descriptor settingsFolder (openFolder (pathBytes (folders.settings.getParentDirectory()), FolderUse::listNames));
        findEarlierBuildsFolders (settingsFolder.fd, folders.settings, held, unmarked, leftAlone);
    }
    findEarlierBuildsFolders (targetsFolder.fd, target, held, unmarked, leftAlone);
    kept.leftAlone = std::move (leftAlone);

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
                if (renameBeside (folder, renamed))
                    held.push_back (renamed);
            }
        }
    }
    for (const auto& folder : held)
        removeIfNotHeld (folder);
    return kept;
}

StagedLocalData::~StagedLocalData()
{
    if (staged >= 0)
        closeHeld (staged);
    if (hold < 0)
        return;
    const auto names = SwapNames::ofStaged (folders.staging);
    // The staged folder goes only while it is the one staged, judged on the folder the removal
    // opens: after an exchange whose second rename failed, its name holds the previous folder,
    // which the next clean-up keeps.
    removeRecordedStaged (hold, names.staged);
    if (kindAt (names.staged) == 0 && kindAt (names.previous) == 0)
        removeSwapHold (hold, names);
    else
        releaseSwapHold (hold);
}

ImportResult StagedLocalData::install()
{
    if (result.outcome != ImportOutcome::imported || hold < 0 || staged < 0)
        return result;
    const auto fail = [this] (ImportOutcome outcome) {
        result.outcome = outcome;
        return result;
    };
    const auto failNamed = [this] (const juce::File& file, const juce::String& why) {
        result.outcome = ImportOutcome::replaceFailed;
        result.entry = file.getFullPathName();
        result.why = why;
        return result;
    };
    const auto whyNot = [] (const char* what) { return juce::String (what) + ": " + juce::String (std::strerror (errno)); };

    // Followed by the rule of a written folder before anything is touched: a link another user
    // planted on the way to either leads nowhere of theirs. The backup takes the previous folder
    // whole, so it may neither be nor lie in the settings folder, nor hold it.
    juce::String notFollowed;
    if (replacedFolder (folders, &notFollowed) == juce::File())
        return failNamed (folders.settings, notFollowed);
    if (followLinksToWrite (folders.backup, &notFollowed) == juce::File())
        return failNamed (folders.backup, notFollowed);
    if (const auto overlap = backupOverlap (folders.settings, folders.backup); overlap.isNotEmpty())
        return failNamed (folders.backup, overlap);
    // Another user's folder at either name is theirs: neither replaced nor merged into.
    for (const auto& folder : { replacedFolder (folders), followLinksToWrite (folders.backup) })
        if (const auto others = othersFolderText (folder); others.isNotEmpty())
            return failNamed (folder, others);

    // Leftovers of killed imports are dealt with first, without the settings lock. One previous
    // folder at most waits for a backup that takes nothing: another import would leave its own
    // beside it, and one more after each.
    result.keptPrevious = removeAbandonedStagingFolders (folders, true);
    // What the clean-up left alone is named once, among the import's own notes.
    result.othersLookAlikes = std::exchange (result.keptPrevious.leftAlone, {});
    if (result.keptPrevious.backupRefuses)
        return failNamed (result.keptPrevious.folder, "waits for the backup, which takes nothing now (" + result.keptPrevious.why
                                                          + "), and this import would leave its own previous local data beside it");
    // The backup's lock is tried before anything is renamed: one that may not be used, or is
    // held longer than any merge takes, stops the import with nothing left behind.
    if (kindAt (replacedFolder (folders)) == S_IFDIR)
    {
        const BackupLock tried (folders.backup);
        if (tried.stopped)
            return fail (ImportOutcome::stopped);
        if (tried.refusal.isNotEmpty())
            return failNamed (backupLockFile (folders.backup), tried.reason);
    }

    const auto names = SwapNames::ofStaged (folders.staging);
    const auto target = replacedFolder (folders, &notFollowed);
    if (target == juce::File())
        return failNamed (folders.settings, notFollowed);
    const auto parentFolder = target.getParentDirectory();
    // Staged beside the folder it replaces; a link changed since then leads elsewhere.
    if (parentFolder != folders.staging.getParentDirectory())
        return failNamed (folders.settings, "now leads to \"" + target.getFullPathName() + "\", not beside the folder the package was unpacked into");
    // Every rename is made by name in the folder they lie in, opened once, and checked: only the
    // staged folder held since it was made takes the settings folder's place.
    const Descriptor parent (openFolder (pathBytes (parentFolder), FolderUse::listNames));
    if (parent.fd < 0)
        return failNamed (parentFolder, whyNot ("could not be opened"));
    struct stat stagedInfo, targetInfo;
    if (! lookAt (staged, stagedInfo))
        return fail (ImportOutcome::replaceFailed);
    const auto stagedName = folders.staging.getFileName().toStdString();
    const auto targetName = target.getFileName().toStdString();
    const auto previousName = names.previous.getFileName().toStdString();
    const auto kindOfTarget = [&] { return lookAtEntry (parent.fd, targetName, targetInfo) ? targetInfo.st_mode & S_IFMT : 0; };
    // The staged folder has its mode already: the package's for the folder, or the settings
    // folder's own where the package gives none.
    if (const auto kind = kindOfTarget(); kind != 0 && kind != S_IFDIR)
        return failNamed (target, juce::String ("is ") + kindName (kind) + ", not a folder");
    // The staged folder's and the hold file's names are durable before anything is renamed.
    if (! syncFolderAt (parent.fd))
        return fail (ImportOutcome::replaceFailed);

    bool previousNamed = true, previousTaken = false, durable = true;
    int previousError = 0; // why the previous folder could not be given its name
    juce::uint64 order = 0;
    // Whether the previous folder is at name, a folder of the parent, now: in a folder others may
    // rename in, it may have been moved meanwhile, and the name then holds something else.
    const auto previousStaysAt = [&targetInfo, &parent] (const std::string& name)
    {
        struct stat there;
        return lookAtEntry (parent.fd, name, there) && S_ISDIR (there.st_mode) && there.st_dev == targetInfo.st_dev
            && there.st_ino == targetInfo.st_ino;
    };
    {
        // Every instance's settings writes wait only for the renames: one waiting on the old
        // folder's lock file takes the new folder's once it gets its turn (SettingsFolderLock).
        // A wait for another process's hold ends when the plug-in goes, with nothing changed.
        const ScopedSettingsLockUnless settingsLock (settingsFolderLock(), stopOrReportWaiting);
        if (! settingsLock.isLocked())
            return fail (ImportOutcome::stopped);
        // A lock file that locks nothing: nothing is replaced under it.
        if (settingsFolderLock().lockFileRefused())
            return failNamed (childOf (target, settingsLockFileName), settingsFolderLock().lockFileRefusal());
        atStep (InstallStep::locked);

        std::string at;
        juce::String why;
        if (! isAsStaged (parent.fd, stagedName, staged, at, why))
            return failNamed (at.empty() ? folders.staging : childOf (folders.staging, stringOfBytes (at)), why);
        const auto kind = kindOfTarget();
        if (kind != 0 && kind != S_IFDIR)
            return failNamed (target, juce::String ("is ") + kindName (kind) + ", not a folder");
        const bool hadTarget = kind == S_IFDIR;
        // Where the previous folder is, said once a rename found something else at a name it
        // gave: looked for at each name the import gave it, never taken to be where it was put.
        const auto wherePreviousIs = [&]() -> juce::String
        {
            if (! hadTarget)
                return {};
            for (const auto& [name, file] : { std::pair { targetName, target }, { stagedName, folders.staging }, { previousName, names.previous } })
                if (previousStaysAt (name))
                    return ": the previous local data is at \"" + file.getFullPathName() + "\"";
            return ": the previous local data was moved while the import ran, and is at none of the names it gave it";
        };
        const auto nameTakenWhy = "holds what was put in the place of \"" + folders.staging.getFullPathName()
                                + "\" as it was put in place, or at its own name just after; it was left as it is";
        // The order of this install among all: the previous folder goes into the backup in its
        // turn, whenever it gets there.
        if (const auto lockFault = nextInstallOrder (folders, target, order); lockFault.isNotEmpty())
            return failNamed (backupLockFile (folders.backup), lockFault);
        if (! recordInstallOrder (hold, order, hadTarget ? &targetInfo : nullptr))
            return fail (ImportOutcome::replaceFailed);
        bool exchanged = false, nameTaken = false;
        if (hadTarget && ! localDataInstallHooks().withoutExchange)
        {
            exchanged = exchangeChecked (parent.fd, stagedName, targetName, stagedInfo, targetInfo, &nameTaken);
            // The staged folder took the settings folder's place, and something else then took
            // the staged name: the previous folder went with it.
            struct stat atTarget;
            if (! exchanged && nameTaken && lookAtEntry (parent.fd, targetName, atTarget) && isSameEntry (atTarget, stagedInfo))
                exchanged = true;
            else if (! exchanged && nameTaken)
                return failNamed (target, nameTakenWhy + wherePreviousIs());
            if (! exchanged && errno == ESTALE)
                return failNamed (folders.staging, "was replaced as it was put in place");
            if (! exchanged && errno != EINVAL && errno != ENOSYS)
                return failNamed (target, whyNot ("could not be replaced"));
        }
        if (exchanged)
        {
            installed = true;
            recordInstalled (hold);
            atStep (InstallStep::exchanged);
            // Named as the previous folder (which the hold's record tells apart also before):
            // where that fails, it stays under the staged name, which the next clean-up renames.
            previousNamed = ! nameTaken && renameChecked (parent.fd, stagedName, parent.fd, previousName, targetInfo, false, &previousTaken);
            previousError = previousNamed ? 0 : nameTaken ? ESTALE : errno;
        }
        else
        {
            if (hadTarget && ! renameChecked (parent.fd, targetName, parent.fd, previousName, targetInfo, false, &nameTaken))
                return nameTaken        ? failNamed (names.previous, "was to hold the previous local data as it was set aside, and holds something else;"
                                                                     " it was left as it is" + wherePreviousIs())
                     : errno == EEXIST ? failNamed (names.previous, "was to hold the previous local data as it was set aside, and something else was put"
                                                                     " there first; it was left as it is, and nothing was replaced")
                                       : failNamed (target, whyNot ("could not be set aside"));
            atStep (InstallStep::setAside);
            if (! renameChecked (parent.fd, stagedName, parent.fd, targetName, stagedInfo, false, &nameTaken))
            {
                // What stands in the settings folder's place after the rename is left there:
                // the previous folder stays aside, and where it is is said.
                if (nameTaken)
                    return failNamed (target, nameTakenWhy + wherePreviousIs());
                const auto why = errno == ESTALE ? juce::String ("was replaced as it was put in place") : whyNot ("could not take its place");
                if (hadTarget)
                    renameChecked (parent.fd, previousName, parent.fd, targetName, targetInfo, false);
                return failNamed (folders.staging, previousStaysAt (targetName) ? why : why + wherePreviousIs());
            }
            installed = true;
            recordInstalled (hold);
        }
        // The renames are durable once the folder holding them is.
        durable = syncFolderAt (parent.fd);
        atStep (InstallStep::installed);
    }
    atStep (InstallStep::unlocked);
    // The order reaches the disk with the hold; a leftover that lost it merges as an old one.
    syncHeld (hold);

    // The previous folder goes into the backup now, without the settings lock, in its turn after
    // those installed before it. Kept for the next import or export when the plug-in is going
    // away, or when the backup cannot take it.
    // Where the previous folder was left is said only where it is still there.
    const juce::String movedAway ("was to hold the previous local data, which was moved or replaced while the import ran: "
                                  "it is not there, and what stands there was left as it is");
    if (! previousNamed)
    {
        result.outcome = ImportOutcome::backupFailed;
        const bool stays = previousStaysAt (stagedName);
        // Where the rename to the previous name found something else there after, that name.
        result.entry = (previousTaken && ! stays ? names.previous : folders.staging).getFullPathName();
        const auto cause = previousError == EEXIST ? "\"" + names.previous.getFullPathName() + "\" holds something put there meanwhile, which was left as it is"
                         : previousError == ESTALE ? juce::String ("it was moved or replaced as it was renamed")
                                                   : juce::String (std::strerror (previousError));
        result.why = stays ? "holds the previous local data, which could not be given its name for the backup: " + cause : movedAway;
    }
    else if (! BackgroundJobs::stopRequested())
    {
        // Its own previous folder stays, or an earlier import's, which is named as an export
        // names it.
        KeptPrevious kept;
        bool ownMerged = false;
        backUpInInstallOrder (folders, target, &names, order, kept, &ownMerged);
        result.keptPrevious = {};
        // What stands at the previous name once its folder went into the backup was put there
        // since, by someone else: it stays, said, and the import is done.
        if (ownMerged && kindAt (names.previous) != 0)
        {
            result.keptPrevious = kept;
            result.othersLookAlikes.push_back ("\"" + names.previous.getFullPathName() + "\" holds what was put there after the previous local data "
                                               "went into the backup: it was left as it is");
        }
        else if (kindAt (names.previous) == S_IFDIR)
        {
            result.outcome = ImportOutcome::backupFailed;
            result.entry = names.previous.getFullPathName();
            result.why = kept.folder == names.previous && kept.why.isNotEmpty() ? kept.why
                       : previousStaysAt (previousName)                      ? juce::String ("holds the previous local data, which the backup did not take")
                                                                              : movedAway;
        }
        else
        {
            result.keptPrevious = kept;
        }
    }
    // The new folder is in place, but a failing disk may not keep it so.
    if (! durable)
        result.outcome = ImportOutcome::notDurable;
    return result;
}

ImportResult StagedLocalData::interrupted() const
{
    ImportResult told = result;
    const auto names = SwapNames::ofStaged (folders.staging);
    // After the renames: the new folder is in place, and the previous one waits where it is for
    // the next import or export, unless it reached the backup already.
    for (const auto& kept : { names.previous, names.staged })
        if (installed && kindAt (kept) == S_IFDIR)
        {
            told.outcome = ImportOutcome::backupFailed;
            told.entry = kept.getFullPathName();
            return told;
        }
    if (! installed)
        told.outcome = ImportOutcome::replaceFailed;
    return told;
}

bool deleteLocalDataFolder (const LocalDataFolders& folders, juce::String* why, KeptPrevious* cleanedUp)
{
    if (folders.settings == juce::File())
    {
        if (why != nullptr)
            *why = makerDataFolderFault();
        return false;
    }
    // Another user's folder is theirs: neither removed nor locked, as the import refuses it.
    if (const auto others = othersFolderText (folders.settings); others.isNotEmpty())
    {
        if (why != nullptr)
            *why = "\"" + folders.settings.getFullPathName() + "\" " + others;
        return false;
    }
    // The way to it is followed as a removal follows it: where a link on the way is one the rule
    // refuses (HOME another user's link, say), it is named, and nothing is done through it.
    if (const FolderOnPath way (pathBytes (folders.settings)); way.refused.isRefused())
    {
        if (why != nullptr)
            *why = "\"" + folders.settings.getFullPathName() + "\" is reached through " + refusedLinkText (way.refused);
        return false;
    }
    // Nothing goes without the settings lock the other processes take: held by one of them (who
    // is using the folder, said as the banner says it), held past the wait, or what stands at
    // its name no lock file, the folder stays, and why is said.
    const auto refusedUnderLock = [&folders, why]
    {
        if (why != nullptr)
        {
            const auto lockFile = folders.settings.getChildFile (settingsLockFileName).getFullPathName();
            *why = settingsFolderLock().lockFileBusy()
                     ? "\"" + folders.settings.getFullPathName() + "\" is in use: " + settingsLockHolder (lockFile) + " holds its settings lock \""
                           + lockFile + "\"; nothing was deleted"
                     : "its settings lock \"" + lockFile + "\" " + settingsFolderLock().lockFileRefusal() + "; nothing was deleted";
        }
        return false;
    };
    // Previous folders of killed imports go into the backup while the settings folder still
    // says where they belong.
    auto cleaned = removeAbandonedStagingFolders (folders, true);
    if (cleanedUp != nullptr)
        *cleanedUp = std::move (cleaned);

    // A link goes, not what it leads to.
    // The message thread does not wait for another process's hold: that process is using the
    // folder, which then stays.
    if (kindAt (folders.settings) != S_IFDIR)
    {
        const ScopedSettingsLock settingsLock (settingsFolderLock());
        if (settingsFolderLock().lockFileRefused())
            return refusedUnderLock();
        // What stands at the name, or on the way to it, that is not the user's to remove is
        // named with its owner.
        const FolderOnPath at (pathBytes (folders.settings));
        if (at.fd >= 0 && removeTreeAt (at.fd, at.name))
            return true;
        if (at.fd < 0 && errno == ENOENT && ! at.refused.isRefused())
            return true;
        const auto error = errno;
        const auto others = at.fd >= 0 ? othersEntryText (at.fd, at.name) : std::string();
        if (why != nullptr)
            *why = "\"" + folders.settings.getFullPathName() + "\" "
                   + (at.refused.isRefused() ? "is reached through " + refusedLinkText (at.refused)
                      : ! others.empty()     ? "is " + textOfBytes (others.data(), others.size())
                                             : "could not be removed (" + movalFault (error) + ")");
        return false;
    }

    // Renamed away under the lock to a name whose hold records it as a folder to remove, so a
    // kill during the removal leaves a leftover the next clean-up removes; removed after.
    const auto names = SwapNames::fresh (folders.settings);
    const auto hold = createSwapHold (names);
    struct stat settingsInfo;
    if (hold < 0 || ! lookAtEntryOnPath (pathBytes (folders.settings), settingsInfo) || ! recordStaged (hold, settingsInfo))
    {
        removeSwapHold (hold, names);
        const ScopedSettingsLock settingsLock (settingsFolderLock());
        return settingsFolderLock().lockFileRefused() ? refusedUnderLock() : removeTree (folders.settings);
    }
    bool renamed = false, nameTaken = false;
    {
        const ScopedSettingsLock settingsLock (settingsFolderLock());
        if (settingsFolderLock().lockFileRefused())
        {
            removeSwapHold (hold, names);
            return refusedUnderLock();
        }
        renamed = renameBeside (folders.settings, names.staged, &settingsInfo, &nameTaken);
        if (renamed)
            syncFolder (folders.settings.getParentDirectory());
    }
    // Only the settings folder renamed goes: where the rename did not happen, or something else
    // stood at the name after it, nothing is removed, and what stands at either name stays.
    const auto settingsPath = "\"" + folders.settings.getFullPathName() + "\"", stagedPath = "\"" + names.staged.getFullPathName() + "\"";
    if (! renamed)
    {
        const auto error = errno;
        removeSwapHold (hold, names);
        if (why != nullptr)
            *why = nameTaken         ? settingsPath + " was moved or replaced as it was deleted: " + stagedPath
                                           + " holds something else, which was left as it is"
                 : error == ESTALE   ? settingsPath + " was replaced as it was deleted; nothing was removed"
                 : error == EEXIST   ? stagedPath + ", the name it was to take for its removal, was taken meanwhile; what stands there was"
                                           " left as it is, and nothing was removed"
                                     : settingsPath + " could not be renamed for its removal (" + juce::String (std::strerror (error)) + ")";
        return false;
    }
    const Descriptor parent (openFolder (pathBytes (folders.settings.getParentDirectory())));
    if (parent.fd >= 0 && removeTreeAt (parent.fd, names.staged.getFileName().toStdString(), &settingsInfo))
    {
        removeSwapHold (hold, names);
        // Another instance writing its settings may have made the folder again meanwhile.
        struct stat made;
        if (! lookAtEntryOnPath (pathBytes (folders.settings), made))
            return true;
        // Only a folder of the runner's is another instance's; anything else is said as what it is.
        const auto what = juce::String (S_ISLNK (made.st_mode) ? "a symbolic link" : kindName (made.st_mode))
                        + (isAnotherUsers (made) ? " that belongs to " + stringOfBytes (userSaid (made.st_uid)) : juce::String());
        if (why != nullptr)
            *why = isAnotherUsers (made) || ! S_ISDIR (made.st_mode)
                       ? settingsPath + " was deleted, and " + what + " was put at its name meanwhile, which was left as it is"
                       : settingsPath + " was made again while it was deleted (by another instance writing its settings): "
                                        "the folder deleted is gone, and the new one stays";
        return false;
    }
    // What could not go (another user's entry, a mount) is put back under the settings folder's
    // name, never over one made meanwhile: no name of the program's is left behind. Where it
    // cannot be, the hold file keeps the record that says it is to go, and it is named.
    const auto error = errno;
    if (kindAt (folders.settings) == 0 && renameBeside (names.staged, folders.settings, &settingsInfo))
        syncFolder (folders.settings.getParentDirectory());
    // Where it is now is looked up by what it is: in a folder others may rename in, either name
    // may hold something else by now.
    const auto holdsSettings = [&settingsInfo] (const juce::File& at)
    {
        struct stat there;
        return lookAtEntryOnPath (pathBytes (at), there) && S_ISDIR (there.st_mode) && isSameEntry (there, settingsInfo);
    };
    const auto stayed = holdsSettings (folders.settings) ? folders.settings : holdsSettings (names.staged) ? names.staged : juce::File();
    bool othersAmong = false;
    const auto left = stayed != juce::File() ? namesLeftIn (stayed, othersAmong) : juce::String();
    if (why != nullptr)
        *why = stayed != juce::File()
                   ? "\"" + stayed.getFullPathName() + "\" still holds " + left
                         + (othersAmong ? juce::String (": another user's entry is theirs, and the delete leaves it")
                                        : " (" + movalFault (error) + ")")
                   : settingsPath + " was moved as it was deleted, and is at none of the names the delete gave it; what stands at them"
                                    " was left as it is";
    if (stayed == names.staged)
        releaseSwapHold (hold);
    else
        removeSwapHold (hold, names);
    return false;
}
