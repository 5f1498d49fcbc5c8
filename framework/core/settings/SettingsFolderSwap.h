#pragma once
// The names an import of the whole settings folder (a local-data import) uses beside the folder
// it replaces, and the hold that tells a running import's names from a killed one's leftovers.
//
// The folder replaced is the settings folder's target when the settings folder is a link (kept in
// a dotfiles or synced folder): the link stays and its target receives the import. Beside it an
// import works under one id, "<name>.temp-<pid>-<hex>", with
//   - "<id>.hold", a regular file the import makes first, holds (flock, released by the system
//     when the process ends, however it ends) for as long as it works and removes last; it
//     records the staged folder's device and inode, and the order of the import's install;
//   - "<id>.new", the staged folder. After an exchanging rename, this name holds the previous
//     folder until the import renames it to
//   - "<id>.previous", the folder the import replaced, until it is merged into the backup.
// A leftover nobody holds is told apart by what lies under its names: "<id>.new" that is still
// the folder recorded is staged data never installed; under any other inode, or with no record
// (a hold file someone removed), it is, like "<id>.previous", the previous data set aside, never
// removed before it is in the backup or back in the settings folder's place. Earlier builds matched only names ending in hex digits, so they
// never touch these.
//
// The settings folder may be missing for one moment only: between the two renames of a system
// without an exchanging rename. ensureMakerDataFolder (restoreSetAsideSettingsFolder) renames a
// ".previous" of a killed import back into its place before anything makes a new, empty one, and
// makes none while a running import holds its ".previous": a hold of the settings lock waits for
// that import's second rename, as for any other process's hold of the lock.
#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathWalk.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One import's names beside the folder it replaces. */
struct SwapNames
{
    juce::File staged;   ///< "<id>.new"
    juce::File previous; ///< "<id>.previous"
    juce::File hold;     ///< "<id>.hold"

    /** A fresh id (this process's id and a random number) beside target, the folder replaced. */
    static SwapNames fresh (const juce::File& target);
    /** The names of the import whose staged folder is staged. */
    static SwapNames ofStaged (const juce::File& staged);
};

/** The stem of every import's id beside target: "<name>.temp", followed by "-" and a process and
    random id (isProcessAndRandomId, DescriptorFiles.h); earlier builds' staging folders were
    named so, without a suffix. */
juce::String swapStem (const juce::File& target);

/** Whether someone besides the runner and root may rename the runner's own entries in the folder
    open at folder: it is another user's, or others may write it (otherWriters) and it lacks the
    sticky bit. There a name says nothing of whose an entry was (a rename keeps its owner): a
    leftover is taken only where the program's own record says it is one. why, when given,
    receives who may, as a message says it after "in a folder". */
bool othersMayRenameIn (int folder, juce::String* why = nullptr);

/** The imports with any name beside target, whoever holds them. A look-alike of which any entry
    is another user's that the runner may not remove (isRunnersToRemove: planted in a folder
    others may write) is no import's; nor, where others may rename the runner's entries beside
    target (othersMayRenameIn), one whose hold file (the runner's, regular) records neither what
    stands at its staged name nor at its previous name, nor anything at all: it is left out, and
    others, when given, receives each such entry's path with what it is and why it stays. */
std::vector<SwapNames> findSwaps (const juce::File& target, std::vector<juce::String>* others = nullptr);

/** findSwaps in the folder target lies in, already open at targetsFolder (listNames or more):
    a clean-up that looks beside target more than once follows the path to it once. */
std::vector<SwapNames> findSwaps (int targetsFolder, const juce::File& target, std::vector<juce::String>* others = nullptr);

/** Whether folder (names.staged or names.previous) may be taken as the previous folder its import
    set aside (renamed back into place or to the previous name, merged into the backup): a folder,
    and, where others may rename the runner's entries beside it (othersMayRenameIn), the one the
    hold records as the previous folder. hold is the hold taken, or -1 to read names.hold (the
    runner's regular file) without taking it. info receives what was looked at: act only on it
    (renameChecked, a merge told to expect it). */
