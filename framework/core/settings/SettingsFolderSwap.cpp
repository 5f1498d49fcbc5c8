#include "framework/core/settings/SettingsFolderSwap.h"

#include "framework/files/EntryWriters.h"
#include "framework/files/FollowedPath.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/HeldFiles.h"
#include "framework/text/TextOfBytes.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* stagedSuffix = ".new";
constexpr const char* previousSuffix = ".previous";
constexpr const char* holdSuffix = ".hold";

SwapNames namesOf (const juce::File& parent, const juce::String& id)
{
    return { childOf (parent, id + stagedSuffix), childOf (parent, id + previousSuffix), childOf (parent, id + holdSuffix) };
}

/** Whether the hold descriptor is the file under names.hold now. */
bool isNamed (int fd, const SwapNames& names)
{
    struct stat held, named;
    return lookAt (fd, held) && lookAtEntryOnPath (pathBytes (names.hold), named) && isSameEntry (held, named);
}
} // namespace

namespace
{
// Where the install order begins in the hold's record. Earlier builds read the first 127 bytes
// and take only a record of three words there ("staged <dev> <ino>"), so the staged record is
// padded with spaces up to it.
constexpr size_t orderRecordAt = 128;
constexpr size_t maxRecordBytes = 256;

struct HoldRecord
{
    juce::StringArray staged;   ///< "staged", the device and the inode; empty when none was recorded
    juce::uint64 order = 0;
    juce::StringArray previous; ///< "previous", the device and the inode of the folder set aside; empty when none was recorded

