#include "CodeTrust.h"

#include "framework/files/EntryWriters.h"

#include <cstring>
#include <unistd.h>

namespace
{
bool isRunnerOrRoot (uid_t uid) { return uid == 0 || uid == ::geteuid(); }

/** A group as a message names it: its name, or its number where it has none. */
ShownText groupName (gid_t gid)
{
    if (const auto name = groupNameOf (gid); ! name.empty())
        return "'" + shownPath (name) + "'";
    return ShownText::number (gid);
}

ShownText groupMayWrite (gid_t gid, const ShownText& how)
{
    return "may be written by group " + groupName (gid) + how + ", which is not its owner's alone";
}
} // namespace

OtherHands whoElseMayChange (int fd, const struct stat& info)
{
    // A folder of the runner's or root's with the sticky bit (/tmp, on the way a link leads) lets
    // no one else rename or remove what is the runner's or root's in it, which is all the way may
    // pass through: whoever else may write it, by its bits or by its ACL.
    if (S_ISDIR (info.st_mode) && (info.st_mode & S_ISVTX) != 0 && isRunnerOrRoot (info.st_uid))
        return {};
    switch (const auto writers = otherWriters (fd, info); writers.means)
    {
        case EntryWriters::everyUser: return { "may be written by every user", true };
        case EntryWriters::itsGroup: return { groupMayWrite (writers.group, {}), true };
        case EntryWriters::aclGroup: return { groupMayWrite (writers.group, ShownText (" by its ACL")), true };
        case EntryWriters::aclUser: return { "may be written by user " + ShownText::number (writers.user) + " by its ACL", true };
        case EntryWriters::unreadAcl:
            return { "has an ACL kestrum-host cannot read (" + shownText (std::strerror (writers.error)) + ")", true };
        case EntryWriters::none: break;
    }
    if (! isRunnerOrRoot (info.st_uid))
        return { "belongs to user " + ShownText::number (info.st_uid) };
    return {};
}
