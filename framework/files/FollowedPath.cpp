/*
 * Turns a path named by a juce::File into the file a write through it would reach, and turns a
 * link the walk refused into message text. followLinksToWrite hands the path's bytes to followPath
 * with its last link followed, then returns the followed name only where it is UTF-8, building its
 * reason from refusedLinkText otherwise. kindAt looks at the entry on the path without following
 * its last name's link.
 */
#include "framework/files/FollowedPath.h"

#include "framework/files/EntryWriters.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/text/TextOfBytes.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

juce::String refusedLinkText (const RefusedLink& refused)
{
    const auto what = "\"" + stringOfBytes (refused.path) + "\", a symbolic link";
    // Built once for every case that names the link's owner; the unseen case leaves it out.
    const auto owner = " that belongs to " + stringOfBytes (userSaid (refused.owner));
    switch (refused.why)
    {
        case RefusedLink::unseen: return what + " that cannot be looked at";
        case RefusedLink::anotherUsers:
            return what + owner + ", in a folder every user may write that has the sticky bit (as /tmp has): a link there is followed only "
                 + "where it belongs to the user who runs the plug-in or to the folder's owner, as the kernel does under fs.protected_symlinks";
        case RefusedLink::unstickyFolder:
            return what + owner + ", in a folder " + stringOfBytes (refused.writers.said()) + " may write that lacks the sticky bit, where anyone may put another link in its place: "
                 + "nothing is written through a link there";
        case RefusedLink::sharedFolder:
            return what + owner + ", in a folder " + stringOfBytes (refused.writers.said()) + " may write: a link there is followed only where it belongs to "
                 + "the user who runs the plug-in, to the folder's owner or to root";
        case RefusedLink::anotherUsersToWrite:
            return what + owner + ": a file is written through a link only where it belongs to the user who runs the plug-in or to root";
        // none, like any value the switch does not name, falls through to the empty text below.
        case RefusedLink::none: break;
    }
    return {};
}

juce::File followLinksToWrite (const juce::File& path, juce::String* why, RefusedLink* refused)
{
    // The empty file is handed back at once, with nothing looked at and errno left as it was.
    if (path == juce::File())
        return {};
    std::string followed;
    RefusedLink notFollowed;
    if (followPath (pathBytes (path), LastName::linkFollowed, followed, notFollowed))
    {
        // A name that is not UTF-8 text is kept whole by none of juce::File's own methods.
        if (isUtf8Text (followed.data(), followed.size()))
            return juce::File (stringOfBytes (followed));
        if (why != nullptr)
            *why = "leads to a name that is not UTF-8 text";
        // No link was refused here, so refused is cleared rather than left as the caller had it.
        if (refused != nullptr)
            *refused = {};
        errno = EILSEQ;
        return {};
    }
    // Kept at once: building the juce::String texts below may change errno before it is handed
    // back.
    const int error = errno;
    // A folder on the way that is not there holds no link: the path leads where it says.
    if (! notFollowed.isRefused() && error == ENOENT)
        return path;
    if (why != nullptr)
        *why = notFollowed.isRefused() ? "is reached through " + refusedLinkText (notFollowed)
                                          : "cannot be followed (" + juce::String (std::strerror (error)) + ")";
    if (refused != nullptr)
        *refused = notFollowed;
    // Puts back the failure's own errno, saved above, after the message was built.
    errno = error;
    return {};
}

mode_t kindAt (const juce::File& path)
{
    struct stat info;
    // S_IFMT keeps only the kind bits, so a link at the last name gives S_IFLNK, as
    // lookAtEntryOnPath does not follow it.
    return lookAtEntryOnPath (pathBytes (path), info) ? (info.st_mode & S_IFMT) : 0;
}
