// A path followed one name at a time: links judged by the kernel's fs.protected_symlinks rule,
// whatever the system has it set to, and followed from where they lie as the kernel follows them.
#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathWalk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uid_t nobody = 65534, stranger = 12345;

/** A folder of its own for a test, removed after it, held open. */
struct Scratch
{
    Scratch()
    {
        char pattern[] = "/tmp/path-walk-XXXXXX";
        path = ::mkdtemp (pattern);
        fd = ::open (path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~Scratch()
    {
        ::close (fd);
        removeTree (juce::File (path));
    }
    std::string path;
    int fd = -1;
};

bool sameFile (int fd, const std::string& path)
{
    struct stat a {}, b {};
    return ::fstat (fd, &a) == 0 && ::stat (path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

// The rule in every case that matters: only a folder every user may write guards its links; with
// the sticky bit, a link of the runner or of the folder's owner is followed and no other; without
// it, anyone may swap any link, so none is written through. A link is refused wherever it lies in
// the path, and named by the path up to it.
TEST (PathWalk, ALinkIsFollowedOnlyWhereTheProtectedSymlinksRuleWouldFollowIt)
{
    const uid_t me = ::geteuid();
    const struct
    {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool written;
        RefusedLink::Why expected;
    } rows[] = {
        { "a folder only its owner may write", 0755, me, stranger, true, RefusedLink::none },
        { "the runner's link in a sticky folder", 01777, me, me, true, RefusedLink::none },
        { "another user's link in a sticky folder, read", 01777, me, nobody, false, RefusedLink::anotherUsers },
        { "another user's link in a sticky folder, written", 01777, me, nobody, true, RefusedLink::anotherUsers },
        { "the folder owner's link in a sticky folder", 01777, nobody, nobody, true, RefusedLink::none },
        { "the runner's link in another user's sticky folder", 01777, nobody, me, false, RefusedLink::none },
        { "a third user's link in another user's sticky folder", 01777, nobody, stranger, false, RefusedLink::anotherUsers },
        { "a folder anyone may write without the sticky bit, read", 0777, me, me, false, RefusedLink::none },
        { "a folder anyone may write without the sticky bit, written", 0777, me, me, true, RefusedLink::unstickyFolder },
        { "another user's link there, read", 0777, me, nobody, false, RefusedLink::none },
        { "another user's link there, written", 0777, me, nobody, true, RefusedLink::unstickyFolder },
    };
    Scratch scratch;
    ASSERT_EQ (::close (::open ((scratch.path + "/target").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)), 0);
    juce::StringArray notRun;
    int n = 0;
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        if ((row.folderOwner != me || row.linkOwner != me) && me != 0)
        {
            notRun.add (row.what);
            continue;
        }
        const auto folder = "d" + std::to_string (n++);
        const auto at = scratch.path + "/" + folder;
        ASSERT_EQ (::mkdir (at.c_str(), 0700), 0);
        // Named as its folder is: the path up to it is "dN/dN".
        ASSERT_EQ (::symlink ("..", (at + "/" + folder).c_str()), 0);
        ASSERT_EQ (::symlink ("../target", (at + "/last").c_str()), 0);
        for (auto& link : { folder, std::string ("last") })
            ASSERT_EQ (::lchown ((at + "/" + link).c_str(), row.linkOwner, (gid_t) -1), 0);
        ASSERT_EQ (::chown (at.c_str(), row.folderOwner, (gid_t) -1), 0);
        ASSERT_EQ (::chmod (at.c_str(), row.folderMode), 0);

        for (auto [path, link] : { std::pair { folder + "/" + folder + "/target", folder + "/" + folder }, std::pair { folder + "/last", folder + "/last" } })
        {
            PathWalk walk (row.written);
            const Descriptor opened (walk.open (scratch.fd, path, O_RDONLY));
            const int error = errno;
            EXPECT_EQ (walk.refused().why, row.expected) << path;
            if (row.expected == RefusedLink::none)
            {
                EXPECT_TRUE (sameFile (opened.fd, scratch.path + "/target")) << path;
                continue;
            }
            EXPECT_EQ (opened.fd, -1);
            EXPECT_EQ (error, EACCES);
            EXPECT_EQ (walk.refused().path, link);
            EXPECT_EQ (walk.refused().owner, row.linkOwner);
        }
    }
    if (! notRun.isEmpty())
        GTEST_SKIP() << "every row ran but " << notRun.joinIntoString (", ")
                     << ": they run only as root, which alone can give a link or a folder to another user";
}

// A link's text is followed from the folder the link lies in, ".." after it leading up from what
// it led to, as the kernel follows it; a name in /proc the kernel follows itself; the walk ends
// where the kernel would, in the folder the last name was found in, links followed.
TEST (PathWalk, EachLinkIsFollowedFromWhereItLiesAsTheKernelFollowsIt)
{
    Scratch scratch;
    const auto& root = scratch.path;
    ASSERT_EQ (::mkdir ((root + "/a").c_str(), 0755), 0);
    ASSERT_EQ (::mkdir ((root + "/a/b").c_str(), 0755), 0);
    ASSERT_EQ (::close (::open ((root + "/a/f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)), 0);
    ASSERT_EQ (::symlink ("a/b", (root + "/l").c_str()), 0);
    ASSERT_EQ (::symlink ((root + "/a/f").c_str(), (root + "/absolute").c_str()), 0);
    ASSERT_EQ (::symlink ("loop", (root + "/loop").c_str()), 0);
    // A chain of links: c0 leads to c1 and so on, c40 to the file: c1 is 40 links from it.
    for (int i = 0; i <= 40; ++i)
        ASSERT_EQ (::symlink (i == 40 ? "a/f" : ("c" + std::to_string (i + 1)).c_str(), (root + "/c" + std::to_string (i)).c_str()), 0);

    {
        PathWalk walk (false);
        const Descriptor f (walk.open (scratch.fd, "l/../f", O_RDONLY));
        EXPECT_TRUE (sameFile (f.fd, root + "/a/f")) << "'..' leads up from the link's target";
        EXPECT_TRUE (sameFile (walk.lastFolder(), root + "/a"));
        EXPECT_EQ (walk.lastName(), "f");
    }
    {
        PathWalk walk (false);
        const Descriptor f (walk.open (AT_FDCWD, root + "/absolute", O_RDONLY));
        EXPECT_TRUE (sameFile (f.fd, root + "/a/f"));
        EXPECT_TRUE (sameFile (walk.lastFolder(), root + "/a")) << "the folder the link's target lies in";
        EXPECT_EQ (walk.lastName(), "f");
    }
    {
        PathWalk walk (false);
        const Descriptor f (walk.open (scratch.fd, "c1", O_RDONLY));
        EXPECT_TRUE (sameFile (f.fd, root + "/a/f")) << "40 links, the kernel's limit";
    }
    for (auto* path : { "c0", "loop" })
    {
        PathWalk walk (false);
        EXPECT_EQ (walk.open (scratch.fd, path, O_RDONLY), -1) << path;
        EXPECT_EQ (errno, ELOOP) << path;
    }
    {
        PathWalk walk (false);
        EXPECT_EQ (walk.open (scratch.fd, "absolute/", O_RDONLY), -1) << "a name ending in '/' is a folder";
        EXPECT_EQ (errno, ENOTDIR);
    }
    {
        int ends[2];
        ASSERT_EQ (::pipe2 (ends, O_CLOEXEC), 0);
        PathWalk walk (false);
        const Descriptor pipe (walk.open (AT_FDCWD, "/proc/self/fd/" + std::to_string (ends[0]), O_RDONLY | O_NONBLOCK));
        struct stat opened {}, given {};
        EXPECT_TRUE (::fstat (pipe.fd, &opened) == 0 && ::fstat (ends[0], &given) == 0 && opened.st_ino == given.st_ino)
            << "a descriptor's name in /proc opens what it holds";
        ::close (ends[0]);
        ::close (ends[1]);
    }
}
