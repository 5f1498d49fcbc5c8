#include "framework/files/HeldDescriptor.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathWalk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool lookAt (int fd, struct stat& info) { return ::fstat (fd, &info) == 0; }

juce::int64 sizeOf (int fd)
{
    struct stat info {};
    return lookAt (fd, info) ? (juce::int64) info.st_size : -1;
}

bool readAllAt (int fd, juce::int64 offset, void* buffer, size_t size)
{
    auto* bytes = static_cast<char*> (buffer);
    while (size > 0)
    {
        const auto n = ::pread (fd, bytes, size, (off_t) offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
        {
            errno = 0;
            return false;
        }
        bytes += n;
        offset += n;
        size -= (size_t) n;
    }
    return true;
}

bool writeAll (int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = ENOSPC;
        if (written <= 0)
            return false;
        bytes += written;
        size -= (size_t) written;
    }
    return true;
}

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

bool lookOnPath (const std::string& path, struct stat& info)
{
    PathWalk walk (LinkRule::read);
    const Descriptor entry (walk.open (AT_FDCWD, path, O_PATH));
    return entry.fd >= 0 && lookAt (entry.fd, info);
}

bool mayWriteOnPath (const std::string& path)
{
    PathWalk walk (LinkRule::read);
    const Descriptor entry (walk.open (AT_FDCWD, path, O_PATH));
    if (entry.fd < 0)
        return false;
    // The entry the descriptor holds, through its /proc name, which leads nowhere else.
    return ::access (("/proc/self/fd/" + std::to_string (entry.fd)).c_str(), W_OK) == 0;
}
