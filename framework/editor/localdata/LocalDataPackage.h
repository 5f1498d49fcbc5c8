#pragma once
// The local-data package: the maker's settings folder as a zip file, and its way back in.
//
// A package is outside input: an entry that is a symbolic link or whose name leads outside the
// folder it is unpacked into refuses the whole package. An import unpacks into a staging folder
// emptied first, keeps a backup of the settings folder, makes both durable and only then swaps the
// staged folder in; a failure at any step leaves the settings folder as it was.
#include <juce_core/juce_core.h>

/** The three folders the package operations use, side by side in the application-data folder. */
struct LocalDataFolders
{
    juce::File settings; ///< the local data itself
    juce::File staging;  ///< an import unpacks here; removed again after every import and export
    juce::File backup;   ///< an import copies the settings folder here first; kept

    /** The maker's settings folder and its siblings with ".temp" and ".old" appended. */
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
    backupFailed,   ///< the copy into the backup folder failed: nothing replaced
    replaceFailed   ///< the staged folder could not take the settings folder's place
};

/** The most a package may expand to, far more than a settings folder holds; counted while
    unpacking, whatever the package's headers say. */
constexpr juce::int64 maxLocalDataBytes = 64 * 1024 * 1024;

/** The name of the file that marks a package and a settings folder as local data. */
constexpr const char* localDataMarkerName = "global.conf";

/** Writes every file inside folders.settings, at any depth and hidden ones too, stored without
    compression under its path relative to the folder ("/" between names). The package is written
    beside destination first and replaces it only when complete. */
ExportOutcome exportLocalDataPackage (const LocalDataFolders& folders, const juce::File& destination);

/** Replaces the contents of folders.settings with those of the package, after copying them into
    folders.backup. Only a regular file is read: a pipe could keep the import waiting for ever. */
ImportOutcome importLocalDataPackage (const LocalDataFolders& folders, const juce::File& package);

/** Deletes folders.settings with everything in it (links are removed, not followed). Returns
    whether it is gone. */
bool deleteLocalDataFolder (const LocalDataFolders& folders);

/** Copies the contents of from into to (made when missing): folders are walked, files replace
    files of the same name, and symbolic links are copied as links, never followed. Returns false
    at the first failure. What it writes is not yet made durable: an import syncs it once with
    everything else it wrote. */
bool copyFolderContentsWithoutFollowingLinks (const juce::File& from, const juce::File& to);
