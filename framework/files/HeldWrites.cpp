/*
 * Judges, through descriptors rather than later name lookups, whether the runner may write a
 * folder's entry and how long a name that folder takes.
 */
#include "framework/files/HeldWrites.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"

#include <cerrno>
#include <unistd.h>

bool mayWriteEntryAt (int folder, const std::string& name, const struct stat* expected)
{
    if (isPathNotName (name))
        return false;
    const Descriptor entry (openEntry (folder, name));
    if (entry.fd < 0)
        return false;
    // ESTALE tells the caller that what stands at name now is not the entry it looked at before.
    if (struct stat info {}; expected != nullptr && (! lookAt (entry.fd, info) || ! isSameEntry (info, *expected)))
    {
        errno = ESTALE;
        return false;
    }
    return mayAccessHeld (entry.fd, W_OK);
}

long longestNameIn (int folder)
{
    // fpathconf returns -1 both on failure and where there is no limit, so only the cleared errno
    // tells the two apart.
    errno = 0;
    return ::fpathconf (folder, _PC_NAME_MAX);
}
