#include "framework/files/HeldWrites.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldDescriptor.h"

#include <cerrno>
#include <unistd.h>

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
