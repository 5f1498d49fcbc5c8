#include "framework/editor/localdata/LocalDataPackage.h"

#include "framework/editor/localdata/LocalDataInstall.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/help/UserHelpFile.h"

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
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
constexpr int exportBufferBytes = 16384;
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

/** An entry's name as the path it unpacks to, with its folder depth. */
struct EntryPath
{
    juce::String path; ///< "/" between names, without empty or "." parts
    int folderLevels = 0;
    bool isFolder = false;
};

/** The entry's path, or false when its name leads outside the folder it is unpacked into: an
    absolute name, a ".." part, or one the file class would take from elsewhere ("~"). */
bool entryPathOf (const juce::String& entryName, const juce::File& folder, EntryPath& out)
{
    const auto name = entryName.replaceCharacter ('\\', '/');
    if (name.startsWithChar ('/') || name.containsChar (0))
        return false;

    juce::StringArray parts;
    for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
    {
        if (part == "..")
            return false;
        if (part.isNotEmpty() && part != ".")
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
    any size. Nothing is synced here: the import makes everything durable at once at its end. */
Unpacked unpackEntry (juce::ZipFile& zip, int index, const juce::File& target, juce::int64& room, std::vector<juce::File>& written)
{
    if (! createFolderTree (target.getParentDirectory(), &written))
        return Unpacked::failed;
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return Unpacked::failed;

    // Created, never replaced: a file that is there already came from an earlier entry, under
    // this name or one the file system takes for the same (another case, another Unicode form).
    Descriptor out (::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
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
    return out.close() && size == zip.getEntry (index)->uncompressedSize ? Unpacked::ok : Unpacked::failed;
}

/** Makes a folder entry; one that is there already is fine (an earlier entry's file made it). */
Unpacked unpackFolder (const juce::File& target, std::vector<juce::File>& written)
{
    if (! createFolderTree (target.getParentDirectory(), &written))
        return Unpacked::failed;
    if (::mkdir (target.getFullPathName().toRawUTF8(), 0777) == 0)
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

/** Unpacks the package's entries into a staging folder it makes and holds (hold), checks them and
    makes them durable; nothing of the user's is touched. Every name is looked at before anything
    is written. */
ImportResult unpackIntoStaging (juce::ZipFile& zip, const juce::File& staging, int& hold)
{
    const auto refused = [] (ImportOutcome outcome, const juce::String& entry = {}) { return ImportResult { outcome, entry, {} }; };

    if (zip.getNumEntries() > maxLocalDataEntries)
        return refused (ImportOutcome::tooManyEntries);

    std::vector<EntryPath> paths ((size_t) zip.getNumEntries());
    std::unordered_set<juce::String> seen;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        auto& path = paths[(size_t) i];
        if (entry->isSymbolicLink || ! entryPathOf (entry->filename, staging, path))
            return refused (ImportOutcome::unsafePackage);
        if (path.folderLevels > maxLocalDataDepth)
            return refused (ImportOutcome::tooDeep);
        if (path.path.isNotEmpty() && ! seen.insert (path.path).second)
            return refused (ImportOutcome::duplicateEntry, path.path);
    }

    hold = makeHeldFolder (staging);
    if (hold < 0)
        return refused (ImportOutcome::unzipFailed);

    ImportResult result { ImportOutcome::imported, {}, {} };
    std::vector<juce::File> written;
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
        switch (path.isFolder ? unpackFolder (target, written) : unpackEntry (zip, i, target, room, written))
        {
            case Unpacked::ok: break;
            case Unpacked::tooLarge: return refused (ImportOutcome::tooLarge);
            case Unpacked::exists: return refused (ImportOutcome::duplicateEntry, path.path);
            case Unpacked::failed: return refused (ImportOutcome::unzipFailed);
        }
        // Installed all the same: it is what the exported folder held, and its reader keeps it
        // aside (a settings file) or reports it (a help file) when it first reads it.
        if (! path.isFolder && ! holdsWhatItsNameSays (target, localDataFileKind (path.path)))
            result.damaged.add (path.path);
    }

    struct stat info;
    const auto marker = staging.getChildFile (localDataMarkerName);
    if (::lstat (marker.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return refused (ImportOutcome::invalidPackage);

    written.push_back (staging);
    if (! syncWritten (std::move (written)))
        return refused (ImportOutcome::unzipFailed);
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

ExportOutcome exportLocalDataPackage (const LocalDataFolders& folders, const juce::File& destination)
{
    if (folders.settings == juce::File() || ! folders.settings.getChildFile (localDataMarkerName).exists())
        return ExportOutcome::noLocalData;

    juce::ZipFile::Builder builder;
    for (const auto& file : folders.settings.findChildFiles (juce::File::findFiles, true, "*",
                                                             juce::File::FollowSymlinks::noCycles))
    {
        const auto storedName = file.getRelativePathFrom (folders.settings).replaceCharacter ('\\', '/');
        if (storedName == settingsLockFileName)
            continue; // the lock holds no data
        // A linked file goes in with its contents: the package holds data, never links.
        if (file.isSymbolicLink())
            builder.addEntry (new juce::FileInputStream (file), 0, storedName, file.getLastModificationTime());
        else
            builder.addFile (file, 0, storedName);
    }

    bool written = false;
    {
        juce::TemporaryFile temporary (destination);
        {
            juce::FileOutputStream out (temporary.getFile(), exportBufferBytes);
            written = ! out.failedToOpen() && builder.writeToStream (out, nullptr);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
        written = written && temporary.overwriteTargetFileWithTemporary();
    }

    // Leftovers of killed imports are dealt with without the settings lock, but for the brief
    // renames of earlier builds' unmarked ones.
    removeAbandonedStagingFolders (folders, true);
    return written ? ExportOutcome::exported : ExportOutcome::writeFailed;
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

ImportResult importLocalDataPackage (const LocalDataFolders& folders, const juce::File& package)
{
    StagedLocalData staged (folders, package);
    return staged.install();
}

