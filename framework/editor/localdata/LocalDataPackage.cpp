#include "framework/editor/localdata/LocalDataPackage.h"

#include "framework/editor/localdata/LocalDataInstall.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/help/UserHelpFile.h"
#include "framework/editor/localdata/LocalDataExport.h"
#include "framework/editor/localdata/LocalDataHooks.h"
#include "framework/editor/localdata/LocalDataZipReader.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathWalk.h"
#include "framework/text/TextOfBytes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
/** An entry's name as the path it unpacks to, with its folder depth and mode. */
struct EntryPath
{
    juce::String path; ///< "/" between names, without empty or "." parts
    int folderLevels = 0;
    bool isFolder = false;
    int mode = 0; ///< the permission bits it gets once everything is unpacked
    bool programsOwn = false; ///< at or beneath one of the program's own names: left out
};

/** The entry's path, or false when its name leads outside the folder it is unpacked into: an
    absolute name, a ".." part or another no export writes (isHeldName), or one the file class
    would take from elsewhere ("~"). The name's bytes are UTF-8 without NUL (the reader judged
    them), and each part is judged as bytes before it becomes text. A "\" is a character of a
    name here, as the export wrote it: "a\b" is one file, "..\x" a plain name. */
bool entryPathOf (const std::string& name, const juce::File& folder, EntryPath& out)
{
    if (name.empty() || name.front() == '/')
        return false;

    std::string path;
    int parts = 0;
    // Every part is a name an export could have written.
    const bool held = forEachName (name, [&path, &parts] (const std::string& part) {
        if (! isHeldName (part.c_str()))
            return false;
        path += (path.empty() ? "" : "/") + part;
        ++parts;
        return true;
    });
    if (! held)
        return false;
    out.path = textOfBytes (path.data(), path.size());
    out.isFolder = name.back() == '/';
    out.folderLevels = parts - (out.isFolder ? 0 : 1);
    return out.path.isEmpty() || childOf (folder, out.path).isAChildOf (folder);
}

enum class Unpacked
{
    ok,
    failed,
    damaged,
    exists
};

Unpacked unpackedOf (LocalDataZipReader::Read read)
{
    switch (read)
    {
        case LocalDataZipReader::Read::ok: return Unpacked::ok;
        case LocalDataZipReader::Read::damaged: return Unpacked::damaged;
        case LocalDataZipReader::Read::failed: break;
    }
    return Unpacked::failed;
}

/** Why a file or folder could not be made in the staging folder, as a message says it. */
juce::String whyNotUnpacked (int error)
{
    switch (error)
    {
        case ENAMETOOLONG: return "a name in its path is longer than the file system takes";
        case ENOTDIR: return "a file of the package stands where its folder would be";
        case ELOOP: return "a link took the place of a folder of the staging folder while it was unpacked";
        case ENOSPC:
        case EDQUOT: return "the disk is full";
        case EACCES:
        case EPERM: return "the staging folder may not be written";
        default: return juce::String (std::strerror (error));
    }
}

/** What is unpacked in the staging folder, by paths relative to it ("/" between names), all of it
    reached through the staging folder's descriptor one name at a time, never through a link: a
    link put in a staged folder's place meanwhile leads nothing outside. */
struct Staged
{
    int root;
    std::vector<std::string> files, folders;
    int error = 0; ///< errno of the last failure
    std::string failedAt; ///< the folder it failed at, where that is not the entry unpacked
};

/** Unpacks one file entry into a file it creates, checking every byte was written. The reader
    holds it to the size and checksum its headers give, and their sizes are counted against the
    caps before anything is unpacked. The file is made private (0600) and gets its mode once
    written, in the private staging folder. Nothing is synced here: the import makes everything
    durable at once at its end. */
