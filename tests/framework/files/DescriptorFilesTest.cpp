// The file-system work through descriptors, as a user who is not root and a process that changes
// names meanwhile meet it.
#include "framework/files/DescriptorFiles.h"
#include "framework/files/FileHooks.h"
#include "framework/files/HeldFiles.h"
#include "framework/files/JudgedOpen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/TestTree.h"

namespace
{
constexpr uid_t nobody = 65534;

void makeFolder (const std::string& path, mode_t mode)
{
    ASSERT_EQ (::mkdir (path.c_str(), 0700), 0) << path;
    ASSERT_EQ (::chown (path.c_str(), nobody, nobody), 0);
    ASSERT_EQ (::chmod (path.c_str(), mode), 0);
}

void makeFile (const std::string& path, const std::string& text)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE (fd, 0) << path;
    ASSERT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
    ::close (fd);
}

bool exists (const std::string& path)
{
    struct stat info;
    return ::lstat (path.c_str(), &info) == 0;
}

/** A folder of its own for a test, removed after it. */
struct Scratch
{
    Scratch()
    {
        char pattern[] = "/tmp/descriptor-files-XXXXXX";
        path = ::mkdtemp (pattern);
    }
    ~Scratch()
    {
        fileHooks().removing = nullptr;
        removeTestTree (juce::File (path));
    }
    std::string path;
};
} // namespace

// A package may bring back folders their owner may not write or enter: removing a staged or
// replaced folder still takes everything in them. Root passes any permission, so the removal runs
// in a child process of an ordinary user.
TEST (DescriptorFiles, AFolderTreeGoesWithFoldersItsOwnerMayNotWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    juce::TemporaryFile base;
    const auto root = base.getFile().getFullPathName().toStdString();
    makeFolder (root, 0755);
    const auto tree = root + "/tree";
    makeFolder (tree, 0700);
    makeFolder (tree + "/read-only", 0700);
    const auto file = tree + "/read-only/keys.txt";
    ASSERT_TRUE (juce::File (file).replaceWithText ("k"));
    ASSERT_EQ (::chown (file.c_str(), nobody, nobody), 0);
    ASSERT_EQ (::chmod ((tree + "/read-only").c_str(), 0500), 0);
    makeFolder (tree + "/closed", 0000);

    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
        ::_exit (::setgid (nobody) == 0 && ::setuid (nobody) == 0 && removeTree (juce::File (tree)) ? 0 : 1);
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_FALSE (juce::File (tree).exists());
    removeTree (juce::File (root));
}

// Names that are not UTF-8 are names like any other: they go with the tree, and so do the links
// in it, never what they lead to.
TEST (DescriptorFiles, NamesThatAreNotUtf8AndLinksGoWithTheTree)
{
    Scratch scratch;
    const auto tree = scratch.path + "/tree";
    const auto kept = scratch.path + "/kept";
    ASSERT_EQ (::mkdir (tree.c_str(), 0700), 0);
    ASSERT_EQ (::mkdir (kept.c_str(), 0700), 0);
    makeFile (kept + "/mine.txt", "mine");
    makeFile (tree + "/caf\xe9.txt", "latin-1");
    ASSERT_EQ (::mkdir ((tree + "/old\xff").c_str(), 0700), 0);
    makeFile (tree + "/old\xff/inside \xfe.txt", "inside");
    ASSERT_EQ (::symlink (kept.c_str(), (tree + "/to kept").c_str()), 0);
    ASSERT_EQ (::mkfifo ((tree + "/pipe").c_str(), 0600), 0);

    EXPECT_TRUE (removeTree (juce::File (tree)));
    EXPECT_FALSE (exists (tree));
    EXPECT_TRUE (exists (kept + "/mine.txt"));
}

