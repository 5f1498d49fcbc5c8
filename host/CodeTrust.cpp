#include "CodeTrust.h"

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/acl.h>
#include <unistd.h>
#include <vector>

namespace
{
bool isRunnerOrRoot (uid_t uid) { return uid == 0 || uid == ::geteuid(); }

/** A group as a message names it: its name, or its number where it has none. */
ShownText groupName (gid_t gid)
{
    std::vector<char> buffer (16384);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r (gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return "'" + shownPath (found->gr_name) + "'";
    return ShownText::number (gid);
}

/** Whether the group's sole member is owner, as OpenSSH's secure_permissions asks of a group that
    may write a key file: by its members, every user whose own group it is and every one it
    lists; a group of no members is none of the owner's. */
bool ownersAlone (gid_t gid, uid_t owner)
{
    std::vector<char> buffer (16384);
    struct group entry {};
    struct group* group = nullptr;
    if (::getgrgid_r (gid, &entry, buffer.data(), buffer.size(), &group) != 0 || group == nullptr)
        return false;
    std::vector<char> ownerBuffer (16384);
    struct passwd ownerEntry {};
    struct passwd* ownerAccount = nullptr;
    if (::getpwuid_r (owner, &ownerEntry, ownerBuffer.data(), ownerBuffer.size(), &ownerAccount) != 0 || ownerAccount == nullptr)
        return false;
    int members = 0;
    for (char** name = group->gr_mem; *name != nullptr; ++name, ++members)
        if (std::strcmp (*name, ownerAccount->pw_name) != 0)
            return false;
    // The users whose own group it is, from the account database as a whole.
    ::setpwent();
    bool others = false;
    while (struct passwd* account = ::getpwent())
        if (account->pw_gid == gid)
        {
            ++members;
            others = others || account->pw_uid != owner;
        }
    ::endpwent();
    return members > 0 && ! others;
}

ShownText groupMayWrite (gid_t gid, const ShownText& how)
{
    return "may be written by group " + groupName (gid) + how + ", which is not its owner's alone";
}

/** What the ACL of the file open at fd lets others write, its group's entry included; kept false
    where its file system keeps no ACL, and its bits are then all there is. */
OtherHands fromAcl (int fd, const struct stat& info, bool& kept)
{
    kept = false;
    // Through the descriptor's own entry, whatever it was opened as: never a name again.
    const auto self = "/proc/self/fd/" + std::to_string (fd);
    acl_t acl = ::acl_get_file (self.c_str(), ACL_TYPE_ACCESS);
    if (acl == nullptr)
    {
        if (errno == ENOTSUP)
            return {};
        kept = true;
        return { "has an ACL kestrum-host cannot read (" + shownText (std::strerror (errno)) + ")", true };
    }
    kept = true;
    // The mask bounds every entry but the owner's and others'.
    bool maskWrites = true;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry (acl, which, &entry) == 1; which = ACL_NEXT_ENTRY)
    {
        acl_tag_t tag;
        acl_permset_t permissions;
        if (::acl_get_tag_type (entry, &tag) == 0 && tag == ACL_MASK && ::acl_get_permset (entry, &permissions) == 0)
            maskWrites = ::acl_get_perm (permissions, ACL_WRITE) == 1;
    }
    OtherHands found;
    for (int which = ACL_FIRST_ENTRY; found.why.isEmpty() && ::acl_get_entry (acl, which, &entry) == 1; which = ACL_NEXT_ENTRY)
    {
        acl_tag_t tag;
        acl_permset_t permissions;
        if (::acl_get_tag_type (entry, &tag) != 0 || ::acl_get_permset (entry, &permissions) != 0 || ::acl_get_perm (permissions, ACL_WRITE) != 1)
            continue;
        if (tag == ACL_USER && maskWrites)
        {
            const auto* uid = static_cast<const uid_t*> (::acl_get_qualifier (entry));
            if (uid != nullptr && ! isRunnerOrRoot (*uid) && *uid != info.st_uid)
                found = { "may be written by user " + ShownText::number (*uid) + " by its ACL", true };
            ::acl_free ((void*) uid);
        }
        else if (tag == ACL_GROUP && maskWrites)
        {
            const auto* gid = static_cast<const gid_t*> (::acl_get_qualifier (entry));
            if (gid != nullptr && ! ownersAlone (*gid, info.st_uid))
                found = { groupMayWrite (*gid, ShownText (" by its ACL")), true };
            ::acl_free ((void*) gid);
        }
        else if (tag == ACL_GROUP_OBJ && maskWrites && ! ownersAlone (info.st_gid, info.st_uid))
            found = { groupMayWrite (info.st_gid, {}), true };
    }
    ::acl_free (acl);
    return found;
}
} // namespace

OtherHands whoElseMayChange (int fd, const struct stat& info)
{
    // A folder of the runner's or root's with the sticky bit (/tmp, on the way a link leads) lets
    // no one else rename or remove what is the runner's or root's in it, which is all the way may
    // pass through: whoever else may write it, by its bits or by its ACL.
    if (S_ISDIR (info.st_mode) && (info.st_mode & S_ISVTX) != 0 && isRunnerOrRoot (info.st_uid))
        return {};
    if ((info.st_mode & S_IWOTH) != 0)
        return { "may be written by every user", true };
    // The bits show an ACL's mask where the group's would be: the ACL itself says who may write.
    bool kept = false;
    if (auto fromEntries = fromAcl (fd, info, kept); fromEntries.why.isNotEmpty())
        return fromEntries;
    if (! kept && (info.st_mode & S_IWGRP) != 0 && ! ownersAlone (info.st_gid, info.st_uid))
        return { groupMayWrite (info.st_gid, {}), true };
    if (! isRunnerOrRoot (info.st_uid))
        return { "belongs to user " + ShownText::number (info.st_uid) };
    return {};
}
