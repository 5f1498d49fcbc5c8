// A link in a folder others may write through its group or its ACL, not only its bits: whoever
// else may write the folder may have put the link there, so only the runner's, the folder
// owner's and root's are followed, for reading as for writing. Who may write is judged from the
// group's members and the ACL's entries with its mask, never from the bits alone.
#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathWalk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/TestTree.h"

namespace
{
constexpr uid_t root = 0, daemonUser = 1, nobody = 65534;
constexpr gid_t rootGroup = 0, daemonGroup = 1, nogroup = 65534; // daemon's own group; nobody, sync and _apt share nogroup

/** Gives the entry at path the ACL text says ("u:nobody:rwx,m::r-x"), on top of its bits. */
bool addAcl (const std::string& path, const std::string& text)
{
    acl_t acl = ::acl_get_file (path.c_str(), ACL_TYPE_ACCESS);
    acl_t added = ::acl_from_text (text.c_str());
    bool done = acl != nullptr && added != nullptr;
    acl_entry_t from, to;
    for (int which = ACL_FIRST_ENTRY; done && ::acl_get_entry (added, which, &from) == 1; which = ACL_NEXT_ENTRY)
    {
        acl_tag_t tag;
        ::acl_get_tag_type (from, &tag);
        // An entry of the same tag and qualifier is replaced, as setfacl -m does.
        bool replaced = false;
        for (int at = ACL_FIRST_ENTRY; ! replaced && ::acl_get_entry (acl, at, &to) == 1; at = ACL_NEXT_ENTRY)
        {
            acl_tag_t toTag;
            ::acl_get_tag_type (to, &toTag);
            if (toTag != tag)
                continue;
            if (tag == ACL_USER || tag == ACL_GROUP)
            {
                auto* a = static_cast<id_t*> (::acl_get_qualifier (from));
                auto* b = static_cast<id_t*> (::acl_get_qualifier (to));
                replaced = *a == *b;
                ::acl_free (a);
                ::acl_free (b);
            }
            else
                replaced = true;
        }
        if (! replaced)
            done = ::acl_create_entry (&acl, &to) == 0;
        done = done && ::acl_copy_entry (to, from) == 0;
    }
    done = done && ::acl_calc_mask (&acl) == 0;
    // A mask the text gives stays as given: it is what a row is about.
    if (done && text.find ("m::") != std::string::npos)
        for (int which = ACL_FIRST_ENTRY; ::acl_get_entry (added, which, &from) == 1; which = ACL_NEXT_ENTRY)
            if (acl_tag_t tag; ::acl_get_tag_type (from, &tag) == 0 && tag == ACL_MASK)
                for (int at = ACL_FIRST_ENTRY; ::acl_get_entry (acl, at, &to) == 1; at = ACL_NEXT_ENTRY)
                    if (acl_tag_t toTag; ::acl_get_tag_type (to, &toTag) == 0 && toTag == ACL_MASK)
                        done = ::acl_copy_entry (to, from) == 0;
    done = done && ::acl_set_file (path.c_str(), ACL_TYPE_ACCESS, acl) == 0;
    ::acl_free (acl);
    ::acl_free (added);
    return done;
}

struct Scratch
{
    Scratch()
    {
        char pattern[] = "/tmp/shared-folder-XXXXXX";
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
} // namespace

TEST (SharedFolderLink, ALinkInAFolderOthersMayWriteByItsGroupOrItsAclIsFollowedOnlyWhereItsOwnerIsTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, which alone can give a link to another user";
    const struct
    {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        gid_t folderGroup;
        const char* acl; ///< added to the bits; none where empty
        uid_t linkOwner;
        bool written;
        RefusedLink::Why expected;
        EntryWriters::Means writers; ///< who the refusal says may write the folder
        uid_t writer = (uid_t) -1;   ///< the user it names as that, where a row says
    } rows[] = {
        { "a named user's ACL entry", 0750, root, rootGroup, "u:nobody:rwx", nobody, false, RefusedLink::sharedFolder, EntryWriters::aclUser },
        // The writer said is the link's owner, not another user the ACL names first.
        { "a named user's ACL entry after another's", 0750, root, rootGroup, "u:daemon:rwx,u:nobody:rwx", nobody, false, RefusedLink::sharedFolder,
          EntryWriters::aclUser, nobody },
        { "a named user's ACL entry after another's, written", 0750, root, rootGroup, "u:daemon:rwx,u:nobody:rwx", nobody, true,
          RefusedLink::unstickyFolder, EntryWriters::aclUser, nobody },
        { "a named group's ACL entry", 0750, root, rootGroup, "g:nogroup:rwx", nobody, false, RefusedLink::sharedFolder, EntryWriters::aclGroup },
        { "its group, which has other members", 0775, root, nogroup, "", nobody, false, RefusedLink::sharedFolder, EntryWriters::itsGroup },
        { "its group, which has other members, through the ACL's group entry", 0750, root, nogroup, "g::rwx", nobody, false, RefusedLink::sharedFolder, EntryWriters::itsGroup },
        { "the owner's own group, which has no other member", 0775, daemonUser, daemonGroup, "", nobody, false, RefusedLink::none, EntryWriters::none },
        { "a named user's entry, the mask without write", 0750, root, rootGroup, "u:nobody:rwx,m::r-x", nobody, false, RefusedLink::none, EntryWriters::none },
        { "a named user's entry, the sticky bit set", 01750, root, rootGroup, "u:nobody:rwx", nobody, false, RefusedLink::sharedFolder, EntryWriters::aclUser },
        { "the runner's link beside a named user's entry, the sticky bit set", 01750, root, rootGroup, "u:nobody:rwx", root, true, RefusedLink::none, EntryWriters::none },
        { "the runner's link beside a named user's entry", 0750, root, rootGroup, "u:nobody:rwx", root, false, RefusedLink::none, EntryWriters::none },
        { "the folder owner's link beside a named user's entry", 0750, daemonUser, daemonGroup, "u:nobody:rwx", daemonUser, false, RefusedLink::none, EntryWriters::none },
        { "the runner's link beside a named user's entry, written", 0750, root, rootGroup, "u:nobody:rwx", root, true, RefusedLink::unstickyFolder, EntryWriters::aclUser },
        { "a named user's entry, written", 0750, root, rootGroup, "u:nobody:rwx", nobody, true, RefusedLink::unstickyFolder, EntryWriters::aclUser },
        { "the owner's own named entry", 0750, nobody, nogroup, "u:nobody:rwx,g::r-x", daemonUser, false, RefusedLink::none, EntryWriters::none },
        { "every user, no sticky bit", 0777, root, rootGroup, "", nobody, false, RefusedLink::sharedFolder, EntryWriters::everyUser },
    };
    Scratch scratch;
    const auto target = scratch.path + "/target";
    ASSERT_EQ (::close (::open (target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), 0);
    int n = 0;
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto folder = "d" + std::to_string (n++);
        const auto at = scratch.path + "/" + folder;
        ASSERT_EQ (::mkdir (at.c_str(), 0700), 0);
        ASSERT_EQ (::symlink ("../target", (at + "/last").c_str()), 0);
        ASSERT_EQ (::lchown ((at + "/last").c_str(), row.linkOwner, (gid_t) -1), 0);
        ASSERT_EQ (::chown (at.c_str(), row.folderOwner, row.folderGroup), 0);
        ASSERT_EQ (::chmod (at.c_str(), row.folderMode), 0);
        if (*row.acl != 0)
        {
            ASSERT_TRUE (addAcl (at, row.acl)) << std::strerror (errno);
        }

        PathWalk walk (row.written ? LinkRule::written : LinkRule::read);
        const Descriptor opened (walk.open (scratch.fd, folder + "/last", row.written ? O_WRONLY : O_RDONLY));
        const int error = errno;
        EXPECT_EQ (walk.refused().why, row.expected);
        if (row.expected == RefusedLink::none)
        {
            EXPECT_GE (opened.fd, 0) << std::strerror (error);
            continue;
        }
        EXPECT_EQ (opened.fd, -1);
        EXPECT_EQ (error, EACCES);
        EXPECT_EQ (walk.refused().path, folder + "/last");
        EXPECT_EQ (walk.refused().owner, row.linkOwner);
        EXPECT_EQ (walk.refused().writers.means, row.writers);
        if (row.writer != (uid_t) -1)
        {
            EXPECT_EQ (walk.refused().writers.user, row.writer);
        }
    }
}

// Who may write an entry, said as a refusal says it: the group by its name, a user by number.
TEST (SharedFolderLink, WhoElseMayWriteIsNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, which alone can give a folder to another group";
    Scratch scratch;
    const struct
    {
        mode_t mode;
        gid_t group;
        const char* acl;
        const char* said;
    } rows[] = {
        { 0775, nogroup, "", "group 'nogroup'" },
        { 0770, rootGroup, "u:nobody:rwx", "user 'nobody' by its ACL" },
        { 0770, rootGroup, "g:nogroup:rwx", "group 'nogroup' by its ACL" },
        { 0757, rootGroup, "", "every user" },
    };
    int n = 0;
    for (auto& row : rows)
    {
        const auto at = scratch.path + "/d" + std::to_string (n++);
        ASSERT_EQ (::mkdir (at.c_str(), 0700), 0);
        ASSERT_EQ (::chown (at.c_str(), root, row.group), 0);
        ASSERT_EQ (::chmod (at.c_str(), row.mode), 0);
        if (*row.acl != 0)
        {
            ASSERT_TRUE (addAcl (at, row.acl));
        }
        const Descriptor held (::open (at.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat info {};
        ASSERT_EQ (::fstat (held.fd, &info), 0);
        EXPECT_EQ (otherWriters (held.fd, info).said(), row.said) << at;
    }
}
