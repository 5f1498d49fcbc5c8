#include "framework/editor/localdata/LocalDataPackage.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/help/UserHelpFile.h"
#include "framework/editor/localdata/LocalDataExport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
constexpr int copyBufferBytes = 65536;
// Threads that make an import's files durable side by side, and the files that make one worth it.
constexpr int maxSyncThreads = 32;
constexpr size_t minFilesPerSyncThread = 64;

/** Closes a descriptor when it goes. */
struct Descriptor
{
    explicit Descriptor (int toOwn) : fd (toOwn) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    /** Closes now, reporting whether the written data was taken (a full disk may say so only here). */
    bool close()
    {
        const auto ok = ::close (fd) == 0;
        fd = -1;
        return ok;
    }

    int fd;
    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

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
    would take from elsewhere ("~"). A "\"
    is a character of a name here, as the export wrote it: "a\b" is one file, "..\x" a plain name. */
bool entryPathOf (const juce::String& entryName, const juce::File& folder, EntryPath& out)
{
    const auto& name = entryName;
    if (name.startsWithChar ('/') || name.containsChar (0))
        return false;

    juce::StringArray parts;
    for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
    {
        // Empty and "." parts say nothing; every other part is a name an export could have written.
        if (part.isEmpty() || part == ".")
            continue;
        if (! isHeldName (part.toRawUTF8()))
            return false;
        parts.add (part);
    }
    out.path = parts.joinIntoString ("/");
    out.isFolder = name.endsWithChar ('/');
    out.folderLevels = parts.size() - (out.isFolder ? 0 : 1);
    return out.path.isEmpty() || childOf (folder, out.path).isAChildOf (folder);
}

enum class Unpacked
{
    ok,
    failed,
    tooLarge,
    exists
};

/** Unpacks one file entry into a file it creates, checking every byte was written. What it
    expands to is counted as it comes, against the room the package has left: a header may claim
    any size. The file is made private (0600) and gets its mode once written, in the private
    staging folder. Nothing is synced here: the import makes everything durable at once at its
    end. */
Unpacked unpackEntry (juce::ZipFile& zip, int index, const juce::File& target, int mode, juce::int64& room,
                      std::vector<juce::File>& written)
{
    if (! createFolderTree (target.getParentDirectory(), &written))
        return Unpacked::failed;
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return Unpacked::failed;

    // Created, never replaced: a file that is there already came from an earlier entry, under
    // this name or one the file system takes for the same (another case, another Unicode form).
    Descriptor out (::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0)
        return errno == EEXIST ? Unpacked::exists : Unpacked::failed;
    written.push_back (target);

    juce::HeapBlock<char> buffer (copyBufferBytes);
    juce::int64 size = 0;
    for (;;)
    {
        const int n = in->read (buffer.get(), copyBufferBytes);
        if (n <= 0)
            break;
        size += n;
        if (size > room)
            return Unpacked::tooLarge;
        if (! writeAll (out.fd, buffer.get(), (size_t) n))
            return Unpacked::failed;
    }
    room -= size;
    if (::fchmod (out.fd, (mode_t) mode) != 0)
        return Unpacked::failed;
    return out.close() && size == zip.getEntry (index)->uncompressedSize ? Unpacked::ok : Unpacked::failed;
}

/** Makes a folder entry, private (0700) until everything is unpacked; one that is there already
    is fine (an earlier entry's file made it). */
Unpacked unpackFolder (const juce::File& target, std::vector<juce::File>& written)
{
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

/** Removes a folder (or a link or file in its place) without following links. */
bool removeTree (const juce::File& path)
{
    struct stat info;
    if (::lstat (path.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;
    if (S_ISDIR (info.st_mode))
        path.deleteRecursively (false);
    else
        path.deleteFile();
    return ::lstat (path.getFullPathName().toRawUTF8(), &info) != 0;
}

/** The kind of what lies at path, links not followed; 0 when nothing does. */
mode_t kindAt (const juce::File& path)
{
    struct stat info;
    return ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

bool fsyncPath (const juce::File& path, int flags)
{
    Descriptor fd (::open (path.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | flags));
    return fd.fd >= 0 && ::fsync (fd.fd) == 0;
}

/** Makes what an import wrote durable, and nothing else of the file system it lies on: every
    file and folder it wrote, once, after all the writing. Each sync waits for the disk to flush
    its cache, a fraction of a millisecond, so they run side by side on a few threads, whose
    flushes the system merges. Folders go last, deepest first, so each holds its entries for good. */
bool syncWritten (std::vector<juce::File> written)
{
    std::vector<juce::File> files, folders;
    for (auto& path : written)
    {
        const auto kind = kindAt (path);
        if (kind == S_IFREG)
            files.push_back (std::move (path));
        else if (kind == S_IFDIR)
            folders.push_back (std::move (path));
    }

    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };
    const auto syncFiles = [&files, &next, &failed] {
        for (auto i = next++; i < files.size() && ! failed; i = next++)
            if (! fsyncPath (files[i], 0))
                failed = true;
    };
    std::vector<std::thread> helpers;
    const auto helpersWanted = juce::jmin ((size_t) maxSyncThreads - 1, files.size() / minFilesPerSyncThread);
    for (size_t i = 0; i < helpersWanted; ++i)
    {
        try
        {
            helpers.emplace_back (syncFiles);
        }
        catch (const std::system_error&)
        {
            break; // fewer threads are as good, only slower
        }
    }
    syncFiles();
    for (auto& helper : helpers)
        helper.join();
    if (failed)
        return false;

    std::stable_sort (folders.begin(), folders.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().length() > b.getFullPathName().length();
    });
    for (const auto& folder : folders)
        if (! fsyncPath (folder, O_DIRECTORY))
            return false;
    return true;
}

// A copy replaces only something of the same kind: what else lies in the way is left alone, and
// the copy fails.
bool copyRegularFile (const juce::File& from, const juce::File& to)
{
    const auto existing = kindAt (to);
    if (existing != 0 && (existing != S_IFREG || ! to.deleteFile()))
        return false;

    Descriptor in (::open (from.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (in.fd < 0)
        return false;
    Descriptor out (::open (to.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.fd < 0)
        return false;

    juce::HeapBlock<char> buffer (copyBufferBytes);
    for (;;)
    {
        const auto n = ::read (in.fd, buffer.get(), copyBufferBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return out.close();
        if (! writeAll (out.fd, buffer.get(), (size_t) n))
            return false;
    }
}

bool copyLink (const juce::File& from, const juce::File& to)
{
    char target[PATH_MAX];
    const auto length = ::readlink (from.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
    if (length < 0)
        return false;
    target[length] = 0;
    const auto existing = kindAt (to);
    if (existing != 0 && (existing != S_IFLNK || ! to.deleteFile()))
        return false;
    return ::symlink (target, to.getFullPathName().toRawUTF8()) == 0;
}

constexpr const char* stagingSuffix = ".temp";
// Tries at making the staging folder, should a clean-up take it before it is held.
constexpr int maxStagingAttempts = 3;

/** Makes the staging folder and takes hold of it (holdNewFile), so that no clean-up of another
    import or export removes it while this import works on it. The descriptor that holds it, or -1. */
int makeHeldFolder (const juce::File& folder)
{
    for (int attempt = 0; attempt < maxStagingAttempts; ++attempt)
    {
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) != 0)
            return -1;
        Descriptor held (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (held.fd >= 0 && holdNewFile (held.fd))
            return std::exchange (held.fd, -1);
    }
    return -1;
}

/** Gives the staged folders their modes, deepest first (a folder its owner may not enter or write
    is filled already), and makes each durable with it, through a descriptor opened before. The
    staging folder, held open at hold, goes last. */
bool setFolderModes (std::vector<juce::File> folders, const std::unordered_map<juce::String, int>& modes, int defaultMode,
                     int hold, int stagedMode)
{
    std::stable_sort (folders.begin(), folders.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().length() > b.getFullPathName().length();
    });
    for (const auto& folder : folders)
    {
        const auto given = modes.find (folder.getFullPathName());
        Descriptor fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.fd < 0 || ::fchmod (fd.fd, (mode_t) (given != modes.end() ? given->second : defaultMode)) != 0 || ::fsync (fd.fd) != 0)
            return false;
    }
    return ::fchmod (hold, (mode_t) stagedMode) == 0 && ::fsync (hold) == 0;
}

/** Unpacks the package's entries into a staging folder it makes and holds (hold), checks them and
    makes them durable; nothing of the user's is touched. Every name is looked at, by the entry
    rule the export writes by (LocalDataEntryRule.h), before anything is written. What is staged
    stays private until everything is unpacked; then each file and folder gets the mode its entry
    gives (heldMode), or a new one's mode when the entry gives none. */
ImportResult unpackIntoStaging (juce::ZipFile& zip, const juce::File& staging, int& hold)
{
    const auto refused = [] (ImportOutcome outcome, const juce::String& entry = {}) { return ImportResult { outcome, entry, {} }; };

    // The cap, and the entry of the settings folder itself.
    if (zip.getNumEntries() > maxLocalDataEntries + 1)
        return refused (ImportOutcome::tooManyEntries);

    const auto fileMode = (int) defaultLocalDataFileMode();
    const auto folderMode = (int) defaultLocalDataFolderMode();
    int stagedMode = folderMode;
    bool stagedModeGiven = false;
    std::vector<EntryPath> paths ((size_t) zip.getNumEntries());
    std::unordered_set<juce::String> seen;
    LocalDataTally tally;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        auto& path = paths[(size_t) i];
        if (entry->isSymbolicLink || ! entryPathOf (entry->filename, staging, path))
            return refused (ImportOutcome::unsafePackage);
        path.mode = modeFromZipAttributes (entry->externalFileAttributes, path.isFolder, (mode_t) (path.isFolder ? folderMode : fileMode));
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
        if (! seen.insert (path.path).second)
            return refused (ImportOutcome::duplicateEntry, path.path);
    }

    hold = makeHeldFolder (staging);
    if (hold < 0)
        return refused (ImportOutcome::unzipFailed);
    // Nobody else reaches what is staged until it is in place.
    if (::fchmod (hold, 0700) != 0)
        return refused (ImportOutcome::unzipFailed);

    ImportResult result { ImportOutcome::imported, {}, {} };
    std::vector<juce::File> written;
    std::unordered_map<juce::String, int> folderModes;
    juce::int64 room = maxLocalDataBytes;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        // The plug-in is going away: what is staged goes with it, and nothing of the user's
        // has been touched.
        if (BackgroundJobs::stopRequested())
            return refused (ImportOutcome::stopped);
        const auto& path = paths[(size_t) i];
        if (path.path.isEmpty())
            continue;
        const auto target = childOf (staging, path.path);
        switch (path.isFolder ? unpackFolder (target, written) : unpackEntry (zip, i, target, path.mode, room, written))
        {
            case Unpacked::ok: break;
            case Unpacked::tooLarge: return refused (ImportOutcome::tooLarge);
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
    if (! setFolderModes (std::move (folders), folderModes, folderMode, hold, stagedMode))
        return refused (ImportOutcome::unzipFailed);
    return result;
}
} // namespace

LocalDataFolders LocalDataFolders::forSettingsFolder (const juce::File& settingsFolder)
{
    if (settingsFolder == juce::File())
        return {};
    // A name of its own for every import: two may stage at once (two editors, two processes, or
    // processes of one id in two containers). The process id only tells a person whose it was.
    return { settingsFolder,
             settingsFolder.getSiblingFile (settingsFolder.getFileName() + stagingSuffix + "-" + juce::String ((int) ::getpid()) + "-"
                                            + juce::String::toHexString (juce::Random().nextInt64())),
             settingsFolder.getSiblingFile (settingsFolder.getFileName() + ".old") };
}

LocalDataFolders LocalDataFolders::standard() { return forSettingsFolder (juce::File (getMakerDataFolder ({}))); }

LocalDataFileKind localDataFileKind (const juce::String& entryName)
{
    const auto name = entryName.fromLastOccurrenceOf ("/", false, false);
    if (name.endsWithIgnoreCase (".conf"))
        return LocalDataFileKind::settingsFile;
    if (name.endsWithIgnoreCase ("_help.json"))
        return LocalDataFileKind::helpFile;
    return LocalDataFileKind::data;
}

void removeAbandonedStagingFolders (const LocalDataFolders& folders, bool alsoEarlierBuilds)
{
    if (folders.settings == juce::File())
        return;
    const auto parent = folders.settings.getParentDirectory();
    const auto unmarked = folders.settings.getFileName() + stagingSuffix;

    std::vector<juce::File> candidates;
    {
        std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (parent.getFullPathName().toRawUTF8()), ::closedir);
        if (dir == nullptr)
            return;
        while (auto* entry = ::readdir (dir.get()))
        {
            // Only the names imports write: "<name>.temp-<pid>-<hex>", and "<name>.temp-<pid>" and
            // the unmarked "<name>.temp" of earlier builds. Anything else is not ours.
            const auto name = juce::String::fromUTF8 (entry->d_name);
            if (name != unmarked && ! name.startsWith (unmarked + "-"))
                continue;
            const auto tail = name.substring (unmarked.length() + 1);
            const auto dash = tail.indexOfChar ('-');
            const bool earlierBuild = name == unmarked || dash < 0;
            const auto pidText = dash >= 0 ? tail.substring (0, dash) : tail;
            const auto hexText = dash >= 0 ? tail.substring (dash + 1) : juce::String ("0");
            if ((earlierBuild && ! alsoEarlierBuilds)
                || (name != unmarked
                    && (pidText.isEmpty() || pidText.length() > 9 || ! pidText.containsOnly ("0123456789") || hexText.isEmpty()
                        || hexText.length() > 16 || ! hexText.containsOnly ("0123456789abcdef"))))
                continue;
            candidates.push_back (childOf (parent, name));
        }
    }
    for (const auto& folder : candidates)
        removeIfNotHeld (folder, true);
}

bool copyFolderContentsWithoutFollowingLinks (const juce::File& from, const juce::File& to, std::vector<juce::File>* written)
{
    const auto existing = kindAt (to);
    if ((existing != 0 && existing != S_IFDIR) || ! to.createDirectory())
        return false;
    if (written != nullptr)
        written->push_back (to);

    std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (from.getFullPathName().toRawUTF8()), ::closedir);
    if (dir == nullptr)
        return false;

    errno = 0;
    while (auto* entry = ::readdir (dir.get()))
    {
        const juce::String name = juce::String::fromUTF8 (entry->d_name);
        if (name == "." || name == "..")
            continue;
        const auto source = childOf (from, name);
        const auto target = childOf (to, name);
        struct stat info;
        if (::lstat (source.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        const bool copied = S_ISLNK (info.st_mode)  ? copyLink (source, target)
                            : S_ISDIR (info.st_mode) ? copyFolderContentsWithoutFollowingLinks (source, target, written)
                            : S_ISREG (info.st_mode) ? copyRegularFile (source, target)
                                                     : true; // sockets and pipes are not data
        if (! copied)
            return false;
        if (written != nullptr && S_ISREG (info.st_mode))
            written->push_back (target);
        errno = 0;
    }
    return errno == 0;
}

ExportResult exportLocalDataPackage (const LocalDataFolders& folders, const juce::File& destination)
{
    // No instance rewrites a settings file while it is packed (files are read when the package
    // is written, below).
    const ScopedSettingsLock settingsLock (settingsFolderLock());
    if (folders.settings == juce::File() || ! folders.settings.getChildFile (localDataMarkerName).exists())
        return ExportOutcome::noLocalData;

    const auto result = writeLocalDataPackage (folders.settings, destination);

    removeAbandonedStagingFolders (folders, true);
    return result;
}

StagedLocalData::StagedLocalData (const LocalDataFolders& foldersToUse, const juce::File& package) : folders (foldersToUse)
{
    // Without an application-data folder there is no place for the local data.
    if (folders.settings == juce::File())
    {
        result.outcome = ImportOutcome::replaceFailed;
        return;
    }

    struct stat packageInfo;
    if (::stat (package.getFullPathName().toRawUTF8(), &packageInfo) != 0 || ! S_ISREG (packageInfo.st_mode))
    {
        result.outcome = ImportOutcome::invalidPackage;
        return;
    }
    // Opening a zip file reads its whole directory, which may claim to be anything up to the file.
    if (packageInfo.st_size > maxLocalDataPackageBytes)
    {
        result.outcome = ImportOutcome::fileTooLarge;
        return;
    }

    auto stream = std::make_unique<juce::FileInputStream> (package);
    if (stream->failedToOpen())
    {
        result.outcome = ImportOutcome::invalidPackage;
        return;
    }
    juce::ZipFile zip (stream.release(), true);
    result = unpackIntoStaging (zip, folders.staging, hold);
}

StagedLocalData::~StagedLocalData()
{
    // Removed while still held: no clean-up meanwhile takes it for a leftover.
    if (hold >= 0)
    {
        removeTree (folders.staging);
        ::close (hold);
    }
}

ImportResult StagedLocalData::install()
{
    if (result.outcome != ImportOutcome::imported || hold < 0)
        return result;

    // Leftovers of imports that held their staging folders need no lock to be told apart.
    removeAbandonedStagingFolders (folders, false);
    if (BackgroundJobs::stopRequested())
    {
        result.outcome = ImportOutcome::stopped;
        return result;
    }

    // Every instance's settings writes wait while the folder is backed up and replaced, and one
    // waiting on the old folder's lock file takes the new folder's once it gets its turn
    // (SettingsFolderLock). Nothing else of the import happens under the lock but the removal of
    // the staging folders of earlier builds, which held it for their whole import.
    const ScopedSettingsLock settingsLock (settingsFolderLock());
    removeAbandonedStagingFolders (folders, true);

    const bool hadSettings = kindAt (folders.settings) != 0;
    std::vector<juce::File> backedUp;
    if (folders.settings.isDirectory() && ! copyFolderContentsWithoutFollowingLinks (folders.settings, folders.backup, &backedUp))
    {
        result.outcome = ImportOutcome::backupFailed;
        return result;
    }
    // The backup is durable, and so is its name in the folder above, before the old folder may go.
    const auto parent = folders.settings.getParentDirectory();
    if (! syncWritten (std::move (backedUp)) || ! fsyncPath (parent, O_DIRECTORY))
    {
        result.outcome = ImportOutcome::replaceFailed;
        return result;
    }

    // The staged folder takes the settings folder's place by renaming, so the settings folder is
    // either the old one or the new one, never half of each. Where the system can exchange the
    // two in one step, a kill can fall between no two renames either: the staging folder then
    // holds the old one and goes with it.
   #if JUCE_LINUX
    if (hadSettings && folders.settings.isDirectory() && ! folders.settings.isSymbolicLink()
        && ::renameat2 (AT_FDCWD, folders.staging.getFullPathName().toRawUTF8(), AT_FDCWD,
                        folders.settings.getFullPathName().toRawUTF8(), RENAME_EXCHANGE) == 0)
    {
        fsyncPath (parent, O_DIRECTORY);
        return result;
    }
   #endif
    const auto aside = folders.settings.getSiblingFile (folders.settings.getFileName() + ".replaced").getNonexistentSibling (false);
    if (hadSettings && std::rename (folders.settings.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
    {
        result.outcome = ImportOutcome::replaceFailed;
        return result;
    }
    if (std::rename (folders.staging.getFullPathName().toRawUTF8(), folders.settings.getFullPathName().toRawUTF8()) != 0)
    {
        if (hadSettings)
            std::rename (aside.getFullPathName().toRawUTF8(), folders.settings.getFullPathName().toRawUTF8());
        result.outcome = ImportOutcome::replaceFailed;
        return result;
    }
    // The renames themselves are durable once the folder holding them is.
    fsyncPath (parent, O_DIRECTORY);
    if (hadSettings)
        removeTree (aside);
    return result;
}

ImportResult importLocalDataPackage (const LocalDataFolders& folders, const juce::File& package)
{
    StagedLocalData staged (folders, package);
    return staged.install();
}

bool deleteLocalDataFolder (const LocalDataFolders& folders)
{
    const ScopedSettingsLock settingsLock (settingsFolderLock());
    return folders.settings != juce::File() && removeTree (folders.settings);
}
