/*
 * Thin wrappers over the system's calls on a descriptor (fstat, pread, write and pwrite,
 * ftruncate, fsync, flock, access), each retried after EINTR. writeEvery is the one write loop
 * that writeAll, writeAllAt and rewriteHeld share. The looks by path first open the entry through
 * PathWalk or FolderOnPath under LinkRule::read, then judge the descriptor held, so the answer is
 * about the entry opened and not about whatever a name leads to later.
 */
#include "framework/files/HeldDescriptor.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldWrites.h"
#include "framework/files/PathWalk.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

bool lookAt (int fd, struct stat& info) { return ::fstat (fd, &info) == 0; }

juce::int64 readUpToAt (int fd, juce::int64 offset, void* buffer, size_t size)
{
    auto* bytes = static_cast<char*> (buffer);
    size_t got = 0;
    // got counts what was read so far; offset plus got keeps each pread at the next unread byte.
    while (got < size)
    {
        const auto n = ::pread (fd, bytes + got, size - got, (off_t) (offset + (juce::int64) got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += (size_t) n;
    }
    return (juce::int64) got;
}

bool readAllAt (int fd, juce::int64 offset, void* buffer, size_t size)
{
    const auto got = readUpToAt (fd, offset, buffer, size);
    if (got < 0)
        return false;
    if ((size_t) got < size)
    {
        // errno 0 tells a file that ended early apart from a failure, whose errno pread set.
        errno = 0;
        return false;
    }
    return true;
}

namespace
{
/** The one write of all of data, at the descriptor's position (at < 0) or from offset at on: again
    after a short write or an interrupting signal, and, where another program left the descriptor
    non-blocking (a pipe it gave us), once it takes more, as a blocking one would wait. */
bool writeEvery (int fd, const void* data, size_t size, off_t at)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        // A negative at selects a write at the descriptor's own position; any other value selects
        // pwrite at that offset.
        const auto written = at < 0 ? ::write (fd, bytes, size) : ::pwrite (fd, bytes, size, at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            pollfd ready { fd, POLLOUT, 0 };
            // Waits with no timeout until the descriptor takes more; a poll cut short by a signal
            // just loops back to the write.
            if (::poll (&ready, 1, -1) < 0 && errno != EINTR)
                return false;
            continue;
        }
        if (written == 0)
            errno = ENOSPC;
        if (written <= 0)
            return false;
        bytes += written;
        size -= (size_t) written;
        if (at >= 0)
            at += written;
    }
    return true;
}
} // namespace

bool writeAll (int fd, const void* data, size_t size) { return writeEvery (fd, data, size, -1); }

bool writeAllAt (int fd, juce::int64 offset, const void* data, size_t size)
{
    // Checked before it becomes at, where a negative value would turn into a write at the
    // descriptor's position.
    if (offset < 0)
    {
        errno = EINVAL;
        return false;
    }
    return writeEvery (fd, data, size, (off_t) offset);
}

bool rewriteHeld (int fd, const void* data, size_t size)
{
    // Emptied first: without it, data shorter than the old contents would leave the old tail
    // behind.
    while (::ftruncate (fd, 0) != 0)
        if (errno != EINTR)
            return false;
    return writeEvery (fd, data, size, 0);
}

bool restartHeld (int fd)
{
    while (::ftruncate (fd, 0) != 0)
        if (errno != EINTR)
            return false;
    // ftruncate does not move the descriptor's position, so it is put back at 0 for the next
    // write.
    return ::lseek (fd, 0, SEEK_SET) == 0;
}

bool closeHeld (int fd) { return ::close (fd) == 0; }

bool syncHeld (int fd)
{
    // fsync is not restarted by the system after a signal on every file system.
    for (;;)
    {
        if (::fsync (fd) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool lockHeld (int fd, HeldLock lock, bool wait)
{
    // unlocked maps to LOCK_UN; LOCK_NB is added only without wait, so flock fails with
    // EWOULDBLOCK rather than blocking.
    const int operation = (lock == HeldLock::shared ? LOCK_SH : lock == HeldLock::exclusive ? LOCK_EX : LOCK_UN) | (wait ? 0 : LOCK_NB);
    for (;;)
    {
        if (::flock (fd, operation) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool lookAtEntry (int folder, const std::string& name, struct stat& info)
{
    return ::fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool lookThroughEntry (int folder, const std::string& name, struct stat& info, LinkRule rule, RefusedLink* refused)
{
    PathWalk walk (rule);
    // Descriptor closes the O_PATH descriptor at the end of the call; refused is handed on whether
    // or not the open succeeded.
    const Descriptor entry (walk.open (folder, name, O_PATH));
    if (refused != nullptr)
        *refused = walk.refused();
    return entry.fd >= 0 && lookAt (entry.fd, info);
}

bool lookAtEntryOnPath (const std::string& path, struct stat& info)
{
    // Opens the folder that holds the last name, so lookAtEntry can look at that name without
    // following it.
    const FolderOnPath at (path, LinkRule::read);
    return at.fd >= 0 && lookAtEntry (at.fd, at.name, info);
}

bool lookOnPath (const std::string& path, struct stat& info) { return lookThroughEntry (AT_FDCWD, path, info); }

mode_t kindOnPath (const std::string& path)
{
    // Zeroed, so info holds no stray bits when the look fails and 0 is returned.
    struct stat info {};
    return lookOnPath (path, info) ? info.st_mode & S_IFMT : 0;
}

bool mayWriteOnPath (const std::string& path)
{
    PathWalk walk (LinkRule::read);
    const Descriptor entry (walk.open (AT_FDCWD, path, O_PATH));
    // access is asked about the descriptor just opened, so a name swapped after the walk is not
    // the one judged.
    return entry.fd >= 0 && mayAccessHeld (entry.fd, W_OK);
}

bool mayAccessHeld (int fd, int mode)
{
    // The entry the descriptor holds, through its /proc name, which leads nowhere else.
    return ::access (("/proc/self/fd/" + std::to_string (fd)).c_str(), mode) == 0;
}
