#include "framework/files/PathWalk.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/JudgedOpen.h"
#include "framework/files/PathBytes.h"

#include <cerrno>
#include <climits>
#include <string_view>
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

/** The folder what is open at entry lies in (O_PATH), where a /proc link led to it and no path
    did: the folder itself, or the one a file's path names now, only while the file is still
    there under that name (-1 with ESTALE: a removed file's folders are not known). */
int folderHolding (int entry)
{
    struct stat info {}, there {};
    if (::fstat (entry, &info) != 0)
        return -1;
    if (S_ISDIR (info.st_mode))
        return ::openat (entry, ".", folderFlags);
    const auto path = heldPath (entry);
    const auto [folderPath, name] = splitAtLastSlash (path);
    const int folder = path.empty() ? -1 : ::openat (AT_FDCWD, folderPath.c_str(), folderFlags);
    if (folder >= 0 && ::fstatat (folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && isSameEntry (there, info))
        return folder;
    if (folder >= 0)
        ::close (folder);
    errno = ESTALE;
    return -1;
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
    for (auto& p : passed)
        if (p.fd >= 0)
            ::close (p.fd);
}

RefusedLink PathWalk::mayFollow (int folder, int link, const std::string& path) const
{
    struct stat in {}, of {};
    if (::fstat (folder, &in) != 0 || ::fstat (link, &of) != 0)
        return { RefusedLink::unseen, path };
    // The link's owner, where the folder's ACL names them among its writers, is the writer said.
    if (const auto writers = otherWriters (folder, in, of.st_uid); writers.any())
    {
        // As the kernel judges it: where only a link's owner and the folder's may remove it, one
        // of theirs stays what it was when judged.
        const bool sticky = (in.st_mode & S_ISVTX) != 0;
        if (sticky && writers.means == EntryWriters::everyUser && of.st_uid != ::geteuid() && of.st_uid != in.st_uid)
            return { RefusedLink::anotherUsers, path, of.st_uid };
        if (! sticky && written)
            return { RefusedLink::unstickyFolder, path, of.st_uid, writers };
        // Whoever else may write the folder (its group, a user its ACL names) may have put this
        // one there: only the runner, the folder's owner and root are trusted to choose where
        // a link there leads, for reading as for writing.
        if (of.st_uid != ::geteuid() && of.st_uid != in.st_uid && of.st_uid != 0)
            return { RefusedLink::sharedFolder, path, of.st_uid, writers };
    }
    // A write goes only where the runner or root sent it: another user's link, wherever it
    // lies, would let that user choose which of the runner's files is replaced.
    if (written && of.st_uid != ::geteuid() && of.st_uid != 0)
        return { RefusedLink::anotherUsersToWrite, path, of.st_uid };
    return {};
}

void PathWalk::pass (int folder)
{
    if (! keepPassed)
        return;
    // A folder is only as safe as every folder above it, however the path named it (from the
    // working folder, through a /proc link): whoever may rename one of those may put another
    // in its place. Each is kept once, up to "/" or to one kept already, whose own are.
    for (int here = duplicateDescriptor (folder); here >= 0;)
    {
        PassedFolder at;
        if (::fstat (here, &at.info) != 0)
        {
            ::close (here);
            return;
        }
        for (auto& p : passed)
            if (isSameEntry (p.info, at.info))
            {
                ::close (here);
                return;
            }
        if (namePassed)
            at.path = heldPath (here);
        if (namePassed && at.path.empty())
            at.path = "?";
        at.fd = here;
        passed.push_back (std::move (at));
        here = ::openat (here, "..", folderFlags);
        if (struct stat above {}; here >= 0 && (::fstat (here, &above) != 0 || isSameEntry (above, passed.back().info)))
            here = failClosing (here); // "/", whose ".." is itself
    }
}

int PathWalk::open (int at, const std::string& path, int flags)
{
    refusal = {};
    // What the path leads to is looked at before it is opened: the mere open of a device may act
    // (a watchdog arms, a tape rewinds) and a pipe's may wait for a writer.
    const int held = walk (at, path, O_PATH | (flags & O_DIRECTORY), {});
    if (held < 0 || (flags & O_PATH) != 0)
        return held;
    struct stat seen {};
    if (::fstat (held, &seen) != 0)
        return failClosing (held);
    const int fd = reopenEntry (held, seen, flags);
    if (fd < 0)
        return failClosing (held);
    ::close (held);
    return fd;
}

int PathWalk::walk (int at, const std::string& path, int flags, const std::string& shownBase)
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
                // The part itself, never what a link there leads to (O_PATH opens a link as
                // itself, and opens nothing: what is found is looked at, never acted on).
                const int link = ::openat (here, part.c_str(), (partFlags & ~O_DIRECTORY) | O_NOFOLLOW);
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
                    if ((partFlags & O_DIRECTORY) == 0 || S_ISDIR (info.st_mode))
                    {
                        next = link;
                        break;
                    }
                    ::close (link);
                    errno = ENOTDIR;
                    break;
                }
                if (! countLink())
                {
                    ::close (link);
                    errno = ELOOP;
                    break;
                }
                if (auto why = mayFollow (here, link, shownBase + path.substr (0, parts[i].end)); why.isRefused())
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
                    if (next >= 0 && isLast && keepPassed)
                    {
                        // Whatever it leads to, the folders above it are judged as those on a path.
                        const int above = folderHolding (next);
                        if (above < 0)
                            next = failClosing (next);
                        else
                            pass (above), ::close (above);
                    }
                    break;
                }
                std::string target;
                const bool read = linkTextAt (link, {}, target) && ! target.empty();
                ::close (link);
                if (! read)
                {
                    errno = EINVAL;
                    break;
                }
                // A link the text leads to is named after the folder this one lies in.
                next = walk (here, target, partFlags, target[0] == '/' ? std::string() : shownBase + path.substr (0, parts[i].end - part.size()));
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

