#include "CodeTrust.h"

#include "framework/files/EntryWriters.h"

#include <cstring>

namespace
{
/** A user as a message names one (userSaid): by name, or by number where the account has none. */
ShownText userName (uid_t uid) { return shownPath (userSaid (uid)); }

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
    // The unit's judgement, every entry as one on the way: a folder of the runner's or root's with
    // the sticky bit (/tmp, on the way a link leads) lets no one else rename or remove what is the
    // runner's or root's in it, which is all the way may pass through.
    const auto changers = changersOf (fd, info, true);
    switch (const auto& writers = changers.writers; writers.means)
    {
        case EntryWriters::everyUser: return { "may be written by every user", true };
        case EntryWriters::itsGroup: return { groupMayWrite (writers.group, {}), true };
        case EntryWriters::aclGroup: return { groupMayWrite (writers.group, ShownText (" by its ACL")), true };
        case EntryWriters::aclUser: return { "may be written by " + userName (writers.user) + " by its ACL", true };
        case EntryWriters::unreadAcl:
            return { "has an ACL kestrum-host cannot read (" + shownText (std::strerror (writers.error)) + ")", true };
        case EntryWriters::none: break;
    }
    if (changers.othersOwn)
        return { "belongs to " + userName (changers.owner) };
    return {};
}