bool mayTakeAsPrevious (const SwapNames& names, int hold, const juce::File& folder, struct stat& info);

/** Makes names.hold and holds it: the descriptor, or -1 when it could not be made or a clean-up
    took it first (make new names then); refused, when given, receives the link on its path the
    rule of a written file did not follow, where one was not. */
int createSwapHold (const SwapNames& names, RefusedLink* refused = nullptr);

/** Takes the hold of a leftover nobody holds: the descriptor, or -1 when an import holds it or
    another clean-up took it. The hold file is made when missing. When something stands at its
    name that no import could hold (a pipe, a socket, a link, a folder, a file that cannot be
    opened), fault receives what (lockFileFault), and the leftover is nobody's to take. */
int takeLeftoverHold (const SwapNames& names, juce::String* fault = nullptr);

/** Whether a running import holds names (its hold file is locked elsewhere). */
bool isHeldByImport (const SwapNames& names);

/** Records the staged folder's device and inode (staged: what fstat says of it) in the hold file
    and makes the record durable. */
bool recordStaged (int hold, const struct stat& staged);

/** Whether folder is the staged folder the hold file recorded; false when nothing was recorded
    (a hold file made anew, its import's gone): what stands at the staged name may then be the
    previous data, never to be removed before it is in the backup. */
bool isRecordedStaged (int hold, const juce::File& folder);

/** Removes folder when it is the staged folder the hold file recorded (isRecordedStaged), judged
    on the descriptor the removal works through, so nothing put at its name after the look goes
    in its place; nothing goes when nothing was recorded. True when it was removed. */
bool removeRecordedStaged (int hold, const juce::File& folder);

/** Records in the hold file the order of the import's install among all installs into this
    settings folder (taken under the settings lock, just before the renames): a killed import's
    leftover keeps it, so its previous folder goes into the backup in its turn; and previous, when
    given, the device and inode of the folder the renames set aside, which alone is then taken as
    the previous folder (mayTakeAsPrevious). Not synced: the caller syncs the hold (fsync) once the
    settings lock is let go; a record lost in a crash leaves a leftover that is named, not taken. */
bool recordInstallOrder (int hold, juce::uint64 order, const struct stat* previous = nullptr);

/** Drops the staged folder's record once it has taken the settings folder's place: the live
    settings folder, renamed to the staged name by someone else, is never taken for a staged
    folder to remove. */
bool recordInstalled (int hold);

/** The install order a hold file records; 0 when none is (an earlier build's leftover, or one whose
    import was killed before its install, or whose hold file was made anew). */
juce::uint64 recordedInstallOrder (int hold);
/** The install order recorded in names.hold, read without taking the hold; 0 when none is. */
juce::uint64 recordedInstallOrder (const SwapNames& names);

/** Removes the hold file while it is still held, then lets go of it. */
void removeSwapHold (int hold, const SwapNames& names);

/** Lets go of a hold, leaving its file. */
void releaseSwapHold (int hold);

/** What restoreSetAsideSettingsFolder found of the settings folder. */
enum class SetAsideFolder
{
    there,       ///< it exists: it was there, or a killed import's ".previous" went back into its place
    missing,     ///< it is missing, and no running import set it aside: it may be made
    heldByImport ///< it is missing, and a running import holds the ".previous" it set aside: its second rename puts a folder there
};

/** When the settings folder (its target, when a link) is missing: renames a ".previous" folder
    that nobody holds back into its place. Never waits: a running import's second rename is
    waited for by a hold of the settings lock (SettingsFolderLock), bounded as that is. */
SetAsideFolder restoreSetAsideSettingsFolder (const juce::File& settingsFolder);

/** Why backup cannot take the previous folder of settingsFolder, as a message says it after the
    backup's name: it is the settings folder or lies within it (a merge would pour the previous
    data over the new), or holds the settings folder; empty when neither. Both are followed by the
    rule of a written folder, and judged by what they are (liesWithin), one that is not there yet
    by the folder it would be made in. */
juce::String backupOverlap (const juce::File& settingsFolder, const juce::File& backup);