    bool isEmpty() const { return staged.isEmpty() && order == 0 && previous.isEmpty(); }
};

/** Whether a device and inode recorded (a word, the device, the inode) are info's. */
bool isRecorded (const juce::StringArray& record, const struct stat& info)
{
    return record.size() == 3 && juce::String ((juce::uint64) info.st_dev) == record[1] && juce::String ((juce::uint64) info.st_ino) == record[2];
}

/** A number of the record, which holds the unsigned 64-bit numbers this code wrote: read exactly,
    never wrapped; false for anything else. */
bool readRecordNumber (const juce::String& text, juce::uint64& value)
{
    const auto* begin = text.toRawUTF8();
    const auto* end = begin + text.getNumBytesAsUTF8();
    const auto read = std::from_chars (begin, end, value);
    return begin != end && read.ec == std::errc() && read.ptr == end;
}

HoldRecord readRecord (int fd)
{
    char buffer[maxRecordBytes + 1] = {};
    const auto got = readUpToAt (fd, 0, buffer, maxRecordBytes);
    HoldRecord record;
    if (got <= 0)
        return record;
    // Read as the bytes of ASCII words: anything else is no record of ours.
    for (juce::int64 i = 0; i < got; ++i)
        if ((unsigned char) buffer[i] >= 0x80 || buffer[i] == 0)
            return record;
    auto parts = juce::StringArray::fromTokens (juce::String (buffer, (size_t) got), " \n", {});
    parts.removeEmptyStrings(); // the record's line breaks and padding leave them
    if (parts.size() >= 3 && parts[0] == "staged")
        for (int i = 0; i < 3; ++i)
            record.staged.add (parts[i]);
    const auto at = parts.indexOf ("order");
    if (juce::uint64 order = 0; at >= 0 && at + 1 < parts.size() && parts[at + 1].length() <= 19 && readRecordNumber (parts[at + 1], order))
        record.order = order;
    if (const auto previousAt = parts.indexOf ("previous"); previousAt >= 0 && previousAt + 2 < parts.size())
        for (int i = 0; i < 3; ++i)
            record.previous.add (parts[previousAt + i]);
    return record;
}

bool writeRecord (int hold, const HoldRecord& record)
{
    auto text = record.staged.joinIntoString (" ") + "\n";
    if (record.order != 0 || ! record.previous.isEmpty())
        text = text.paddedRight (' ', (int) orderRecordAt - 1) + "\norder " + juce::String (record.order) + "\n";
    if (! record.previous.isEmpty())
        text += record.previous.joinIntoString (" ") + "\n";
    return rewriteHeld (hold, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
/** The record of the hold file of names, read without taking it: only from the runner's own
    regular file (a link at its name is not followed); empty where there is none. */
HoldRecord readRecordOf (int folder, const std::string& holdName)
{
    mode_t kind = 0;
    const Descriptor fd (openRegularFile (folder, holdName, O_RDONLY, kind));
    struct stat info;
    if (fd.fd < 0 || ! lookAt (fd.fd, info) || info.st_uid != ::geteuid())
        return {};
    return readRecord (fd.fd);
}
} // namespace

juce::String swapStem (const juce::File& target) { return target.getFileName() + ".temp"; }

SwapNames SwapNames::fresh (const juce::File& target)
{
    // A name of its own for every import: two may stage at once (two editors, two processes, or
    // processes of one id in two containers). The process id only tells a person whose it was.
    return namesOf (target.getParentDirectory(), swapStem (target) + "-" + juce::String ((int) ::getpid()) + "-"
                                                     + juce::String::toHexString (juce::Random().nextInt64()));
}

SwapNames SwapNames::ofStaged (const juce::File& staged)
{
    const auto name = staged.getFileName();
    return namesOf (staged.getParentDirectory(), name.endsWith (stagedSuffix) ? name.dropLastCharacters ((int) std::strlen (stagedSuffix)) : name);
}

bool othersMayRenameIn (int folder, juce::String* why)
{
    struct stat info;
    if (! lookAt (folder, info))
    {
        if (why != nullptr)
            *why = "that could not be looked at";
        return true; // nothing known of it: no name there is taken on trust
    }
    // The sticky bit lets only an entry's owner and the folder's rename it: the runner's own stay
    // the runner's where the folder is the runner's or root's, as on the way to a folder.
    const auto changers = changersOf (folder, info, true);
    if (why != nullptr && changers.othersOwn)
        *why = "of " + stringOfBytes (userSaid (info.st_uid));
    else if (why != nullptr && changers.writers.any())
        *why = stringOfBytes (changers.writers.said()) + " may write that lacks the sticky bit, where they may rename the user's own entries";
    return changers.any();
}

std::vector<SwapNames> findSwaps (const juce::File& target, std::vector<juce::String>* others)
{
    const Descriptor folder (openFolder (pathBytes (target.getParentDirectory()), FolderUse::listNames));
    return folder.fd >= 0 ? findSwaps (folder.fd, target, others) : std::vector<SwapNames>();
}

std::vector<SwapNames> findSwaps (int targetsFolder, const juce::File& target, std::vector<juce::String>* others)
{
    std::vector<SwapNames> found;
    const auto parent = target.getParentDirectory();
    const auto stem = (swapStem (target) + "-").toStdString();
    std::vector<std::string> names;
    if (! namesInFolder (targetsFolder, names))
        return found;

    // Judged as bytes: a name that is not UTF-8 is no name of an import's.
    std::vector<std::string> ids;
    for (const auto& name : names)
    {
        if (name.compare (0, stem.size(), stem) != 0)
            continue;
        for (const std::string_view suffix : { stagedSuffix, previousSuffix, holdSuffix })
        {
            if (name.size() < stem.size() + suffix.size() || name.compare (name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const auto id = name.substr (0, name.size() - suffix.size());
            if (isProcessAndRandomId (std::string_view (id).substr (stem.size())) && std::find (ids.begin(), ids.end(), id) == ids.end())
                ids.push_back (id);
        }
    }
    juce::String renamers;
    const bool unrecordedStay = ! ids.empty() && othersMayRenameIn (targetsFolder, &renamers);
    const auto said = [&] (const std::string& name, const juce::String& text) {
        if (others != nullptr)
            others->push_back ("\"" + childOf (parent, stringOfBytes (name)).getFullPathName() + "\" " + text);
    };
    for (const auto& id : ids)
    {
        // Names are only a look: in a folder others may write, another user's entries of these
        // names are theirs, never taken for an import's (isRunnersToRemove), and stay untouched.
        std::string othersName, othersText;
        for (const std::string_view suffix : { stagedSuffix, previousSuffix, holdSuffix })
            if (othersText.empty())
                othersText = othersEntryText (targetsFolder, othersName = id + std::string (suffix));
        if (! othersText.empty())
        {
            said (othersName, "is " + textOfBytes (othersText.data(), othersText.size()));
            continue;
        }
        // Where another user may rename the runner's own folders to these names, only what the
        // hold records is the import's: the settings folder or its backup under such a name stays.
        if (unrecordedStay)
        {
            const auto record = readRecordOf (targetsFolder, id + holdSuffix);
            std::string unrecorded;
            for (const std::string_view suffix : { stagedSuffix, previousSuffix })
            {
                struct stat info;
                const auto name = id + std::string (suffix);
                if (unrecorded.empty() && lookAtEntry (targetsFolder, name, info)
                    && ! (S_ISDIR (info.st_mode) && (isRecorded (record.staged, info) || isRecorded (record.previous, info))))
                    unrecorded = name;
            }
            // A hold file alone goes only with a record in it: any file of the user's may be
            // renamed to its name.
            if (unrecorded.empty() && record.isEmpty())
                unrecorded = id + holdSuffix;
            if (! unrecorded.empty())
            {
                said (unrecorded, "has the name of an import's leftover, but this program recorded none there, in a folder " + renamers
                                      + ": it is left where it is (it may be a folder of yours moved there: look at it before you remove it)");
                continue;
            }
        }
        found.push_back (namesOf (parent, textOfBytes (id.data(), id.size())));
    }
    return found;
}

bool mayTakeAsPrevious (const SwapNames& names, int hold, const juce::File& folder, struct stat& info)
{
    const FolderOnPath at (pathBytes (folder));
    if (at.fd < 0 || ! lookAtEntry (at.fd, at.name, info) || ! S_ISDIR (info.st_mode))
        return false;
    if (! othersMayRenameIn (at.fd))
        return true;
    const auto record = hold >= 0 ? readRecord (hold) : readRecordOf (at.fd, names.hold.getFileName().toStdString());
    return isRecorded (record.previous, info);
}

int createSwapHold (const SwapNames& names, RefusedLink* refused)
{
    // Open for writing: an exclusive lock needs it where locks are byte ranges (NFS).
    mode_t kind = 0;
    RefusedLink notFollowed;
    const auto fd = openRegularFile (pathBytes (names.hold), O_RDWR | O_CREAT | O_EXCL, kind, LastName::asItStands, &notFollowed);
    if (refused != nullptr)
        *refused = notFollowed;
    if (fd < 0)
        return -1;
    if (! holdNewFile (fd))
    {
        closeHeld (fd);
        return -1;
    }
    return fd;
}

int takeLeftoverHold (const SwapNames& names, juce::String* fault)
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        mode_t kind = 0;
        auto fd = openRegularFile (pathBytes (names.hold), O_RDWR, kind);
        if (fd < 0 && kind == 0 && errno == ENOENT)
        {
            // A leftover whose hold file went first (a backup that failed keeps the previous
            // folder): held anew while it is dealt with. Whoever makes it first holds it.
            fd = openRegularFile (pathBytes (names.hold), O_RDWR | O_CREAT | O_EXCL, kind);
            if (fd < 0 && errno == EEXIST)
                continue;
        }
        // What no import could hold: it is no hold of a running one, and no clean-up may take
        // the leftover either.
        if (fd < 0 && kind != 0 && fault != nullptr)
            *fault = lockFileFault (kind, errno, names.hold);
        if (fd < 0)
            return -1;
        if (lockHeld (fd, HeldLock::exclusive, false) && isNamed (fd, names))
            return fd;
        closeHeld (fd);
        return -1;
    }
    return -1;
}

bool isHeldByImport (const SwapNames& names)
{
    mode_t kind = 0;
    const Descriptor fd (openRegularFile (pathBytes (names.hold), O_RDONLY, kind));
    if (fd.fd < 0 || lockHeld (fd.fd, HeldLock::shared, false))
        return false;
    return errno == EWOULDBLOCK;
}


bool recordStaged (int hold, const struct stat& info)
{
    HoldRecord record;
    record.staged = { "staged", juce::String ((juce::uint64) info.st_dev), juce::String ((juce::uint64) info.st_ino) };
    return writeRecord (hold, record) && syncHeld (hold);
}

bool recordInstallOrder (int hold, juce::uint64 order, const struct stat* previous)
{
    auto record = readRecord (hold);
    record.order = order;
    if (previous != nullptr)
        record.previous = { "previous", juce::String ((juce::uint64) previous->st_dev), juce::String ((juce::uint64) previous->st_ino) };
    return writeRecord (hold, record);
}

bool recordInstalled (int hold)
{
    auto record = readRecord (hold);
    record.staged.clear();
    return writeRecord (hold, record);
}

juce::uint64 recordedInstallOrder (int hold) { return hold >= 0 ? readRecord (hold).order : 0; }

juce::uint64 recordedInstallOrder (const SwapNames& names)
{
    mode_t kind = 0;
    const Descriptor fd (openRegularFile (pathBytes (names.hold), O_RDONLY, kind));
    return fd.fd >= 0 ? recordedInstallOrder (fd.fd) : 0;
}

bool isRecordedStaged (int hold, const juce::File& folder)
{
    struct stat info;
    return lookAtEntryOnPath (pathBytes (folder), info) && isRecorded (readRecord (hold).staged, info);
}

bool removeRecordedStaged (int hold, const juce::File& folder)
{
    const auto record = readRecord (hold);
    if (record.staged.isEmpty())
        return false;
    struct stat expected = {};
    juce::uint64 device = 0, inode = 0;
    if (! readRecordNumber (record.staged[1], device) || ! readRecordNumber (record.staged[2], inode))
        return false;
    expected.st_dev = (dev_t) device;
    expected.st_ino = (ino_t) inode;
    return juce::String ((juce::uint64) expected.st_dev) == record.staged[1] && juce::String ((juce::uint64) expected.st_ino) == record.staged[2]
           && removeTreeAt (FolderOnPath (pathBytes (folder)).fd, folder.getFileName().toStdString(), &expected);
}

void removeSwapHold (int hold, const SwapNames& names)
{
    if (hold < 0)
        return;
    // Only the file held: one put at its name since stays.
    struct stat held;
    if (lookAt (hold, held))
    {
        const FolderOnPath at (pathBytes (names.hold));
        removeFileAt (at.fd, at.name, &held);
    }
    releaseSwapHold (hold);
}

void releaseSwapHold (int hold)
{
    if (hold < 0)
        return;
    // Let go of at once, not with the last descriptor of it: a child forked meanwhile shares it.
    lockHeld (hold, HeldLock::unlocked, false);
    closeHeld (hold);
}

SetAsideFolder restoreSetAsideSettingsFolder (const juce::File& settingsFolder)
{
    if (settingsFolder == juce::File())
        return SetAsideFolder::missing;
    const auto target = followLinksToWrite (settingsFolder);
    if (target == juce::File())
        return SetAsideFolder::missing;
    struct stat info;
    if (lookAtEntryOnPath (pathBytes (target), info))
        return S_ISDIR (info.st_mode) ? SetAsideFolder::there : SetAsideFolder::missing;

    bool running = false;
    for (const auto& names : findSwaps (target))
    {
        if (kindAt (names.previous) != S_IFDIR)
            continue;
        // What no import could hold (a pipe at the hold's name) is no running import's: it
        // stays where it is, named by every import and export, and a new folder may be made.
        juce::String fault;
        const auto hold = takeLeftoverHold (names, &fault);
        if (hold < 0)
        {
            running = running || fault.isEmpty();
            continue;
        }
        // The import that set it aside was killed before its staged folder took its place:
        // the previous folder goes back, never over anything made meanwhile, and its staged
        // folder stays a leftover to remove.
        const Descriptor parent (openFolder (pathBytes (target.getParentDirectory()), FolderUse::listNames));
        struct stat previous;
        const auto restored = parent.fd >= 0 && mayTakeAsPrevious (names, hold, names.previous, previous)
                              && renameChecked (parent.fd, names.previous.getFileName().toStdString(), parent.fd,
                                                target.getFileName().toStdString(), previous, false);
        if (restored)
            syncFolderAt (parent.fd);
        releaseSwapHold (hold);
        if (restored)
            return SetAsideFolder::there;
    }
    // Never waited for here: the import holds the settings lock through its second rename (its
    // lock file went aside with the folder), and a hold of that lock waits for it as for any
    // other process's hold, never on the message thread and never past the lock's limit.
    return running ? SetAsideFolder::heldByImport : SetAsideFolder::missing;
}

namespace
{
/** The folder at path, links followed, or where it is not there, the folder it would be made
    in; exists says which. -1 where neither can be opened. */
int openFolderOrWhereItGoes (const juce::File& path, bool& exists)
{
    RefusedLink refused;
    exists = true;
    const int fd = openFolder (pathBytes (path), FolderUse::workIn, LinkRule::read, &refused);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    exists = false;
    return openFolder (pathBytes (path.getParentDirectory()), FolderUse::workIn, LinkRule::read, &refused);
}
} // namespace

juce::String backupOverlap (const juce::File& settingsFolder, const juce::File& backup)
{
    const auto settingsTarget = followLinksToWrite (settingsFolder), backupTarget = followLinksToWrite (backup);
    if (settingsTarget == juce::File() || backupTarget == juce::File())
        return {};
    bool settingsThere = false, backupThere = false;
    const Descriptor settingsFd (openFolderOrWhereItGoes (settingsTarget, settingsThere));
    const Descriptor backupFd (openFolderOrWhereItGoes (backupTarget, backupThere));
    struct stat settingsInfo {}, backupInfo {};
    if (settingsFd.fd < 0 || backupFd.fd < 0 || ! lookAt (settingsFd.fd, settingsInfo) || ! lookAt (backupFd.fd, backupInfo))
        return {};
    const auto settingsName = "\"" + settingsFolder.getFullPathName() + "\"";
    // A backup that is not there yet is made in the folder opened: inside the settings folder
    // where that folder lies within it.
    if (settingsThere && liesWithin (backupFd.fd, settingsInfo))
        return (backupThere && backupInfo.st_dev == settingsInfo.st_dev && backupInfo.st_ino == settingsInfo.st_ino ? "is the settings folder " : "lies within the settings folder ") + settingsName
             + ", which it is to keep the previous contents of";
    if (backupThere && liesWithin (settingsFd.fd, backupInfo))
        return "holds the settings folder " + settingsName + ", which it is to keep the previous contents of";
    return {};
}