Unpacked unpackEntry (const LocalDataZipReader& zip, const LocalDataZipReader::Entry& entry, const std::string& path, int mode, Staged& staged)
{
    if (! makeFoldersBeneath (staged.root, splitAtLastSlash (path).first, &staged.folders))
    {
        staged.error = errno;
        return Unpacked::failed;
    }

    // Created, never replaced: a file that is there already came from an earlier entry, under
    // this name or one the file system takes for the same (another case, another Unicode form).
    Descriptor out (openBeneath (staged.root, path, O_WRONLY | O_CREAT | O_EXCL, 0600));
    if (out.fd < 0)
    {
        staged.error = errno;
        return errno == EEXIST ? Unpacked::exists : Unpacked::failed;
    }
    staged.files.push_back (path);

    const auto read = zip.read (entry, [&out] (const char* data, size_t size) { return writeAll (out.fd, data, size); });
    staged.error = errno;
    if (read != LocalDataZipReader::Read::ok)
        return unpackedOf (read);
    if (! setModeOf (out.fd, (mode_t) mode) || ! out.close())
    {
        staged.error = errno;
        return Unpacked::failed;
    }
    return Unpacked::ok;
}

/** Makes a folder entry, private (0700) until everything is unpacked; one that is there already
    is fine (an earlier entry's file made it). What the entry holds is read too: nothing, with
    its checksum. */
Unpacked unpackFolder (const LocalDataZipReader& zip, const LocalDataZipReader::Entry& entry, const std::string& path, Staged& staged)
{
    const auto read = zip.read (entry, [] (const char*, size_t) { return false; });
    if (read != LocalDataZipReader::Read::ok)
        return unpackedOf (read);
    const auto [folder, name] = splitAtLastSlash (path);
    if (! makeFoldersBeneath (staged.root, folder, &staged.folders))
    {
        staged.error = errno;
        return Unpacked::failed;
    }
    Descriptor parent (openFolderBeneath (staged.root, folder));
    if (parent.fd >= 0 && Descriptor (makeFolderAt (parent.fd, name, 0700)).fd >= 0)
    {
        staged.folders.push_back (path);
        return Unpacked::ok;
    }
    staged.error = errno;
    if (parent.fd < 0 || errno != EEXIST)
        return Unpacked::failed;
    struct stat info;
    return lookAtEntry (parent.fd, name, info) && S_ISDIR (info.st_mode) ? Unpacked::ok
                                                                                                      : Unpacked::exists;
}

/** Whether the unpacked file at path (relative to the staging folder open at root) holds what its
    name says it is, as the program's own reader of that kind would judge it. The file is reached
    as it was unpacked, a name at a time and never through a link, opened once without waiting,
    and judged on that descriptor alone. */
bool holdsWhatItsNameSays (int root, const std::string& path, LocalDataFileKind kind)
{
    if (kind == LocalDataFileKind::data)
        return true;
    const auto [folderPart, name] = splitAtLastSlash (path);
    const Descriptor folder (openFolderBeneath (root, folderPart));
    mode_t opened = 0;
    const Descriptor fd (folder.fd < 0 ? -1 : openRegularFile (folder.fd, name, O_RDONLY, opened));
    struct stat info;
    if (fd.fd < 0 || ! lookAt (fd.fd, info))
        return false;
    switch (kind)
    {
        case LocalDataFileKind::settingsFile:
        {
            // A file of no bytes is one its readers start afresh.
            if (info.st_size == 0)
                return true;
            const auto xml = readXmlFrom (fd.fd);
            return xml != nullptr && xml->getTagName().equalsIgnoreCase (settingsRootName);
        }
        case LocalDataFileKind::helpFile:
        {
            juce::var parsed;
            return readUserHelpFileFrom (fd.fd, textOfBytes (path.data(), path.size()), parsed).wasOk();
        }
        case LocalDataFileKind::data:
            break;
    }
    return true;
}

/** The mode an entry that carries none takes: the mode the entry of its path has in the settings
    folder now (settings: its descriptor, -1 when there is none), where it is of the same kind,
    else what the folder gives a new one (fallback). */
mode_t modeNow (int settings, const std::string& path, bool isFolder, mode_t fallback)
{
    if (settings < 0)
        return fallback;
    Descriptor fd (path.empty() ? duplicateDescriptor (settings) : openBeneath (settings, path, O_PATH));
    struct stat info;
    if (fd.fd < 0 || ! lookAt (fd.fd, info) || S_ISDIR (info.st_mode) != isFolder
        || ! (S_ISDIR (info.st_mode) || S_ISREG (info.st_mode)))
        return fallback;
    return info.st_mode & 07777;
}

/** Gives the staged folders their modes, deepest first (a folder its owner may not enter or write
    is filled already), and makes each durable with it, through a descriptor reached as every
    staged entry is. A folder the package has no entry for (only its files name it, as many zip
    tools write) carries no mode either, so it takes what a modeless folder entry takes (modeNow
    with newFolderMode, through heldMode). The staging folder goes last. */
