#pragma once
// How a staged import takes the settings folder's place, and what keeps the previous folder.
//
// The staged folder and everything around it are named after one import (SettingsFolderSwap.h):
// "<name>.temp-<pid>-<hex>.new" (staged), ".previous" (the folder replaced) and ".hold" (the file
// the import holds for as long as it works, recording which folder it staged). The settings lock
// is held only for work of fixed size: the lock file's check, the renames and the parent folder's
// sync. Where the system can exchange two folders in one rename, the staged folder and the
// settings folder (its target, when a link) are exchanged, so the settings folder is never
// missing; elsewhere the settings folder is renamed aside and the staged folder into its place,
// and a kill between the two is mended at the next start (ensureMakerDataFolder). The previous
// folder is merged into the backup after the lock is let go, under a lock of the backup's own,
// and removed only once merged: a kill at any moment leaves the settings folder whole and the
// previous data under a name the next import or export merges into the backup.
//
// The backup ends as if the imports had run one after another: each install records its order
// among all installs in its hold file, under the settings lock, before its renames, and previous
// folders go into the backup oldest install first, whichever import or clean-up gets the backup's
// lock first (an import merges those of imports installed before it, running or killed, before
// its own). A previous folder older than what the backup holds already (one that could not go in
// its turn, or an earlier build's leftover, of no known order) only adds what the backup lacks.
// The backup's lock file records the newest install order the backup holds.
#include "framework/editor/localdata/LocalDataPackage.h"

#include <functional>

/** Makes the staging folder, private (0700), after the hold file that names it as this import's
    (createSwapHold) and records it: the hold's descriptor, or -1, why then naming the file or
    folder that could not be made or written and the reason the system gave (a full disk). staged
    receives a descriptor of the folder made, which only it is installed through. */
int makeHeldFolder (const juce::File& folder, int& staged, juce::String& why);

/** The points of an install a test may act at (kills, other processes' locks). */
enum class InstallStep
{
    waitingForLock, ///< the settings lock is held elsewhere; looked at again shortly
    locked,         ///< the settings lock is held, nothing renamed yet
    exchanged,      ///< exchanged: the staged name holds the previous folder
    setAside,       ///< no exchange: the settings folder is renamed aside, the staged one not yet in
    installed,      ///< the staged folder is the settings folder; the lock is still held
    unlocked,       ///< the lock is let go; the previous folder waits for the backup
    mergedEntry,    ///< one entry of the previous folder is in the backup, the rest not yet
    backedUp        ///< the previous folder is in the backup; its remains not yet removed
};

/** Test hooks of the install; empty in use. */
struct LocalDataInstallHooks
{
    std::function<void (InstallStep)> atStep;
    bool withoutExchange = false; ///< acts as a system without an exchanging rename
    /** Called before each entry of a package is unpacked into the staging folder, with its path
        there (a test swaps a staged folder for a link). */
    std::function<void (const juce::String& path)> atEntry;
    /** Called once a file entry is unpacked, before it is looked at for what its name says it
        holds, with its path there (a test swaps the file for a link). */
    std::function<void (const juce::String& path)> atUnpacked;
};

LocalDataInstallHooks& localDataInstallHooks();
