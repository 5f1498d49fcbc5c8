// A new file that replaces another, or is a copy of it, has that one's access and no more: its ACL,
// its group where the runner may keep it, and never the group's bits handed to another group (the
// runner's own, whoever else is in it) nor the mask's bits to a group entry that had fewer.
#include "framework/files/DescriptorFiles.h"
#include "framework/files/EntryWriters.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "support/TestTree.h"

namespace
{
constexpr uid_t root = 0, nobody = 65534;
constexpr gid_t rootGroup = 0, daemonGroup = 1, nogroup = 65534;

/** The ACL of the file at path, short and by number ("u::rw-,u:1:r--,g::---,m::r--,o::---"). */
std::string aclText (const std::string& path)
{
    acl_t acl = ::acl_get_file (path.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr)
        return std::string ("(unread: ") + std::strerror (errno) + ")";
    char* text = ::acl_to_any_text (acl, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
    std::string result = text != nullptr ? text : "(no text)";
    ::acl_free (text);
    ::acl_free (acl);
    return result;
}

bool setAcl (const std::string& path, const char* text)
{
    acl_t acl = ::acl_from_text (text);
    const bool set = acl != nullptr && ::acl_set_file (path.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    ::acl_free (acl);
    return set;
}

struct Scratch
{
    Scratch()
    {
        char pattern[] = "/tmp/replaced-access-XXXXXX";
        path = ::mkdtemp (pattern);
        ::chmod (path.c_str(), 0755);
    }
    ~Scratch() { removeTestTree (juce::File (path)); }
    std::string path;
};

/** Runs work in a child process as user uid of group gid and the other groups given: its result. */
template <typename Work>
bool runAs (uid_t uid, gid_t gid, const std::vector<gid_t>& others, Work&& work)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        const bool became = ::setgroups (others.size(), others.data()) == 0 && ::setresgid (gid, gid, gid) == 0
                         && ::setresuid (uid, uid, uid) == 0;
        ::_exit (became && work() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace

TEST (ReplacedAccess, ANewFileHasTheAccessOfTheOneItReplacesOrCopiesAndNeverMore)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to give files to other users and groups and to run as them";
    const struct
    {
        const char* what;
        uid_t runner;
        std::vector<gid_t> runnersOtherGroups;
        gid_t oldGroup;
        mode_t oldMode;
        const char* oldAcl; ///< set on the old file after its mode; none where empty
        const char* folderDefaultAcl; ///< the folder's, which the new file inherits; none where empty
        bool copied;        ///< a copy of the old file (copyEntryAt), else a file that replaces it
        gid_t group;        ///< the new file's
        const char* acl;    ///< the new file's
    } rows[] = {
        { "a named user's entry is kept, the group entry without the mask's bits", nobody, {}, nogroup, 0600, "u::rw-,u:1:r--,g::---,m::r--,o::---",
          "", false, nogroup, "u::rw-,u:1:r--,g::---,m::r--,o::---" },
        { "the same, copied", nobody, {}, nogroup, 0600, "u::rw-,u:1:r--,g::---,m::r--,o::---", "", true, nogroup, "u::rw-,u:1:r--,g::---,m::r--,o::---" },
        { "a masked entry stays masked", nobody, {}, nogroup, 0640, "u::rw-,u:1:rw-,g::r--,m::r--,o::---", "", false, nogroup,
          "u::rw-,u:1:rw-,g::r--,m::r--,o::---" },
        { "the runner's other group is kept", nobody, { daemonGroup }, daemonGroup, 0660, "", "", false, daemonGroup, "u::rw-,g::rw-,o::---" },
        { "the runner's other group is kept, copied", nobody, { daemonGroup }, daemonGroup, 0660, "", "", true, daemonGroup, "u::rw-,g::rw-,o::---" },
        { "root keeps any group", root, {}, daemonGroup, 0640, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---", "", false, daemonGroup,
          "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---" },
        { "a group the runner is not in: its bits go", nobody, {}, rootGroup, 0660, "", "", false, nogroup, "u::rw-,g::---,o::---" },
        { "a group the runner is not in: its bits go, copied", nobody, {}, rootGroup, 0664, "", "", true, nogroup, "u::rw-,g::---,o::r--" },
        { "a group the runner is not in: its entry goes, a named one stays", nobody, {}, rootGroup, 0660, "u::rw-,u:1:r--,g::rw-,m::rw-,o::---", "",
          false, nogroup, "u::rw-,u:1:r--,g::---,m::rw-,o::---" },
        { "a plain file stays plain", nobody, {}, nogroup, 0644, "", "", false, nogroup, "u::rw-,g::r--,o::r--" },
        { "a plain file stays plain beside what the folder gives new files", nobody, {}, nogroup, 0600, "", "u::rwx,u:1:rwx,g::---,m::rwx,o::---",
          false, nogroup, "u::rw-,g::---,o::---" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Scratch scratch;
        const auto folder = scratch.path + "/work";
        ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0);
        ASSERT_EQ (::chown (folder.c_str(), row.runner, row.runner == root ? rootGroup : nogroup), 0);
        const auto old = folder + "/old";
        ASSERT_TRUE (juce::File (old).replaceWithText ("old"));
        ASSERT_EQ (::chown (old.c_str(), row.runner, row.oldGroup), 0);
        ASSERT_EQ (::chmod (old.c_str(), row.oldMode), 0);
        if (*row.oldAcl != 0 && ! setAcl (old, row.oldAcl))
            GTEST_SKIP() << "no ACL may be set here: " << std::strerror (errno);
        if (*row.folderDefaultAcl != 0)
        {
            acl_t acl = ::acl_from_text (row.folderDefaultAcl);
            ASSERT_EQ (::acl_set_file (folder.c_str(), ACL_TYPE_DEFAULT, acl), 0);
            ::acl_free (acl);
        }

        const auto runnersGroup = row.runner == root ? rootGroup : nogroup;
        ASSERT_TRUE (runAs (row.runner, runnersGroup, row.runnersOtherGroups, [&] {
            const Descriptor at (::open (folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (row.copied)
            {
                struct stat info;
                return ::fstatat (at.fd, "old", &info, AT_SYMLINK_NOFOLLOW) == 0 && copyEntryAt (at.fd, "old", at.fd, "new", info);
            }
            const Descriptor made (::openat (at.fd, "new", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            return made.fd >= 0 && giveAccessOfReplaced (made.fd, at.fd, "old");
        }));
        struct stat info {};
        ASSERT_EQ (::stat ((folder + "/new").c_str(), &info), 0);
        EXPECT_EQ (info.st_gid, row.group);
        EXPECT_EQ (aclText (folder + "/new"), row.acl);
    }
}

TEST (ReplacedAccess, ACopyOnAFileSystemThatKeepsNoAclIsNeverMoreOpenThanTheFileCopied)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to mount a file system and to run as another user";
    Scratch scratch;
    const auto plain = scratch.path + "/plain"; // ramfs keeps no ACL
    ASSERT_EQ (::mkdir (plain.c_str(), 0700), 0);
    if (::mount ("replaced-access", plain.c_str(), "ramfs", 0, "mode=0700") != 0)
        GTEST_SKIP() << "no ramfs may be mounted here: " << std::strerror (errno);
    struct Unmount
    {
        std::string at;
        ~Unmount() { ::umount2 (at.c_str(), MNT_DETACH); }
    } const unmount { plain };
    ASSERT_EQ (::chown (plain.c_str(), nobody, nogroup), 0);
    const auto from = scratch.path + "/from";
    ASSERT_EQ (::mkdir (from.c_str(), 0755), 0);

    const struct
    {
        const char* what;
        gid_t oldGroup;
        const char* oldAcl;
        mode_t mode; ///< the copy's
    } rows[] = {
        { "a named entry goes, and the mask is not the group's", nogroup, "u::rw-,u:1:r--,g::---,m::r--,o::---", 0600 },
        { "the group entry with the mask applied", nogroup, "u::rw-,u:1:rw-,g::rw-,m::r--,o::r--", 0644 },
        { "a group the runner is not in: its bits go", rootGroup, "u::rw-,g::r--,o::---", 0600 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto old = from + "/old";
        ASSERT_TRUE (juce::File (old).replaceWithText ("old"));
        ASSERT_EQ (::chown (old.c_str(), nobody, row.oldGroup), 0);
        if (! setAcl (old, row.oldAcl))
            GTEST_SKIP() << "no ACL may be set here: " << std::strerror (errno);
        ::unlink ((plain + "/new").c_str());
        ASSERT_TRUE (runAs (nobody, nogroup, {}, [&] {
            const Descriptor in (::open (from.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            const Descriptor out (::open (plain.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            struct stat info;
            return ::fstatat (in.fd, "old", &info, AT_SYMLINK_NOFOLLOW) == 0 && copyEntryAt (in.fd, "old", out.fd, "new", info);
        }));
        struct stat info {};
        ASSERT_EQ (::stat ((plain + "/new").c_str(), &info), 0);
        EXPECT_EQ (info.st_mode & 07777, row.mode);
        EXPECT_EQ (info.st_gid, nogroup);
    }
}

// Another user's setuid or setgid file, replaced by root in root's folder: the new file is root's,
// and a setuid bit kept would make it a root program whoever may write it.
TEST (ReplacedAccess, AnotherUsersSetuidAndSetgidBitsAreNeverKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs as root, to give a file to another user";
    Scratch scratch;
    const auto old = scratch.path + "/out.wav";
    ASSERT_TRUE (juce::File (old).replaceWithText ("theirs"));
    ASSERT_EQ (::chown (old.c_str(), nobody, nogroup), 0);
    ASSERT_EQ (::chmod (old.c_str(), 06775), 0);
    const Descriptor at (::open (scratch.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const Descriptor made (::openat (at.fd, "new", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_GE (made.fd, 0);
    ASSERT_TRUE (giveAccessOfReplaced (made.fd, at.fd, "out.wav"));
    struct stat info {};
    ASSERT_EQ (::fstat (made.fd, &info), 0);
    EXPECT_EQ (info.st_mode & 07000, 0u);
    EXPECT_EQ (info.st_mode & 0777, 0775u) << "the rest of its access is kept";
}