bool setFolderModes (Staged& staged, const std::unordered_map<std::string, int>& modes, int settings, mode_t newFolderMode, int stagedMode)
{
    sortDeepestFirst (staged.folders);
    for (const auto& folder : staged.folders)
    {
        const auto given = modes.find (folder);
        const auto mode = given != modes.end() ? (mode_t) given->second : heldMode (true, modeNow (settings, folder, true, newFolderMode));
        Descriptor fd (openFolderBeneath (staged.root, folder));
        if (fd.fd < 0 || ! setModeOf (fd.fd, mode, true))
        {
            staged.error = errno;
            staged.failedAt = folder;
            return false;
        }
    }
    staged.failedAt.clear();
    return setModeOf (staged.root, (mode_t) stagedMode, true) || (staged.error = errno, false);
}

/** Unpacks the package's entries into a staging folder it makes and holds (hold), checks them and
    makes them durable; nothing of the user's is touched. Every name is looked at, by the entry
    rule the export writes by (LocalDataEntryRule.h), before anything is written. What is staged
    stays private until everything is unpacked; then each file and folder gets the mode its entry
    gives (heldMode). An entry that gives none is no more open than what it replaces: the staging
    folder keeps the settings folder's mode, and any other entry takes the mode of its path there
    now, else a new one's, all through heldMode. */
