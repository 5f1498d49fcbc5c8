#pragma once
// The local-data package: the maker's settings folder as a zip file, and its way back in.
//
// A package is outside input: a package that breaks the zip format where no export does (read
// strictly, LocalDataZipReader.h: every checksum, count and header), an entry that is a symbolic
// link (or whose attributes say another kind than its name) or whose name leads outside the
// folder it is unpacked into, a cap of the entry rule broken (LocalDataEntryRule.h), or a name
// given twice refuses the whole package. What
// an export wrote always comes back as it was, folders and modes too: a settings or help file
// that its readers would not take is installed as it stands (its reader keeps it aside, or
// reports it, when it first reads it) and the import names it.
//
// An import works in two steps. Staging unpacks, checks and makes durable everything in a staging
// folder that belongs to the importing process alone, and takes no lock: that is where the time
// goes. Installing takes the settings lock only for renames (LocalDataInstall.h): the staged
// folder takes the settings folder's place, and the previous folder, set aside, is merged into
// the backup after the lock is let go. A failure before the renames leaves the settings folder as
// it was; a kill at any moment leaves it whole and the previous data kept.
#include "framework/editor/localdata/LocalDataEntryRule.h"
#include "framework/files/PathWalk.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The three folders the package operations use, side by side in the application-data folder. */
struct LocalDataFolders
{
    juce::File settings; ///< the local data itself (a link stays a link: its target is replaced)
    juce::File staging;  ///< one import unpacks here, holding it while it works; removed after it
    juce::File backup;   ///< the previous folders of every import, merged; kept

    /** The maker's settings folder; a staging folder of a name of its own for every import,
        whichever process or container it runs in (SwapNames::fresh: "<name>.temp-<pid>-<hex>.new"
        beside the folder replaced, the settings folder's target when it is a link); and the
        settings folder's sibling with ".old" appended. */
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
    pathTooLong,    ///< a path (entry) longer than maxLocalDataPathBytes
    busy            ///< the settings folder was replaced during every walk of it: nothing is written
};

/** A previous folder an import left beside the settings folder that the backup could not take
    (or whose remains could not go), and why, naming the entry; folder is the empty file when
    none stays. */
struct KeptPrevious
{
    juce::File folder;
    juce::String why;
    /** The backup takes nothing now (it is no folder, its lock cannot be taken, another user's
        entry stands in its way): every import would leave its previous folder beside this one. */
    bool backupRefuses = false;
    /** Entries beside the settings folder named as an import's leftovers that the clean-up left
        where they are, each with what it is and why: another user's, or, in a folder where others
        may rename the user's own entries, one no record of this program's says is a leftover. */
    std::vector<juce::String> leftAlone;
};

/** What an export did. Paths are relative to the settings folder, "/" between names. Names,
    paths and reasons are carried as the bytes they name (carriedName), for the message to show
    them escaped (ShownText.h). */
struct ExportResult
{
    ExportResult (ExportOutcome outcomeToUse = ExportOutcome::writeFailed) : outcome (outcomeToUse) {}

    ExportOutcome outcome;
    juce::String entry; ///< the file or folder at fault, for readFailed, tooDeep and pathTooLong

    // What the package holds otherwise than the folder did, or not at all:
    juce::StringArray danglingLinks;  ///< links that lead nowhere: left out
    juce::StringArray loopingLinks;   ///< links that lead round in a loop (to a folder holding them): left out
    juce::StringArray changedNames;   ///< names that are not UTF-8 (carriedName): left out, with what they hold
    juce::StringArray otherKinds;     ///< pipes, sockets and devices: left out
    juce::StringArray followedLinks;  ///< links packed as the file or folder they lead to
    std::vector<RefusedLink> refusedLinks; ///< links PathWalk's rule for a written file does not follow: left out
    /** Files and folders of another user's (isAnotherUsers), in the folder or where one of its
        links leads: left out, each with what it is and whose ("\"presets\" leads to a folder
        that belongs to user 'nobody'"). */
    juce::StringArray othersEntries;
    /** The program's own files at the top of the folder (reservedNameUse), the usual settings
        lock aside: left out. */
    std::vector<ProgramsOwnEntry> programsOwn;
    /** For writeFailed: what stands in the way, naming it ("\"/tmp/x\" is a pipe"), or, where
        the disk refused the writing itself, the reason the system gave ("No space left on
        device"); for readFailed, why the entry (or the settings folder itself) was not read. */
    juce::String why;

