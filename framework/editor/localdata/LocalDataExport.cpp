#include "framework/editor/localdata/LocalDataExport.h"

#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/localdata/LocalDataZipWriter.h"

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
// Walks of a settings folder that other processes keep replacing, before the last is taken.
constexpr int maxWalks = 3;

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
    Walk (LocalDataZipWriter& writer, ExportResult& resultToFill) : zip (writer), result (resultToFill) {}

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
                result.danglingLinks.add (juce::String::fromUTF8 (path.c_str()));
            else if (errno == ELOOP)
                result.loopingLinks.add (juce::String::fromUTF8 (path.c_str()));
            else
                return stop (ExportOutcome::readFailed, path);
            return true;
        }
        if (! S_ISREG (info.st_mode) && ! S_ISDIR (info.st_mode))
        {
            result.otherKinds.add (juce::String::fromUTF8 (path.c_str()));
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
                result.loopingLinks.add (juce::String::fromUTF8 (path.c_str()));
                return true;
            }
            if (! counted (tally.addEntry (path.size(), depth + 1), path))
                return false;
            if (! zip.addFolder (path + "/", info.st_mode, info.st_mtime))
                return stop (ExportOutcome::writeFailed, {});
            if (isLink)
                result.followedLinks.add (juce::String::fromUTF8 (path.c_str()));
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
            result.otherKinds.add (juce::String::fromUTF8 (path.c_str()));
            return true;
        }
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
            result.followedLinks.add (juce::String::fromUTF8 (path.c_str()));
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
        result.entry = juce::String::fromUTF8 (path.c_str());
        return false;
    }

    LocalDataZipWriter& zip;
    ExportResult& result;
    LocalDataTally tally;
};
} // namespace

LocalDataExportHooks& localDataExportHooks()
{
    static LocalDataExportHooks hooks;
    return hooks;
}

ExportResult writeLocalDataPackage (const juce::File& settings, const juce::File& destination)
{
    // Private while it is written; opened to others at the end only as far as the folder is.
    const juce::TemporaryFile temporary (destination);
    Descriptor out (::open (temporary.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0)
        return ExportOutcome::writeFailed;

    ExportResult result;
    mode_t folderMode = 0700;
    for (int attempt = 1;; ++attempt)
    {
        // The settings folder as it is now, whatever takes its name while it is read (a link to
        // it is followed: the data is where it leads).
        Descriptor folder (::open (settings.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info;
        if (folder.fd < 0 || ::fstat (folder.fd, &info) != 0)
            return errno == ENOENT ? ExportResult (ExportOutcome::noLocalData) : ExportResult (ExportOutcome::readFailed);
        if (::ftruncate (out.fd, 0) != 0 || ::lseek (out.fd, 0, SEEK_SET) != 0)
            return ExportOutcome::writeFailed;

        result = ExportResult (ExportOutcome::exported);
        LocalDataZipWriter zip (out.fd);
        // The folder's own mode comes first, under a name earlier builds' imports pass over.
        if (! zip.addFolder ("./", info.st_mode, info.st_mtime))
            return ExportOutcome::writeFailed;
        Walk walk (zip, result);
        walk.ancestors.push_back ({ info.st_dev, info.st_ino });
        if (! walk.folder (folder.fd, {}, 0))
            return result; // the temporary file goes, and destination stays as it was
        if (! zip.finish())
            return ExportOutcome::writeFailed;
        folderMode = info.st_mode;

        // An import that put another folder in its place meanwhile may have been removing this
        // one while it was read: the package is of the folder that is there now.
        struct stat now;
        const bool replaced = ::stat (settings.getFullPathName().toRawUTF8(), &now) != 0 || now.st_dev != info.st_dev
                              || now.st_ino != info.st_ino;
        if (! replaced || attempt == maxWalks)
            break;
    }

    // The package is on the disk, with its mode, before it takes the place of an earlier one, and
    // its name is on the disk after.
    const int fd = std::exchange (out.fd, -1);
    const bool written = ::fchmod (fd, localDataPackageMode (folderMode)) == 0 && ::fsync (fd) == 0;
    if (::close (fd) != 0 || ! written
        || ::rename (temporary.getFile().getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        return ExportOutcome::writeFailed;
    Descriptor destinationFolder (
        ::open (destination.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (destinationFolder.fd < 0 || ::fsync (destinationFolder.fd) != 0)
        return ExportOutcome::writeFailed;
    return result;
}
