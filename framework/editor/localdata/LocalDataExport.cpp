#include "framework/editor/localdata/LocalDataExport.h"

#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/localdata/LocalDataZipWriter.h"
#include "framework/files/HeldFiles.h"
#include "framework/text/TextOfBytes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// Walks of a settings folder that other processes keep replacing, before the export gives up
// with nothing written.
constexpr int maxWalks = 3;

/** The group's and others' reading of what a file or folder of mode lets them read: a folder
    they may read but not enter shows them nothing. */
mode_t readingOf (mode_t mode, bool isFolder)
{
    const auto reading = mode & (mode_t) (S_IRGRP | S_IROTH);
    return isFolder ? reading & (mode_t) ((mode & (S_IXGRP | S_IXOTH)) << 2) : reading;
}

ExportOutcome outcomeOf (LocalDataCap cap)
{
    switch (cap)
    {
        case LocalDataCap::tooManyEntries: return ExportOutcome::tooManyEntries;
        case LocalDataCap::tooDeep: return ExportOutcome::tooDeep;
        case LocalDataCap::pathTooLong: return ExportOutcome::pathTooLong;
        case LocalDataCap::tooLarge: return ExportOutcome::tooLarge;
        case LocalDataCap::none: break;
    }
    return ExportOutcome::exported;
}

/** The walk of the settings folder into the package. Each step returns false when the export
    stops, with result saying why. */
class Walk
{
public:
    Walk (LocalDataZipWriter& writer, ExportResult& resultToFill, const struct stat& package)
        : zip (writer), result (resultToFill), packageDevice (package.st_dev), packageInode (package.st_ino)
    {
    }

    bool folder (int fd, const std::string& prefix, int depth)
    {
        if (const auto& hook = localDataExportHooks().atFolder)
            hook (prefix);
        std::vector<std::string> names;
        if (! namesInFolder (fd, names))
            return stop (ExportOutcome::readFailed, prefix.empty() ? std::string (".") : prefix);
        for (const auto& name : names)
            if (! entry (fd, prefix, name, depth))
                return false;
        return true;
    }

