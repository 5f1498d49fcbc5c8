// A path followed one name at a time: links judged by the kernel's fs.protected_symlinks rule,
// whatever the system has it set to, and followed from where they lie as the kernel follows them.
#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldWrites.h"
#include "framework/files/PathWalk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include "support/TestTree.h"

namespace
{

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
        removeTestTree (juce::File (path));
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
// it, anyone may swap any link, so none is written through. A written file is reached through no
// link of another user but root, wherever it lies. A link is refused wherever it lies in the path,
// and named by the path up to it.
TEST (PathWalk, ALinkIsFollowedOnlyWhereTheProtectedSymlinksRuleWouldFollowIt)
{
    // Two users apart from the runner, whoever runs the test.
    const uid_t me = ::geteuid(), other = me == 65534 ? 65533 : 65534, stranger = me == 12345 ? 12346 : 12345;
    const struct
    {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool written;
        RefusedLink::Why expected;
    } rows[] = {
        { "a folder only its owner may write, read", 0755, me, stranger, false, RefusedLink::none },
        { "another user's link in a folder only its owner may write, written", 0755, me, stranger, true, RefusedLink::anotherUsersToWrite },
        { "another user's link in that user's own folder, written", 0755, other, other, true, RefusedLink::anotherUsersToWrite },
        { "root's link in another user's folder, written", 0755, other, 0, true, RefusedLink::none },
        { "the runner's link in a sticky folder", 01777, me, me, true, RefusedLink::none },
        { "another user's link in a sticky folder, read", 01777, me, other, false, RefusedLink::anotherUsers },
        { "another user's link in a sticky folder, written", 01777, me, other, true, RefusedLink::anotherUsers },
        { "the folder owner's link in a sticky folder, read", 01777, other, other, false, RefusedLink::none },
        { "the folder owner's link in a sticky folder, written", 01777, other, other, true, RefusedLink::anotherUsersToWrite },
        { "the runner's link in another user's sticky folder", 01777, other, me, false, RefusedLink::none },
        { "a third user's link in another user's sticky folder", 01777, other, stranger, false, RefusedLink::anotherUsers },
        { "a folder anyone may write without the sticky bit, read", 0777, me, me, false, RefusedLink::none },
        { "a folder anyone may write without the sticky bit, written", 0777, me, me, true, RefusedLink::unstickyFolder },
        { "another user's link there, read", 0777, me, other, false, RefusedLink::sharedFolder },
        { "another user's link there, written", 0777, me, other, true, RefusedLink::unstickyFolder },
    };
    Scratch scratch;
    ASSERT_EQ (::close (::open ((scratch.path + "/target").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)), 0);
    juce::StringArray notRun;
    int n = 0;
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        if ((row.folderOwner != me || (row.linkOwner != me && row.linkOwner != 0)) && me != 0)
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
            PathWalk walk (row.written ? LinkRule::written : LinkRule::read);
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
        PathWalk walk (LinkRule::read);
        const Descriptor f (walk.open (scratch.fd, "l/../f", O_RDONLY));
        EXPECT_TRUE (sameFile (f.fd, root + "/a/f")) << "'..' leads up from the link's target";
        EXPECT_TRUE (sameFile (walk.lastFolder(), root + "/a"));
        EXPECT_EQ (walk.lastName(), "f");
    }
    {
        PathWalk walk (LinkRule::read);
        const Descriptor f (walk.open (AT_FDCWD, root + "/absolute", O_RDONLY));
        EXPECT_TRUE (sameFile (f.fd, root + "/a/f"));
        EXPECT_TRUE (sameFile (walk.lastFolder(), root + "/a")) << "the folder the link's target lies in";
        EXPECT_EQ (walk.lastName(), "f");
    }
    {
        PathWalk walk (LinkRule::read);
        const Descriptor f (walk.open (scratch.fd, "c1", O_RDONLY));
        EXPECT_TRUE (sameFile (f.fd, root + "/a/f")) << "40 links, the kernel's limit";
    }
    for (auto* path : { "c0", "loop" })
    {
        PathWalk walk (LinkRule::read);
        EXPECT_EQ (walk.open (scratch.fd, path, O_RDONLY), -1) << path;
        EXPECT_EQ (errno, ELOOP) << path;
    }
    {
        PathWalk walk (LinkRule::read);
        EXPECT_EQ (walk.open (scratch.fd, "absolute/", O_RDONLY), -1) << "a name ending in '/' is a folder";
        EXPECT_EQ (errno, ENOTDIR);
    }
    {
        // A file no name leads to any more.
        const Descriptor held (::openat (scratch.fd, "held", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_EQ (::unlinkat (scratch.fd, "held", 0), 0);
        PathWalk walk (LinkRule::read);
        const Descriptor file (walk.open (AT_FDCWD, "/proc/self/fd/" + std::to_string (held.fd), O_RDONLY));
        struct stat opened {}, given {};
        EXPECT_TRUE (::fstat (file.fd, &opened) == 0 && ::fstat (held.fd, &given) == 0 && opened.st_ino == given.st_ino)
            << "a descriptor's name in /proc opens what it holds";
    }
}

// A link refused beyond another is named by where it lies as seen from the path given (its
// folder's part of the path, then the text that led there), not by the text alone nor by the first
// link; following a path to where it leads, whether it leads anywhere or not, names it alike.
TEST (PathWalk, ALinkRefusedBeyondAnotherIsNamedByWhereItLies)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    Scratch scratch;
    const auto& root = scratch.path;
    ASSERT_EQ (::mkdir ((root + "/shared").c_str(), 01777), 0);
    ASSERT_EQ (::chmod ((root + "/shared").c_str(), 01777), 0);
    ASSERT_EQ (::mkdir ((root + "/private").c_str(), 0700), 0);
    // Root's own link in the sticky folder leads to another user's beside it, which leads to a
    // folder only root may enter; root's link outside leads to the other user's by an absolute path.
    ASSERT_EQ (::symlink ("planted", (root + "/shared/roots").c_str()), 0);
    ASSERT_EQ (::symlink ("../private", (root + "/shared/planted").c_str()), 0);
    ASSERT_EQ (::lchown ((root + "/shared/planted").c_str(), 65534, 65534), 0);
    ASSERT_EQ (::symlink ((root + "/shared/planted").c_str(), (root + "/absolute").c_str()), 0);

    const struct
    {
        std::string given, refused;
    } rows[] = {
        { "shared/roots/settings", "shared/planted" },
        { "shared/roots", "shared/planted" },
        { root + "/shared/roots/x", root + "/shared/planted" },
        { "absolute/x", root + "/shared/planted" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.given);
        for (bool written : { false, true })
        {
            PathWalk walk (written ? LinkRule::written : LinkRule::read);
            EXPECT_EQ (walk.open (scratch.fd, row.given, O_RDONLY), -1);
            EXPECT_EQ (walk.refused().why, RefusedLink::anotherUsers);
            EXPECT_EQ (walk.refused().path, row.refused);
            std::string followed;
            RefusedLink refused;
            EXPECT_FALSE (followPath (row.given, LastName::linkFollowed, followed, refused,
                                      written ? LinkRule::written : LinkRule::read, scratch.fd));
            EXPECT_EQ (refused.path, row.refused) << "followed to where it leads";
            EXPECT_EQ (refused.owner, 65534u);
        }
    }
}

// A path followed to where it leads, its last link to nothing included, is named by the folder
// it lies in as the system names it, no link left on the way.
TEST (PathWalk, APathIsFollowedToWhereItLeadsWhetherThereIsAnythingThereOrNot)
{
    Scratch scratch;
    const auto& root = scratch.path;
    ASSERT_EQ (::mkdir ((root + "/a").c_str(), 0755), 0);
    ASSERT_EQ (::symlink ("a", (root + "/l").c_str()), 0);
    ASSERT_EQ (::symlink ("l/nothing", (root + "/dangling").c_str()), 0);
    ASSERT_EQ (::symlink ("dangling", (root + "/chain").c_str()), 0);
    ASSERT_EQ (::symlink ("..", (root + "/a/up").c_str()), 0);
    const struct
    {
        std::string given, leadsTo;
    } rows[] = {
        { "l", root + "/a" },
        { "l/", root + "/a" },
        { "l/x", root + "/a/x" },
        { "chain", root + "/a/nothing" },
        { "l/up/l/.", root + "/a" },
        { "l/..", root },
    };
    for (const auto& row : rows)
    {
        std::string followed;
        RefusedLink refused;
        EXPECT_TRUE (followPath (row.given, LastName::linkFollowed, followed, refused, LinkRule::written, scratch.fd)) << row.given;
        EXPECT_EQ (followed, row.leadsTo) << row.given;
    }
    std::string followed;
    RefusedLink refused;
    EXPECT_FALSE (followPath ("nofolder/x", LastName::linkFollowed, followed, refused, LinkRule::read, scratch.fd));
    EXPECT_EQ (errno, ENOENT);
}

// A written file's name followed through its links ends at the folder and name a write there
// makes or replaces, a link to nothing at the name its text gives; the caller may stop it at any
// name on the way, before that name is looked at.
TEST (PathWalk, ANameIsFollowedToWhereAWriteThereEnds)
{
    Scratch scratch;
    const auto& root = scratch.path;
    ASSERT_EQ (::mkdir ((root + "/a").c_str(), 0755), 0);
    ASSERT_EQ (::close (::open ((root + "/a/file").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
    ASSERT_EQ (::symlink ("a/file", (root + "/tofile").c_str()), 0);
    ASSERT_EQ (::symlink ("a/new", (root + "/dangling").c_str()), 0);
    ASSERT_EQ (::symlink ("dangling", (root + "/chain").c_str()), 0);
    ASSERT_EQ (::symlink ("stop", (root + "/tostop").c_str()), 0);
    ASSERT_EQ (::symlink ("loop2", (root + "/loop1").c_str()), 0);
    ASSERT_EQ (::symlink ("loop1", (root + "/loop2").c_str()), 0);
    ASSERT_EQ (::symlink ("nofolder/x", (root + "/nowhere").c_str()), 0);
    const struct
    {
        std::string name;
        FollowedName::Stop stop;
        std::string folder, last, firstText;
        bool exists;
    } rows[] = {
        { "plain", FollowedName::ended, root, "plain", "", false },
        { "a", FollowedName::ended, root, "a", "", true },
        { "tofile", FollowedName::ended, root + "/a", "file", "a/file", true },
        { "chain", FollowedName::ended, root + "/a", "new", "dangling", false },
        { "tostop", FollowedName::stopped, root, "stop", "stop", false },
        { "loop1", FollowedName::tooManyLinks, root, "loop1", "", false },
        { "nowhere", FollowedName::unreachable, root, "nowhere", "", false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        PathWalk walk (LinkRule::written);
        int folder = ::openat (scratch.fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        std::string name = row.name, shown = row.name;
        const auto end = walk.followName (folder, name, shown, [] (int, const std::string& at) { return at == "stop"; });
        EXPECT_EQ (end.stop, row.stop);
        EXPECT_EQ (heldPath (folder), row.folder);
        if (row.stop != FollowedName::tooManyLinks && row.stop != FollowedName::unreachable)
        {
            EXPECT_EQ (name, row.last);
            EXPECT_EQ (end.firstText, row.firstText);
        }
        EXPECT_EQ (end.exists, row.exists);
        ::close (folder);
    }
}

// What a path leads to is looked at before it is opened: the mere open of a device may act (a
// watchdog arms, a tape rewinds, a line hangs up) and a pipe's may wait for a writer for ever.
// No opener of the unit opens either, whatever flags its caller gives (none here says not to
// wait); a file or a folder it still opens as asked.
TEST (PathWalk, NoDeviceOrPipeIsOpenedBeforeItIsJudged)
{
    Scratch scratch;
    const auto at = [&scratch] (const std::string& name) { return scratch.path + "/" + name; };
    ASSERT_EQ (::mkfifo (at ("pipe").c_str(), 0600), 0);
    // Held open at both ends here: an open that got through would not wait, and would be seen.
    const Descriptor bothEnds (::open (at ("pipe").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE (bothEnds.fd, 0);
    // A device of the test's own, which nothing else opens (root alone may make one).
    const bool device = ::mknod (at ("device").c_str(), S_IFCHR | 0600, makedev (1, 3)) == 0;
    for (auto [target, name] : { std::pair { "pipe", "to-pipe" }, { "device", "to-device" }, { "/dev/null", "to-null" } })
        ASSERT_EQ (::symlink (target, at (name).c_str()), 0);

    const Descriptor watch (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE (watch.fd, 0);
    ASSERT_GE (::inotify_add_watch (watch.fd, at ("pipe").c_str(), IN_OPEN), 0);
    if (device)
    {
        ASSERT_GE (::inotify_add_watch (watch.fd, at ("device").c_str(), IN_OPEN), 0);
    }
    const auto seenOpened = [&watch] {
        char events[4096];
        return ::read (watch.fd, events, sizeof events) > 0;
    };

    const int folder = scratch.fd;
    const struct
    {
        const char* opener;
        std::function<int (const std::string& name)> open;
    } openers[] = {
        { "a walk", [&at] (const std::string& name) { PathWalk walk (LinkRule::read); return walk.open (AT_FDCWD, at (name), O_RDONLY); } },
        { "a walk, to write", [&at] (const std::string& name) { PathWalk walk (LinkRule::read); return walk.open (AT_FDCWD, at (name), O_WRONLY); } },
        { "a file by its path, the link followed",
          [&at] (const std::string& name) { mode_t kind; return openRegularFile (at (name), O_RDONLY, kind, LastName::linkFollowed); } },
        { "a file in a folder", [folder] (const std::string& name) { mode_t kind; return openRegularFile (folder, name, O_RDONLY, kind); } },
        { "a name met in a folder, its links followed",
          [folder] (const std::string& name) { PathWalk walk (LinkRule::read); return walk.openFollowed (folder, name, O_RDONLY, name); } },
        { "an entry below a folder", [folder] (const std::string& name) { return openBeneath (folder, name, O_RDONLY); } },
    };
    for (auto& opener : openers)
        for (std::string name : { "pipe", "to-pipe", "device", "to-device", "to-null" })
        {
            if (name.find ("device") != std::string::npos && ! device)
                continue;
            SCOPED_TRACE (std::string (opener.opener) + ": " + name);
            const Descriptor fd (opener.open (name));
            EXPECT_LT (fd.fd, 0);
            EXPECT_FALSE (seenOpened()) << "opened before it was judged";
        }

    // A file and a folder, through links, are opened as asked, what was looked at and no other.
    ASSERT_EQ (::mkdir (at ("folder").c_str(), 0700), 0);
    ASSERT_EQ (::symlink ("folder", at ("to-folder").c_str()), 0);
    const juce::File file (at ("file"));
    ASSERT_TRUE (file.replaceWithText ("kept"));
    ASSERT_EQ (::symlink ("file", at ("to-file").c_str()), 0);
    PathWalk walk (LinkRule::read);
    const Descriptor written (walk.open (AT_FDCWD, at ("to-file"), O_WRONLY | O_TRUNC));
    EXPECT_TRUE (sameFile (written.fd, at ("file")));
    EXPECT_EQ (file.getSize(), 0);
    const Descriptor listed (walk.open (AT_FDCWD, at ("to-folder/"), O_RDONLY));
    std::vector<std::string> names;
    EXPECT_TRUE (namesInFolder (listed.fd, names));
    EXPECT_TRUE (sameFile (listed.fd, at ("folder")));
    if (! device)
        GTEST_SKIP() << "every case ran but those of a device, which only root may make";
}

// A file opened by its path to be written, made or replaced (the hold of an import, the backup's
// lock file) is reached by the rule of a written file whoever calls: another user's link in that
// user's own folder, which a read follows, leads no write anywhere. Only what the flags ask says
// which rule, in the path form and in the form of a path below a folder.
TEST (PathWalk, AFileOpenedToBeWrittenIsReachedByTheRuleOfAWrittenFileWhateverItsCaller)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can give a link and a folder to another user";
    constexpr uid_t nobody = 65534;
    Scratch scratch;
    ASSERT_EQ (::mkdir ((scratch.path + "/real").c_str(), 0755), 0);
    ASSERT_TRUE (juce::File (scratch.path + "/real/x").replaceWithText ("kept"));
    ASSERT_EQ (::mkdir ((scratch.path + "/theirs").c_str(), 0755), 0);
    ASSERT_EQ (::symlink ("../real", (scratch.path + "/theirs/to").c_str()), 0);
    ASSERT_EQ (::lchown ((scratch.path + "/theirs/to").c_str(), nobody, nobody), 0);
    ASSERT_EQ (::chown ((scratch.path + "/theirs").c_str(), nobody, nobody), 0);
    const struct
    {
        const char* what;
        int flags;
        const char* name;
        bool refused;
    } rows[] = {
        { "read", O_RDONLY, "x", false },
        { "written", O_WRONLY, "x", true },
        { "read and written", O_RDWR, "x", true },
        { "made where nothing is", O_RDWR | O_CREAT | O_EXCL, "new", true },
        { "made or opened", O_RDWR | O_CREAT, "x", true },
    };
    for (const auto& row : rows)
        for (const bool belowFolder : { false, true })
        {
            SCOPED_TRACE (std::string (row.what) + (belowFolder ? ", a path below a folder" : ", by its path"));
            mode_t kind = 0;
            RefusedLink refused;
            const auto relative = std::string ("theirs/to/") + row.name;
            const Descriptor fd (belowFolder ? openRegularFile (scratch.fd, relative, row.flags, kind)
                                             : openRegularFile (scratch.path + "/" + relative, row.flags, kind, LastName::asItStands, &refused));
            const int error = errno;
            EXPECT_EQ (fd.fd >= 0, ! row.refused);
            if (! row.refused)
                continue;
            EXPECT_EQ (error, EACCES);
            if (! belowFolder)
            {
                EXPECT_EQ (refused.why, RefusedLink::anotherUsersToWrite);
            }
        }
    EXPECT_FALSE (juce::File (scratch.path + "/real/new").exists()) << "nothing was made where the link leads";
    EXPECT_EQ (juce::File (scratch.path + "/real/x").loadFileAsString(), "kept");
}

// A path given where a name in a held folder is asked for is followed by the unit's rule, never by
// the kernel's: a folder is opened by the written rule unless its caller says it is only read, as
// the path form opens it; a folder is made where a written file would be; a rename and a walk of
// a tree, a copy, a folder opened up, a look at whether it may be written and at a link take
// names only. Another user's link in that user's own folder, which the kernel and a read follow,
// leads none of them anywhere.
TEST (PathWalk, APathBelowAHeldFolderIsFollowedByTheUnitsRuleOrRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, which alone can give a link and a folder to another user";
    constexpr uid_t nobody = 65534;
    Scratch scratch;
    const auto at = [&scratch] (const std::string& name) { return scratch.path + "/" + name; };
    ASSERT_EQ (::mkdir (at ("real").c_str(), 0755), 0);
    ASSERT_EQ (::mkdir (at ("real/sub").c_str(), 0755), 0);
    ASSERT_TRUE (juce::File (at ("real/x")).replaceWithText ("kept"));
    ASSERT_EQ (::mkdir (at ("theirs").c_str(), 0755), 0);
    ASSERT_EQ (::symlink ("../real", at ("theirs/to").c_str()), 0);
    ASSERT_EQ (::lchown (at ("theirs/to").c_str(), nobody, nobody), 0);
    ASSERT_EQ (::chown (at ("theirs").c_str(), nobody, nobody), 0);
    ASSERT_TRUE (juce::File (at ("mine")).replaceWithText ("mine"));
    struct stat x {}, mine {};
    ASSERT_EQ (::stat (at ("real/x").c_str(), &x), 0);
    ASSERT_EQ (::stat (at ("mine").c_str(), &mine), 0);

    const int folder = scratch.fd;
    const struct
    {
        const char* what;
        std::function<bool()> act; // whether it acted
        int error;                 // its errno where it did not
    } rows[] = {
        { "a folder opened", [folder] { return Descriptor (openFolder (folder, "theirs/to/sub")).fd >= 0; }, EACCES },
        { "a folder made", [folder] { return Descriptor (makeFolderAt (folder, "theirs/to/new", 0700)).fd >= 0; }, EACCES },
        { "a rename from it", [folder, x] { return renameChecked (folder, "theirs/to/x", folder, "moved", x); }, EINVAL },
        { "a rename to it", [folder, mine] { return renameChecked (folder, "mine", folder, "theirs/to/y", mine); }, EINVAL },
        { "a walk of a tree", [folder] { return walkTreeAt (folder, "theirs/to", [] (int, const struct stat&, const std::string&) { return true; }); },
          EINVAL },
        { "a copy into it", [folder, mine] { return copyEntryAt (folder, "mine", folder, "theirs/to/copy", mine); }, EINVAL },
        { "a copy from it", [folder, x] { return copyEntryAt (folder, "theirs/to/x", folder, "copy", x); }, EINVAL },
        { "a folder opened up to work in", [folder] {
             mode_t mode = 0;
             return Descriptor (openFolderOpenedUp (folder, "theirs/to/sub", mode)).fd >= 0;
         },
          EINVAL },
        { "whether it may be written", [folder] { return mayWriteEntryAt (folder, "theirs/to/x"); }, EINVAL },
        { "the text of a link in it", [folder] {
             std::string text;
             return linkTextAt (folder, "theirs/to", text);
         },
          EINVAL },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        errno = 0;
        EXPECT_FALSE (row.act());
        EXPECT_EQ (errno, row.error);
    }
    EXPECT_FALSE (juce::File (at ("real/new")).exists()) << "nothing was made where the link leads";
    EXPECT_EQ (juce::File (at ("real/x")).loadFileAsString(), "kept");
    EXPECT_FALSE (juce::File (at ("moved")).exists());
    EXPECT_FALSE (juce::File (at ("real/y")).exists());
    EXPECT_FALSE (juce::File (at ("real/copy")).exists());
    EXPECT_FALSE (juce::File (at ("copy")).exists());

    // Only what is read alone says so, and is then followed as a read is.
    const Descriptor read (openFolder (folder, "theirs/to/sub", LinkRule::read));
    EXPECT_TRUE (sameFile (read.fd, at ("real/sub")));
}
