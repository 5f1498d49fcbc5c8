#include "framework/core/settings/SettingsLock.h"

#include "framework/core/settings/SettingsFolder.h"
#include "framework/files/PathBytes.h"
#include "framework/files/PathWalk.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A lock file replaced while we waited for it (a local-data import swaps the whole folder) is
// opened again; more replacements than this in a row are not a settings folder in use.
constexpr int maxLockFileReopens = 16;
// Between looks at a lock held elsewhere by a waiter that may be asked to stop.
constexpr int pollIntervalMs = 10;

void pauseBeforeLookingAgain() { std::this_thread::sleep_for (std::chrono::milliseconds (pollIntervalMs)); }

// Set when a wait gave up, cleared when the lock file is next taken: while the same hold goes
// on, every later hold gives up at once rather than waiting the whole limit again.
std::atomic<bool> gaveUpWaiting { false };

std::atomic<SettingsLockWaitReporter> waitReporter { nullptr };
std::atomic<void*> waitReporterContext { nullptr };

/** Opens the lock file without waiting (a pipe at its name would keep every writer waiting) and
    without following a link at its name, the links on its path followed by the rule of a written
    file (openRegularFileOnPath); -1 with kind saying what stands there (0: nothing), refused the
    link on the way that was not followed, if one was not. */
int openLockFile (const juce::String& path, mode_t& kind, RefusedLink& refused)
{
    auto fd = openRegularFileOnPath (pathBytes (juce::File (path)), O_RDWR | O_CREAT, kind, refused, 0644);
    if (fd < 0 && kind == S_IFREG)
        fd = openRegularFileOnPath (pathBytes (juce::File (path)), O_RDONLY, kind, refused); // flock needs no write access
    return fd;
}
} // namespace

juce::String lockFileFault (mode_t kind, int error, const juce::File& file)
{
    struct stat link;
    const FolderOnPath at (pathBytes (file), false);
    if (kind == S_IFLNK && file != juce::File() && at.fd >= 0 && ::fstatat (at.fd, at.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK (link.st_mode))
        return "is a link that belongs to user " + juce::String ((juce::int64) link.st_uid)
             + ", not a regular file: a lock is never taken through a link";
    if (kind != 0 && kind != S_IFREG)
        return juce::String ("is ") + kindName (kind) + ", not a regular file";
    return "could not be opened (" + juce::String (std::strerror (error)) + ")";
}

void setSettingsLockWaitReporter (SettingsLockWaitReporter reporter, void* context)
{
    waitReporterContext = context;
    waitReporter = reporter;
}

SettingsFolderLock::~SettingsFolderLock() { unlockFolder(); }

void SettingsFolderLock::enter() const noexcept
{
    inProcess.enter();
    if (depth++ == 0)
        lockFolder();
}

bool SettingsFolderLock::enterUnless (const std::function<bool()>& stop) const
{
    while (! inProcess.tryEnter())
    {
        if (stop())
            return false;
        pauseBeforeLookingAgain();
    }
    if (depth == 0 && ! lockFolder (&stop))
    {
        inProcess.exit();
        return false;
    }
    ++depth;
    return true;
}

void SettingsFolderLock::exit() const noexcept
{
    if (--depth == 0)
    {
        unlockFolder();
        refusedLockFile = false;
    }
    inProcess.exit();
}

bool SettingsFolderLock::lockFolder (const std::function<bool()>* stop) const
{
    const auto folder = getMakerDataFolder ({});
    if (folder.isEmpty())
        return true;
    const auto path = folder + "/" + settingsLockFileName;
    refusedLockFile = false;

    for (int attempt = 0; attempt < maxLockFileReopens; ++attempt)
    {
        // Made here, not assumed: instances starting together on a fresh home all reach this
        // before any of them has made the folder, and one that went on without the lock file
        // would share the folder with the others.
        if (! ensureMakerDataFolder())
            return true;
        mode_t kind = 0;
        RefusedLink refused;
        const auto candidate = openLockFile (path, kind, refused);
        if (candidate < 0)
        {
            // Something at the name that cannot be locked (a pipe, a folder, a link, a file of
            // mode 0000), or a link on the way that is not followed, holds no other process off:
            // nothing is written under it.
            if (kind != 0 || refused.isRefused())
            {
                refusal = refused.isRefused() ? "is reached through " + refusedLinkText (refused) : lockFileFault (kind, errno, juce::File (path));
                refusedLockFile = true;
                keepLockRefusalNotice (juce::File (path), refusal);
                return true;
            }
            if (errno == ENOENT)
                continue; // the folder went away meanwhile (a local-data import swaps it)
            return true;
        }

        // Looked at again and again rather than waited on, so that a wait is told once it is
        // long, and ends at its limit.
        int locked;
        const auto started = std::chrono::steady_clock::now();
        bool told = false;
        for (;;)
        {
            locked = ::flock (candidate, LOCK_EX | LOCK_NB);
            if (locked == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                break;
            if (stop != nullptr && (*stop)())
            {
                ::close (candidate);
                return false;
            }
            const auto waited = std::chrono::steady_clock::now() - started;
            const auto reporter = waitReporter.load();
            if (! told && waited >= std::chrono::milliseconds (settingsLockWaitToldAfterMs))
            {
                told = true;
                if (reporter != nullptr)
                    reporter (waitReporterContext.load(), path.toRawUTF8(), 0);
            }
            if (waited >= std::chrono::seconds (settingsLockWaitLimitSeconds) || gaveUpWaiting)
            {
                gaveUpWaiting = true;
                ::close (candidate);
                refusal = "was held by another process for more than " + juce::String (settingsLockWaitLimitSeconds) + " seconds";
                refusedLockFile = true;
                if (reporter != nullptr)
                    reporter (waitReporterContext.load(), path.toRawUTF8(), settingsLockWaitLimitSeconds);
                else
                    keepLockRefusalNotice (juce::File (path), refusal);
                return true;
            }
            pauseBeforeLookingAgain();
        }
        if (locked != 0)
        {
            ::close (candidate);
            return true;
        }

        // The lock counts only while the file we hold is the one the folder holds now: a waiter
        // on a file that was replaced meanwhile would share the folder with the next locker.
        struct stat held, named;
        if (::fstat (candidate, &held) == 0 && ::stat (path.toRawUTF8(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        {
            fd = candidate;
            gaveUpWaiting = false;
            return true;
        }
        ::close (candidate);
    }
    return true;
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
