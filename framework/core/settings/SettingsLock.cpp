#include "framework/core/settings/SettingsLock.h"

#include "framework/core/settings/SettingsFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A lock file replaced while we waited for it (a local-data import swaps the whole folder) is
// opened again; more replacements than this in a row are not a settings folder in use.
constexpr int maxLockFileReopens = 16;

int openLockFile (const juce::String& path)
{
    auto fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC); // flock needs no write access
    return fd;
}
} // namespace

SettingsFolderLock::~SettingsFolderLock() { unlockFolder(); }

void SettingsFolderLock::enter() const noexcept
{
    inProcess.enter();
    if (depth++ == 0)
        lockFolder();
}

void SettingsFolderLock::exit() const noexcept
{
    if (--depth == 0)
        unlockFolder();
    inProcess.exit();
}

void SettingsFolderLock::lockFolder() const noexcept
{
    const auto folder = getMakerDataFolder ({});
    if (folder.isEmpty())
        return;
    const auto path = folder + "/" + settingsLockFileName;

    for (int attempt = 0; attempt < maxLockFileReopens; ++attempt)
    {
        // Made here, not assumed: instances starting together on a fresh home all reach this
        // before any of them has made the folder, and one that went on without the lock file
        // would share the folder with the others.
        if (! ensureMakerDataFolder())
            return;
        const auto candidate = openLockFile (path);
        if (candidate < 0)
        {
            if (errno == ENOENT)
                continue; // the folder went away meanwhile (a local-data import swaps it)
            return;
        }

        int locked;
        do
            locked = ::flock (candidate, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        if (locked != 0)
        {
            ::close (candidate);
            return;
        }

        // The lock counts only while the file we hold is the one the folder holds now: a waiter
        // on a file that was replaced meanwhile would share the folder with the next locker.
        struct stat held, named;
        if (::fstat (candidate, &held) == 0 && ::stat (path.toRawUTF8(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        {
            fd = candidate;
            return;
        }
        ::close (candidate);
    }
}

void SettingsFolderLock::unlockFolder() const noexcept
{
    if (fd < 0)
        return;
    ::flock (fd, LOCK_UN);
    ::close (fd);
    fd = -1;
}

SettingsFolderLock& settingsFolderLock()
{
    static SettingsFolderLock lock;
    return lock;
}
