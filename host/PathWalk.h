#pragma once
// A name followed to the file it stands for, one part at a time from a held folder, as the kernel
// follows it, but each symbolic link judged first by the rule the kernel keeps where
// fs.protected_symlinks is set, whatever it is set to: a program that follows links itself is
// outside that guard, and a link another user planted in a shared folder (/tmp) would lead its
// reads and writes wherever that user likes.
#include "ShownText.h"

#include <juce_core/juce_core.h>

#include <string>

/** One walk: the links it followed, which share the kernel's limit, and where it ended. */
class PathWalk
{
public:
    /** written: for a file the run writes, where a link in a folder others may write without the
        sticky bit (anyone may put another in its place) is refused as well. A link refused is
        named by the path up to it, or as "it" where that is given, the name the user gave. */
    explicit PathWalk (bool written, const std::string& given = {}) : written (written), given (given) {}
    ~PathWalk();

    /** Opens path from the folder open at at (AT_FDCWD: the working folder), its last part with
        flags, each link on the way judged by mayFollow and then followed by its text (one in
        /proc by the kernel, which alone can: /proc/self/fd/N leads to no path). -1 with errno set,
        and refused() said where a link was not followed. */
    int open (int at, const std::string& path, int flags);

    /** Why the link open at link (O_PATH | O_NOFOLLOW), named shown ("it" where that is empty),
        in the folder open at folder may not be followed: empty when it may. */
    ShownText mayFollow (int folder, int link, const std::string& shown) const;

    /** Counts one link followed; false past the kernel's limit. */
    bool countLink() { return --linksLeft >= 0; }

    /** Why the walk stopped at a link, empty where it did not. */
    const ShownText& refused() const { return refusal; }

    /** The folder the last part was found in, links followed, held until the walk goes (-1 before
        open gets there), and that part's name in it. */
    int lastFolder() const { return last; }
    const std::string& lastName() const { return name; }

private:
    int walk (int at, const std::string& path, int flags);

    const bool written;
    const std::string given;
    int linksLeft = 40; // the kernel's own limit
    ShownText refusal;
    int last = -1;
    std::string name;

    JUCE_DECLARE_NON_COPYABLE (PathWalk)
};

/** The text of the link open at link (O_PATH | O_NOFOLLOW); false where it cannot be read. */
bool readLinkAt (int link, std::string& target);
