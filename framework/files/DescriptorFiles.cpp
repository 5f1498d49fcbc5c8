#include "framework/files/DescriptorFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace
{
// The threads of syncPaths: a thread is worth its start only for a share of many files.
constexpr size_t maxSyncThreads = 32;
constexpr size_t minPathsPerSyncThread = 64;

bool consistsOf (std::string_view text, const char* allowed, size_t maxLength)
{
    return ! text.empty() && text.size() <= maxLength && text.find_first_not_of (allowed) == std::string_view::npos;
}

/** Sets the mode of what a descriptor of any kind (O_PATH included) was opened on. fchmod takes no
    O_PATH descriptor; the descriptor's entry in /proc leads to what was opened, never to a name
    looked up again. Without /proc a folder is opened through the descriptor itself. */
bool setModeOf (int fd, mode_t mode)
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

int openFolderAt (int parent, const std::string& name, bool followLink)
{
    return ::openat (parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

bool namesInFolder (int folder, std::vector<std::string>& names)
{
    // A descriptor of its own for the listing, which closedir closes; it shares the position in
    // the folder with the caller's, so the listing starts from the beginning.
    const int own = ::dup (folder);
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

bool removeTreeAt (int parent, const std::string& name, const struct stat* expected)
{
    // Opened without following a link and without needing any permission on what it opens. A
    // folder is judged on the descriptor the removal then works through (enter, below), so
    // nothing put at the name between a look and an open is opened up or emptied.
    {
        Descriptor at (::openat (parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (at.fd < 0)
            return errno == ENOENT;
        struct stat info;
        if (::fstat (at.fd, &info) != 0)
            return false;
        if (! S_ISDIR (info.st_mode))
            return (expected == nullptr || (info.st_dev == expected->st_dev && info.st_ino == expected->st_ino))
                   && (::unlinkat (parent, name.c_str(), 0) == 0 || errno == ENOENT);
    }

    // One folder open at a time, whatever the depth: the walk goes down by name and back up by
    // "..", which must be the folder it came from (a tree moved meanwhile stops it). A folder
    // opened up that cannot be emptied (something in it may not go) gets its bits back.
    struct Level
    {
        std::string name;
        dev_t dev;
        ino_t ino;
        mode_t mode;
        std::vector<std::string> names;
        size_t next = 0;
        bool whole = true; ///< everything in it went so far
    };
    std::vector<Level> levels;
    const auto enter = [&levels] (int at, const std::string& folderName, const struct stat* only) {
        mode_t mode = 0;
        const int fd = openFolderForWork (at, folderName, mode, only);
        if (fd < 0)
            return -1;
        if (removalHook())
            removalHook() (folderName);
        Level level { folderName, 0, 0, mode, {}, 0, true };
        struct stat info;
        if (::fstat (fd, &info) != 0 || ! namesInFolder (fd, level.names))
        {
            ::fchmod (fd, mode); // its bits back, where they were changed
            ::close (fd);
            return -1;
        }
        level.dev = info.st_dev;
        level.ino = info.st_ino;
        levels.push_back (std::move (level));
        return fd;
    };

    Descriptor current (enter (parent, name, expected));
    if (current.fd < 0)
        return false;
    const auto keep = [&levels] (bool gone) {
        if (! gone)
            levels.back().whole = false;
    };
    while (! levels.empty())
    {
        auto& level = levels.back();
        if (level.next < level.names.size())
        {
            const auto child = level.names[level.next++];
            struct stat info;
            if (::fstatat (current.fd, child.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            {
                keep (errno == ENOENT);
                continue;
            }
            if (! S_ISDIR (info.st_mode))
            {
                keep (::unlinkat (current.fd, child.c_str(), 0) == 0 || errno == ENOENT);
                continue;
            }
            const int below = enter (current.fd, child, nullptr);
            if (below < 0)
            {
                keep (false);
                continue;
            }
            ::close (std::exchange (current.fd, below));
            continue;
        }

        // Emptied: it goes from the folder above. A link put in its place meanwhile is no folder
        // to this: it stays, and so does everything it leads to.
        const auto done = std::move (level.name);
        const bool whole = level.whole;
        struct stat now;
        if (! whole && ::fstat (current.fd, &now) == 0 && (now.st_mode & 07777) != level.mode)
            ::fchmod (current.fd, level.mode);
        levels.pop_back();
        if (levels.empty())
        {
            current.close();
            return whole && (::unlinkat (parent, done.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
        }
        Descriptor up (::openat (current.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info;
        if (up.fd < 0 || ::fstat (up.fd, &info) != 0 || info.st_dev != levels.back().dev || info.st_ino != levels.back().ino)
            return false;
        ::close (std::exchange (current.fd, std::exchange (up.fd, -1)));
        keep (whole && (::unlinkat (current.fd, done.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT));
    }
    return false;
}

int openFolderForWork (int parent, const std::string& name, mode_t& mode, const struct stat* expected)
{
    Descriptor at (::openat (parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (at.fd < 0 || ::fstat (at.fd, &info) != 0)
        return -1;
    if (! S_ISDIR (info.st_mode))
    {
        errno = ENOTDIR;
        return -1;
    }
    if (expected != nullptr && (info.st_dev != expected->st_dev || info.st_ino != expected->st_ino))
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

namespace
{
/** openFolderAt without following a link, telling a link at the name (ELOOP) from a file
    (ENOTDIR): the system says ENOTDIR of both. */
int openChildFolder (int parent, const std::string& name)
{
    const int fd = openFolderAt (parent, name);
    struct stat info;
    if (fd < 0 && errno == ENOTDIR && ::fstatat (parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK (info.st_mode))
        errno = ELOOP;
    return fd;
}

/** Calls each on every name of relative but "" and ".", as bytes; false when one says stop. */
template <typename Each>
bool forEachName (const std::string& relative, Each&& each)
{
    for (size_t start = 0; start <= relative.size();)
    {
        auto end = relative.find ('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const auto part = relative.substr (start, end - start);
        start = end + 1;
        if (! part.empty() && part != "." && ! each (part))
            return false;
    }
    return true;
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
    const auto slash = relative.rfind ('/');
    const auto name = slash == std::string::npos ? relative : relative.substr (slash + 1);
    Descriptor folder (openFolderBeneath (root, slash == std::string::npos ? std::string() : relative.substr (0, slash)));
    if (folder.fd < 0)
        return -1;
    return ::openat (folder.fd, name.empty() ? "." : name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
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

std::function<void (const std::string& name)>& removalHook()
{
    static std::function<void (const std::string&)> hook;
    return hook;
}

bool removeTree (const juce::File& path) { return removeTreeAt (AT_FDCWD, pathBytes (path)); }

std::function<bool (int fd)>& syncSeam()
{
    static std::function<bool (int)> seam;
    return seam;
}

namespace
{
bool syncDescriptor (int fd) { return syncSeam() ? syncSeam() (fd) : ::fsync (fd) == 0; }

/** Syncs what fd was opened on when it is a regular file or a folder (any other kind holds
    nothing to sync). */
bool syncOpened (int opened)
{
    Descriptor fd (opened);
    struct stat info;
    if (fd.fd < 0 || ::fstat (fd.fd, &info) != 0)
        return false;
    return (! S_ISREG (info.st_mode) && ! S_ISDIR (info.st_mode)) || syncDescriptor (fd.fd);
}

/** Syncs each of count things (sync (i)) side by side, as syncPaths says. */
bool syncSideBySide (size_t count, const std::function<bool (size_t)>& sync)
{
    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };
    const auto syncSome = [count, &sync, &next, &failed]() noexcept {
        try
        {
            for (auto i = next++; i < count && ! failed; i = next++)
                if (! sync (i))
                    failed = true;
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
} // namespace

bool syncPath (const std::string& path) { return syncOpened (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)); }

bool syncPaths (const std::vector<std::string>& paths)
{
    return syncSideBySide (paths.size(), [&paths] (size_t i) { return syncPath (paths[i]); });
}

bool syncPathsBeneath (int root, const std::vector<std::string>& relative)
{
    return syncSideBySide (relative.size(), [root, &relative] (size_t i) {
        return syncOpened (openBeneath (root, relative[i], O_RDONLY | O_NONBLOCK | O_NOCTTY));
    });
}

bool syncFolder (const juce::File& folder)
{
    Descriptor fd (openFolderAt (AT_FDCWD, pathBytes (folder), true));
    return fd.fd >= 0 && syncDescriptor (fd.fd);
}

bool setModeAndSync (int fd, mode_t mode) { return ::fchmod (fd, mode & 07777) == 0 && ::fsync (fd) == 0; }

bool setModeAt (int parent, const std::string& name, mode_t mode)
{
    Descriptor at (::openat (parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    return at.fd >= 0 && ::fstat (at.fd, &info) == 0 && ! S_ISLNK (info.st_mode) && setModeOf (at.fd, mode);
}

void sortDeepestFirst (std::vector<std::string>& paths)
{
    // A path inside a folder is longer than the folder's.
    std::stable_sort (paths.begin(), paths.end(), [] (const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void sortDeepestFirst (std::vector<juce::File>& paths)
{
    std::stable_sort (paths.begin(), paths.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().length() > b.getFullPathName().length();
    });
}

bool isProcessAndRandomId (std::string_view text)
{
    const auto dash = text.find ('-');
    return dash != std::string_view::npos && consistsOf (text.substr (0, dash), "0123456789", 9)
           && consistsOf (text.substr (dash + 1), "0123456789abcdef", 16);
}

bool setModeOfOpened (int fd, mode_t mode) { return setModeOf (fd, mode); }

bool walkTreeAt (int parent, const std::string& name, const std::function<bool (int entry, const struct stat& info)>& visit)
{
    struct Level
    {
        dev_t dev;
        ino_t ino;
        std::vector<std::string> names;
        size_t next = 0;
    };
    std::vector<Level> levels;
    bool whole = true;
    // Visits the entry entryName of the folder open at at; a descriptor of the folder to go into
    // next (its names listed as a new level), or -1 when there is none to enter.
    const auto visitEntry = [&] (int at, const std::string& entryName) -> int {
        Descriptor entry (::openat (at, entryName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info;
        if (entry.fd < 0 || ::fstat (entry.fd, &info) != 0)
        {
            whole = whole && errno == ENOENT;
            return -1;
        }
        if (walkHook())
            walkHook() (entryName);
        whole = visit (entry.fd, info) && whole;
        if (! S_ISDIR (info.st_mode))
            return -1;
        Descriptor folder (::openat (entry.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Level level { info.st_dev, info.st_ino, {}, 0 };
        // A folder that cannot be searched is not entered: nothing in it could be reached, and
        // the walk could not come back up out of it.
        Descriptor back (folder.fd < 0 ? -1 : ::openat (folder.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (back.fd < 0 || ! namesInFolder (folder.fd, level.names))
        {
            whole = false;
            return -1;
        }
        levels.push_back (std::move (level));
        return std::exchange (folder.fd, -1);
    };

    Descriptor current (visitEntry (parent, name));
    while (current.fd >= 0 && ! levels.empty())
    {
        auto& level = levels.back();
        if (level.next < level.names.size())
        {
            const auto child = level.names[level.next++];
            const int below = visitEntry (current.fd, child);
            if (below >= 0)
                ::close (std::exchange (current.fd, below));
            continue;
        }
        levels.pop_back();
        if (levels.empty())
            break;
        Descriptor up (::openat (current.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info;
        if (up.fd < 0 || ::fstat (up.fd, &info) != 0 || info.st_dev != levels.back().dev || info.st_ino != levels.back().ino)
            return false;
        ::close (std::exchange (current.fd, std::exchange (up.fd, -1)));
    }
    return whole;
}

std::function<void (const std::string& name)>& walkHook()
{
    static std::function<void (const std::string&)> hook;
    return hook;
}
