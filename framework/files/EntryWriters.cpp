#include "framework/files/EntryWriters.h"
#include "framework/files/DescriptorFiles.h"

#include <acl/libacl.h>
#include <cerrno>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/acl.h>
#include <unistd.h>
#include <vector>

namespace
{
bool isTrusted (uid_t uid, uid_t owner) { return uid == 0 || uid == ::geteuid() || uid == owner; }

/** Whether everyone in group gid is the runner, root or owner, and someone is: its members by
    name, and every user whose own group it is, from the account database as a whole. */
bool trustedAlone (gid_t gid, uid_t owner)
{
    std::vector<char> buffer (16384);
    struct group entry {};
    struct group* group = nullptr;
    if (::getgrgid_r (gid, &entry, buffer.data(), buffer.size(), &group) != 0 || group == nullptr)
        return false;
    int members = 0;
    for (char** name = group->gr_mem; *name != nullptr; ++name, ++members)
    {
        std::vector<char> accountBuffer (16384);
        struct passwd accountEntry {};
        struct passwd* account = nullptr;
        if (::getpwnam_r (*name, &accountEntry, accountBuffer.data(), accountBuffer.size(), &account) != 0 || account == nullptr
            || ! isTrusted (account->pw_uid, owner))
            return false;
    }
    // The account list's cursor is one for the whole process: two walks at once would each skip
    // what the other read.
    static std::mutex accountWalk;
    const std::lock_guard<std::mutex> walking (accountWalk);
    ::setpwent();
    bool others = false;
    while (struct passwd* account = ::getpwent())
        if (account->pw_gid == gid)
        {
            ++members;
            others = others || ! isTrusted (account->pw_uid, owner);
        }
    ::endpwent();
    return members > 0 && ! others;
}

/** The ACL of the entry open at fd: through the descriptor itself, or, for an O_PATH one, which
    reads no attribute, through its entry in /proc; never by a name again. */
acl_t aclOf (int fd)
{
    if (acl_t acl = ::acl_get_fd (fd); acl != nullptr || errno != EBADF)
        return acl;
    return ::acl_get_file (("/proc/self/fd/" + std::to_string (fd)).c_str(), ACL_TYPE_ACCESS);
}

bool writes (acl_entry_t entry)
{
    acl_permset_t permissions;
    return ::acl_get_permset (entry, &permissions) == 0 && ::acl_get_perm (permissions, ACL_WRITE) == 1;
}

/** Who the ACL lets write, its group's entry included; kept false where its file system keeps no
    ACL. */
EntryWriters fromAcl (int fd, const struct stat& info, uid_t suspect, bool& kept)
{
    kept = false;
    acl_t acl = aclOf (fd);
    if (acl == nullptr)
    {
        if (errno == ENOTSUP)
            return {};
        kept = true;
        return { EntryWriters::unreadAcl, 0, 0, errno };
    }
    kept = true;
    // The mask bounds every entry but the owner's and others'.
    bool maskWrites = true;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry (acl, which, &entry) == 1; which = ACL_NEXT_ENTRY)
    {
        acl_tag_t tag;
        if (::acl_get_tag_type (entry, &tag) == 0 && tag == ACL_MASK)
            maskWrites = writes (entry);
    }
    EntryWriters found;
    bool suspectFound = false;
    for (int which = ACL_FIRST_ENTRY; maskWrites && ! suspectFound && ::acl_get_entry (acl, which, &entry) == 1; which = ACL_NEXT_ENTRY)
    {
        acl_tag_t tag;
        if (::acl_get_tag_type (entry, &tag) != 0 || ! writes (entry))
            continue;
        if (tag == ACL_USER)
        {
            const auto* uid = static_cast<const uid_t*> (::acl_get_qualifier (entry));
            suspectFound = uid != nullptr && *uid == suspect && ! isTrusted (*uid, info.st_uid);
            if (uid != nullptr && ! isTrusted (*uid, info.st_uid) && (! found.any() || suspectFound))
                found = { EntryWriters::aclUser, *uid };
            ::acl_free ((void*) uid);
        }
        else if (found.any())
            continue;
        else if (tag == ACL_GROUP)
        {
            const auto* gid = static_cast<const gid_t*> (::acl_get_qualifier (entry));
            if (gid != nullptr && ! trustedAlone (*gid, info.st_uid))
                found = { EntryWriters::aclGroup, 0, *gid };
            ::acl_free ((void*) gid);
        }
        else if (tag == ACL_GROUP_OBJ && ! trustedAlone (info.st_gid, info.st_uid))
            found = { EntryWriters::itsGroup, 0, info.st_gid };
    }
    ::acl_free (acl);
    return found;
}
} // namespace

EntryWriters otherWriters (int fd, const struct stat& info, uid_t suspect)
{
    if ((info.st_mode & S_IWOTH) != 0)
        return { EntryWriters::everyUser };
    // The group's bits are the ACL's mask where it has one, which bounds every entry but the
    // owner's: without them no one else may write, whatever the ACL names.
    if ((info.st_mode & S_IWGRP) == 0)
        return {};
    bool kept = false;
    if (auto fromEntries = fromAcl (fd, info, suspect, kept); fromEntries.any() || kept)
        return fromEntries;
    if (! trustedAlone (info.st_gid, info.st_uid))
        return { EntryWriters::itsGroup, 0, info.st_gid };
    return {};
}

EntryChangers changersOf (int fd, const struct stat& info, bool onTheWay)
{
    const bool othersOwn = isAnotherUsers (info);
    if (onTheWay && ! othersOwn && S_ISDIR (info.st_mode) && (info.st_mode & S_ISVTX) != 0)
        return {};
    return { othersOwn, info.st_uid, otherWriters (fd, info) };
}

