#include "framework/files/PathWalk.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathBytes.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

/** Whether the folder open at folder is in /proc, whose links name no path (pipe:[123]). */
bool inProc (int folder)
{
    struct statfs system {};
    return ::fstatfs (folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

/** -1, with errno as it was, once fd is closed. */
int failClosing (int fd)
{
    const int error = errno;
    ::close (fd);
    errno = error;
    return -1;
}
} // namespace

PathWalk::~PathWalk()
{
    if (last >= 0)
        ::close (last);
}

RefusedLink PathWalk::mayFollow (int folder, int link, const std::string& path) const
{
    struct stat in {}, of {};
    if (::fstat (folder, &in) != 0 || ::fstat (link, &of) != 0)
        return { RefusedLink::unseen, path };
    if ((in.st_mode & S_IWOTH) == 0)
        return {};
    // As the kernel judges it: where only a link's owner and the folder's may remove it, one of
    // theirs stays what it was when judged.
    const bool sticky = (in.st_mode & S_ISVTX) != 0;
    if (sticky && (of.st_uid == ::geteuid() || of.st_uid == in.st_uid))
        return {};
    if (! sticky && ! written)
        return {};
    return { sticky ? RefusedLink::anotherUsers : RefusedLink::unstickyFolder, path, of.st_uid };
}

void PathWalk::pass (int folder)
{
    PassedFolder here;
    if (! keepPassed || ::fstat (folder, &here.info) != 0)
        return;
    for (auto& p : passed)
        if (p.info.st_dev == here.info.st_dev && p.info.st_ino == here.info.st_ino)
            return;
    if (! readLinkAt (AT_FDCWD, "/proc/self/fd/" + std::to_string (folder), here.path))
        here.path = "?";
    passed.push_back (std::move (here));
}

int PathWalk::open (int at, const std::string& path, int flags)
{
    refusal = {};
    return walk (at, path, flags);
}

int PathWalk::walk (int at, const std::string& path, int flags)
{
    if (path.empty())
    {
        errno = ENOENT;
        return -1;
    }
    // Each name with where it ends in the path, whose text up to there names a link refused
    // there: between two names lie only slashes and ".", which no name is found in.
    struct Part
    {
        std::string name;
        size_t end;
    };
    std::vector<Part> parts;
    forEachName (path, [&parts, &path] (const std::string& part)
    {
        const auto start = path.find (part, parts.empty() ? 0 : parts.back().end);
        parts.push_back ({ part, start + part.size() });
        return true;
    });
    // "x/" and "x/." name a folder.
    const auto lastPart = splitAtLastSlash (path).second;
    const int lastFlags = flags | (lastPart.empty() || lastPart == "." ? O_DIRECTORY : 0);

    int here = ::openat (at, path[0] == '/' ? "/" : ".", folderFlags);
    if (here < 0)
        return -1;
    if (parts.empty())
    {
        const int fd = ::openat (here, ".", lastFlags | O_CLOEXEC);
        if (fd < 0)
            return failClosing (here);
        if (last >= 0)
            ::close (last);
        last = here;
        name = ".";
        return fd;
    }

    for (size_t i = 0; i < parts.size(); ++i)
    {
        const auto& part = parts[i].name;
        const bool isLast = i + 1 == parts.size();
        pass (here);
        const int partFlags = isLast ? lastFlags | O_CLOEXEC : folderFlags;
        int next = -1;
        bool foundHere = true; // false where a link's own walk found the last part
        if (part == "..")
            next = ::openat (here, "..", partFlags);
        else
            for (;;)
            {
                // The part itself, never what a link there leads to: a link only O_PATH opens as
                // itself.
                int link = ::openat (here, part.c_str(), (partFlags & ~O_DIRECTORY) | O_NOFOLLOW);
                const bool reopened = link < 0 && errno == ELOOP;
                if (reopened)
                    link = ::openat (here, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
                if (link < 0)
                    break;
                struct stat info {};
                if (::fstat (link, &info) != 0)
                {
                    failClosing (link);
                    break;
                }
                if (! S_ISLNK (info.st_mode))
                {
                    if (! reopened && ((partFlags & O_DIRECTORY) == 0 || S_ISDIR (info.st_mode)))
                    {
                        next = link;
                        break;
                    }
                    ::close (link);
                    errno = ENOTDIR;
                    if (! reopened)
                        break;
                    // Put there since the first look: look again, as often as a link may be followed.
                    if (countLink())
                        continue;
                    errno = ELOOP;
                    break;
                }
                if (! countLink())
                {
                    ::close (link);
                    errno = ELOOP;
                    break;
                }
                if (auto why = mayFollow (here, link, path.substr (0, parts[i].end)); why.isRefused())
                {
                    ::close (link);
                    refusal = why;
                    errno = EACCES;
                    break;
                }
                if (inProc (here))
                {
                    ::close (link);
                    next = ::openat (here, part.c_str(), partFlags);
                    break;
                }
                std::string target;
                const bool read = readLinkAt (link, {}, target) && ! target.empty();
                ::close (link);
                if (! read)
                {
                    errno = EINVAL;
                    break;
                }
                next = walk (here, target, partFlags);
                foundHere = false;
                break;
            }
        if (next < 0)
            return failClosing (here);
        if (isLast && foundHere)
        {
            if (last >= 0)
                ::close (last);
            last = here;
            name = part;
        }
        else
            ::close (here);
        here = next;
    }
    return here;
}