// A link put in a folder's place while the folder is being emptied never leads the removal into
// what it links to: the folder opened is the one emptied, and the link stays as it is; and the
// removal, back up from the moved folder, does not go on in the folder that holds it now.
TEST (DescriptorFiles, ALinkSwappedInDuringARemovalLeadsNowhere)
{
    Scratch scratch;
    const auto tree = scratch.path + "/tree";
    const auto victim = scratch.path + "/victim";
    ASSERT_EQ (::mkdir (tree.c_str(), 0700), 0);
    ASSERT_EQ (::mkdir ((tree + "/inner").c_str(), 0700), 0);
    makeFile (tree + "/inner/a.txt", "to go");
    // Listed after "inner": a removal that went on in the folder the moved one lies in now would
    // take that folder's file of this name.
    makeFile (tree + "/z.txt", "to go");
    makeFile (scratch.path + "/z.txt", "not to go");
    ASSERT_EQ (::mkdir (victim.c_str(), 0700), 0);
    makeFile (victim + "/a.txt", "not to go");
    makeFile (victim + "/b.txt", "not to go either");

    fileHooks().removing = [&] (const std::string& name) {
        if (name != "inner")
            return;
        ASSERT_EQ (::rename ((tree + "/inner").c_str(), (scratch.path + "/moved").c_str()), 0);
        ASSERT_EQ (::symlink (victim.c_str(), (tree + "/inner").c_str()), 0);
    };
    EXPECT_FALSE (removeTree (juce::File (tree))) << "the link in the folder's place stays";
    fileHooks().removing = nullptr;

    EXPECT_TRUE (exists (victim + "/a.txt"));
    EXPECT_TRUE (exists (victim + "/b.txt"));
    EXPECT_FALSE (exists (scratch.path + "/moved/a.txt")) << "the folder opened is the one emptied";
    EXPECT_TRUE (exists (tree + "/inner"));
    EXPECT_TRUE (exists (scratch.path + "/z.txt")) << "the removal stopped where \"..\" was not the folder it came from";
}

