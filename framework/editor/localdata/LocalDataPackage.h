#pragma once
// The local-data package: the maker's settings folder as a zip file, and its way back in.
//
// A package is outside input: an entry that is a symbolic link (or whose attributes say another
// kind than its name) or whose name leads outside the folder it is unpacked into, a cap of the
// entry rule broken (LocalDataEntryRule.h), or a name given twice refuses the whole package. What
// an export wrote always comes back as it was, folders and modes too: a settings or help file
// that its readers would not take is installed as it stands (its reader keeps it aside, or
// reports it, when it first reads it) and the import names it.
//
// An import works in two steps. Staging unpacks, checks and makes durable everything in a staging
// folder that belongs to the importing process alone, and takes no lock: that is where the time
// goes. Installing takes the settings lock only for the backup of the settings folder and the
// exchange of the two folders (and to remove the staging folders earlier builds left), so other
// instances wait for no package's reading and checking.
// A failure at any step leaves the settings folder as it was.
#include "framework/editor/localdata/LocalDataEntryRule.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The three folders the package operations use, side by side in the application-data folder. */
struct LocalDataFolders
{
    juce::File settings; ///< the local data itself
    juce::File staging;  ///< one import unpacks here, holding it while it works; removed after it
    juce::File backup;   ///< an import copies the settings folder here first; kept

    /** The maker's settings folder, its sibling with ".temp-", this process's id, "-" and a random
        hex number appended (a name of its own for every import, whichever process or container
        it runs in), and its sibling with ".old" appended. */
    static LocalDataFolders standard();
    /** The folders for a settings folder of another place (tests). */
    static LocalDataFolders forSettingsFolder (const juce::File& settingsFolder);
};

/** Where the settings folder breaks a cap of the entry rule (LocalDataEntryRule.h), its package
    could not be imported: nothing is written. */
enum class ExportOutcome
{
    exported,
    noLocalData,    ///< the settings folder holds no "global.conf"
    writeFailed,    ///< the package could not be written
    readFailed,     ///< a file or folder of the settings folder (entry) could not be read
    tooLarge,       ///< the files hold more than maxLocalDataBytes
    tooManyEntries, ///< more than maxLocalDataEntries files and folders
    tooDeep,        ///< a folder (entry) nested deeper than maxLocalDataDepth
    pathTooLong     ///< a path (entry) longer than maxLocalDataPathBytes
};

/** What an export did. Paths are relative to the settings folder, "/" between names. */
struct ExportResult
{
    ExportResult (ExportOutcome outcomeToUse = ExportOutcome::writeFailed) : outcome (outcomeToUse) {}

    ExportOutcome outcome;
    juce::String entry; ///< the file or folder at fault, for readFailed, tooDeep and pathTooLong

    // What the package holds otherwise than the folder did, or not at all:
    juce::StringArray danglingLinks;  ///< links that lead nowhere: left out
    juce::StringArray loopingLinks;   ///< links that lead round in a loop (to a folder holding them): left out
    juce::StringArray changedNames;   ///< names that are not UTF-8 (shownName): left out, with what they hold
    juce::StringArray otherKinds;     ///< pipes, sockets and devices: left out
    juce::StringArray followedLinks;  ///< links packed as the file or folder they lead to
};

enum class ImportOutcome
{
    imported,
    unzipFailed,    ///< an entry could not be unpacked (or the staging folder not prepared)
    unsafePackage,  ///< an entry is a link or leads outside the staging folder: nothing unpacked
    invalidPackage, ///< no file "global.conf" at the package's top level (also: not a zip file)
    tooLarge,       ///< the entries expand to more than maxLocalDataBytes: nothing kept
    fileTooLarge,   ///< the package file is larger than maxLocalDataPackageBytes: not opened
    tooManyEntries, ///< more than maxLocalDataEntries files and folders: nothing unpacked
    tooDeep,        ///< folders nested deeper than maxLocalDataDepth: nothing unpacked
    pathTooLong,    ///< a path longer than maxLocalDataPathBytes: nothing unpacked
    duplicateEntry, ///< two entries name the same file or folder: nothing kept
    stopped,        ///< the plug-in went away before the import was installed: nothing kept
    backupFailed,   ///< the copy into the backup folder failed: nothing replaced
    replaceFailed   ///< the staged folder could not take the settings folder's place
};

/** What an import did; entry names the entry at fault for duplicateEntry. */
struct ImportResult
{
    ImportOutcome outcome = ImportOutcome::unzipFailed;
    juce::String entry;
    /** Settings and help files of the package that their readers would not take, installed as
        they were (localDataFileKind tells which kind each claims to be). */
    juce::StringArray damaged;
};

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

/** Writes the settings folder as it is: every file and folder inside it, at any depth, hidden and
    empty ones too, each with its permission bits, stored without compression under its path
    relative to the folder ("/" between names), and the folder's own mode under "./". A link goes
    in as what it leads to; what a package cannot hold is left out and named (ExportResult). The
    package is written beside destination first and replaces it only when complete. Removes
    staging folders left by imports that did not finish (removeAbandonedStagingFolders). */
ExportResult exportLocalDataPackage (const LocalDataFolders& folders, const juce::File& destination);

/** An import's package unpacked, checked and made durable in folders.staging, which it holds
    (holdNewFile) until it is installed or dropped. Made without any lock. */
class StagedLocalData
{
public:
    /** Unpacks the package into folders.staging and checks it. Only a regular file is read: a
        pipe could keep the import waiting for ever. Stops between entries when the background
        jobs are asked to stop (the plug-in is going away). */
    StagedLocalData (const LocalDataFolders& folders, const juce::File& package);
    /** Removes the staging folder and what it holds now (after install, the old settings folder). */
    ~StagedLocalData();

    /** imported when the package may be installed; else why not, with nothing of it kept. */
    const ImportResult& getResult() const noexcept { return result; }

    /** Removes the staging folders that no import holds any more; then, under the settings
        lock, copies the settings folder into folders.backup, makes the copy durable and
        exchanges the staged folder with the settings folder. Once only, after a staging that
        succeeded; not when the background jobs are asked to stop. */
    ImportResult install();

private:
    const LocalDataFolders folders;
    ImportResult result;
    int hold = -1;

    JUCE_DECLARE_NON_COPYABLE (StagedLocalData)
};

/** Replaces the contents of folders.settings with those of the package, after copying them into
    folders.backup: stages it, then installs it (StagedLocalData). */
ImportResult importLocalDataPackage (const LocalDataFolders& folders, const juce::File& package);

/** Removes the staging folders beside folders.settings that no import holds (holdNewFile): those
    of imports that ended before they finished, whatever process runs under the id in their
    names now. With alsoEarlierBuilds, also those of earlier builds (named after the process
    alone, or not at all), which held the settings lock for their whole import: call it so only
    with the settings lock held, as the import's install and the export do. */
void removeAbandonedStagingFolders (const LocalDataFolders& folders, bool alsoEarlierBuilds);

/** Deletes folders.settings with everything in it (links are removed, not followed). Returns
    whether it is gone. */
bool deleteLocalDataFolder (const LocalDataFolders& folders);

/** Copies the contents of from into to (made when missing): folders are walked, files replace
    files of the same name, and symbolic links are copied as links, never followed. Returns false
    at the first failure. What it writes is not made durable here: the files and folders it
    wrote are added to written, when given, for the caller to sync together. */
bool copyFolderContentsWithoutFollowingLinks (const juce::File& from, const juce::File& to,
                                              std::vector<juce::File>* written = nullptr);
