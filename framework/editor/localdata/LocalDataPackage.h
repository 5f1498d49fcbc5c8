#pragma once
// The local-data package: the maker's settings folder as a zip file, and its way back in.
//
// A package is outside input: an entry that is a symbolic link or whose name leads outside the
// folder it is unpacked into, more entries or deeper folders than local data ever has, a name
// given twice, or a settings or help file that its readers would refuse, refuses the whole
// package. An import unpacks into a staging folder of its own process, keeps a backup of the
// settings folder, makes both durable and only then swaps the staged folder in; a failure at any
// step leaves the settings folder as it was.
#include <juce_core/juce_core.h>

/** The three folders the package operations use, side by side in the application-data folder. */
struct LocalDataFolders
{
    juce::File settings; ///< the local data itself
    juce::File staging;  ///< this process's imports unpack here; removed again after every import
    juce::File backup;   ///< an import copies the settings folder here first; kept

    /** The maker's settings folder, its sibling with ".temp-" and this process's id appended, and
        its sibling with ".old" appended. */
    static LocalDataFolders standard();
    /** The folders for a settings folder of another place (tests). */
    static LocalDataFolders forSettingsFolder (const juce::File& settingsFolder);
};

enum class ExportOutcome
{
    exported,
    noLocalData, ///< the settings folder holds no "global.conf"
    writeFailed  ///< a file could not be read or the package could not be written
};

enum class ImportOutcome
{
    imported,
    unzipFailed,    ///< an entry could not be unpacked (or the staging folder not prepared)
    unsafePackage,  ///< an entry is a link or leads outside the staging folder: nothing unpacked
    invalidPackage, ///< no file "global.conf" at the package's top level (also: not a zip file)
    tooLarge,       ///< the entries expand to more than maxLocalDataBytes: nothing kept
    fileTooLarge,   ///< the package file is larger than maxLocalDataPackageBytes: not opened
    tooManyEntries, ///< more than maxLocalDataEntries entries: nothing unpacked
    tooDeep,        ///< folders nested deeper than maxLocalDataDepth: nothing unpacked
    duplicateEntry, ///< two entries name the same file or folder: nothing kept
    damagedEntry,   ///< a settings or help file its readers would refuse: nothing kept
    backupFailed,   ///< the copy into the backup folder failed: nothing replaced
    replaceFailed   ///< the staged folder could not take the settings folder's place
};

/** What an import did; entry names the entry at fault for duplicateEntry and damagedEntry. */
struct ImportResult
{
    ImportOutcome outcome = ImportOutcome::unzipFailed;
    juce::String entry;
};

/** The most a package may expand to, far more than a settings folder holds; counted while
    unpacking, whatever the package's headers say. */
constexpr juce::int64 maxLocalDataBytes = 64 * 1024 * 1024;

/** The largest package file opened. Entries are stored, so a package is what it expands to plus a
    header or two of each entry; twice the expansion cap is far above what an export writes. */
constexpr juce::int64 maxLocalDataPackageBytes = 2 * maxLocalDataBytes;

/** The most entries a package may hold. An export writes one for every file of the settings
    folder: "global.conf", a settings file and a help file for each of the maker's products, and
    the copies of damaged files moved aside beside them (a hundred names at most for each file) -
    dozens in practice, a few thousand if every file of a dozen products had been damaged a
    hundred times. */
constexpr int maxLocalDataEntries = 20000;

/** The deepest a package's folders may nest. The products write their files at the top of the
    settings folder, with no folders at all; the cap leaves room for a user's own. */
constexpr int maxLocalDataDepth = 32;

/** The name of the file that marks a package and a settings folder as local data. */
constexpr const char* localDataMarkerName = "global.conf";

/** What a file of the settings folder claims to be by its name, and what an import checks it
    holds: "*.conf" a settings file (readSettingsXml would take it), "*_help.json" a help file
    (readUserHelpFile would take it); anything else is data as it stands. */
enum class LocalDataFileKind
{
    data,
    settingsFile,
    helpFile
};

LocalDataFileKind localDataFileKind (const juce::String& entryName);

/** Writes every file inside folders.settings, at any depth and hidden ones too, stored without
    compression under its path relative to the folder ("/" between names). The package is written
    beside destination first and replaces it only when complete. Removes staging folders left by
    imports that did not finish (removeAbandonedStagingFolders). */
ExportOutcome exportLocalDataPackage (const LocalDataFolders& folders, const juce::File& destination);

/** Replaces the contents of folders.settings with those of the package, after copying them into
    folders.backup. Only a regular file is read: a pipe could keep the import waiting for ever.
    Removes staging folders left by imports that did not finish first. */
ImportResult importLocalDataPackage (const LocalDataFolders& folders, const juce::File& package);

/** Removes the staging folders beside folders.settings that no import will finish: those named
    after a process that no longer runs, this process's own, and the unmarked ".temp" sibling of
    earlier builds. One of a process that still runs is left alone. Call with the settings lock
    held, as the import and the export do: no import of this process runs meanwhile. */
void removeAbandonedStagingFolders (const LocalDataFolders& folders);

/** Deletes folders.settings with everything in it (links are removed, not followed). Returns
    whether it is gone. */
bool deleteLocalDataFolder (const LocalDataFolders& folders);

/** Copies the contents of from into to (made when missing): folders are walked, files replace
    files of the same name, and symbolic links are copied as links, never followed. Returns false
    at the first failure. What it writes is not yet made durable: an import syncs it once with
    everything else it wrote. */
bool copyFolderContentsWithoutFollowingLinks (const juce::File& from, const juce::File& to);
