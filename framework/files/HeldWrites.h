#pragma once
// What a writer asks of the folder it holds and does in the file it holds there, beside
// HeldDescriptor.h's reads and writes: a write at an offset (a header filled in once its sizes are
// known), whether the user may write an entry the writer would replace, and how long a name the
// folder takes. Each acts on what the descriptors hold, never on whatever a name leads to later.
#include <juce_core/juce_core.h>

#include <string>
#include <sys/stat.h>

/** Writes all size bytes of data into the file open at fd from offset on (pwrite: the
    descriptor's own position is neither used nor moved), as writeAll writes (HeldDescriptor.cpp
    holds the one loop). False with errno where the system failed (errno ENOSPC where it took
    none of what was left; EINVAL for an offset below 0). */
bool writeAllAt (int fd, juce::int64 offset, const void* data, size_t size);

/** Whether the runner may write the entry name (a name, never a path: EINVAL) of the folder
    open at folder, judged as the system
    judges the real user's access (access(2)), on that entry itself: a link at name is not
    followed, and with expected, only the entry of that device and inode is judged (else false,
    errno ESTALE). False with errno where it may not. */
bool mayWriteEntryAt (int folder, const std::string& name, const struct stat* expected = nullptr);

/** The longest name, in bytes, the folder open at folder takes (its file system's own limit);
    -1 where the system cannot say. */
long longestNameIn (int folder);
