#include "framework/files/EntryWriters.h"

#include <acl/libacl.h>
#include <cerrno>
#include <grp.h>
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

std::string groupNameOf (gid_t gid)
{
    std::vector<char> buffer (16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r (gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->gr_name;
    return {};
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
        case aclUser: return "user " + std::to_string (user) + " by its ACL";
        case aclGroup: return groupSaid() + " by its ACL";
        case unreadAcl: return "anyone its ACL names (it could not be read)";
        case none: break;
    }
    return "nobody else";
}
