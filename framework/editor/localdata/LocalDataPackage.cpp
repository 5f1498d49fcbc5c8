#include "framework/editor/localdata/LocalDataPackage.h"

#include "framework/core/settings/SettingsFolder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int exportBufferBytes = 16384;
constexpr int unpackBufferBytes = 65536;

/** Whether an entry's name stays inside the folder it is unpacked into. */
bool isSafeEntryName (const juce::String& name, const juce::File& folder)
{
    if (name.startsWithChar ('/') || name.containsChar (0))
        return false;
    for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
        if (part == "..")
            return false;
    return folder.getChildFile (name).isAChildOf (folder);
}

enum class Unpacked
{
    ok,
    failed,
    tooLarge
};

/** Unpacks one file entry, checking every byte was written. What it expands to is counted as it
    comes, against the room the package has left: a header may claim any size. */
Unpacked unpackEntry (juce::ZipFile& zip, int index, const juce::File& target, juce::int64& room)
{
    if (! target.getParentDirectory().createDirectory())
        return Unpacked::failed;
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return Unpacked::failed;
    target.deleteFile();
    juce::FileOutputStream out (target);
    if (out.failedToOpen())
        return Unpacked::failed;

    juce::HeapBlock<char> buffer (unpackBufferBytes);
    juce::int64 written = 0;
    for (;;)
    {
        const int n = in->read (buffer.get(), unpackBufferBytes);
        if (n <= 0)
            break;
        written += n;
        if (written > room)
            return Unpacked::tooLarge;
        if (! out.write (buffer.get(), (size_t) n))
            return Unpacked::failed;
    }
    room -= written;
    out.flush();
    return out.getStatus().wasOk() && written == zip.getEntry (index)->uncompressedSize ? Unpacked::ok : Unpacked::failed;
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

// A copy replaces only something of the same kind: what else lies in the way is left alone, and
// the copy fails.
bool copyRegularFile (const juce::File& from, const juce::File& to)
{
    const auto existing = kindAt (to);
    return (existing == 0 || existing == S_IFREG) && from.copyFileTo (to);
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
} // namespace

LocalDataFolders LocalDataFolders::forSettingsFolder (const juce::File& settingsFolder)
{
    if (settingsFolder == juce::File())
        return {};
    return { settingsFolder, settingsFolder.getSiblingFile (settingsFolder.getFileName() + ".temp"),
             settingsFolder.getSiblingFile (settingsFolder.getFileName() + ".old") };
}

LocalDataFolders LocalDataFolders::standard() { return forSettingsFolder (juce::File (getMakerDataFolder ({}))); }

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
    if (folders.settings == juce::File() || ! folders.settings.getChildFile (localDataMarkerName).exists())
        return ExportOutcome::noLocalData;

    juce::ZipFile::Builder builder;
    for (const auto& file : folders.settings.findChildFiles (juce::File::findFiles, true, "*",
                                                             juce::File::FollowSymlinks::noCycles))
    {
        const auto storedName = file.getRelativePathFrom (folders.settings).replaceCharacter ('\\', '/');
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

    removeTree (folders.staging);
    return written ? ExportOutcome::exported : ExportOutcome::writeFailed;
}

ImportOutcome importLocalDataPackage (const LocalDataFolders& folders, const juce::File& package)
{
    // Without an application-data folder there is no place for the local data.
    if (folders.settings == juce::File())
        return ImportOutcome::replaceFailed;

    struct stat packageInfo;
    if (::stat (package.getFullPathName().toRawUTF8(), &packageInfo) != 0 || ! S_ISREG (packageInfo.st_mode))
        return ImportOutcome::invalidPackage;

    // The package is opened before the staging folder is emptied, so a package chosen from inside
    // it is still read whole.
    auto stream = std::make_unique<juce::FileInputStream> (package);
    if (stream->failedToOpen())
        return ImportOutcome::invalidPackage;
    auto zip = std::make_unique<juce::ZipFile> (stream.release(), true);

    auto outcome = [&]() {
        if (! removeTree (folders.staging) || ! folders.staging.createDirectory())
            return ImportOutcome::unzipFailed;

        for (int i = 0; i < zip->getNumEntries(); ++i)
        {
            const auto* entry = zip->getEntry (i);
            const auto name = entry->filename.replaceCharacter ('\\', '/');
            if (entry->isSymbolicLink || (name.isNotEmpty() && ! isSafeEntryName (name, folders.staging)))
                return ImportOutcome::unsafePackage;
        }

        juce::int64 room = maxLocalDataBytes;
        for (int i = 0; i < zip->getNumEntries(); ++i)
        {
            const auto name = zip->getEntry (i)->filename.replaceCharacter ('\\', '/');
            if (name.isEmpty())
                continue;
            const auto target = folders.staging.getChildFile (name);
            const auto unpacked = name.endsWithChar ('/') ? (target.createDirectory().wasOk() ? Unpacked::ok : Unpacked::failed)
                                                          : unpackEntry (*zip, i, target, room);
            if (unpacked == Unpacked::tooLarge)
                return ImportOutcome::tooLarge;
            if (unpacked != Unpacked::ok)
                return ImportOutcome::unzipFailed;
        }

        struct stat info;
        const auto marker = folders.staging.getChildFile (localDataMarkerName);
        if (::lstat (marker.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return ImportOutcome::invalidPackage;

        if (folders.settings.isDirectory() && ! copyFolderContentsWithoutFollowingLinks (folders.settings, folders.backup))
            return ImportOutcome::backupFailed;

        // The staged folder takes the settings folder's place by renaming, so the settings folder is
        // either the old one or the new one, never half of each.
        const auto aside = folders.settings.getSiblingFile (folders.settings.getFileName() + ".replaced")
                                    .getNonexistentSibling (false);
        const bool hadSettings = ::lstat (folders.settings.getFullPathName().toRawUTF8(), &info) == 0;
        if (hadSettings && std::rename (folders.settings.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
            return ImportOutcome::replaceFailed;
        if (std::rename (folders.staging.getFullPathName().toRawUTF8(), folders.settings.getFullPathName().toRawUTF8()) != 0)
        {
            if (hadSettings)
                std::rename (aside.getFullPathName().toRawUTF8(), folders.settings.getFullPathName().toRawUTF8());
            return ImportOutcome::replaceFailed;
        }
        if (hadSettings)
            removeTree (aside);
        return ImportOutcome::imported;
    }();

    zip.reset();
    removeTree (folders.staging);
    return outcome;
}

bool deleteLocalDataFolder (const LocalDataFolders& folders)
{
    return folders.settings != juce::File() && removeTree (folders.settings);
}
