#pragma once
// The points in the middle of a local-data export and install where a test acts as another
// process would (kills, other processes' locks, a link put in a staged entry's place), gathered
// here as the file-system unit gathers its own (FileHooks.h): every one empty in use.
#include <juce_core/juce_core.h>

#include <functional>
#include <string>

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
    /** Called as the merge brings an entry of a previous folder into the backup, once it is
        looked at and before it is moved or copied, with its path in the previous folder (a test
        swaps another user's entry in, as they may where they may change the folder). */
    std::function<void (const std::string& path)> bringing;
};

LocalDataInstallHooks& localDataInstallHooks();

/** Test hooks of the export; empty in use. */
struct LocalDataExportHooks
{
    /** Called as the walk enters a folder, with its path in the package ("" for the settings
        folder itself, else ending in "/"), before it reads the folder's names. */
    std::function<void (const std::string& prefix)> atFolder;
};

LocalDataExportHooks& localDataExportHooks();
