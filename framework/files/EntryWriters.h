#pragma once
// Who may write a file or folder, besides the user who runs the program, root and its owner: its
// bits, its group judged by who is in it (as OpenSSH judges a key file's group), and its ACL, the
// mask applied. A folder others may write is one where a link may be put or swapped behind the
// program's back; a file others may write is code or data someone else chooses. The one place
// the system's accounts and a file's ACL are read, and the one place an ACL is given.
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

/** The first of those who may write an entry beyond the runner, root and its owner, and by what. */
struct EntryWriters
{
    enum Means
    {
        none,      ///< nobody else may write it
        everyUser, ///< its bits let every user write it
        itsGroup,  ///< its group may, and someone other than the runner, root or its owner is in it
        aclUser,   ///< a named user's entry of its ACL (user)
        aclGroup,  ///< a named group's entry of its ACL, someone else in that group (group)
        unreadAcl, ///< it keeps an ACL that could not be read (error): anyone may be in it
    };

    Means means = none;
    uid_t user = 0;  ///< for aclUser
    gid_t group = 0; ///< for itsGroup and aclGroup
    int error = 0;   ///< errno, for unreadAcl

    bool any() const { return means != none; }

    /** Who it is, as a message says it before "may write": "every user", "group 'audio'",
        "user 'nobody' by its ACL"...; a name as its bytes are. */
    std::string said() const;
};

/** Who else may write the file or folder open at fd (any descriptor, O_PATH too), whose fstat is
    info. A group passes only where each of its members (each user it lists and each whose own
    group it is) is the runner, root or the entry's owner, and at least one is: never by its
    number alone. A file system that keeps no ACL leaves the bits to say it all. Where the ACL
    names suspect (the owner of a link found in the folder) among its writers, that entry is the
    one said, not another user's that comes first. */
EntryWriters otherWriters (int fd, const struct stat& info, uid_t suspect = (uid_t) -1);

/** Who besides the runner and root may change what an entry holds: the user who owns it, where
    that is neither, and whoever else may write it. */
struct EntryChangers
{
    bool othersOwn = false; ///< it belongs to owner, a user neither the runner nor root
    uid_t owner = 0;
    EntryWriters writers = {};

    bool any() const { return othersOwn || writers.any(); }
};

/** The one judgement of a file or folder that code or settings come through, as OpenSSH judges a
    key file and the folders above it: who besides the runner and root may change the entry open
    at fd (any descriptor, O_PATH too), whose fstat is info, and so put something else in what it
    holds (its owner, otherWriters). With onTheWay (a folder on the way to what is judged), a
    folder of the runner's or root's with the sticky bit passes whoever else may write it: nobody
    else may rename or remove what is theirs in it. */
EntryChangers changersOf (int fd, const struct stat& info, bool onTheWay);

/** The name of group gid, as its bytes are; empty where it has none. */
std::string groupNameOf (gid_t gid);

/** The name of user uid, as its bytes are; empty where it has none. */
std::string userNameOf (uid_t uid);

/** Whether the entry of info is another user's: its owner is neither the user who runs the
    program nor root. Met through the user's own link or inside a folder walked, it is that user's
    to change at any moment: never read, packed, moved or installed as the runner's. */
bool isAnotherUsers (const struct stat& info);

/** What the entry of info is and whose, as a message says it: "a file that belongs to user
    'nobody'". */
std::string anotherUsersText (const struct stat& info);

/** A user as a message names one, as a group is named: "user 'nobody'", or "user 12345" where
    the account has no name; its bytes as they are. */
std::string userSaid (uid_t uid);

/** Gives the new file open at fd, the runner's own, the access of the file open at from (any
    descriptor of it, O_PATH too), which it is to replace or is a copy of: its ACL where it has
    one, its bits, and its group where the runner may give it (root, or a member of that group).
    Where the group cannot be kept, nothing meant for it goes to the runner's group: its group
    bits are dropped. On a file system that keeps no ACL the new file's group bits are those of
    from's group entry with the mask applied, never the mask's, and a named entry is dropped:
    the new file is never more open than from. False with errno where the access could not be
    given. */
bool giveAccessOf (int fd, int from);

/** giveAccessOf the regular file at name of the folder open at folder, when one stands there for
    the new file open at fd to replace; true with nothing done where none does, or where what
    stands there is not the runner's to replace (another's entry, which the rename refuses). */
bool giveAccessOfReplaced (int fd, int folder, const std::string& name);

/** The permission bits a new file of group group, with no ACL of its own, may keep of the file open
    at fd (any descriptor of it, O_PATH too), so as to be no more open than it: its owner's, its
    group entry's with the mask applied (never the mask's alone), nothing for a group that is not
    group, its others'. 0 where it cannot be read. */
mode_t plainBitsFor (int fd, gid_t group);
