#pragma once
// A path followed to the file it stands for, one name at a time from a held folder, as the kernel
// follows it, but each symbolic link judged first by the rule the kernel keeps where
// fs.protected_symlinks is set, whatever it is set to: a program that follows links itself is
// outside that guard, and a link another user planted in a shared folder (/tmp) would lead its
// reads and writes wherever that user likes. Each name is opened as itself, a link there never
// followed by the open, and judged on what was opened. The walk says which link it refused and
// why; what that means to the user is the caller's to say.
#include <juce_core/juce_core.h>

#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

/** A link the rule does not let a walk follow, and why. */
struct RefusedLink
{
    enum Why
    {
        none,           ///< no link was refused
        unseen,         ///< the link or its folder could not be looked at
        anotherUsers,   ///< in a folder every user may write that has the sticky bit, a link neither of the user who runs the program nor of the folder's owner
        unstickyFolder, ///< for a written file, a link in a folder every user may write that lacks the sticky bit, where anyone may put another in its place
    };

    Why why = none;
    std::string path = {}; ///< the path up to the link and with it, as the walk was given it or a link's text it followed gave it
    uid_t owner = 0;       ///< the link's owner

    bool isRefused() const { return why != none; }
};

/** A folder a walk looked a name up in: what it was, and the path the system gives it. */
struct PassedFolder
{
    struct stat info {};
    std::string path;
};

/** One walk: the links it followed, which share the kernel's limit, and where it ended. */
class PathWalk
{
public:
    /** written: for a file the program writes, where a link in a folder every user may write that
        lacks the sticky bit is refused as well. */
    explicit PathWalk (bool written) : written (written) {}
    ~PathWalk();

    /** Opens path from the folder open at at (AT_FDCWD: the working folder), its last name with
        flags (O_CLOEXEC added; "x/" and "x/." name a folder), each link on the way judged by
        mayFollow and then followed by its text (one in /proc by the kernel, which alone can:
        /proc/self/fd/N leads to no path). -1 with errno set; where a link was not followed, errno
        is EACCES and refused() says which and why. */
    int open (int at, const std::string& path, int flags);

    /** Whether the link open at link (O_PATH | O_NOFOLLOW), in the folder open at folder, may be
        followed: a refusal that names it by path, or none. */
    RefusedLink mayFollow (int folder, int link, const std::string& path) const;

    /** Counts one link followed; false past the kernel's limit. */
    bool countLink() { return --linksLeft >= 0; }

    /** The link the last open stopped at, none where it did not. */
    const RefusedLink& refused() const { return refusal; }

    /** Keeps every folder the next opens look a name up in, each once, whatever link led there:
        a caller that trusts what it opens only as far as it trusts the folders on its way (code it
        loads) judges them all. */
    void keepPassedFolders() { keepPassed = true; }
    const std::vector<PassedFolder>& passedFolders() const { return passed; }

    /** The folder the last name was found in, links followed, held until the walk goes (-1 before
        open gets there), and that name in it. */
    int lastFolder() const { return last; }
    const std::string& lastName() const { return name; }

private:
    int walk (int at, const std::string& path, int flags);
    void pass (int folder);

    const bool written;
    int linksLeft = 40; // the kernel's own limit
    RefusedLink refusal;
    int last = -1;
    std::string name;
    bool keepPassed = false;
    std::vector<PassedFolder> passed;

    JUCE_DECLARE_NON_COPYABLE (PathWalk)
};