// The tail of the names writers and imports make: "<pid>-<hex>", nothing else.
TEST (DescriptorFiles, TheProcessAndRandomIdIsReadAsBytes)
{
    struct Case
    {
        std::string_view text;
        bool isId;
    };
    const Case cases[] = {
        { "1-a", true },          { "123456789-0123456789abcdef", true }, { "1234567890-a", false }, { "1-0123456789abcdef0", false },
        { "-a", false },          { "1-", false },                         { "1-A", false },           { "a-1", false },
        { "1-a-b", false },       { "12", false },                         { "", false },              { std::string_view ("1-a\0", 4), false },
        { "1-\xe0" "a", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isProcessAndRandomId (c.text), c.isId) << c.text;
}

// A tree deeper than the descriptors a process may hold goes all the same: the removal holds a
// few, however deep it walks. Tried in a child process allowed 64 descriptors, on 300 levels.
TEST (DescriptorFiles, ATreeDeeperThanTheDescriptorsAProcessMayHoldGoes)
{
    Scratch scratch;
    constexpr int levels = 300;
    {
        Descriptor folder (::open (scratch.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ (::mkdirat (folder.fd, "deep", 0700), 0);
        folder.close();
        int at = ::open ((scratch.path + "/deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < levels && at >= 0; ++i)
        {
            ASSERT_EQ (::mkdirat (at, "d", 0700), 0);
            const int next = ::openat (at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close (at);
            at = next;
        }
        ASSERT_GE (at, 0);
        const int file = ::openat (at, "x.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE (file, 0);
        ::close (file);
        ::close (at);
    }
    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        const struct rlimit few { 64, 64 };
        ::_exit (::setrlimit (RLIMIT_NOFILE, &few) == 0 && removeTree (juce::File (scratch.path + "/deep")) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_FALSE (juce::File (scratch.path + "/deep").exists());
}

// A rename or an exchange puts in place only the entry it looked at: one put at the name before
// the look is refused with nothing renamed at all (a rename that replaces never takes what stood
// at the other name); one put there between the look and the rename is renamed with it, and the
// caller is told the name was taken: nothing is moved back, as that cannot be told from an entry
// put at the new name just after.
TEST (DescriptorFiles, ARenameOrAnExchangePutsInPlaceOnlyWhatWasLookedAt)
{
    enum class Swap
    {
        none,
        beforeTheLook,
        afterTheLook
    };
    const struct
    {
        const char* what;
        bool exchange;
        bool replace;
        Swap swap;
    } cases[] = {
        { "a rename", false, false, Swap::none },
        { "a rename, swapped before the look", false, false, Swap::beforeTheLook },
        { "a rename, swapped after the look", false, false, Swap::afterTheLook },
        { "a rename that replaces", false, true, Swap::none },
        { "a rename that replaces, swapped before the look", false, true, Swap::beforeTheLook },
        { "a rename that replaces, swapped after the look", false, true, Swap::afterTheLook },
        { "an exchange", true, false, Swap::none },
        { "an exchange, swapped before the look", true, false, Swap::beforeTheLook },
        { "an exchange, swapped after the look", true, false, Swap::afterTheLook },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scratch scratch;
        const auto staged = scratch.path + "/staged", target = scratch.path + "/target", victim = scratch.path + "/victim";
        // A folder is staged; a rename that replaces puts a file over a file, which may only be
        // the file looked at.
        if (c.replace)
        {
            makeFile (staged, "new");
        }
        else
        {
            ASSERT_EQ (::mkdir (staged.c_str(), 0700), 0);
            makeFile (staged + "/new.txt", "new");
        }
        ASSERT_EQ (::mkdir (victim.c_str(), 0700), 0);
        const bool targetThere = c.exchange || c.replace;
        if (c.exchange)
        {
            ASSERT_EQ (::mkdir (target.c_str(), 0700), 0);
            makeFile (target + "/old.txt", "old");
        }
        else if (c.replace)
        {
            makeFile (target, "old");
        }
        Descriptor folder (openFolder (scratch.path, FolderUse::listNames, LinkRule::read));
        struct stat stagedInfo, targetInfo;
        ASSERT_EQ (::lstat (staged.c_str(), &stagedInfo), 0);
        ASSERT_TRUE (! targetThere || ::lstat (target.c_str(), &targetInfo) == 0);
        const auto swap = [&] {
            ASSERT_EQ (::rename (staged.c_str(), (scratch.path + "/moved").c_str()), 0);
            ASSERT_EQ (::symlink (victim.c_str(), staged.c_str()), 0);
        };
        // A time of change long past: a rename in the folder, even one undone at once, sets it.
        const struct timespec longAgo[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
        if (c.swap == Swap::beforeTheLook)
        {
            swap();
            ASSERT_EQ (::utimensat (AT_FDCWD, scratch.path.c_str(), longAgo, 0), 0);
        }
        fileHooks().beforeRename = [&] (const std::string&) {
            if (c.swap == Swap::afterTheLook)
                swap();
        };
        bool nameTaken = false;
        const bool done = c.exchange ? exchangeChecked (folder.fd, "staged", "target", stagedInfo, targetInfo, &nameTaken)
                                     : renameChecked (folder.fd, "staged", folder.fd, "target", stagedInfo, c.replace,
                                                      &nameTaken);
        const auto error = errno;
        fileHooks().beforeRename = nullptr;

        EXPECT_EQ (done, c.swap == Swap::none);
        EXPECT_EQ (nameTaken, c.swap == Swap::afterTheLook);
        struct stat info;
        if (c.swap == Swap::none)
        {
            EXPECT_TRUE (c.replace ? juce::File (target).loadFileAsString() == "new" : exists (target + "/new.txt"));
            EXPECT_EQ (exists (staged + "/old.txt"), c.exchange);
            continue;
        }
        EXPECT_EQ (error, ESTALE);
        EXPECT_FALSE (exists (victim + "/new.txt"));
        EXPECT_TRUE (c.replace ? juce::File (scratch.path + "/moved").loadFileAsString() == "new" : exists (scratch.path + "/moved/new.txt"))
            << "what was looked at stays where the swap put it";
        if (c.swap == Swap::afterTheLook)
        {
            // Where the rename left them: the link under the target's name, and for an exchange
            // what stood there under the staged one.
            EXPECT_TRUE (::lstat (target.c_str(), &info) == 0 && S_ISLNK (info.st_mode)) << "nothing moved back";
            EXPECT_EQ (exists (staged + "/old.txt"), c.exchange);
            EXPECT_EQ (exists (staged), c.exchange);
            continue;
        }
        EXPECT_EQ (::lstat (staged.c_str(), &info), 0);
        EXPECT_TRUE (S_ISLNK (info.st_mode)) << "the link stays where it was put";
        // A rename that replaces, once made, took what stood there: the look before it alone
        // keeps it.
        const bool fileStays = c.replace;
        EXPECT_EQ (exists (target), c.exchange || fileStays);
        EXPECT_EQ (exists (target + "/old.txt"), c.exchange);
        EXPECT_EQ (juce::File (target).loadFileAsString() == "old", fileStays) << "what stood there stays";
        if (c.swap == Swap::beforeTheLook)
        {
            ASSERT_EQ (::stat (scratch.path.c_str(), &info), 0);
            EXPECT_EQ (info.st_mtim.tv_sec, longAgo[1].tv_sec) << "nothing was renamed";
        }
    }
}

// A file is read whole, up to its limit, whatever its size said when it was looked at: a file of
// /proc says 0 bytes and holds more, as a file another process appends to grows while it is read.
TEST (DescriptorFiles, ABoundedReadStopsAtItsLimitWhateverTheSizeSaid)
{
    Scratch scratch;
    makeFile (scratch.path + "/ten.txt", "0123456789");
    const struct
    {
        const char* path;
        juce::int64 limit;
        BoundedRead read;
    } cases[] = {
        { "ten.txt", 10, BoundedRead::ok },
        { "ten.txt", 9, BoundedRead::tooLarge },
        { "/proc/self/status", 100, BoundedRead::tooLarge },
        { "/proc/self/status", 1 << 20, BoundedRead::ok },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.path) + " within " + std::to_string (c.limit));
        Descriptor folder (openFolder (scratch.path, FolderUse::listNames, LinkRule::read));
        mode_t kind = 0;
        Descriptor fd (openRegularFile (folder.fd, c.path, O_RDONLY, kind));
        ASSERT_GE (fd.fd, 0) << std::strerror (errno);
        std::string bytes = "left from before";
        EXPECT_EQ (readBounded (fd.fd, c.limit, bytes), c.read);
        if (c.read == BoundedRead::ok)
            EXPECT_TRUE (bytes == "0123456789" || bytes.rfind ("Name:", 0) == 0) << bytes;
        else
            EXPECT_TRUE (bytes.empty()) << "nothing is kept";
    }
}

// A device that is written as a stream is opened only as what was looked at: a link put at its name
// is not followed, another device there is refused, and a pipe keeps nobody waiting for a reader.
TEST (DescriptorFiles, ADeviceIsOpenedOnlyAsWhatWasLookedAt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to make device nodes";
    const auto node = [] (dev_t device) { return [device] (const char* name) { return ::mknod (name, S_IFCHR | 0666, device); }; };
    const struct
    {
        const char* what;
        std::function<int (const char* name)> putThere;
        const char* lookedAt; ///< the device judged; null: what was put there
        int refusedWith;      ///< 0: opened
    } cases[] = {
        { "the device looked at", node (::makedev (1, 3)), nullptr, 0 },
        { "a link to the device looked at", [] (const char* name) { return ::symlink ("/dev/null", name); }, "/dev/null", ELOOP },
        { "another device", node (::makedev (1, 5)), "/dev/null", ESTALE },
        { "a pipe", [] (const char* name) { return ::mkfifo (name, 0600); }, nullptr, ENXIO },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scratch scratch;
        const auto name = scratch.path + "/out";
        ASSERT_EQ (c.putThere (name.c_str()), 0) << std::strerror (errno);
        struct stat looked;
        ASSERT_EQ (::stat (c.lookedAt != nullptr ? c.lookedAt : name.c_str(), &looked), 0);

        Descriptor folder (openFolder (scratch.path, FolderUse::listNames, LinkRule::read));
        Descriptor device (openCharacterDeviceAt (folder.fd, "out", O_WRONLY, looked));
        const auto error = errno;
        if (c.refusedWith == 0)
        {
            ASSERT_GE (device.fd, 0) << std::strerror (error);
            EXPECT_EQ (::write (device.fd, "x", 1), 1);
            EXPECT_EQ (::fcntl (device.fd, F_GETFL) & O_NONBLOCK, 0) << "written as a stream, which may wait";
            continue;
        }
        EXPECT_LT (device.fd, 0);
        EXPECT_EQ (error, c.refusedWith) << std::strerror (error);
    }
}

// A second descriptor is closed on exec, as every descriptor of the unit is: a program another
// thread starts meanwhile never inherits it, whatever the first one was opened with.
TEST (DescriptorFiles, ADuplicateIsClosedOnExec)
{
    Scratch scratch;
    Descriptor inherited (::open (scratch.path.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE (inherited.fd, 0);
    ASSERT_EQ (::fcntl (inherited.fd, F_GETFD) & FD_CLOEXEC, 0);
    const Descriptor copy (duplicateDescriptor (inherited.fd));
    ASSERT_GE (copy.fd, 0);
    EXPECT_NE (::fcntl (copy.fd, F_GETFD) & FD_CLOEXEC, 0);
}

// Only what is the runner's goes: in a folder every user may write (root's, 1777), another user's
// files stay however much their names look like the program's leftovers, and the runner's own
// go. Another user's folder of such a name stays whole, and so does a tree holding one.
TEST (DescriptorFiles, AnotherUsersEntriesInASharedFolderStayWhateverTheirNames)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to plant another user's files";
    Scratch scratch;
    const auto shared = scratch.path + "/shared";
    ASSERT_EQ (::mkdir (shared.c_str(), 0777), 0);
    ASSERT_EQ (::chmod (shared.c_str(), 01777), 0);
    const auto theirs = [&] (const std::string& name) {
        makeFile (shared + "/" + name, "theirs");
        ASSERT_EQ (::chown ((shared + "/" + name).c_str(), nobody, nobody), 0);
    };
    theirs (".mix.wav.tmp-4242-0123456789abcdef");
    theirs (".notes.wave.tmp-77-00000000000000ff");
    theirs (".out.wav.tmp-4242-0123456789abcdef");
    makeFile (shared + "/.out.wav.tmp-4243-00000000000000aa", "mine");
    makeFolder (shared + "/their tree", 0755);
    makeFile (shared + "/their tree/kept.txt", "theirs");
    ASSERT_EQ (::mkdir ((shared + "/my tree").c_str(), 0755), 0);
    makeFile (shared + "/my tree/mine.txt", "mine");
    makeFile (shared + "/my tree/theirs.txt", "theirs");
    ASSERT_EQ (::chmod ((shared + "/my tree").c_str(), 0777), 0);
    ASSERT_EQ (::chown ((shared + "/my tree/theirs.txt").c_str(), nobody, nobody), 0);

    Descriptor folder (openFolder (shared, FolderUse::listNames, LinkRule::read));
    ASSERT_GE (folder.fd, 0);
    EXPECT_EQ (removeStaleTemporaryFilesAt (folder.fd, "out.wav", { ".wav", ".wave" }), 1);
    EXPECT_FALSE (removeFileAt (folder.fd, ".notes.wave.tmp-77-00000000000000ff"));
    EXPECT_EQ (errno, EPERM);
    EXPECT_FALSE (removeTreeAt (folder.fd, "their tree"));
    EXPECT_FALSE (removeTreeAt (folder.fd, "my tree"));

    for (const auto* kept : { ".mix.wav.tmp-4242-0123456789abcdef", ".notes.wave.tmp-77-00000000000000ff",
                              ".out.wav.tmp-4242-0123456789abcdef", "their tree/kept.txt", "my tree/theirs.txt" })
        EXPECT_TRUE (exists (shared + "/" + kept)) << kept;
    EXPECT_FALSE (exists (shared + "/.out.wav.tmp-4243-00000000000000aa"));
    EXPECT_FALSE (exists (shared + "/my tree/mine.txt"));
    // What the test planted is its own to remove.
    for (const auto* planted : { ".mix.wav.tmp-4242-0123456789abcdef", ".notes.wave.tmp-77-00000000000000ff",
                                 ".out.wav.tmp-4242-0123456789abcdef", "their tree", "their tree/kept.txt", "my tree/theirs.txt" })
        ASSERT_EQ (::lchown ((shared + "/" + planted).c_str(), 0, 0), 0);
}

// A checked rename replaces what stands at its name only as a removal would remove it: another
// user's file or link in a folder every user may write (1777) or in a folder of theirs stays, named
// with its owner; the runner's own there, and another's in the runner's private folder, are replaced.
TEST (DescriptorFiles, ARenameReplacesNoOtherUsersEntryInAFolderOthersMayWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to plant another user's files";
    Scratch scratch;
    const auto shared = scratch.path + "/shared", theirs = scratch.path + "/theirs", mine = scratch.path + "/mine";
    ASSERT_EQ (::mkdir (shared.c_str(), 0777), 0);
    ASSERT_EQ (::chmod (shared.c_str(), 01777), 0);
    makeFolder (theirs, 0755);
    ASSERT_EQ (::mkdir (mine.c_str(), 0755), 0);
    const struct
    {
        std::string folder;
        bool link, othersOwn, replaced;
    } rows[] = {
        { shared, false, true, false }, { shared, true, true, false }, { theirs, false, true, false },
        { theirs, true, true, false },  { shared, false, false, true }, { mine, false, true, true },
    };
    for (const auto& row : rows)
    {
        const auto at = row.folder + "/out.wav", written = row.folder + "/.out.wav.tmp-1-00";
        if (row.link)
        {
            ASSERT_EQ (::symlink ("/nowhere", at.c_str()), 0);
        }
        else
        {
            makeFile (at, "standing");
        }
        if (row.othersOwn)
        {
            ASSERT_EQ (::lchown (at.c_str(), nobody, nobody), 0);
        }
        makeFile (written, "written");
        struct stat info, before, after;
        ASSERT_EQ (::stat (written.c_str(), &info), 0);
        ASSERT_EQ (::lstat (at.c_str(), &before), 0);
        Descriptor folder (openFolder (row.folder, FolderUse::listNames, LinkRule::read));
        ASSERT_GE (folder.fd, 0);
        const auto other = othersEntryText (folder.fd, "out.wav");
        EXPECT_EQ (renameChecked (folder.fd, ".out.wav.tmp-1-00", folder.fd, "out.wav", info), row.replaced) << at;
        ASSERT_EQ (::lstat (at.c_str(), &after), 0);
        EXPECT_EQ (after.st_ino == info.st_ino, row.replaced) << at;
        if (! row.replaced)
        {
            EXPECT_EQ (errno, EPERM);
            EXPECT_EQ (after.st_ino, before.st_ino) << at;
            EXPECT_NE (other.find ("belongs to user 'nobody'"), std::string::npos) << other;
        }
        EXPECT_EQ (other.empty(), row.replaced) << other;
        ::unlink (at.c_str());
        ::unlink (written.c_str());
    }
}

// Whatever is put at the name just after a rename or an exchange put the entry looked at there
// (another user's file, or the runner's own file, folder or link: another process's) is never
// moved to make way: which of the two the rename moved cannot be told, and one moved to the
// temporary's or the staged name would go as a leftover. It stays, and the caller is told.
TEST (DescriptorFiles, NothingPutAtTheNameJustAfterARenameIsMoved)
{
    enum class Put
    {
        othersFile,
        ownFile,
        ownFolder,
        ownLink
    };
    const struct
    {
        const char* what;
        bool exchange;
        Put put;
    } cases[] = {
        { "a rename; another user's file in their folder", false, Put::othersFile },
        { "a rename; the runner's own file", false, Put::ownFile },
        { "a rename; the runner's own folder", false, Put::ownFolder },
        { "a rename; the runner's own link", false, Put::ownLink },
        { "an exchange; the runner's own folder", true, Put::ownFolder },
        { "an exchange; the runner's own link", true, Put::ownLink },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.put == Put::othersFile && ::geteuid() != 0)
            continue; // runs as root, to plant another user's file
        Scratch scratch;
        // Their folder, where root writes an output for them, or the runner's own.
        const auto theirs = scratch.path + "/theirs";
        if (c.put == Put::othersFile)
            makeFolder (theirs, 0755);
        else
            ASSERT_EQ (::mkdir (theirs.c_str(), 0755), 0);
        const auto from = theirs + (c.exchange ? "/staged" : "/.out.wav.tmp-1-00"), at = theirs + (c.exchange ? "/target" : "/out.wav"),
                   kept = theirs + "/kept";
        if (c.exchange)
        {
            ASSERT_EQ (::mkdir (from.c_str(), 0700), 0);
            makeFile (from + "/new.txt", "written");
            ASSERT_EQ (::mkdir (at.c_str(), 0700), 0);
            makeFile (at + "/old.txt", "previous");
        }
        else
        {
            makeFile (from, "written");
        }
        struct stat info, atInfo {};
        ASSERT_EQ (::lstat (from.c_str(), &info), 0);
        ASSERT_TRUE (! c.exchange || ::lstat (at.c_str(), &atInfo) == 0);
        Descriptor folder (openFolder (theirs, FolderUse::listNames, LinkRule::read));
        fileHooks().afterRename = [&] (const std::string&) {
            ASSERT_EQ (::rename (at.c_str(), kept.c_str()), 0);
            switch (c.put)
            {
                case Put::othersFile:
                    makeFile (at, "theirs");
                    ASSERT_EQ (::lchown (at.c_str(), nobody, nobody), 0);
                    break;
                case Put::ownFile: makeFile (at, "theirs"); break;
                case Put::ownFolder: ASSERT_EQ (::mkdir (at.c_str(), 0700), 0); break;
                case Put::ownLink: ASSERT_EQ (::symlink ("elsewhere", at.c_str()), 0); break;
            }
        };
        struct stat put {};
        bool nameTaken = false;
        const bool done = c.exchange ? exchangeChecked (folder.fd, "staged", "target", info, atInfo, &nameTaken)
                                     : renameChecked (folder.fd, ".out.wav.tmp-1-00", folder.fd, "out.wav", info, true, &nameTaken);
        const auto error = errno;
        fileHooks().afterRename = nullptr;
        EXPECT_FALSE (done);
        EXPECT_EQ (error, ESTALE);
        EXPECT_TRUE (nameTaken);
        ASSERT_EQ (::lstat (at.c_str(), &put), 0) << "what was put there stays there";
        EXPECT_EQ (S_ISREG (put.st_mode), c.put == Put::othersFile || c.put == Put::ownFile);
        EXPECT_EQ (S_ISDIR (put.st_mode), c.put == Put::ownFolder);
        EXPECT_EQ (S_ISLNK (put.st_mode), c.put == Put::ownLink);
        // What the rename moved is where the other process moved it; the other name holds what
        // the exchange brought there, and nothing else.
        EXPECT_TRUE (c.exchange ? exists (kept + "/new.txt") : juce::File (kept).loadFileAsString() == "written");
        EXPECT_EQ (exists (from), c.exchange);
        EXPECT_EQ (exists (from + "/old.txt"), c.exchange);
    }
}

// A walk never enters a folder it is in already, whatever leads there (a bind mount of a folder
// above it, which ".." does not show), nor one it was told to keep out of, nor one past its
// depth: each is refused by name, and the walk goes on where it was.
TEST (DescriptorFiles, AWalkRefusesAFolderItIsInAndOnePastItsDepth)
{
    Scratch scratch;
    for (const auto* folder : { "/top", "/top/a", "/top/a/b", "/top/a/b/c", "/elsewhere" })
        ASSERT_EQ (::mkdir ((scratch.path + folder).c_str(), 0700), 0);
    const Descriptor start (openFolder (scratch.path, FolderUse::listNames, LinkRule::read));
    struct stat elsewhere;
    ASSERT_EQ (::stat ((scratch.path + "/elsewhere").c_str(), &elsewhere), 0);

    {
        FolderWalk walk (start.fd, { false, true, false, 2 });
        ASSERT_TRUE (walk.enter ("top"));
        ASSERT_TRUE (walk.enter ("a"));
        EXPECT_FALSE (walk.enter ("b"));
        EXPECT_EQ (walk.refusal(), FolderWalk::Refusal::tooDeep);
        EXPECT_EQ (walk.depth(), 2u);
        EXPECT_EQ (walk.name(), "a");
    }
    {
        FolderWalk walk (start.fd);
        walk.keepOutOf (elsewhere);
        EXPECT_FALSE (walk.enter ("elsewhere"));
        EXPECT_EQ (walk.refusal(), FolderWalk::Refusal::alreadyIn);
        EXPECT_TRUE (walk.enter ("top"));
        EXPECT_EQ (walk.refusal(), FolderWalk::Refusal::none);
    }

    if (::geteuid() != 0)
        GTEST_SKIP() << "the row of a bind mount runs as root";
    const auto mountPoint = scratch.path + "/top/a/b/c";
    if (::mount ((scratch.path + "/top").c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount may be made here: " << std::strerror (errno);
    struct Unmount
    {
        std::string at;
        ~Unmount() { ::umount2 (at.c_str(), MNT_DETACH); }
    } const unmount { mountPoint };
    FolderWalk walk (start.fd);
    for (const auto* name : { "top", "a", "b" })
        ASSERT_TRUE (walk.enter (name)) << name;
    EXPECT_FALSE (walk.enter ("c")) << "the mount leads back to a folder the walk is in";
    EXPECT_EQ (walk.refusal(), FolderWalk::Refusal::alreadyIn);
    EXPECT_EQ (walk.name(), "b");
    // A removal meets the same mount: it stops there, named, and nothing above it goes.
    EXPECT_FALSE (removeTreeAt (start.fd, "top"));
    EXPECT_TRUE (exists (scratch.path + "/top/a/b"));
}

// A folder mounted inside a tree (a bind mount of one on the same disk, which shares its device)
// is someone's folder elsewhere: removing the tree leaves it and what it holds whole, and keeps
// the folders above it.
TEST (DescriptorFiles, ARemovalNeverEmptiesAFolderMountedInsideTheTree)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a bind mount is made as root";
    Scratch scratch;
    ASSERT_EQ (::mkdir ((scratch.path + "/elsewhere").c_str(), 0700), 0);
    ASSERT_TRUE (juce::File (scratch.path + "/elsewhere/kept.txt").replaceWithText ("kept"));
    ASSERT_EQ (::mkdir ((scratch.path + "/elsewhere/sub").c_str(), 0700), 0);
    ASSERT_EQ (::mkdir ((scratch.path + "/tree").c_str(), 0700), 0);
    ASSERT_EQ (::mkdir ((scratch.path + "/tree/a").c_str(), 0700), 0);
    ASSERT_EQ (::mkdir ((scratch.path + "/tree/a/mounted").c_str(), 0700), 0);
    ASSERT_TRUE (juce::File (scratch.path + "/tree/a/mine.txt").replaceWithText ("mine"));
    const auto mountPoint = scratch.path + "/tree/a/mounted";
    if (::mount ((scratch.path + "/elsewhere").c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount may be made here: " << std::strerror (errno);
    struct Unmount
    {
        std::string at;
        ~Unmount() { ::umount2 (at.c_str(), MNT_DETACH); }
    } const unmount { mountPoint };

    const Descriptor folder (openFolder (scratch.path, FolderUse::listNames, LinkRule::read));
    ASSERT_GE (folder.fd, 0);
    errno = 0;
    EXPECT_FALSE (removeTreeAt (folder.fd, "tree"));
    EXPECT_EQ (errno, EBUSY) << "the failure says why: " << std::strerror (errno);
    EXPECT_TRUE (exists (scratch.path + "/elsewhere/kept.txt"));
    EXPECT_TRUE (exists (scratch.path + "/elsewhere/sub"));
    EXPECT_TRUE (exists (mountPoint));
    EXPECT_FALSE (exists (scratch.path + "/tree/a/mine.txt")) << "what is the tree's own still goes";
}

TEST (DescriptorFiles, ARemovalNeverEntersAFolderMountedAtTheNameItIsGiven)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a bind mount is made as root";
    Scratch scratch;
    // Read-only to its owner as well: a removal would open it up to empty it.
    ASSERT_EQ (::mkdir ((scratch.path + "/elsewhere").c_str(), 0700), 0);
    ASSERT_TRUE (juce::File (scratch.path + "/elsewhere/kept.txt").replaceWithText ("kept"));
    ASSERT_EQ (::chmod ((scratch.path + "/elsewhere").c_str(), 0500), 0);
    ASSERT_EQ (::mkdir ((scratch.path + "/tree").c_str(), 0700), 0);
    const auto mountPoint = scratch.path + "/tree";
    if (::mount ((scratch.path + "/elsewhere").c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount may be made here: " << std::strerror (errno);
    struct Unmount
    {
        std::string at;
        ~Unmount() { ::umount2 (at.c_str(), MNT_DETACH); }
    } const unmount { mountPoint };

    const Descriptor folder (openFolder (scratch.path, FolderUse::listNames, LinkRule::read));
    ASSERT_GE (folder.fd, 0);
    errno = 0;
    EXPECT_FALSE (removeTreeAt (folder.fd, "tree"));
    EXPECT_EQ (errno, EBUSY) << std::strerror (errno);
    EXPECT_TRUE (exists (scratch.path + "/elsewhere/kept.txt"));
    struct stat info {};
    ASSERT_EQ (::stat ((scratch.path + "/elsewhere").c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0500u) << "never opened up";
}

// A file is opened again through its descriptor's entry in /proc, which leads to what the
// descriptor holds only where /proc is the system's: under another /proc (a tmpfs over it, as a
// container or a chroot may have it), that entry may be a link to anywhere. What is opened is kept
// only while it is the entry looked at, and a file elsewhere is never read in its place.
TEST (DescriptorFiles, AFileOpenedAgainIsKeptOnlyWhileItIsTheOneLookedAt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to mount another /proc in a namespace of its own";
    Scratch scratch;
    makeFile (scratch.path + "/judged", "judged");
    makeFile (scratch.path + "/victim", "victim");
    // In a child with mounts of its own, so the system's /proc stays as it is for every other.
    const auto child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        if (::unshare (CLONE_NEWNS) != 0 || ::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit (125);
        const int entry = ::open ((scratch.path + "/judged").c_str(), O_PATH | O_CLOEXEC);
        struct stat seen {};
        if (entry < 0 || ::fstat (entry, &seen) != 0 || ::mount ("none", "/proc", "tmpfs", 0, nullptr) != 0
            || ::mkdir ("/proc/self", 0755) != 0 || ::mkdir ("/proc/self/fd", 0755) != 0
            || ::symlink ((scratch.path + "/victim").c_str(), ("/proc/self/fd/" + std::to_string (entry)).c_str()) != 0)
            ::_exit (125);
        const int fd = reopenEntry (entry, seen, O_RDONLY);
        char bytes[16] = {};
        if (fd >= 0 && ::read (fd, bytes, sizeof bytes - 1) > 0 && std::string (bytes) == "victim")
            ::_exit (1);
        ::_exit (fd < 0 && errno == ESTALE ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    if (WEXITSTATUS (status) == 125)
        GTEST_SKIP() << "no namespace or mount of its own may be made here";
    EXPECT_NE (WEXITSTATUS (status), 1) << "the file the other /proc led to was read in place of the one looked at";
    EXPECT_EQ (WEXITSTATUS (status), 0) << "refused, but not as a file replaced";
}
