#pragma once
// The work on a descriptor the unit opened, for code outside the unit: look at what it is open
// on, read, write, sync and lock it. What the descriptor reaches was settled where it was opened
// (DescriptorFiles.h, PathWalk.h); these only act on it, so no other code needs the system's calls
// themselves. Each is false (or -1) with errno kept on failure, and each retries a call an
// interrupting signal cut short.
#include "framework/files/PathWalk.h"

#include <juce_core/juce_core.h>

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

/** Looks at what fd is open on (fstat). False with errno. */
bool lookAt (int fd, struct stat& info);

/** Reads up to size bytes of the file open at fd from offset on (pread: the descriptor's own
    position is neither used nor moved), fewer only where the file ends first. The count read, or
    -1 with errno. */
juce::int64 readUpToAt (int fd, juce::int64 offset, void* buffer, size_t size);

/** Reads exactly size bytes of the file open at fd from offset on (pread: the descriptor's own
    position is neither used nor moved). False with errno where the system failed, with errno 0
    where the file ended first. */
bool readAllAt (int fd, juce::int64 offset, void* buffer, size_t size);

/** Writes all size bytes of data to fd, at its position, again after a short write, and waiting
    until it takes more where another program left it non-blocking (a slow reader of a pipe is
    waited for, as a blocking one waits). The one write of all of a buffer, into a file or a
    stream a program was given: writeAllAt and rewriteHeld are made of it. False with errno where the system failed (errno
    ENOSPC where it took none of what was left). */
bool writeAll (int fd, const void* data, size_t size);

/** Makes the file open at fd hold exactly the size bytes of data: emptied (ftruncate), then
    written from its start (pwrite: the descriptor's position is neither used nor moved). False
    with errno as writeAll. */
bool rewriteHeld (int fd, const void* data, size_t size);

/** Empties the file open at fd and puts its position back at its start (ftruncate, lseek), for
    it to be written afresh from there. False with errno. */
bool restartHeld (int fd);

/** Closes fd, once (close): not again after an interrupting signal, as Linux has let go of it
    by then. False with errno where data written to it was not taken (a full disk may say so only
    here). For a descriptor no Descriptor owns. */
bool closeHeld (int fd);

/** Makes what was written to fd durable (fsync). False with errno. */
bool syncHeld (int fd);

/** How lockHeld locks what a descriptor is open on (flock: whole-file, advisory, held by the open
    file until it is unlocked or its last descriptor closes). */
enum class HeldLock
{
    shared,
    exclusive,
    unlocked
};

/** Locks (or unlocks) what fd is open on as lock says. With wait, waits until it can; without,
    is false with errno EWOULDBLOCK at once where another holds a lock in the way. */
bool lockHeld (int fd, HeldLock lock, bool wait);

/** Looks at what stands at name of the folder open at folder, a link as the link (fstatat, no
    link followed), as a folder's own entries are judged. False with errno. */
bool lookAtEntry (int folder, const std::string& name, struct stat& info);

/** Looks at what name of the folder open at folder leads to (stat): the entry itself where no
    link stands there, else where its links lead by rule (a link in /proc, which names no path, by
    the kernel, as only it can follow one). False with errno as lookOnPath; refused, when given,
    says which link was not followed. */
bool lookThroughEntry (int folder, const std::string& name, struct stat& info, LinkRule rule = LinkRule::read,
                       RefusedLink* refused = nullptr);

/** Looks at what stands at path, a link at its last name as the link (lstat), the folders on its
    way reached by PathWalk's rule for a read path. False with errno as lookOnPath. */
bool lookAtEntryOnPath (const std::string& path, struct stat& info);

/** Looks at what path leads to (stat), every link on it, the last one too, followed by
    PathWalk's rule for a read path, through one descriptor that needs no permission on the entry
    (O_PATH). False with errno: ENOENT where nothing stands there, EACCES where a link was not
    followed. */
bool lookOnPath (const std::string& path, struct stat& info);

/** The kind (S_IFMT bits of st_mode) of what path leads to, links followed as lookOnPath does;
    0 with errno where nothing stands there or it cannot be looked at. For a look that decides
    nothing it acts on (whether to show a folder, whether a marker is there): an act opens what it
    looked at. */
mode_t kindOnPath (const std::string& path);

/** Whether the runner may write to what path leads to (links followed as lookOnPath does),
    judged as the system judges the real user's access (access(2)) on the entry that descriptor
    holds, not on whatever a name leads to later. False with errno where it may not or nothing
    stands there. */
bool mayWriteOnPath (const std::string& path);

/** Whether the runner may reach what fd is open on (any descriptor, O_PATH too) for mode (W_OK,
    R_OK, X_OK, together), judged as the system judges the real user's access (access(2)) on that
    very entry. False with errno where it may not. */
bool mayAccessHeld (int fd, int mode);
