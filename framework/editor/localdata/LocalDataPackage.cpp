#include "framework/editor/localdata/LocalDataPackage.h"

#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/help/UserHelpFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace
{
constexpr int exportBufferBytes = 16384;
constexpr int copyBufferBytes = 65536;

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
    return out.path.isEmpty() || folder.getChildFile (out.path).isAChildOf (folder);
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
Unpacked unpackEntry (juce::ZipFile& zip, int index, const juce::File& target, juce::int64& room)
{
    if (! target.getParentDirectory().createDirectory())
        return Unpacked::failed;
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return Unpacked::failed;

    // Created, never replaced: a file that is there already came from an earlier entry, under
    // this name or one the file system takes for the same (another case, another Unicode form).
    Descriptor out (::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.fd < 0)
        return errno == EEXIST ? Unpacked::exists : Unpacked::failed;

    juce::HeapBlock<char> buffer (copyBufferBytes);
    juce::int64 written = 0;
    for (;;)
    {
        const int n = in->read (buffer.get(), copyBufferBytes);
        if (n <= 0)
            break;
        written += n;
        if (written > room)
            return Unpacked::tooLarge;
        if (! writeAll (out.fd, buffer.get(), (size_t) n))
            return Unpacked::failed;
    }
    room -= written;
    return out.close() && written == zip.getEntry (index)->uncompressedSize ? Unpacked::ok : Unpacked::failed;
}

/** Makes a folder entry; one that is there already is fine (an earlier entry's file made it). */
Unpacked unpackFolder (const juce::File& target)
{
    if (! target.getParentDirectory().createDirectory())
        return Unpacked::failed;
    if (::mkdir (target.getFullPathName().toRawUTF8(), 0777) == 0)
        return Unpacked::ok;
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

/** Makes the files and folders below folder durable, all in one pass at the end of the writing:
    a sync of each file as it was written costs a journal commit each, milliseconds a file. On
    Linux one syncfs writes out the whole file system the folder lies on; elsewhere every file
    and folder is synced once. */
bool syncTree (const juce::File& folder)
{
   #if JUCE_LINUX
    Descriptor fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.fd >= 0 && ::syncfs (fd.fd) == 0;
   #else
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        if (! f.isSymbolicLink() && ! fsyncPath (f, 0))
            return false;
    return fsyncPath (folder, 0);
   #endif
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

/** Unpacks the package's entries into folders.staging and checks them; nothing of the user's is
    touched. Every name is looked at before anything is written. */
ImportResult unpackIntoStaging (juce::ZipFile& zip, const juce::File& staging)
{
    const auto refused = [] (ImportOutcome outcome, const juce::String& entry = {}) { return ImportResult { outcome, entry }; };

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

    if (! removeTree (staging) || ! staging.createDirectory())
        return refused (ImportOutcome::unzipFailed);

    juce::int64 room = maxLocalDataBytes;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& path = paths[(size_t) i];
        if (path.path.isEmpty())
            continue;
        const auto target = staging.getChildFile (path.path);
        switch (path.isFolder ? unpackFolder (target) : unpackEntry (zip, i, target, room))
        {
            case Unpacked::ok: break;
            case Unpacked::tooLarge: return refused (ImportOutcome::tooLarge);
            case Unpacked::exists: return refused (ImportOutcome::duplicateEntry, path.path);
            case Unpacked::failed: return refused (ImportOutcome::unzipFailed);
        }
        if (! path.isFolder && ! holdsWhatItsNameSays (target, localDataFileKind (path.path)))
            return refused (ImportOutcome::damagedEntry, path.path);
    }

    struct stat info;
    const auto marker = staging.getChildFile (localDataMarkerName);
    if (::lstat (marker.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return refused (ImportOutcome::invalidPackage);
    return { ImportOutcome::imported, {} };
}
} // namespace

LocalDataFolders LocalDataFolders::forSettingsFolder (const juce::File& settingsFolder)
{
    if (settingsFolder == juce::File())
        return {};
    // The staging folder carries the id of the process whose import fills it, so that one left
    // behind by an import that was killed is known for whose it is.
    return { settingsFolder,
             settingsFolder.getSiblingFile (settingsFolder.getFileName() + stagingSuffix + "-" + juce::String ((int) ::getpid())),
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

void removeAbandonedStagingFolders (const LocalDataFolders& folders)
{
    if (folders.settings == juce::File())
        return;
    const auto parent = folders.settings.getParentDirectory();
    const auto unmarked = folders.settings.getFileName() + stagingSuffix;

    std::vector<juce::File> abandoned;
    {
        std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (parent.getFullPathName().toRawUTF8()), ::closedir);
        if (dir == nullptr)
            return;
        while (auto* entry = ::readdir (dir.get()))
        {
            const auto name = juce::String::fromUTF8 (entry->d_name);
            // The unmarked name of earlier builds, which emptied it at every import and export
            // under the settings lock, as this code does.
            if (name == unmarked)
            {
                abandoned.push_back (parent.getChildFile (name));
                continue;
            }
            if (! name.startsWith (unmarked + "-"))
                continue;
            // Only the names this code writes: a pid in plain decimal. Anything else is not ours.
            const auto digits = name.substring (unmarked.length() + 1);
            const auto pid = (pid_t) digits.getIntValue();
            if (digits.length() > 9 || pid <= 0 || juce::String ((int) pid) != digits)
                continue;
            if (pid == ::getpid() || ! processRuns (pid))
                abandoned.push_back (parent.getChildFile (name));
        }
    }
    for (const auto& folder : abandoned)
        removeTree (folder);
}

bool copyFolderContentsWithoutFollowingLinks (const juce::File& from, const juce::File& to)
{
    const auto existing = kindAt (to);
    if ((existing != 0 && existing != S_IFDIR) || ! to.createDirectory())
        return false;

    std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (from.getFullPathName().toRawUTF8()), ::closedir);
    if (dir == nullptr)
        return false;

    errno = 0;
    while (auto* entry = ::readdir (dir.get()))
    {
        const juce::String name = juce::String::fromUTF8 (entry->d_name);
        if (name == "." || name == "..")
            continue;
        const auto source = from.getChildFile (name);
        const auto target = to.getChildFile (name);
        struct stat info;
        if (::lstat (source.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        const bool copied = S_ISLNK (info.st_mode)  ? copyLink (source, target)
                            : S_ISDIR (info.st_mode) ? copyFolderContentsWithoutFollowingLinks (source, target)
                            : S_ISREG (info.st_mode) ? copyRegularFile (source, target)
                                                     : true; // sockets and pipes are not data
        if (! copied)
            return false;
        errno = 0;
    }
    return errno == 0;
}

ExportOutcome exportLocalDataPackage (const LocalDataFolders& folders, const juce::File& destination)
{
    // No instance rewrites a settings file while it is packed (files are read when the package
    // is written, below).
    const ScopedSettingsLock settingsLock (settingsFolderLock());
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

    removeAbandonedStagingFolders (folders);
    return written ? ExportOutcome::exported : ExportOutcome::writeFailed;
}

ImportResult importLocalDataPackage (const LocalDataFolders& folders, const juce::File& package)
{
    // Without an application-data folder there is no place for the local data.
    if (folders.settings == juce::File())
        return { ImportOutcome::replaceFailed, {} };

    struct stat packageInfo;
    if (::stat (package.getFullPathName().toRawUTF8(), &packageInfo) != 0 || ! S_ISREG (packageInfo.st_mode))
        return { ImportOutcome::invalidPackage, {} };
    // Opening a zip file reads its whole directory, which may claim to be anything up to the file.
    if (packageInfo.st_size > maxLocalDataPackageBytes)
        return { ImportOutcome::fileTooLarge, {} };

    // Every instance's settings writes wait while the folder is replaced, and one waiting on the
    // old folder's lock file takes the new folder's once it gets its turn (SettingsFolderLock).
    const ScopedSettingsLock settingsLock (settingsFolderLock());

    // The package is opened before staging folders are removed, so a package chosen from inside
    // one is still read whole.
    auto stream = std::make_unique<juce::FileInputStream> (package);
    removeAbandonedStagingFolders (folders);
    if (stream->failedToOpen())
        return { ImportOutcome::invalidPackage, {} };
    auto zip = std::make_unique<juce::ZipFile> (stream.release(), true);

    auto result = unpackIntoStaging (*zip, folders.staging);
    zip.reset();

    if (result.outcome == ImportOutcome::imported)
    {
        result.outcome = [&folders]() {
            const bool hadSettings = kindAt (folders.settings) != 0;
            if (folders.settings.isDirectory() && ! copyFolderContentsWithoutFollowingLinks (folders.settings, folders.backup))
                return ImportOutcome::backupFailed;

            // Nothing written so far has been synced: it all is now, once, before the swap, so an
            // import cut short leaves the old folder and a finished one leaves the new one whole.
            if (! syncTree (folders.staging) || (folders.backup.isDirectory() && ! syncTree (folders.backup)))
                return ImportOutcome::replaceFailed;

            // The staged folder takes the settings folder's place by renaming, so the settings
            // folder is either the old one or the new one, never half of each. Where the system
            // can exchange the two in one step, a kill can fall between no two renames either:
            // the staging folder then holds the old one and goes with it.
           #if JUCE_LINUX
            if (hadSettings && folders.settings.isDirectory() && ! folders.settings.isSymbolicLink()
                && ::renameat2 (AT_FDCWD, folders.staging.getFullPathName().toRawUTF8(), AT_FDCWD,
                                folders.settings.getFullPathName().toRawUTF8(), RENAME_EXCHANGE) == 0)
            {
                fsyncPath (folders.settings.getParentDirectory(), O_DIRECTORY);
                return ImportOutcome::imported;
            }
           #endif
            const auto aside = folders.settings.getSiblingFile (folders.settings.getFileName() + ".replaced")
                                        .getNonexistentSibling (false);
            if (hadSettings && std::rename (folders.settings.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
                return ImportOutcome::replaceFailed;
            if (std::rename (folders.staging.getFullPathName().toRawUTF8(), folders.settings.getFullPathName().toRawUTF8()) != 0)
            {
                if (hadSettings)
                    std::rename (aside.getFullPathName().toRawUTF8(), folders.settings.getFullPathName().toRawUTF8());
                return ImportOutcome::replaceFailed;
            }
            // The renames themselves are durable once the folder holding them is.
            fsyncPath (folders.settings.getParentDirectory(), O_DIRECTORY);
            if (hadSettings)
                removeTree (aside);
            return ImportOutcome::imported;
        }();
    }

    removeTree (folders.staging);
    return result;
}

bool deleteLocalDataFolder (const LocalDataFolders& folders)
{
    const ScopedSettingsLock settingsLock (settingsFolderLock());
    return folders.settings != juce::File() && removeTree (folders.settings);
}