ImportResult unpackIntoStaging (const LocalDataZipReader& zip, const juce::File& staging, int settings, int& hold, int& stagedFolder)
{
    const auto refused = [] (ImportOutcome outcome, const juce::String& entry = {}, const juce::String& why = {}) {
        return ImportResult { outcome, entry, {}, why, {}, {}, {} };
    };
    const auto& entries = zip.getEntries();

    const auto fileMode = defaultLocalDataFileMode();
    const auto folderMode = defaultLocalDataFolderMode();
    // A package of an earlier build gives the settings folder no mode: it keeps the one it has.
    int stagedMode = (int) heldSettingsFolderMode (modeNow (settings, {}, true, folderMode));
    bool stagedModeGiven = false;
    std::vector<EntryPath> paths (entries.size());
    std::unordered_set<juce::String> seen;
    std::vector<ProgramsOwnEntry> leftOut;
    LocalDataTally tally;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        auto& path = paths[i];
        if (! entryPathOf (entry.name, staging, path))
            return refused (ImportOutcome::unsafePackage, carriedName (entry.name),
                            "leads outside the settings folder");
        // The program's own names at the top of the settings folder, as a file or a folder, or
        // as the folder an entry's path makes: a package of an earlier build may hold what a
        // write under way had there. Left out, never installed where the program takes it for
        // its own, and named once.
        const auto top = path.path.upToFirstOccurrenceOf ("/", false, false);
        const auto kindGiven = (mode_t) (entry.attributes >> 16) & S_IFMT;
        const auto topKind = path.isFolder || top.length() < path.path.length() ? EntryKind::folder
                             : kindGiven == 0 || kindGiven == S_IFREG            ? EntryKind::file
                                                                                 : EntryKind::other;
        if (const auto reserved = reservedNameUse (top.toStdString(), topKind, entry.size))
        {
            path.programsOwn = true;
            if (std::none_of (leftOut.begin(), leftOut.end(), [&top] (const ProgramsOwnEntry& e) { return e.name == top; }))
                leftOut.push_back ({ top, reserved.use });
            continue;
        }
        // A link (JUCE's writer marks one so) or a pipe is refused here, by its kind.
        const auto givesMode = (entry.attributes >> 16) != 0;
        const auto now = givesMode ? (mode_t) 0 : modeNow (settings, path.path.toStdString(), path.isFolder, path.isFolder ? folderMode : fileMode);
        path.mode = modeFromZipAttributes (entry.attributes, path.isFolder, now);
        if (path.mode < 0)
            return refused (ImportOutcome::unsafePackage, carriedName (entry.name),
                            zipKindText (entry.attributes, path.isFolder));
        if (path.path.isEmpty())
        {
            // "./" carries the settings folder's own mode; a file entry of no name is nothing.
            if (path.isFolder && std::exchange (stagedModeGiven, true))
                return refused (ImportOutcome::duplicateEntry, "./");
            if (path.isFolder)
                stagedMode = (int) heldSettingsFolderMode ((mode_t) path.mode);
            continue;
        }
        switch (tally.addEntry ((size_t) path.path.getNumBytesAsUTF8(), path.folderLevels))
        {
            case LocalDataCap::none: break;
            case LocalDataCap::tooManyEntries: return refused (ImportOutcome::tooManyEntries);
            case LocalDataCap::tooDeep: return refused (ImportOutcome::tooDeep);
            case LocalDataCap::pathTooLong: return refused (ImportOutcome::pathTooLong, path.path);
            case LocalDataCap::tooLarge: return refused (ImportOutcome::tooLarge);
        }
        // What the headers say the files hold, which the reader holds them to.
        if (tally.addBytes (entry.size) != LocalDataCap::none)
            return refused (ImportOutcome::tooLarge);
        if (! seen.insert (path.path).second)
            return refused (ImportOutcome::duplicateEntry, path.path);
    }

    // Made private (makeHeldFolder): nobody else reaches what is staged until it is in place,
    // and everything staged is reached from the folder made, held from then on.
    juce::String notMade;
    hold = makeHeldFolder (staging, stagedFolder, notMade);
    // What stops it lies beside the settings folder, not in the package (why names it).
    if (hold < 0)
        return refused (ImportOutcome::replaceFailed, {}, notMade);
    Staged staged { stagedFolder, {}, {}, 0, {} };

    ImportResult result;
    result.outcome = ImportOutcome::imported;
    result.programsOwn = std::move (leftOut);
    std::unordered_map<std::string, int> folderModes;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The plug-in is going away: what is staged goes with it, and nothing of the user's
        // has been touched.
        if (BackgroundJobs::stopRequested())
            return refused (ImportOutcome::stopped);
        const auto& path = paths[i];
        if (path.programsOwn)
            continue;
        if (const auto& hook = localDataInstallHooks().atEntry)
            hook (path.path);
        if (path.path.isEmpty())
        {
            // "./" holds nothing either, and the checksum says so.
            if (zip.read (entries[i], [] (const char*, size_t) { return false; }) != LocalDataZipReader::Read::ok)
                return refused (ImportOutcome::damagedPackage, carriedName (entries[i].name));
            continue;
        }
        const auto bytes = path.path.toStdString();
        switch (path.isFolder ? unpackFolder (zip, entries[i], bytes, staged) : unpackEntry (zip, entries[i], bytes, path.mode, staged))
        {
            case Unpacked::ok: break;
            case Unpacked::damaged: return refused (ImportOutcome::damagedPackage, path.path);
            case Unpacked::exists: return refused (ImportOutcome::duplicateEntry, path.path);
            case Unpacked::failed: return refused (ImportOutcome::unzipFailed, path.path, whyNotUnpacked (staged.error));
        }
        if (path.isFolder)
            folderModes[bytes] = path.mode;
        else if (const auto& unpackedHook = localDataInstallHooks().atUnpacked)
            unpackedHook (path.path);
        // Installed all the same: it is what the exported folder held, and its reader keeps it
        // aside (a settings file) or reports it (a help file) when it first reads it.
        if (! path.isFolder && ! holdsWhatItsNameSays (staged.root, bytes, localDataFileKind (path.path)))
            result.damaged.add (path.path);
    }

    struct stat info;
    if (! lookAtEntry (staged.root, localDataMarkerName, info) || ! S_ISREG (info.st_mode))
        return refused (ImportOutcome::invalidPackage);

    // Files first, side by side; then the folders, deepest first, each with its mode.
    if (SyncFault fault; ! syncPathsBeneath (staged.root, staged.files, &fault))
        return refused (ImportOutcome::unzipFailed, stringOfBytes (fault.path),
                        fault.error == ELOOP || fault.error == ENOTDIR ? "a link took its place, or its folder's, after it was unpacked"
                                                                       : "the disk did not confirm it was written (" + juce::String (std::strerror (fault.error)) + ")");
    if (! setFolderModes (staged, folderModes, settings, folderMode, stagedMode))
        return refused (ImportOutcome::unzipFailed, stringOfBytes (staged.failedAt),
                        "the unpacked folder could not be given its mode (" + juce::String (std::strerror (staged.error)) + ")");
    return result;
}
} // namespace

