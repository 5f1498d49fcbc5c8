// The work on a held descriptor and the looks by path that code outside the unit goes through,
// and the programs it starts.
#include "framework/files/DescriptorFiles.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathWalk.h"
#include "framework/files/StartedProgram.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/TestTree.h"

namespace
{
/** A folder of its own for a test, removed after it. */
struct Scratch
{
    Scratch()
    {
        char pattern[] = "/tmp/held-descriptor-XXXXXX";
        path = ::mkdtemp (pattern);
    }
    ~Scratch() { removeTestTree (juce::File (path)); }
    std::string at (const std::string& name) const { return path + "/" + name; }
    std::string path;
};

/** PATH set for the life of the object, then given back. */
struct ScopedPath
{
    explicit ScopedPath (const std::string& value)
    {
        if (const auto* was = std::getenv ("PATH"))
            previous = was;
        ::setenv ("PATH", value.c_str(), 1);
    }
    ~ScopedPath() { ::setenv ("PATH", previous.c_str(), 1); }
    std::string previous;
};
} // namespace

TEST (HeldDescriptor, ReadsWritesAndLooksThroughTheDescriptorAlone)
{
    Scratch scratch;
    const Descriptor file (::open (scratch.at ("f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_GE (file.fd, 0);
    const std::string text = "0123456789";
    ASSERT_TRUE (writeAll (file.fd, text.data(), text.size()));
    struct stat info {};
    ASSERT_TRUE (lookAt (file.fd, info));
    EXPECT_TRUE (S_ISREG (info.st_mode));
    EXPECT_EQ (info.st_size, 10);

    // The name goes: what is held is still read, at any offset, whatever the position.
    ASSERT_EQ (::unlink (scratch.at ("f").c_str()), 0);
    char got[4] {};
    ASSERT_TRUE (readAllAt (file.fd, 3, got, 4));
    EXPECT_EQ (std::string (got, 4), "3456");
    // Past the end: false, errno 0 (no system error), rather than a short buffer taken as whole.
    errno = EINVAL;
    EXPECT_FALSE (readAllAt (file.fd, 8, got, 4));
    EXPECT_EQ (errno, 0);
    // A read up to a size says how much there was.
    EXPECT_EQ (readUpToAt (file.fd, 8, got, 4), 2);
    EXPECT_EQ (std::string (got, 2), "89");
    EXPECT_TRUE (syncHeld (file.fd));

    // Rewritten shorter: only the new bytes stay, and the descriptor's position is its own.
    ASSERT_TRUE (rewriteHeld (file.fd, "ab", 2));
    ASSERT_TRUE (lookAt (file.fd, info));
    EXPECT_EQ (info.st_size, 2);
    EXPECT_EQ (readUpToAt (file.fd, 0, got, 4), 2);
    EXPECT_EQ (std::string (got, 2), "ab");
    EXPECT_EQ (::lseek (file.fd, 0, SEEK_CUR), 10);

    // A closed descriptor: each says so, with the system's reason.
    const struct
    {
        const char* what;
        bool ok;
    } closed[] = {
        { "look", lookAt (-1, info) },
        { "read", readAllAt (-1, 0, got, 1) }, { "write", writeAll (-1, "x", 1) },
        { "sync", syncHeld (-1) },         { "lock", lockHeld (-1, HeldLock::exclusive, false) },
        { "read up to", readUpToAt (-1, 0, got, 1) >= 0 }, { "rewrite", rewriteHeld (-1, "x", 1) },
        { "close", closeHeld (-1) },
    };
    for (const auto& row : closed)
        EXPECT_FALSE (row.ok) << row.what;
    EXPECT_EQ (errno, EBADF);
}

TEST (HeldDescriptor, ALockIsRefusedWithoutWaitingWhileAnotherHoldsIt)
{
    Scratch scratch;
    const Descriptor one (::open (scratch.at ("lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    const Descriptor two (::open (scratch.at ("lock").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE (lockHeld (one.fd, HeldLock::exclusive, false));
    EXPECT_FALSE (lockHeld (two.fd, HeldLock::shared, false));
    EXPECT_EQ (errno, EWOULDBLOCK);
    ASSERT_TRUE (lockHeld (one.fd, HeldLock::unlocked, false));
    EXPECT_TRUE (lockHeld (two.fd, HeldLock::shared, true));
    EXPECT_TRUE (lockHeld (one.fd, HeldLock::shared, false));
    EXPECT_FALSE (lockHeld (one.fd, HeldLock::exclusive, false));
}

// A path is followed by the unit's rule; an entry of a folder is looked at as itself.
TEST (HeldDescriptor, LooksByPathFollowLinksByTheRuleAndEntriesAreTheirOwn)
{
    Scratch scratch;
    ASSERT_EQ (::mkdir (scratch.at ("folder").c_str(), 0700), 0);
    ASSERT_EQ (::symlink ("folder", scratch.at ("link").c_str()), 0);
    ASSERT_EQ (::symlink ("nothing", scratch.at ("dangling").c_str()), 0);

    struct stat info {};
    ASSERT_TRUE (lookOnPath (scratch.at ("link"), info));
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    EXPECT_TRUE (mayWriteOnPath (scratch.at ("link")));
    EXPECT_FALSE (lookOnPath (scratch.at ("dangling"), info));
    EXPECT_EQ (errno, ENOENT);
    EXPECT_FALSE (mayWriteOnPath (scratch.at ("missing")));
    EXPECT_EQ (errno, ENOENT);
    EXPECT_EQ (kindOnPath (scratch.at ("link")), S_IFDIR);
    EXPECT_EQ (kindOnPath (scratch.at ("dangling")), 0u);
    EXPECT_EQ (kindOnPath (scratch.at ("missing")), 0u);

    // The last name as itself, the folders on the way followed.
    ASSERT_TRUE (lookAtEntryOnPath (scratch.at ("dangling"), info));
    EXPECT_TRUE (S_ISLNK (info.st_mode));
    ASSERT_TRUE (lookAtEntryOnPath (scratch.at ("link/."), info));
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    EXPECT_FALSE (lookAtEntryOnPath (scratch.at ("missing"), info));
    EXPECT_EQ (errno, ENOENT);

    const Descriptor folder (openFolder (scratch.path, FolderUse::workIn, LinkRule::read));
    ASSERT_TRUE (lookAtEntry (folder.fd, "link", info));
    EXPECT_TRUE (S_ISLNK (info.st_mode));
    EXPECT_FALSE (lookAtEntry (folder.fd, "missing", info));
    EXPECT_EQ (errno, ENOENT);
}

// In a folder every user may write that has the sticky bit, another user's link is not followed
// (fs.protected_symlinks' rule, whatever the system sets): the look says so as it would not be
// followed to open the file.
TEST (HeldDescriptor, ALookByPathFollowsNoLinkAnotherUserPlanted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a link as another user";
    Scratch scratch;
    ASSERT_EQ (::chmod (scratch.path.c_str(), 01777), 0);
    ASSERT_EQ (::mkdir (scratch.at ("target").c_str(), 0700), 0);
    ASSERT_EQ (::symlink ("target", scratch.at ("planted").c_str()), 0);
    ASSERT_EQ (::lchown (scratch.at ("planted").c_str(), 65534, 65534), 0);
    struct stat info {};
    EXPECT_FALSE (lookOnPath (scratch.at ("planted"), info));
    EXPECT_EQ (errno, EACCES);
    EXPECT_FALSE (mayWriteOnPath (scratch.at ("planted")));
    EXPECT_EQ (kindOnPath (scratch.at ("planted")), 0u);
    EXPECT_FALSE (lookAtEntryOnPath (scratch.at ("planted/."), info));
    EXPECT_EQ (errno, EACCES);
}

// A program is found only as a regular file the runner may execute in an absolute folder of PATH.
TEST (StartedProgram, FindsAProgramOnlyWhereItCanRunAndRunsIt)
{
    Scratch scratch;
    for (const auto* folder : { "relative", "plain", "folder", "runs" })
        ASSERT_EQ (::mkdir (scratch.at (folder).c_str(), 0700), 0);
    const auto script = [] (const std::string& path, mode_t mode) {
        const Descriptor fd (::open (path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode));
        const std::string text = "#!/bin/sh\nexit 7\n";
        return fd.fd >= 0 && writeAll (fd.fd, text.data(), text.size());
    };
    ASSERT_TRUE (script (scratch.at ("plain/prog"), 0600));
    ASSERT_EQ (::mkdir (scratch.at ("folder/prog").c_str(), 0700), 0);
    ASSERT_TRUE (script (scratch.at ("runs/prog"), 0700));
    ASSERT_TRUE (script (scratch.at ("relative/prog"), 0700));

    const ScopedPath path ("relative:" + scratch.at ("plain") + "::" + scratch.at ("folder") + ":" + scratch.at ("runs") + "/");
    EXPECT_EQ (programInPath ("prog"), scratch.at ("runs/prog"));
    EXPECT_EQ (programInPath ("absent"), "");
    const auto runToItsEnd = [] (const std::vector<std::string>& args) { return runProgramForAnswer (args, {}, 0, {}).status; };
    EXPECT_EQ (runToItsEnd ({ scratch.at ("runs/prog") }), 7);
    EXPECT_EQ (runToItsEnd ({ scratch.at ("absent") }), -1);
    EXPECT_EQ (startProgram ({ scratch.at ("runs/prog") }), 0);
    EXPECT_EQ (startProgram ({ scratch.at ("absent") }), -1);
    EXPECT_EQ (runToItsEnd ({}), -1);

    // An empty or relative entry of PATH, or a relative path, never runs what the working folder
    // holds under the name.
    char here[4096];
    ASSERT_NE (::getcwd (here, sizeof (here)), nullptr);
    ASSERT_EQ (::chdir (scratch.at ("relative").c_str()), 0);
    const ScopedPath workingFolderFirst (":.:" + scratch.at ("plain"));
    EXPECT_EQ (runToItsEnd ({ "prog" }), -1);
    EXPECT_EQ (runToItsEnd ({ "./prog" }), -1);
    EXPECT_EQ (startProgram ({ "prog" }), -1);
    ASSERT_EQ (::chdir (here), 0);
}
