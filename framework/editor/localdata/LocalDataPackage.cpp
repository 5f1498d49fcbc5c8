#include "framework/editor/localdata/LocalDataPackage.h"

#include "framework/editor/localdata/LocalDataInstall.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/DescriptorFiles.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/help/UserHelpFile.h"
#include "framework/editor/localdata/LocalDataExport.h"
#include "framework/editor/localdata/LocalDataZipReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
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
    for (size_t start = 0; start <= name.size();)
    {
        auto end = name.find ('/', start);
        if (end == std::string::npos)
            end = name.size();
        const auto part = name.substr (start, end - start);
        start = end + 1;
        // Empty and "." parts say nothing; every other part is a name an export could have written.
        if (part.empty() || part == ".")
            continue;
        if (! isHeldName (part.c_str()))
            return false;
        path += (path.empty() ? "" : "/") + part;
        ++parts;
    }
    out.path = juce::String::fromUTF8 (path.data(), (int) path.size());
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

/** Unpacks one file entry into a file it creates, checking every byte was written. The reader
    holds it to the size and checksum its headers give, and their sizes are counted against the
    caps before anything is unpacked. The file is made private (0600) and gets its mode once
    written, in the private staging folder. Nothing is synced here: the import makes everything
    durable at once at its end. */
Unpacked unpackEntry (const LocalDataZipReader& zip, const LocalDataZipReader::Entry& entry, const juce::File& target, int mode,
                      std::vector<juce::File>& written)
{
    if (! createFolderTree (target.getParentDirectory(), &written))
        return Unpacked::failed;

    // Created, never replaced: a file that is there already came from an earlier entry, under
    // this name or one the file system takes for the same (another case, another Unicode form).
    Descriptor out (::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0)
        return errno == EEXIST ? Unpacked::exists : Unpacked::failed;
    written.push_back (target);

    const auto read = zip.read (entry, [&out] (const char* data, size_t size) { return writeAll (out.fd, data, size); });
    if (read != LocalDataZipReader::Read::ok)
        return unpackedOf (read);
    if (::fchmod (out.fd, (mode_t) mode) != 0)
        return Unpacked::failed;
    return out.close() ? Unpacked::ok : Unpacked::failed;
}

/** Makes a folder entry, private (0700) until everything is unpacked; one that is there already
    is fine (an earlier entry's file made it). What the entry holds is read too: nothing, with
    its checksum. */
Unpacked unpackFolder (const LocalDataZipReader& zip, const LocalDataZipReader::Entry& entry, const juce::File& target,
                       std::vector<juce::File>& written)
{
    const auto read = zip.read (entry, [] (const char*, size_t) { return false; });
    if (read != LocalDataZipReader::Read::ok)
        return unpackedOf (read);
    if (! createFolderTree (target.getParentDirectory(), &written))
        return Unpacked::failed;
    if (::mkdir (target.getFullPathName().toRawUTF8(), 0700) == 0)
    {
        written.push_back (target);
        return Unpacked::ok;
    }
    if (errno != EEXIST)
        return Unpacked::failed;
    struct stat info;
    return ::lstat (target.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) ? Unpacked::ok
                                                                                               : Unpacked::exists;
}

/** Whether an unpacked file holds what its name says it is, as the program's own reader of that
    kind would judge it. */
bool holdsWhatItsNameSays (const juce::File& file, LocalDataFileKind kind)
{
    switch (kind)
    {
        case LocalDataFileKind::settingsFile:
        {
            // A file of no bytes is one its readers start afresh.
            if (file.getSize() == 0)
                return true;
            const auto root = readXmlFile (file);
            return root != nullptr && root->getTagName().equalsIgnoreCase (settingsRootName);
        }
        case LocalDataFileKind::helpFile:
        {
            juce::var parsed;
            return readUserHelpFile (file, parsed).wasOk();
        }
        case LocalDataFileKind::data:
            break;
    }
    return true;
}