std::string groupNameOf (gid_t gid)
{
    std::vector<char> buffer (16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r (gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->gr_name;
    return {};
}

std::string userNameOf (uid_t uid)
{
    std::vector<char> buffer (16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r (uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return {};
}

bool isAnotherUsers (const struct stat& info) { return info.st_uid != ::geteuid() && info.st_uid != 0; }

std::string anotherUsersText (const struct stat& info)
{
    return std::string (S_ISLNK (info.st_mode) ? "a symbolic link" : kindName (info.st_mode)) + " that belongs to " + userSaid (info.st_uid);
}

std::string userSaid (uid_t uid)
{
    const auto name = userNameOf (uid);
    return "user " + (name.empty() ? std::to_string (uid) : "'" + name + "'");
}

std::string EntryWriters::said() const
{
    const auto groupSaid = [this]
    {
        const auto name = groupNameOf (group);
        return "group " + (name.empty() ? std::to_string (group) : "'" + name + "'");
    };
    switch (means)
    {
        case everyUser: return "every user";
        case itsGroup: return groupSaid();
        case aclUser: return userSaid (user) + " by its ACL";
        case aclGroup: return groupSaid() + " by its ACL";
        case unreadAcl: return "anyone its ACL names (it could not be read)";
        case none: break;
    }
    return "nobody else";
}

namespace
{
mode_t bitsOf (acl_entry_t entry)
{
    acl_permset_t permissions;
    if (::acl_get_permset (entry, &permissions) != 0)
        return 0;
    return (::acl_get_perm (permissions, ACL_READ) == 1 ? 4 : 0) | (::acl_get_perm (permissions, ACL_WRITE) == 1 ? 2 : 0)
         | (::acl_get_perm (permissions, ACL_EXECUTE) == 1 ? 1 : 0);
}

/** The permission bits a file without an ACL keeps of acl: its owner's, its group entry's with the
    mask applied (the mask alone may let more through than the group was given), its others'.
    With groupLost its group entry, which was for a group the new file does not have, is emptied
    first. */
mode_t plainBitsOf (acl_t acl, bool groupLost)
{
    mode_t owner = 0, group = 0, mask = 7, others = 0;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry (acl, which, &entry) == 1; which = ACL_NEXT_ENTRY)
    {
        acl_tag_t tag;
        if (::acl_get_tag_type (entry, &tag) != 0)
            continue;
        if (tag == ACL_USER_OBJ)
            owner = bitsOf (entry);
        else if (tag == ACL_GROUP_OBJ)
        {
            group = bitsOf (entry);
            acl_permset_t permissions;
            if (groupLost && ::acl_get_permset (entry, &permissions) == 0)
            {
                ::acl_clear_perms (permissions);
                ::acl_set_permset (entry, permissions);
            }
        }
        else if (tag == ACL_MASK)
            mask = bitsOf (entry);
        else if (tag == ACL_OTHER)
            others = bitsOf (entry);
    }
    return (owner << 6) | ((groupLost ? 0 : group & mask) << 3) | others;
}
} // namespace

bool giveAccessOf (int fd, int from)
{
    struct stat old, now;
    if (::fstat (from, &old) != 0 || ::fstat (fd, &now) != 0)
        return false;
    // Kept where the runner may: root, or a member of that group. Else the bits meant for that
    // group would be the runner's group's, whoever is in it.
    bool groupKept = now.st_gid == old.st_gid;
    if (! groupKept && ::fchown (fd, (uid_t) -1, old.st_gid) == 0)
        groupKept = true;
    else if (! groupKept && errno != EPERM)
        return false;

    acl_t acl = aclOf (from);
    if (acl == nullptr && errno != ENOTSUP)
        return false;
    if (acl == nullptr)
        acl = ::acl_from_mode (old.st_mode);
    if (acl == nullptr)
        return false;
    // The entry of the file's group (emptied where that group is lost) edited in the copy given.
    const auto plain = plainBitsOf (acl, ! groupKept);
    int error = 0;
    if (::acl_set_fd (fd, acl) != 0)
        error = errno;
    ::acl_free (acl);
    // The special bits are no part of an ACL. setuid and setgid are kept only of the runner's own
    // file (another's made its owner's, the runner's, and root's when root runs), and setgid only
    // where its group is kept.
    const auto special = old.st_mode & (old.st_uid != ::geteuid() ? 01000 : groupKept ? 07000 : 05000);
    if (error == ENOTSUP)
        return setModeOf (fd, plain | special);
    if (error != 0)
    {
        errno = error;
        return false;
    }
    return special == 0 || (::fstat (fd, &now) == 0 && setModeOf (fd, (now.st_mode & 0777) | special));
}

mode_t plainBitsFor (int fd, gid_t group)
{
    struct stat info;
    if (::fstat (fd, &info) != 0)
        return 0;
    acl_t acl = aclOf (fd);
    if (acl == nullptr && errno == ENOTSUP)
        acl = ::acl_from_mode (info.st_mode);
    if (acl == nullptr)
        return 0;
    const auto bits = plainBitsOf (acl, info.st_gid != group);
    ::acl_free (acl);
    return bits;
}

bool giveAccessOfReplaced (int fd, int folder, const std::string& name)
{
    const Descriptor replaced (openEntry (folder, name));
    if (replaced.fd < 0)
        return errno == ENOENT;
    struct stat info;
    return ::fstat (replaced.fd, &info) == 0
        && (! S_ISREG (info.st_mode) || ! isRunnersToRemove (folder, info) || giveAccessOf (fd, replaced.fd));
}