FollowedName PathWalk::followName (int& folder, std::string& name, std::string& shown,
                                    const std::function<bool (int, const std::string&)>& stopAt)
{
    refusal = {};
    FollowedName end;
    for (;;)
    {
        if (stopAt && stopAt (folder, name))
        {
            end.stop = FollowedName::stopped;
            return end;
        }
        const int link = ::openat (folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (link < 0)
        {
            if (errno != ENOENT)
                end.stop = FollowedName::unseen;
            return end; // nothing there: the name to make
        }
        if (::fstat (link, &end.info) != 0)
        {
            failClosing (link);
            end.stop = FollowedName::unseen;
            return end;
        }
        if (! S_ISLNK (end.info.st_mode))
        {
            ::close (link);
            end.exists = true;
            return end;
        }
        // The text is read first, for the caller to say where the first link led, however far
        // the follow goes.
        std::string text;
        const bool read = linkTextAt (link, {}, text) && ! text.empty();
        if (read && end.firstText.empty())
            end.firstText = text;
        if (! read)
            end.stop = FollowedName::unreadLink, errno = EINVAL;
        else if (! countLink())
            end.stop = FollowedName::tooManyLinks, errno = ELOOP;
        else if (auto why = mayFollow (folder, link, shown); why.isRefused())
            end.stop = FollowedName::refusedLink, refusal = why, errno = EACCES;
        failClosing (link);
        if (end.stop != FollowedName::ended)
            return end;
        // The text names what it leads to from the folder the link lies in.
        const auto base = text[0] == '/' ? std::string() : pathThroughLink (shown, {});
        shown = pathThroughLink (shown, text);
        auto [textFolder, textName] = splitAtLastSlash (text);
        if (textName.empty() || textName == "." || textName == "..")
            textFolder = text, textName = ".";
        const int next = walk (folder, textFolder, O_PATH | O_DIRECTORY, base);
        if (next < 0)
        {
            end.stop = FollowedName::unreachable;
            return end;
        }
        ::close (folder);
        folder = next;
        name = textName;
    }
}

int PathWalk::openFollowed (int folder, const std::string& entry, int flags, const std::string& shown)
{
    int at = ::openat (folder, ".", folderFlags);
    if (at < 0)
        return -1;
    std::string name = entry, path = shown;
    const auto end = followName (at, name, path);
    if (end.stop != FollowedName::ended || ! end.exists)
    {
        if (end.stop == FollowedName::ended)
            errno = ENOENT;
        return failClosing (at);
    }
    mode_t kind = 0;
    const int fd = openJudgedAt (at, name, flags & ~O_CREAT, kind);
    if (fd < 0)
        return failClosing (at);
    ::close (at);
    return fd;
}

bool PathWalk::follow (int at, const std::string& path, bool followLast, std::string& followed)
{
    refusal = {};
    auto [folderPart, name] = splitAtLastSlash (path);
    if (path.empty())
    {
        errno = ENOENT;
        return false;
    }
    // A path that ends in "/", "." or ".." names a folder: followed whole.
    if (name.empty() || name == "." || name == "..")
        folderPart = path, name = ".";
    int folder = walk (at, folderPart, O_PATH | O_DIRECTORY, {});
    if (folder < 0)
        return false;
    std::string shown = path;
    if (followLast && followName (folder, name, shown).stop != FollowedName::ended)
    {
        failClosing (folder);
        return false;
    }
    const auto where = heldPath (folder);
    ::close (folder);
    if (where.empty())
    {
        errno = ENOENT;
        return false;
    }
    followed = name == "." ? where : where == "/" ? "/" + name : where + "/" + name;
    return true;
}

std::string pathThroughLink (const std::string& linkPath, const std::string& text)
{
    if (! text.empty() && text[0] == '/')
        return text;
    const auto slash = linkPath.rfind ('/');
    return slash == std::string::npos ? text : linkPath.substr (0, slash + 1) + text;
}

namespace
{
/** readlinkat whole: a link's text is at most PATH_MAX bytes; one that fills the buffer is read
    again larger. */
bool readLinkWhole (int folder, const std::string& name, std::string& text)
{
    for (size_t size = 256; size <= 65536; size *= 4)
    {
        text.resize (size);
        const auto length = ::readlinkat (folder, name.c_str(), text.data(), text.size());
        if (length < 0)
        {
            text.clear();
            return false;
        }
        if ((size_t) length < text.size())
        {
            text.resize ((size_t) length);
            return true;
        }
    }
    text.clear();
    errno = ENAMETOOLONG;
    return false;
}
} // namespace

bool linkTextAt (int folder, const std::string& name, std::string& text)
{
    if (isPathNotName (name) || folder == AT_FDCWD)
    {
        text.clear();
        errno = EINVAL;
        return false;
    }
    return readLinkWhole (folder, name, text);
}

std::string heldPath (int fd)
{
    std::string path;
    // A folder removed meanwhile is named with " (deleted)" after it: no path leads there.
    // The kernel's own names, in /proc, where no other user puts a link.
    if (! readLinkWhole (AT_FDCWD, "/proc/self/fd/" + std::to_string (fd), path) || path.empty() || path[0] != '/')
        return {};
    constexpr std::string_view deleted = " (deleted)";
    struct stat held {}, named {};
    if (path.size() > deleted.size() && path.compare (path.size() - deleted.size(), deleted.size(), deleted) == 0
        && (::fstat (fd, &held) != 0 || ::fstatat (AT_FDCWD, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_ino != named.st_ino
            || held.st_dev != named.st_dev))
        return {};
    return path;
}

std::string runningProgramPath()
{
    std::string path;
    return readLinkWhole (AT_FDCWD, "/proc/self/exe", path) ? path : std::string();
}

namespace
{
LinkRule ruleOfFlags (int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0 ? LinkRule::written : LinkRule::read; }
} // namespace

int openRegularFile (const std::string& path, int flags, mode_t& kind, LastName last, RefusedLink* refused, mode_t mode)
{
    kind = 0;
    RefusedLink notFollowed;
    refused = refused != nullptr ? refused : &notFollowed;
    *refused = {};
    PathWalk walk (ruleOfFlags (flags));
    std::string reached = path;
    if (last == LastName::linkFollowed && ! walk.follow (AT_FDCWD, path, true, reached))
    {
        *refused = walk.refused();
        return -1;
    }
    const auto [folderPart, name] = splitAtLastSlash (reached);
    if (name.empty() || name == "." || name == "..")
    {
        kind = S_IFDIR;
        errno = EISDIR;
        return -1;
    }
    const int folder = walk.open (AT_FDCWD, folderPart, O_PATH | O_DIRECTORY);
    if (folder < 0)
    {
        *refused = walk.refused();
        return -1;
    }
    const int fd = openRegularFile (folder, name, flags, kind, mode);
    const int error = errno;
    ::close (folder);
    errno = error;
    return fd;
}

int openFolder (const std::string& path, FolderUse use, LinkRule rule, RefusedLink* refused)
{
    PathWalk walk (rule);
    const int fd = walk.open (AT_FDCWD, path, (use == FolderUse::listNames ? O_RDONLY : O_PATH) | O_DIRECTORY);
    if (refused != nullptr)
        *refused = walk.refused();
    return fd;
}

FolderOnPath::FolderOnPath (const std::string& path, LinkRule rule)
{
    auto [folder, last] = splitAtLastSlash (path);
    if (last.empty() || last == "..")
        folder = path, last = ".";
    name = last;
    PathWalk walk (rule);
    fd = walk.open (AT_FDCWD, folder, O_PATH | O_DIRECTORY);
    refused = walk.refused();
}

FolderOnPath::~FolderOnPath()
{
    if (fd >= 0)
        ::close (fd);
}

bool followPath (const std::string& path, LastName last, std::string& followed, RefusedLink& refused, LinkRule rule, int from)
{
    PathWalk walk (rule);
    const bool ok = walk.follow (from, path, last == LastName::linkFollowed, followed);
    refused = walk.refused();
    return ok;
}