    /** Previous local data an earlier import left that the backup could not take: it stays. */
    KeptPrevious keptPrevious;
};

enum class ImportOutcome
{
    imported,
    unzipFailed,    ///< an entry could not be unpacked (or the staging folder not prepared)
    unsafePackage,  ///< an entry is a link or leads outside the staging folder: nothing unpacked
    invalidPackage, ///< no file "global.conf" at the package's top level (also: not a zip file)
    tooLarge,       ///< the entries hold more than maxLocalDataBytes: nothing unpacked
    fileTooLarge,   ///< the package file is larger than maxLocalDataPackageBytes: not opened
    tooManyEntries, ///< more than maxLocalDataEntries files and folders: nothing unpacked
    tooDeep,        ///< folders nested deeper than maxLocalDataDepth: nothing unpacked
    pathTooLong,    ///< a path longer than maxLocalDataPathBytes: nothing unpacked
    duplicateEntry, ///< two entries name the same file or folder: nothing kept
    damagedPackage, ///< the package breaks the zip format where no export does (LocalDataZipReader.h:
                    ///< a checksum, a count, a header, a name that is not UTF-8, encryption,
                    ///< a method but stored and deflate): nothing kept
    stopped,        ///< the plug-in went away before the import was installed: nothing kept
    backupFailed,   ///< imported, but the previous folder could not go into the backup folder:
                    ///< it is kept where entry says, and the next import or export tries again
    replaceFailed,  ///< the staged folder could not take the settings folder's place
    notDurable      ///< imported, but the disk did not confirm the renames: a crash now may undo them
};

/** What an import did; entry names the entry at fault for duplicateEntry, pathTooLong,
    unsafePackage, unzipFailed and damagedPackage (where the fault is of one entry), the file in
    the way for replaceFailed, and the folder that keeps the previous data for backupFailed; why
    says what is wrong with it where the outcome alone does not. */
struct ImportResult
{
    ImportOutcome outcome = ImportOutcome::unzipFailed;
    juce::String entry;
    /** Settings and help files of the package that their readers would not take, installed as
        they were (localDataFileKind tells which kind each claims to be). */
    juce::StringArray damaged;
    juce::String why;
    /** Previous local data an earlier import left that the backup could not take: it stays. */
    KeptPrevious keptPrevious;
    /** The program's own files (reservedNameUse) the package holds at its top, as one an earlier
        build exported would (a write under way, the settings lock): left out of what is
        installed, each named once, with everything beneath it. */
    std::vector<ProgramsOwnEntry> programsOwn;
    /** Entries beside the settings folder named as an import's leftovers that are another user's
        (findSwaps): left where they are, untouched, each named with what it is and whose. */
    std::vector<juce::String> othersLookAlikes;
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
    empty ones too, each with its permission bits (heldMode), stored without compression under its path
    relative to the folder ("/" between names), and the folder's own mode under "./". A link goes
    in as what it leads to; what a package cannot hold is left out and named (ExportResult). The
    package is written beside destination first, under a temporary name it holds
    (createHeldTemporaryFile: one a killed export left goes with the next export there, and the
    walk passes over it when destination lies in the settings folder), and replaces it only when
    complete. It is no more open to other users than its most private entry: 0600, with the
    group's and others' reading only where every entry, every folder above it and the settings
    folder give them, an existing destination does, and the umask lets them. It replaces only
    what the user agreed to replace: replacing, the entry that stood at destination when they did
    (as lookAtEntry gives it), while it still stands there; with none, nothing at destination is
    replaced, and an entry put there meanwhile is left as it is and named. Deals with what imports
    that did not finish left (removeAbandonedStagingFolders), outside any lock. */
ExportResult exportLocalDataPackage (const LocalDataFolders& folders, const juce::File& destination,
                                     const struct stat* replacing = nullptr);

/** An import's package unpacked, checked and made durable in folders.staging, which it holds
    (makeHeldFolder: a hold file of the import's name) until it is installed or dropped. Made
    without any lock. */
class StagedLocalData
{
public:
    /** Unpacks the package into folders.staging and checks it. Only a regular file is read: a
        pipe could keep the import waiting for ever. Stops between entries when the background
        jobs are asked to stop (the plug-in is going away). */
    StagedLocalData (const LocalDataFolders& folders, const juce::File& package);
    /** Removes the staging folder while it is still the one staged, and lets go of the hold; a
        previous folder the backup could not take stays for the next import or export. */
    ~StagedLocalData();

