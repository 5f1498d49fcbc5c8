#include "framework/core/settings/DescriptorFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

bool removeTreeAt (int parent, const std::string& name)
{
    // Opened without following a link and without needing any permission on what it opens.
    Descriptor at (::openat (parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (at.fd < 0)
        return errno == ENOENT;
    struct stat info;
    if (::fstat (at.fd, &info) != 0)
        return false;
    if (! S_ISDIR (info.st_mode))
        return ::unlinkat (parent, name.c_str(), 0) == 0 || errno == ENOENT;

    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        setModeOf (at.fd, (info.st_mode & 07777) | S_IRWXU);
    Descriptor folder (::openat (at.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    at.close();
    if (removalHook())
        removalHook() (name);
    std::vector<std::string> names;
    if (folder.fd < 0 || ! namesInFolder (folder.fd, names))
        return false;
    bool removed = true;
    for (const auto& entry : names)
        removed = removeTreeAt (folder.fd, entry) && removed;
    folder.close();
    // A link put in the folder's place meanwhile is no folder to this: it stays, and so does
    // everything it leads to.
    return removed && (::unlinkat (parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

std::function<void (const std::string& name)>& removalHook()
{
    static std::function<void (const std::string&)> hook;
    return hook;
}

bool removeTree (const juce::File& path) { return removeTreeAt (AT_FDCWD, pathBytes (path)); }

bool syncPath (const std::string& path)
{
    Descriptor fd (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (fd.fd < 0 || ::fstat (fd.fd, &info) != 0)
        return false;
    return (! S_ISREG (info.st_mode) && ! S_ISDIR (info.st_mode)) || ::fsync (fd.fd) == 0;
}

bool syncPaths (const std::vector<std::string>& paths)
{
    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };
    const auto syncSome = [&paths, &next, &failed]() noexcept {
        try
        {
            for (auto i = next++; i < paths.size() && ! failed; i = next++)
                if (! syncPath (paths[i]))
                    failed = true;
        }
        catch (...)
        {
            failed = true;
        }
    };
    std::vector<std::thread> helpers;
    const auto helpersWanted = std::min (maxSyncThreads - 1, paths.size() / minPathsPerSyncThread);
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
    Descriptor fd (openFolderAt (AT_FDCWD, pathBytes (folder), true));
    return fd.fd >= 0 && ::fsync (fd.fd) == 0;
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
