#pragma once
// Who may change the code kestrum-host loads: a file or folder it comes through is judged by its
// owner, its bits and its ACL, as OpenSSH judges a key file, since whoever may change it may
// run code as the user who runs the program.
#include "framework/text/ShownText.h"

#include <sys/stat.h>

/** Who else than the user who runs the program and root may change a file or folder, as a
    message says it after its name (empty: nobody); othersWrite where others may write it, not
    only own it. */
struct OtherHands
{
    ShownText why;
    bool othersWrite = false;
};

/** Judges the file or folder open at fd (any descriptor, O_PATH too), whose fstat is info, by the
    unit's one judgement (changersOf, EntryWriters.h), each as a folder on the way: another owner;
    every user's write; a group's write, which passes only where the group's sole member is the
    owner (a user-private group), never by the group's number; and any entry of its ACL that lets
    another user or group write it, the mask applied. A folder with the sticky bit of root's or
    the runner's passes whoever else may write it: no one else may rename or remove what is
    theirs in it. Users and groups are named by their accounts' names. */
OtherHands whoElseMayChange (int fd, const struct stat& info);