    /** imported when the package may be installed; else why not, with nothing of it kept. */
    const ImportResult& getResult() const noexcept { return result; }

    /** Deals with leftovers of killed imports; then, under the settings lock only, puts the
        staged folder in the settings folder's place (its target's, when a link): exchanged with
        it in one rename where the system can, else after renaming it aside; then merges the
        previous folder into folders.backup, after those of imports installed before it, under
        the backup's own lock (LocalDataInstall.h): what the backup lacks is added, entries of the
        same name are replaced by the newer ones, folders of the same name are merged, and every
        entry comes as it is (links as links, a pipe or socket made anew where it must be
        copied), with its mode; the backup is made durable before the previous folder goes. A
        wait for the lock held elsewhere ends with stopped, nothing changed, when the background
        jobs are asked to stop. Once only, after a staging that succeeded. */
    ImportResult install();

    /** What an install that ended half way (it threw) did: replaceFailed before its renames, the
        settings folder as it was; after them imported, with the previous folder kept where it
        waits for the backup (backupFailed, naming it) unless the backup took it already. */
    ImportResult interrupted() const;

private:
    const LocalDataFolders folders;
    ImportResult result;
    int hold = -1;
    int staged = -1;        ///< the staged folder, held from its making: only it is installed
    bool installed = false; ///< the staged folder has taken the settings folder's place

    JUCE_DECLARE_NON_COPYABLE (StagedLocalData)
};

/** Replaces the contents of folders.settings with those of the package, keeping the previous
    ones in folders.backup: stages it, then installs it (StagedLocalData). */
ImportResult importLocalDataPackage (const LocalDataFolders& folders, const juce::File& package);

/** Deals with what imports that ended before they finished left beside the settings folder (its
    target, when a link), whatever process runs under the id in their names now, without the
    settings lock: of every import nobody holds (SettingsFolderSwap.h), a staged folder goes, and
    a previous folder goes back into place when the settings folder is missing, else into the
    backup and then away; one that stays is returned, with why. Earlier builds' staging folders that no lock on the folder holds go too;
    with alsoEarlierBuilds also the unmarked ones ("<name>.temp", "<name>.temp-<pid>"), whose
    imports held the settings lock throughout: renamed under it, removed after. Call without the
    settings lock held. */
KeptPrevious removeAbandonedStagingFolders (const LocalDataFolders& folders, bool alsoEarlierBuilds);

/** Deletes folders.settings with everything in it (links are removed, not followed): renamed
    away under the settings lock, removed after it. Returns whether it is gone; else why, when
    given, says what stayed and where (what could not go is put back under the settings folder's
    name, or named where it is when it cannot be; a link not the user's to remove, with its
    owner). cleanedUp, when given, receives what the clean-up before it kept or left where it is: a
    previous folder the backup could not take (which holds the user's data still) and the
    look-alikes it left, also when the folder is gone. */
bool deleteLocalDataFolder (const LocalDataFolders& folders, juce::String* why = nullptr, KeptPrevious* cleanedUp = nullptr);

