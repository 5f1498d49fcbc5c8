#include "framework/files/DescriptorFiles.h"
#include "framework/files/EntryWriters.h"
#include "framework/files/FileHooks.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/JudgedOpen.h"
#include "framework/files/PathBytes.h"
#include "framework/files/PathWalk.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace
{
// The threads of syncPathsBeneath: a thread is worth its start only for a share of many files.
constexpr size_t maxSyncThreads = 32;
constexpr size_t minPathsPerSyncThread = 64;

bool consistsOf (std::string_view text, const char* allowed, size_t maxLength)
{
    return ! text.empty() && text.size() <= maxLength && text.find_first_not_of (allowed) == std::string_view::npos;
}

/** Sets the mode of what an O_PATH descriptor was opened on, which fchmod does not take: the
    descriptor's entry in /proc leads to what was opened, never to a name looked up again.
    Without /proc a folder is opened through the descriptor itself. */
bool setModeThroughPath (int fd, mode_t mode)
{
    const auto self = "/proc/self/fd/" + std::to_string (fd);
    if (::chmod (self.c_str(), mode & 07777) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    Descriptor folder (::openat (fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.fd >= 0 && ::fchmod (folder.fd, mode & 07777) == 0;
}
} // namespace

namespace
{
/** Calls open with the folder name lies in and its last name: parent itself where name is one
    name, else the folder its path leads to by PathWalk's rule (written: a written file's), as no
    path is followed by the kernel's own rule here. */
template <typename Open>
int atPath (int parent, const std::string& name, LinkRule rule, Open&& open)
{
    if (name.find ('/') == std::string::npos)
        return open (parent, name);
    auto [folderPart, last] = splitAtLastSlash (name);
    if (last.empty())
        last = ".";
    PathWalk walk (rule);
    const Descriptor folder (walk.open (parent, folderPart, O_PATH | O_DIRECTORY));
    return folder.fd < 0 ? -1 : open (folder.fd, last);
}
} // namespace

bool isSameEntry (const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int duplicateDescriptor (int fd) { return ::fcntl (fd, F_DUPFD_CLOEXEC, 0); }

Descriptor::~Descriptor()
{
    if (fd >= 0)
        ::close (fd);
}

bool Descriptor::close()
{
    const auto ok = ::close (fd) == 0;
    fd = -1;
    return ok;
}

int openFolder (int parent, const std::string& name, LinkRule rule)
{
    return atPath (parent, name, rule, [] (int folder, const std::string& last) {
        return ::openat (folder, last.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    });
}

int openEntry (int parent, const std::string& name)
{
    return atPath (parent, name, LinkRule::read, [] (int folder, const std::string& last) {
        return ::openat (folder, last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    });
}

int openCharacterDeviceAt (int parent, const std::string& name, int flags, const struct stat& expected)
{
    Descriptor device (::openat (parent, name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    if (device.fd < 0 || ::fstat (device.fd, &opened) != 0)
        return -1;
    if (! S_ISCHR (opened.st_mode) || ! isSameEntry (opened, expected) || opened.st_rdev != expected.st_rdev)
    {
        errno = ESTALE;
        return -1;
    }
    // Written as a stream: a full terminal or pipe behind it makes the writer wait, as any
    // stream's writer does.
    ::fcntl (device.fd, F_SETFL, ::fcntl (device.fd, F_GETFL) & ~O_NONBLOCK);
    return std::exchange (device.fd, -1);
}

int reopenEntry (int entry, const struct stat& seen, int flags)
{
    if (! S_ISREG (seen.st_mode) && ! S_ISDIR (seen.st_mode))
    {
        errno = ENXIO;
        return -1;
    }
    // The entry's /proc link leads to what the descriptor holds, whatever its name stands for now.
    const auto self = "/proc/self/fd/" + std::to_string (entry);
    Descriptor fd (::open (self.c_str(), (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW)) | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (fd.fd < 0 || ::fstat (fd.fd, &opened) != 0)
        return -1;
    if (! isSameEntry (opened, seen))
    {
        errno = ESTALE;
        return -1;
    }
    return std::exchange (fd.fd, -1);
}

int openJudgedAt (int folder, const std::string& name, int flags, mode_t& kind, mode_t mode)
{
    kind = 0;
    flags |= O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    struct stat seen;
    if ((flags & (O_PATH | O_DIRECTORY)) != 0 || (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))
    {
        const int fd = ::openat (folder, name.c_str(), flags, mode);
        const int error = errno;
        if (fd >= 0 ? ::fstat (fd, &seen) == 0 : error != ENOENT && ::fstatat (folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0)
            kind = seen.st_mode & S_IFMT;
        errno = error;
        return fd;
    }
    // A file another makes at the name meanwhile is looked at as any other, a few times at most.
    for (int looks = 0; looks < 8; ++looks)
    {
        Descriptor entry (::openat (folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (entry.fd < 0)
        {
            if (errno != ENOENT || (flags & O_CREAT) == 0)
                return -1;
            if (const int made = ::openat (folder, name.c_str(), flags | O_EXCL, mode); made >= 0 || errno != EEXIST)
            {
                kind = made >= 0 ? S_IFREG : 0;
                return made;
            }
            continue;
        }
        if (::fstat (entry.fd, &seen) != 0)
            return -1;
        kind = seen.st_mode & S_IFMT;
        if (S_ISLNK (seen.st_mode))
        {
            errno = ELOOP;
            return -1;
        }
        return reopenEntry (entry.fd, seen, flags);
    }
    errno = EAGAIN;
    return -1;
}

bool namesInFolder (int folder, std::vector<std::string>& names)
{
    // A descriptor of its own for the listing, which closedir closes; it shares the position in
    // the folder with the caller's, so the listing starts from the beginning.
    const int own = duplicateDescriptor (folder);
    if (own < 0)
        return false;
    DIR* dir = ::fdopendir (own);
    if (dir == nullptr)
    {
        ::close (own);
        return false;
    }
    ::rewinddir (dir);
    errno = 0;
    while (const auto* entry = ::readdir (dir))
    {
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            names.emplace_back (entry->d_name);
        errno = 0;
    }
    const bool ok = errno == 0;
    ::closedir (dir);
    std::sort (names.begin(), names.end());
    return ok;
}

int openFolderOpenedUp (int parent, const std::string& name, mode_t& mode, const struct stat* expected)
{
    if (isPathNotName (name))
        return -1;
    Descriptor at (openEntry (parent, name));
    struct stat info;
    if (at.fd < 0 || ::fstat (at.fd, &info) != 0)
        return -1;
    if (! S_ISDIR (info.st_mode))
    {
        errno = ENOTDIR;
        return -1;
    }
    if (expected != nullptr && ! isSameEntry (info, *expected))
    {
        errno = ESTALE;
        return -1;
    }
    mode = info.st_mode & 07777;
    // A folder of another owner cannot be opened up: it is opened as it is, for what its bits
    // give us (reading it, at least).
    const bool openedUp = (mode & S_IRWXU) != S_IRWXU && setModeOf (at.fd, mode | S_IRWXU);
    if ((mode & S_IRWXU) != S_IRWXU && ! openedUp && errno != EPERM)
        return -1;
    const int fd = ::openat (at.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto error = errno;
    if (fd < 0 && openedUp)
        setModeOf (at.fd, mode);
    errno = error;
    return fd;
}

int openRegularFile (int parent, const std::string& name, int flags, mode_t& kind, mode_t mode)
{
    kind = 0;
    if (name.find ('/') != std::string::npos)
        return atPath (parent, name, (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0 ? LinkRule::written : LinkRule::read,
                       [&] (int folder, const std::string& last) { return openRegularFile (folder, last, flags, kind, mode); });
    // What stands at the name is told by looking at it: a device or a pipe is never opened.
    const int fd = openJudgedAt (parent, name, flags | O_NONBLOCK, kind, mode);
    if (kind == S_IFREG || kind == 0 || kind == S_IFLNK)
        return fd;
    if (fd >= 0)
        ::close (fd);
    errno = kind == S_IFDIR ? EISDIR : EINVAL;
    return -1;
}

const char* kindName (mode_t kind)
{
    switch (kind & S_IFMT)
    {
        case S_IFREG: return "a file";
        case S_IFDIR: return "a folder";
        case S_IFLNK: return "a link";
        case S_IFIFO: return "a pipe";
        case S_IFSOCK: return "a socket";
        case S_IFCHR:
        case S_IFBLK: return "a device";
        case 0: return "nothing";
        default: return "neither a file nor a folder";
    }
}

int makeFolderAt (int parent, const std::string& name, mode_t mode)
{
    return atPath (parent, name, LinkRule::written, [mode] (int folder, const std::string& last) {
        return ::mkdirat (folder, last.c_str(), mode) == 0 ? openFolder (folder, last) : -1;
    });
}

bool isRunnersToRemove (int folder, const struct stat& entry)
{
    const auto runner = ::geteuid();
    if (entry.st_uid == runner)
        return true;
    // Another's entry goes only from a folder of the runner's that nobody else may write: a
    // folder others may write holds what they put there, whatever its name looks like.
    struct stat in;
    return ::fstat (folder, &in) == 0 && in.st_uid == runner && (in.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string othersEntryText (int folder, const std::string& name)
{
    struct stat info;
    if (::fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || isRunnersToRemove (folder, info))
        return {};
    struct stat in {};
    const bool seen = ::fstat (folder, &in) == 0;
    const auto where = ! seen || (in.st_mode & S_IWOTH) != 0 ? std::string ("every user may write")
                     : in.st_uid != ::geteuid()              ? "of " + userSaid (in.st_uid)
                                                             : std::string ("others may write");
    return std::string (S_ISLNK (info.st_mode) ? "a symbolic link" : kindName (info.st_mode)) + " that belongs to "
         + userSaid (info.st_uid) + ", in a folder " + where + ": another user's entry there is neither replaced nor removed";
}

bool removeFileAt (int folder, const std::string& name, const struct stat* expected)
{
    struct stat info;
    if (isPathNotName (name) || ::fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR (info.st_mode))
    {
        errno = EISDIR;
        return false;
    }
    if (expected != nullptr && ! isSameEntry (info, *expected))
    {
        errno = ESTALE;
        return false;
    }
    if (! isRunnersToRemove (folder, info))
    {
        errno = EPERM;
        return false;
    }
    return ::unlinkat (folder, name.c_str(), 0) == 0;
}

namespace
{
/** Whether name of the folder open at folder is the entry expected now, a link not followed. */
bool standsAt (int folder, const std::string& name, const struct stat& expected)
{
    struct stat info;
    return ::fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && isSameEntry (info, expected);
}

int renameEntry (int fromFolder, const std::string& fromName, int toFolder, const std::string& toName, unsigned int flags)
{
    if (::renameat2 (fromFolder, fromName.c_str(), toFolder, toName.c_str(), flags) == 0)
        return 0;
    if (flags != RENAME_NOREPLACE || (errno != EINVAL && errno != ENOSYS))
        return -1;
    // A file system that cannot refuse to replace: looked at just before.
    struct stat info;
    if (::fstatat (toFolder, toName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
    {
        errno = EEXIST;
        return -1;
    }
    return ::renameat (fromFolder, fromName.c_str(), toFolder, toName.c_str());
}
} // namespace

bool renameChecked (int fromFolder, const std::string& fromName, int toFolder, const std::string& toName, const struct stat& expected, bool replace,
                    bool* nameTaken)
{
    if (nameTaken != nullptr)
        *nameTaken = false;
    if (isPathNotName (fromName) || isPathNotName (toName))
        return false;
    if (! standsAt (fromFolder, fromName, expected))
    {
        errno = ESTALE;
        return false;
    }
    // What is replaced goes as a removal would: another user's entry in a folder others may write
    // (or one of theirs) stays, as the kernel's protected_regular keeps it from root's writes.
    // The look and the rename are two steps: an entry another user swaps in between them is
    // replaced. An exchange (RENAME_EXCHANGE) would close that only in part: what it brings back
    // lands at fromName, in the same folder others may write, where judging and removing it is
    // again a look and then a removal, and a folder, which a rename over a file refuses, would be
    // exchanged as well and need undoing; so the window stays this narrow one, and what the
    // rename put at toName is checked after (below).
    struct stat standing;
    if (replace && ::fstatat (toFolder, toName.c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0 && ! isRunnersToRemove (toFolder, standing))
    {
        errno = EPERM;
        return false;
    }
    if (const auto& hook = fileHooks().beforeRename)
        hook (fromName);
    if (renameEntry (fromFolder, fromName, toFolder, toName, replace ? 0 : RENAME_NOREPLACE) != 0)
        return false;
    if (const auto& hook = fileHooks().afterRename)
        hook (fromName);
    if (standsAt (toFolder, toName, expected))
        return true;
    // Something else was put at fromName between the look and the rename, and the rename moved
    // it; or the rename moved the entry expected and then another took its name. The two cannot
    // be told apart, and moving the entry back would, in the second, move what another process
    // (or, in a folder others may rename in, another user) put there to a name of ours that goes
    // as a leftover: it stays, and the caller says what stands there.
    if (nameTaken != nullptr)
        *nameTaken = true;
    errno = ESTALE;
    return false;
}

bool exchangeChecked (int folder, const std::string& a, const std::string& b, const struct stat& atA, const struct stat& atB, bool* nameTaken)
{
    if (nameTaken != nullptr)
        *nameTaken = false;
    if (! standsAt (folder, a, atA) || ! standsAt (folder, b, atB))
    {
        errno = ESTALE;
        return false;
    }
    if (const auto& hook = fileHooks().beforeRename)
        hook (a);
    if (::renameat2 (folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) != 0)
        return false;
    if (const auto& hook = fileHooks().afterRename)
        hook (a);
    if (standsAt (folder, a, atB) && standsAt (folder, b, atA))
        return true;
    // As a rename's check (above): nothing is exchanged back.
    if (nameTaken != nullptr)
        *nameTaken = true;
    errno = ESTALE;
    return false;
}

namespace
{
constexpr size_t copyBufferBytes = 65536;

bool copyFileAt (int from, const std::string& fromName, int to, const std::string& toName, const struct stat& expected)
{
    // A pipe put in the file's place meanwhile must not keep the copy waiting; another file put
    // there is not copied for the one looked at.
    mode_t kind = 0;
    Descriptor in (openRegularFile (from, fromName, O_RDONLY, kind));
    struct stat opened;
    if (in.fd < 0 || ::fstat (in.fd, &opened) != 0)
        return false;
    if (! isSameEntry (opened, expected))
    {
        errno = ESTALE;
        return false;
    }
    Descriptor out (::openat (to, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (out.fd < 0)
        return false;
    std::vector<char> buffer (copyBufferBytes);
    for (;;)
    {
        const auto n = ::read (in.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (! writeAll (out.fd, buffer.data(), (size_t) n))
            return false;
    }
    // Set last: a read-only file is written first. The access of the file read (its ACL, its
    // group where it may be kept), not of what the name showed before.
    return giveAccessOf (out.fd, in.fd) && out.close();
}
} // namespace

bool copyEntryAt (int from, const std::string& fromName, int to, const std::string& toName, const struct stat& info)
{
    if (isPathNotName (fromName) || isPathNotName (toName))
        return false;
    switch (info.st_mode & S_IFMT)
    {
        case S_IFLNK:
        {
            // The text is read through the link opened and known again as the one looked at:
            // another put in its place, however often, is not copied for it.
            const Descriptor link (openEntry (from, fromName));
            std::string target;
            struct stat opened {};
            if (link.fd < 0 || ! lookAt (link.fd, opened))
                return false;
            if (! isSameEntry (opened, info))
            {
                errno = ESTALE;
                return false;
            }
            return linkTextAt (link.fd, {}, target) && ::symlinkat (target.c_str(), to, toName.c_str()) == 0;
        }
        case S_IFREG: return copyFileAt (from, fromName, to, toName, info);
        case S_IFDIR: errno = EISDIR; return false;
        default:
            // A pipe, socket or device holds no data but is the user's as any other entry: made anew.
            return ::mknodat (to, toName.c_str(), info.st_mode & (S_IFMT | 07777), info.st_rdev) == 0;
    }
}

bool liesWithin (int folder, const struct stat& ancestor)
{
    // Deeper than any path the system takes (PATH_MAX: 4,096 bytes, two for each level).
    constexpr int maxLevels = 2048;
    Descriptor current (::openat (folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; current.fd >= 0 && level < maxLevels; ++level)
    {
        struct stat info, above;
        if (::fstat (current.fd, &info) != 0)
            return false;
        if (isSameEntry (info, ancestor))
            return true;
        Descriptor up (::openat (current.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (up.fd < 0 || ::fstat (up.fd, &above) != 0 || isSameEntry (above, info))
            return false; // the root
        std::swap (current.fd, up.fd);
    }
    return false;
}

BoundedRead readBounded (int fd, juce::int64 maxBytes, std::string& bytes)
{
    bytes.clear();
    struct stat info;
    if (::fstat (fd, &info) != 0)
        return BoundedRead::unreadable;
    if (info.st_size > maxBytes)
        return BoundedRead::tooLarge;

    // The size is only a first guess: read by offset until the end, one byte past the limit at
    // most.
    bytes.resize ((size_t) info.st_size + 1);
    size_t size = 0;
    for (;;)
    {
        if (size == bytes.size())
        {
            if ((juce::int64) size > maxBytes)
                break;
            bytes.resize ((size_t) std::min<juce::int64> ((juce::int64) size * 2 + 4096, maxBytes + 1));
        }
        const auto got = ::pread (fd, bytes.data() + size, bytes.size() - size, (off_t) size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            const int error = errno;
            bytes.clear();
            errno = error;
            return BoundedRead::unreadable;
        }
        if (got == 0)
            break;
        size += (size_t) got;
    }
    if ((juce::int64) size > maxBytes)
    {
        bytes.clear();
        return BoundedRead::tooLarge;
    }
    bytes.resize (size);
    return BoundedRead::ok;
}

bool setModeOf (int fd, mode_t mode, bool durably)
{
    struct stat info;
    if (::fstat (fd, &info) != 0)
        return false;
    if ((info.st_mode & 07777) != (mode & 07777) && ::fchmod (fd, mode & 07777) != 0
        && (errno != EBADF || ! setModeThroughPath (fd, mode)))
        return false;
    return ! durably || ::fsync (fd) == 0;
}

//==============================================================================
FolderWalk::FolderWalk (int startFolder, FolderWalkOptions walkOptions) : start (startFolder), options (walkOptions) {}

FolderWalk::~FolderWalk()
{
    while (! levels.empty() && ! isLost)
        leave();
    for (const auto fd : above)
        ::close (fd);
}

int FolderWalk::folder() const noexcept { return isLost ? -1 : levels.empty() ? start : current; }

void FolderWalk::keepOutOf (const struct stat& info) { keptOut.emplace_back (info.st_dev, info.st_ino); }

bool FolderWalk::isRefused (const struct stat& info)
{
    refused = Refusal::none;
    const auto is = [&info] (dev_t dev, ino_t ino) { return info.st_dev == dev && info.st_ino == ino; };
    // The start itself is entered as "." by a walk that lists it.
    struct stat startInfo;
    bool alreadyIn = ! levels.empty() && ::fstat (start, &startInfo) == 0 && isSameEntry (startInfo, info);
    for (const auto& level : levels)
        alreadyIn = alreadyIn || is (level.dev, level.ino);
    for (const auto& [dev, ino] : keptOut)
        alreadyIn = alreadyIn || is (dev, ino);
    // A folder the walk is in would lead round for ever (a link, a bind mount), and one it
    // copies into would grow as it is walked.
    if (alreadyIn)
        refused = Refusal::alreadyIn;
    else if (levels.size() >= options.maxDepth)
        refused = Refusal::tooDeep;
    if (refused == Refusal::none)
        return false;
    errno = ELOOP;
    return true;
}

bool FolderWalk::enter (const std::string& name, const struct stat* expected)
{
    refused = Refusal::none;
    if (isLost)
    {
        errno = ESTALE;
        return false;
    }
    mode_t mode = 0;
    Descriptor entered (options.openUp ? openFolderOpenedUp (folder(), name, mode, expected) : openFolder (folder(), name));
    struct stat info;
    if (entered.fd < 0 || ::fstat (entered.fd, &info) != 0)
        return false;
    if (! options.openUp)
    {
        mode = info.st_mode & 07777;
        if (expected != nullptr && ! isSameEntry (info, *expected))
        {
            errno = ESTALE;
            return false;
        }
    }
    const bool openedUp = (info.st_mode & 07777) != mode;
    if (isRefused (info))
    {
        if (openedUp)
            setModeOf (entered.fd, mode);
        errno = ELOOP;
        return false;
    }
    return push (name, std::exchange (entered.fd, -1), mode, openedUp, false);
}

bool FolderWalk::enterReached (const std::string& name, int reached)
{
    refused = Refusal::none;
    Descriptor entered (reached);
    struct stat info;
    if (isLost)
    {
        errno = ESTALE;
        return false;
    }
    if (entered.fd < 0 || ::fstat (entered.fd, &info) != 0)
        return false;
    if (! S_ISDIR (info.st_mode))
    {
        errno = ENOTDIR;
        return false;
    }
    if (isRefused (info))
        return false;
    return push (name, std::exchange (entered.fd, -1), info.st_mode & 07777, false, true);
}

bool FolderWalk::push (const std::string& name, int fd, mode_t mode, bool openedUp, bool reached)
{
    Descriptor entered (fd);
    struct stat info;
    if (::fstat (entered.fd, &info) != 0)
        return false;
    Level level { name, info.st_dev, info.st_ino, mode, openedUp, reached, {}, 0, true };
    // Entered by name only where the walk can come back up: a folder that may not be searched
    // gives no "..", and nothing in it could be reached either. Reached through a link, the walk
    // goes back to the folder it holds, and one that may be read but not searched is listed all
    // the same.
    const Descriptor back (reached ? -1 : ::openat (entered.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if ((back.fd < 0 && ! reached) || (options.listNames && ! namesInFolder (entered.fd, level.names)))
    {
        const int error = errno;
        if (level.openedUp)
            setModeOf (entered.fd, mode);
        errno = error;
        return false;
    }
    levels.push_back (std::move (level));
    if (levels.size() > 1 && reached)
        above.push_back (current);
    else if (levels.size() > 1)
        ::close (current);
    current = std::exchange (entered.fd, -1);
    return true;
}

bool FolderWalk::next (std::string& name)
{
    if (levels.empty() || isLost)
        return false;
    auto& level = levels.back();
    if (level.next >= level.names.size())
        return false;
    name = level.names[level.next++];
    return true;
}

bool FolderWalk::leave (const mode_t* give)
{
    if (levels.empty() || isLost)
        return false;
    Descriptor left (std::exchange (current, -1));
    const auto level = std::move (levels.back());
    levels.pop_back();
    // ".." is opened while the folder left may still be searched: its own bits may not let it be.
    // Through a link, ".." is not the folder the walk came from: that one is held.
    int back = -1;
    if (! levels.empty() && level.reached)
    {
        back = above.back();
        above.pop_back();
    }
    else if (! levels.empty())
    {
        back = ::openat (left.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    Descriptor up (back);
    bool given = true;
    if (give != nullptr || level.openedUp)
        given = setModeOf (left.fd, give != nullptr ? *give : level.mode, options.durable);
    else if (options.durable)
        given = ::fsync (left.fd) == 0;
    if (levels.empty())
        return given;

    struct stat info;
    if (up.fd < 0 || ::fstat (up.fd, &info) != 0 || ! (info.st_dev == levels.back().dev && info.st_ino == levels.back().ino))
    {
        // Not the folder it came from: nothing is done through it.
        isLost = true;
        levels.clear();
        return false;
    }
    current = std::exchange (up.fd, -1);
    return given;
}

void FolderWalk::missed() noexcept
{
    if (! levels.empty())
        levels.back().whole = false;
}

bool FolderWalk::whole() const noexcept { return levels.empty() || levels.back().whole; }

//==============================================================================
namespace
{
/** Whether the folder open at folder is where another file system, or a bind mount of a folder of
    this one, is mounted: the same device tells nothing of a bind mount, the kernel's mark does. */
bool isMountedFolder (int folder, dev_t treeDevice)
{
    struct stat info;
    if (::fstat (folder, &info) != 0 || info.st_dev != treeDevice)
        return true;
    struct statx extended;
    if (::statx (folder, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &extended) != 0)
        return false;
    return (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}
} // namespace

bool removeTreeAt (int parent, const std::string& name, const struct stat* expected)
{
    // Opened without following a link and without needing any permission on what it opens. A
    // folder is judged on the descriptor the removal then works through (enter, below), so
    // nothing put at the name between a look and an open is opened up or emptied.
    struct stat looked;
    {
        if (isPathNotName (name))
            return false;
        Descriptor at (openEntry (parent, name));
        if (at.fd < 0)
            return errno == ENOENT;
        struct stat info;
        if (::fstat (at.fd, &info) != 0)
            return false;
        if (! isRunnersToRemove (parent, info))
        {
            errno = EPERM;
            return false;
        }
        if (! S_ISDIR (info.st_mode))
            return (expected == nullptr || isSameEntry (info, *expected)) && (::unlinkat (parent, name.c_str(), 0) == 0 || errno == ENOENT);
        // A folder mounted at the name itself is someone's folder elsewhere as much as one mounted
        // inside: never entered, let alone opened up or emptied.
        struct stat above;
        if (::fstatat (parent, "", &above, AT_EMPTY_PATH) != 0)
            return false;
        if (isMountedFolder (at.fd, above.st_dev))
        {
            errno = EBUSY;
            return false;
        }
        if (expected != nullptr && ! isSameEntry (info, *expected))
        {
            errno = ESTALE;
            return false;
        }
        looked = info;
    }

    // Only the folder judged above: another put at the name meanwhile stays.
    FolderWalk walk (parent);
    if (! walk.enter (name, &looked))
        return false;
    if (const auto& hook = fileHooks().removing)
        hook (name);
    // Never into another mount (rm's --one-file-system): what is mounted inside the tree is
    // someone's folder elsewhere, which removing the tree must not empty. It stays, and so does
    // every folder above it.
    struct stat top;
    if (::fstat (walk.folder(), &top) != 0)
        return false;
    // Why the first entry that stays stayed, for the failure to say: never a success's 0.
    int why = 0;
    const auto stays = [&walk, &why] (int error) {
        walk.missed();
        if (why == 0)
            why = error != 0 ? error : EIO;
    };
    while (walk.depth() > 0)
    {
        std::string child;
        if (walk.next (child))
        {
            struct stat info;
            if (::fstatat (walk.folder(), child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            {
                if (errno != ENOENT)
                    stays (errno);
            }
            else if (! isRunnersToRemove (walk.folder(), info))
            {
                stays (EPERM); // another's, in a folder others may write: it stays, and so does the folder
            }
            else if (! S_ISDIR (info.st_mode))
            {
                if (::unlinkat (walk.folder(), child.c_str(), 0) != 0 && errno != ENOENT)
                    stays (errno);
            }
            else if (walk.enter (child, &info))
            {
                if (isMountedFolder (walk.folder(), top.st_dev))
                {
                    walk.leave();
                    if (walk.lost())
                        return false;
                    stays (EBUSY);
                }
                else if (const auto& hook = fileHooks().removing)
                    hook (child);
            }
            else
            {
                stays (errno);
            }
            continue;
        }

        // Emptied: it goes from the folder above. A link put in its place meanwhile is no folder
        // to this: it stays, and so does everything it leads to.
        const auto done = walk.name();
        const bool whole = walk.whole();
        walk.leave();
        if (walk.lost())
            return false;
        const bool gone = whole && (::unlinkat (walk.folder(), done.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
        if (! gone && whole)
            stays (errno);
        else if (! gone)
            walk.missed();
        if (walk.depth() == 0)
        {
            if (! gone)
                errno = why;
            return gone;
        }
    }
    return false;
}

bool removeTree (const juce::File& path)
{
    const FolderOnPath at (pathBytes (path));
    return at.fd >= 0 ? removeTreeAt (at.fd, at.name) : errno == ENOENT && ! at.refused.isRefused();
}

bool walkTreeAt (int parent, const std::string& name, const std::function<bool (int entry, const struct stat& info, const std::string& path)>& visit)
{
    if (isPathNotName (name))
        return false;
    FolderWalk walk (parent, { false, true, false });
    bool whole = true;
    // The path below name of the folder the walk is in, "/" after each name.
    std::string folderPath;
    const auto visitEntry = [&] (const std::string& entryName, const std::string& path) {
        Descriptor entry (openEntry (walk.folder(), entryName));
        struct stat info;
        if (entry.fd < 0 || ::fstat (entry.fd, &info) != 0)
        {
            whole = whole && errno == ENOENT;
            return;
        }
        if (const auto& hook = fileHooks().walking)
            hook (entryName);
        whole = visit (entry.fd, info, path) && whole;
        if (! S_ISDIR (info.st_mode))
            return;
        if (walk.enter (entryName, &info))
            folderPath = path.empty() ? std::string() : path + "/";
        else
            whole = false;
    };

    visitEntry (name, {});
    while (walk.depth() > 0)
    {
        std::string child;
        if (walk.next (child))
        {
            visitEntry (child, folderPath + child);
            continue;
        }
        if (! walk.leave() && walk.lost())
            return false;
        // Back in the folder above: its path is the one left without its last name.
        const auto slash = folderPath.empty() ? std::string::npos : folderPath.rfind ('/', folderPath.size() - 2);
        folderPath = slash == std::string::npos ? std::string() : folderPath.substr (0, slash + 1);
    }
    return whole;
}

//==============================================================================
namespace
{
/** openFolder without following a link, telling a link at the name (ELOOP) from a file
    (ENOTDIR): the system says ENOTDIR of both. */
int openChildFolder (int parent, const std::string& name)
{
    const int fd = openFolder (parent, name);
    struct stat info;
    if (fd < 0 && errno == ENOTDIR && ::fstatat (parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK (info.st_mode))
        errno = ELOOP;
    return fd;
}

} // namespace

int openFolderBeneath (int root, const std::string& relative)
{
    Descriptor current (::openat (root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.fd < 0)
        return -1;
    const bool reached = forEachName (relative, [&current] (const std::string& part) {
        const int next = openChildFolder (current.fd, part);
        if (next < 0)
            return false;
        ::close (std::exchange (current.fd, next));
        return true;
    });
    return reached ? std::exchange (current.fd, -1) : -1;
}

int openBeneath (int root, const std::string& relative, int flags, mode_t mode)
{
    const auto [folderPart, name] = splitAtLastSlash (relative);
    Descriptor folder (openFolderBeneath (root, folderPart));
    if (folder.fd < 0)
        return -1;
    mode_t kind;
    return openJudgedAt (folder.fd, name.empty() ? "." : name, flags, kind, mode);
}

bool makeFoldersBeneath (int root, const std::string& relative, std::vector<std::string>* made)
{
    Descriptor current (::openat (root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string path;
    return current.fd >= 0 && forEachName (relative, [&] (const std::string& part) {
               path += (path.empty() ? "" : "/") + part;
               if (::mkdirat (current.fd, part.c_str(), 0700) == 0)
               {
                   if (made != nullptr)
                       made->push_back (path);
               }
               else if (errno != EEXIST)
               {
                   return false;
               }
               const int next = openChildFolder (current.fd, part);
               if (next < 0)
                   return false;
               ::close (std::exchange (current.fd, next));
               return true;
           });
}

namespace
{
bool syncDescriptor (int fd)
{
    const auto& hook = fileHooks().sync;
    return hook ? hook (fd) : ::fsync (fd) == 0;
}

/** Syncs what fd was opened on when it is a regular file or a folder (any other kind holds
    nothing to sync). */
bool syncOpened (int opened)
{
    Descriptor fd (opened);
    struct stat info;
    if (fd.fd < 0)
        return errno == ENXIO; // a device or pipe, not opened
    if (::fstat (fd.fd, &info) != 0)
        return false;
    return (! S_ISREG (info.st_mode) && ! S_ISDIR (info.st_mode)) || syncDescriptor (fd.fd);
}
} // namespace

bool syncPathsBeneath (int root, const std::vector<std::string>& relative, SyncFault* fault)
{
    const auto count = relative.size();
    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };
    std::mutex faultLock;
    const auto syncSome = [root, count, fault, &relative, &next, &failed, &faultLock]() noexcept {
        try
        {
            for (auto i = next++; i < count && ! failed; i = next++)
                if (! syncOpened (openBeneath (root, relative[i], O_RDONLY | O_NONBLOCK | O_NOCTTY)))
                {
                    const int error = errno;
                    const std::lock_guard<std::mutex> guard (faultLock);
                    if (fault != nullptr && ! failed.exchange (true))
                        *fault = { relative[i], error };
                    failed = true;
                }
        }
        catch (...)
        {
            failed = true;
        }
    };
    std::vector<std::thread> helpers;
    const auto helpersWanted = std::min (maxSyncThreads - 1, count / minPathsPerSyncThread);
    for (size_t i = 0; i < helpersWanted; ++i)
    {
        try
        {
            helpers.emplace_back (syncSome);
        }
        catch (...)
        {
            break; // fewer threads are as good, only slower
        }
    }
    syncSome();
    for (auto& helper : helpers)
        helper.join();
    return ! failed;
}

bool syncFolder (const juce::File& folder)
{
    Descriptor fd (openFolder (pathBytes (folder), FolderUse::listNames));
    return fd.fd >= 0 && syncDescriptor (fd.fd);
}

bool syncFolderAt (int folder)
{
    Descriptor fd (::openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.fd >= 0 && syncDescriptor (fd.fd);
}

void sortDeepestFirst (std::vector<std::string>& paths)
{
    // A path inside a folder is longer than the folder's.
    std::stable_sort (paths.begin(), paths.end(), [] (const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

bool isProcessAndRandomId (std::string_view text)
{
    const auto dash = text.find ('-');
    return dash != std::string_view::npos && consistsOf (text.substr (0, dash), "0123456789", 9) && isRandomId (text.substr (dash + 1));
}

bool isRandomId (std::string_view text) { return consistsOf (text, "0123456789abcdef", 16); }