/** Gives the staged folders their modes, deepest first (a folder its owner may not enter or write
    is filled already), and makes each durable with it, through a descriptor opened before. The
    staging folder goes last. */
bool setFolderModes (std::vector<juce::File> folders, const std::unordered_map<juce::String, int>& modes, int defaultMode,
                     const juce::File& staging, int stagedMode)
{
    sortDeepestFirst (folders);
    for (const auto& folder : folders)
    {
        const auto given = modes.find (folder.getFullPathName());
        Descriptor fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.fd < 0 || ::fchmod (fd.fd, (mode_t) (given != modes.end() ? given->second : defaultMode)) != 0 || ::fsync (fd.fd) != 0)
            return false;
    }
    Descriptor stagingFd (::open (staging.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return stagingFd.fd >= 0 && ::fchmod (stagingFd.fd, (mode_t) stagedMode) == 0 && ::fsync (stagingFd.fd) == 0;
}

/** Unpacks the package's entries into a staging folder it makes and holds (hold), checks them and
    makes them durable; nothing of the user's is touched. The staging folder takes the mode of the
    package's "./" entry, else currentMode (the settings folder's; -1 when there is none). Every name is looked at, by the entry
    rule the export writes by (LocalDataEntryRule.h), before anything is written. What is staged
    stays private until everything is unpacked; then each file and folder gets the mode its entry
    gives (heldMode), or a new one's mode when the entry gives none. */
ImportResult unpackIntoStaging (const LocalDataZipReader& zip, const juce::File& staging, int currentMode, int& hold)
{
    const auto refused = [] (ImportOutcome outcome, const juce::String& entry = {}) { return ImportResult { outcome, entry, {} }; };
    const auto& entries = zip.getEntries();

    const auto fileMode = (int) defaultLocalDataFileMode();
    const auto folderMode = (int) defaultLocalDataFolderMode();
    // A package of an earlier build gives the settings folder no mode: it keeps the one it has.
    int stagedMode = currentMode >= 0 ? currentMode : folderMode;
    bool stagedModeGiven = false;
    std::vector<EntryPath> paths (entries.size());
    std::unordered_set<juce::String> seen;
    LocalDataTally tally;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        auto& path = paths[i];
        if (! entryPathOf (entry.name, staging, path))
            return refused (ImportOutcome::unsafePackage);
        // A link (JUCE's writer marks one so) or a pipe is refused here, by its kind.
        path.mode = modeFromZipAttributes (entry.attributes, path.isFolder, (mode_t) (path.isFolder ? folderMode : fileMode));
        if (path.mode < 0)
            return refused (ImportOutcome::unsafePackage);
        if (path.path.isEmpty())
        {
            // "./" carries the settings folder's own mode; a file entry of no name is nothing.
            if (path.isFolder && std::exchange (stagedModeGiven, true))
                return refused (ImportOutcome::duplicateEntry, "./");
            if (path.isFolder)
                stagedMode = path.mode;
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

    // Made private (makeHeldFolder): nobody else reaches what is staged until it is in place.
    hold = makeHeldFolder (staging);
    if (hold < 0)
        return refused (ImportOutcome::unzipFailed);

    ImportResult result { ImportOutcome::imported, {}, {} };
    std::vector<juce::File> written;
    std::unordered_map<juce::String, int> folderModes;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The plug-in is going away: what is staged goes with it, and nothing of the user's
        // has been touched.
        if (BackgroundJobs::stopRequested())
            return refused (ImportOutcome::stopped);
        const auto& path = paths[i];
        const auto target = childOf (staging, path.path);
        if (path.path.isEmpty())
        {
            // "./" holds nothing either, and the checksum says so.
            if (zip.read (entries[i], [] (const char*, size_t) { return false; }) != LocalDataZipReader::Read::ok)
                return refused (ImportOutcome::damagedPackage, shownName (entries[i].name.data(), entries[i].name.size()));
            continue;
        }
        switch (path.isFolder ? unpackFolder (zip, entries[i], target, written) : unpackEntry (zip, entries[i], target, path.mode, written))
        {
            case Unpacked::ok: break;
            case Unpacked::damaged: return refused (ImportOutcome::damagedPackage, path.path);
            case Unpacked::exists: return refused (ImportOutcome::duplicateEntry, path.path);
            case Unpacked::failed: return refused (ImportOutcome::unzipFailed);
        }
        if (path.isFolder)
            folderModes[target.getFullPathName()] = path.mode;
        // Installed all the same: it is what the exported folder held, and its reader keeps it
        // aside (a settings file) or reports it (a help file) when it first reads it.
        if (! path.isFolder && ! holdsWhatItsNameSays (target, localDataFileKind (path.path)))
            result.damaged.add (path.path);
    }

    struct stat info;
    const auto marker = staging.getChildFile (localDataMarkerName);
    if (::lstat (marker.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return refused (ImportOutcome::invalidPackage);

    std::vector<juce::File> files, folders;
    for (auto& path : written)
        (kindAt (path) == S_IFDIR ? folders : files).push_back (std::move (path));
    if (! syncWritten (std::move (files)))
        return refused (ImportOutcome::unzipFailed);
    if (! setFolderModes (std::move (folders), folderModes, folderMode, staging, stagedMode))
        return refused (ImportOutcome::unzipFailed);
    return result;
}
} // namespace

bool syncWritten (std::vector<juce::File> written)
{
    std::vector<std::string> files, folders;
    for (auto& path : written)
    {
        const auto kind = kindAt (path);
        if (kind == S_IFREG)
            files.push_back (pathBytes (path));
        else if (kind == S_IFDIR)
            folders.push_back (pathBytes (path));
    }
    if (! syncPaths (files))
        return false;

    sortDeepestFirst (folders);
    for (const auto& folder : folders)
        if (! syncPath (folder))
            return false;
    return true;
}

LocalDataFileKind localDataFileKind (const juce::String& entryName)
{
    const auto name = entryName.fromLastOccurrenceOf ("/", false, false);
    if (name.endsWithIgnoreCase (".conf"))
        return LocalDataFileKind::settingsFile;
    if (name.endsWithIgnoreCase ("_help.json"))
        return LocalDataFileKind::helpFile;
    return LocalDataFileKind::data;
}

ExportResult exportLocalDataPackage (const LocalDataFolders& folders, const juce::File& destination)
{
    // Leftovers of killed imports are dealt with first (a settings folder a kill left set aside
    // goes back into place), without the settings lock but for the brief renames of earlier
    // builds' unmarked ones.
    removeAbandonedStagingFolders (folders, true);
    if (folders.settings == juce::File() || ! folders.settings.getChildFile (localDataMarkerName).exists())
        return ExportOutcome::noLocalData;
    return writeLocalDataPackage (folders.settings, destination);
}

StagedLocalData::StagedLocalData (const LocalDataFolders& foldersToUse, const juce::File& package) : folders (foldersToUse)
{
    // Without an application-data folder there is no place for the local data.
    if (folders.settings == juce::File())
    {
        result.outcome = ImportOutcome::replaceFailed;
        return;
    }

    // Opened once, and what was opened is what is read: a pipe opens without waiting for a writer
    // and is refused, and nothing put in the file's place later is read instead.
    Descriptor packageFd (::open (package.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat packageInfo;
    if (packageFd.fd < 0 || ::fstat (packageFd.fd, &packageInfo) != 0 || ! S_ISREG (packageInfo.st_mode))
    {
        result.outcome = ImportOutcome::invalidPackage;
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
    struct stat current;
    const auto currentMode = ::stat (folders.settings.getFullPathName().toRawUTF8(), &current) == 0 && S_ISDIR (current.st_mode)
                                 ? (int) (current.st_mode & 0777)
                                 : -1;
    result = unpackIntoStaging (zip, folders.staging, currentMode, hold);
}

ImportResult importLocalDataPackage (const LocalDataFolders& folders, const juce::File& package)
{
    StagedLocalData staged (folders, package);
    return staged.install();
}

