#include "framework/files/HeldWrites.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldDescriptor.h"

#include <cerrno>
#include <unistd.h>

bool writeAllAt (int fd, juce::int64 offset, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::pwrite (fd, bytes, size, (off_t) offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = ENOSPC;
        if (written <= 0)
            return false;
        bytes += written;
        size -= (size_t) written;
        offset += written;
    }
    return true;
}

bool mayWriteEntryAt (int folder, const std::string& name, const struct stat* expected)
{
    const Descriptor entry (openEntry (folder, name));
    if (entry.fd < 0)
        return false;
    if (struct stat info {}; expected != nullptr && (! lookAt (entry.fd, info) || ! isSameEntry (info, *expected)))
    {
        errno = ESTALE;
        return false;
    }
    // The entry the descriptor holds, through its /proc name, which leads nowhere else.
    return ::access (("/proc/self/fd/" + std::to_string (entry.fd)).c_str(), W_OK) == 0;
}

long longestNameIn (int folder)
{
    errno = 0;
    return ::fpathconf (folder, _PC_NAME_MAX);
}