    std::vector<std::pair<dev_t, ino_t>> ancestors; ///< the folders walked into now, to tell a loop
    /** The group's and others' reading that every entry walked and every folder above it give:
        what the package may give them. */
    mode_t readable = S_IRGRP | S_IROTH;

private:
    bool entry (int parent, const std::string& prefix, const std::string& name, int depth)
    {
        const auto path = prefix + name;
        // The settings lock's file holds no data.
        if (prefix.empty() && name == settingsLockFileName)
            return true;
        if (! isHeldName (name.c_str()))
        {
            result.changedNames.add (shownName (path.c_str()));
            return true;
        }

        struct stat info;
        if (::fstatat (parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || stop (ExportOutcome::readFailed, path); // gone since it was listed: not there
        const bool isLink = S_ISLNK (info.st_mode);
        if (isLink && ::fstatat (parent, name.c_str(), &info, 0) != 0)
        {
            if (errno == ENOENT || errno == ENOTDIR)
                result.danglingLinks.add (textOfBytes (path.data(), path.size()));
            else if (errno == ELOOP)
                result.loopingLinks.add (textOfBytes (path.data(), path.size()));
            else
                return stop (ExportOutcome::readFailed, path);
            return true;
        }
        if (! S_ISREG (info.st_mode) && ! S_ISDIR (info.st_mode))
        {
            result.otherKinds.add (textOfBytes (path.data(), path.size()));
            return true;
        }

        // A link is followed here only: what is opened is then what was looked at, or refused.
        const int follow = isLink ? 0 : O_NOFOLLOW;
        if (S_ISDIR (info.st_mode))
        {
            Descriptor fd (::openat (parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | follow));
            if (fd.fd < 0)
                return errno == ENOENT || stop (ExportOutcome::readFailed, path);
            if (::fstat (fd.fd, &info) != 0)
                return stop (ExportOutcome::readFailed, path);
            const std::pair<dev_t, ino_t> identity { info.st_dev, info.st_ino };
            if (std::find (ancestors.begin(), ancestors.end(), identity) != ancestors.end())
            {
                result.loopingLinks.add (textOfBytes (path.data(), path.size()));
                return true;
            }
            if (! counted (tally.addEntry (path.size(), depth + 1), path))
                return false;
            if (! zip.addFolder (path + "/", info.st_mode, info.st_mtime))
                return stop (ExportOutcome::writeFailed, {});
            readable &= readingOf (info.st_mode, true);
            if (isLink)
                result.followedLinks.add (textOfBytes (path.data(), path.size()));
            ancestors.push_back (identity);
            const bool walked = folder (fd.fd, path + "/", depth + 1);
            ancestors.pop_back();
            return walked;
        }

        // A pipe put in a regular file's place meanwhile must not keep the export waiting.
        Descriptor fd (::openat (parent, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | follow));
        if (fd.fd < 0)
            return errno == ENOENT || stop (ExportOutcome::readFailed, path);
        if (::fstat (fd.fd, &info) != 0)
            return stop (ExportOutcome::readFailed, path);
        if (! S_ISREG (info.st_mode))
        {
            result.otherKinds.add (textOfBytes (path.data(), path.size()));
            return true;
        }
        // The package itself, written into the settings folder.
        if (info.st_dev == packageDevice && info.st_ino == packageInode)
            return true;
        readable &= readingOf (info.st_mode, false);
        if (! counted (tally.addEntry (path.size(), depth), path) || ! counted (tally.addBytes (info.st_size), path))
            return false;
        juce::int64 size = 0;
        switch (zip.addFile (path, info.st_mode, info.st_mtime, fd.fd, tally.bytesLeft() + info.st_size, size))
        {
            case LocalDataZipWriter::Added::ok: break;
            case LocalDataZipWriter::Added::tooLarge: return stop (ExportOutcome::tooLarge, {});
            case LocalDataZipWriter::Added::readFailed: return stop (ExportOutcome::readFailed, path);
            case LocalDataZipWriter::Added::writeFailed: return stop (ExportOutcome::writeFailed, {});
        }
        // The size it had when it was read, not when it was looked at.
        tally.addBytes (size - info.st_size);
        if (isLink)
            result.followedLinks.add (textOfBytes (path.data(), path.size()));
        return true;
    }

    bool counted (LocalDataCap cap, const std::string& path)
    {
        if (cap == LocalDataCap::none)
            return true;
        return stop (outcomeOf (cap), cap == LocalDataCap::tooDeep || cap == LocalDataCap::pathTooLong ? path : std::string());
    }

    bool stop (ExportOutcome outcome, const std::string& path)
    {
        result.outcome = outcome;
        result.entry = textOfBytes (path.data(), path.size());
        return false;
    }

    LocalDataZipWriter& zip;
    ExportResult& result;
    LocalDataTally tally;
    const dev_t packageDevice;
    const ino_t packageInode;
};
} // namespace

LocalDataExportHooks& localDataExportHooks()
{
    static LocalDataExportHooks hooks;
    return hooks;
}

namespace
{
/** Whether destination may take a package: missing, a regular file or a link (which the package
    replaces, never what it leads to). A device, pipe, socket or folder there is something else
    the user has, never replaced by a file. */
bool mayTakePackage (const juce::File& destination)
{
    struct stat info;
    if (::lstat (destination.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG (info.st_mode) || S_ISLNK (info.st_mode);
}
} // namespace

ExportResult writeLocalDataPackage (const juce::File& settings, const juce::File& destination)
{
    if (! mayTakePackage (destination))
        return ExportOutcome::writeFailed;
    // Private from its making; written under a name a killed export's leftover is known by, and
    // which the next export there removes while nobody holds it.
    {
        const auto [folderPath, name] = splitAtLastSlash (pathBytes (destination));
        const Descriptor folder (::open (folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.fd >= 0)
            removeStaleTemporaryFilesAt (folder.fd, name);
    }
    juce::String temporary;
    Descriptor out (createHeldTemporaryFile (destination, temporary, 0600));
    struct stat package;
    if (out.fd < 0 || ::fstat (out.fd, &package) != 0)
        return ExportOutcome::writeFailed;
    const auto fail = [&temporary] (ExportResult result) {
        ::unlink (temporary.toRawUTF8());
        return result;
    };

    ExportResult result;
    mode_t readable = 0;
    for (int attempt = 1;; ++attempt)
    {
        // The settings folder as it is now, whatever takes its name while it is read (a link to
        // it is followed: the data is where it leads).
        Descriptor folder (::open (settings.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info;
        if (folder.fd < 0 || ::fstat (folder.fd, &info) != 0)
            return fail (errno == ENOENT ? ExportResult (ExportOutcome::noLocalData) : ExportResult (ExportOutcome::readFailed));
        if (::ftruncate (out.fd, 0) != 0 || ::lseek (out.fd, 0, SEEK_SET) != 0)
            return fail (ExportOutcome::writeFailed);

        result = ExportResult (ExportOutcome::exported);
        LocalDataZipWriter zip (out.fd);
        // The folder's own mode comes first, under a name earlier builds' imports pass over.
        if (! zip.addFolder ("./", info.st_mode, info.st_mtime))
            return fail (ExportOutcome::writeFailed);
        Walk walk (zip, result, package);
        walk.ancestors.push_back ({ info.st_dev, info.st_ino });
        if (! walk.folder (folder.fd, {}, 0))
            return fail (result); // destination stays as it was
        if (! zip.finish())
            return fail (ExportOutcome::writeFailed);
        readable = walk.readable & readingOf (info.st_mode, true);

        // An import that put another folder in its place meanwhile may have been removing this
        // one while it was read: the package is of the folder that is there now, and one that
        // never stays put long enough to be read whole is not exported at all.
        struct stat now;
        const bool replaced = ::stat (settings.getFullPathName().toRawUTF8(), &now) != 0 || now.st_dev != info.st_dev
                              || now.st_ino != info.st_ino;
        if (! replaced)
            break;
        if (attempt == maxWalks)
            return fail (ExportOutcome::busy);
    }

    // A package put where one was is no more open than that one.
    struct stat existing;
    if (::stat (destination.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode))
        readable &= readingOf (existing.st_mode, false);

    // The package is on the disk, with its mode, before it takes the place of an earlier one, and
    // its name is on the disk after.
    const bool written = setModeOf (out.fd, localDataPackageMode (readable), true);
    if (! written || ! mayTakePackage (destination) || ::rename (temporary.toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        return fail (ExportOutcome::writeFailed);
    if (! out.close() || ! syncFolder (destination.getParentDirectory()))
        return ExportOutcome::writeFailed;
    return result;
}