LocalDataFileKind localDataFileKind (const juce::String& entryName)
{
    const auto name = entryName.fromLastOccurrenceOf ("/", false, false);
    if (name.endsWithIgnoreCase (".conf"))
        return LocalDataFileKind::settingsFile;
    if (name.endsWithIgnoreCase ("_help.json"))
        return LocalDataFileKind::helpFile;
    return LocalDataFileKind::data;
}

ExportResult exportLocalDataPackage (const LocalDataFolders& folders, const juce::File& destination, const struct stat* replacing)
{
    // Leftovers of killed imports are dealt with first (a settings folder a kill left set aside
    // goes back into place), without the settings lock but for the brief renames of earlier
    // builds' unmarked ones.
    const auto kept = removeAbandonedStagingFolders (folders, true);
    if (holdsNoLocalData (folders))
        return ExportOutcome::noLocalData;
    auto result = writeLocalDataPackage (folders, destination, replacing);
    result.keptPrevious = kept;
    return result;
}

StagedLocalData::StagedLocalData (const LocalDataFolders& foldersToUse, const juce::File& package) : folders (foldersToUse)
{
    // Without an application-data folder there is no place for the local data.
    if (folders.settings == juce::File())
    {
        result.outcome = ImportOutcome::replaceFailed;
        result.why = makerDataFolderFault();
        return;
    }
    // The package's entries are placed by names joined as text: a settings folder whose path is
    // not UTF-8 text (or the staging folder beside its target) cannot carry them.
    for (const auto& folder : { folders.settings, folders.staging })
        if (const auto bytes = pathBytes (folder); ! isUtf8Text (bytes.data(), bytes.size()))
        {
            result.outcome = ImportOutcome::replaceFailed;
            result.entry = folder.getFullPathName();
            result.why = "is a path that is not UTF-8 text, which the names of an import cannot be joined to";
            return;
        }

    // Opened once, and what was opened is what is read: a pipe is refused without waiting for a
    // writer, and nothing put in the file's place later is read instead. The user's choice may be
    // a link: it is followed.
    mode_t kind = 0;
    RefusedLink notFollowed;
    Descriptor packageFd (openRegularFile (pathBytes (package), O_RDONLY, kind, LastName::linkFollowed, &notFollowed));
    struct stat packageInfo;
    if (packageFd.fd < 0 || ! lookAt (packageFd.fd, packageInfo))
    {
        // What stands there and cannot be read is named, with what it is.
        result.outcome = ImportOutcome::invalidPackage;
        if (kind == 0 && errno == ENOENT && ! notFollowed.isRefused())
            return;
        result.entry = package.getFullPathName();
        result.why = notFollowed.isRefused()          ? "is reached through " + refusedLinkText (notFollowed)
                   : kind == S_IFREG || kind == 0 ? "could not be read (" + juce::String (std::strerror (errno)) + ")"
                                                  : juce::String ("is ") + kindName (kind) + ", not a file";
        return;
    }
    // Reading a zip file's directory reads up to the whole file.
    if (packageInfo.st_size > maxLocalDataPackageBytes)
    {
        result.outcome = ImportOutcome::fileTooLarge;
        return;
    }

    // The cap, and the entry of the settings folder itself.
    const LocalDataZipReader zip (packageFd.fd, packageInfo.st_size, maxLocalDataEntries + 1);
    switch (zip.getFault())
    {
        case LocalDataZipReader::Fault::none: break;
        case LocalDataZipReader::Fault::notAZip: result.outcome = ImportOutcome::invalidPackage; return;
        case LocalDataZipReader::Fault::tooManyEntries: result.outcome = ImportOutcome::tooManyEntries; return;
        case LocalDataZipReader::Fault::damaged:
            result.outcome = ImportOutcome::damagedPackage;
            result.entry = zip.getFaultEntry();
            return;
    }
    // The settings folder as it is now, for the modes of entries that carry none.
    const Descriptor settings (openFolder (pathBytes (folders.settings), FolderUse::listNames, LinkRule::read));
    result = unpackIntoStaging (zip, folders.staging, settings.fd, hold, staged);
}

ImportResult importLocalDataPackage (const LocalDataFolders& folders, const juce::File& package)
{
    StagedLocalData staged (folders, package);
    return staged.install();
}

