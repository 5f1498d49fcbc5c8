#pragma once
// A path followed to the file it stands for, one name at a time from a held folder, as the kernel
// follows it, but each symbolic link judged first by the rule the kernel keeps where
// fs.protected_symlinks is set, whatever it is set to: a program that follows links itself is
// outside that guard, and a link another user planted in a shared folder (/tmp) would lead its
// reads and writes wherever that user likes. Each name is opened as itself, a link there never
// followed by the open, and judged on what was opened. The walk says which link it refused and
// why; what that means to the user is the caller's to say. It is the one code that reads a link's
// text to follow it: every other follows a path through it, so one rule holds for all.
#include "framework/files/EntryWriters.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <functional>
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
        unstickyFolder, ///< for a written file, a link in a folder others may write (writers) that lacks the sticky bit, where they may put another in its place
        anotherUsersToWrite, ///< for a written file, a link of a user neither the runner nor root: it may lead the write wherever its owner likes (an "unsafe transition")
        sharedFolder,   ///< a link neither of the runner, of the folder's owner nor of root, in a folder others may write (writers) by its group, its ACL, or every user without the sticky bit: someone else put it there, or may have
    };

    Why why = none;
    /** The path up to the link and with it, as the walk was given it; where a link's text led the
        walk there, that text after the path of the folder the link lies in, as given. */
    std::string path = {};
    uid_t owner = 0;       ///< the link's owner
    EntryWriters writers = {}; ///< who else may write the folder it lies in, for unstickyFolder and sharedFolder

    bool isRefused() const { return why != none; }
};

/** A folder a walk looked a name up in: what it was, and the path the system gives it. */
struct PassedFolder
{
    struct stat info {};
    std::string path; ///< empty where the walk was told not to name them
    int fd = -1; ///< the folder (O_PATH), held until the walk goes: to judge it by what it is
};

/** Where a name was followed through the links that stand at it, and why it stopped there. */
struct FollowedName
{
    enum Stop
    {
        ended,        ///< at a name where no link stands: exists and info say what does
        stopped,      ///< where the caller's stop said so, before the name was looked at
        unseen,       ///< what stands at the name could not be looked at (errno)
        unreadLink,   ///< a link's text could not be read, or is empty
        tooManyLinks, ///< past the kernel's limit of links: a loop, most likely
        refusedLink,  ///< the rule does not let the link at the name be followed (refused())
        unreachable,  ///< the folder a link's text names could not be reached (errno; refused() where a link on the way was not followed)
    };
    Stop stop = ended;
    bool exists = false;
    struct stat info {};       ///< of what stands at the name, where exists
    std::string firstText = {}; ///< the text of the first link followed; empty where none was
};

/** The rule a walk follows links by. */
enum class LinkRule
{
    /** For a file or folder the program writes (or makes, replaces or removes entries in), and
        for what it carries away to be read elsewhere: a link in a folder every user may write
        that lacks the sticky bit is refused as well, and so is a link that belongs to neither the
        user who runs the program nor root, wherever it lies. */
    written,
    /** For what the program only reads: the kernel's own rule, no looser. */
    read,
};

/** Whether a link at the last name of a path is followed. */
enum class LastName
{
    asItStands,   ///< never followed: a link there is opened or named as the link
    linkFollowed, ///< followed by the rule, as the links before it are (a file the user chose may be a link to where it is kept)
};

/** One walk: the links it followed, which share the kernel's limit, and where it ended. */
class PathWalk
{
public:
    explicit PathWalk (LinkRule rule) : written (rule == LinkRule::written) {}
    ~PathWalk();

    /** Opens path from the folder open at at (AT_FDCWD: the working folder), each link on the
        way judged by mayFollow and then followed by its text (one in /proc by the kernel, which
        alone can: /proc/self/fd/N leads to no path). What the last name leads to is looked at
        without being opened (O_PATH) and only a regular file or a folder is then opened, with
        flags, as reopenEntry does ("x/" and "x/." name a folder; O_CLOEXEC and O_NOCTTY added;
        nothing is made): a device or a pipe never is (ENXIO). -1 with errno set; where a link was
        not followed, errno is EACCES and refused() says which and why. */
    int open (int at, const std::string& path, int flags);

    /** Follows name, in the folder open at folder, through each link that stands there, by the
        rule, to the folder and name where it ends: a link's text is followed from the folder the
        link lies in, and a link that leads to nothing ends at the name its text gives, the name a
        file written there would be made by. folder (held by the caller, O_PATH | O_DIRECTORY) and
        name are left where the follow stopped, each folder passed closed. shown is the path the
        name was given by, and becomes the path each link leads to from there, for a refusal to
        name a link by. stopAt, where given, is asked at every name before it is looked at (a
        name that stands for one of the program's own streams, say), and stops the follow there. */
    FollowedName followName (int& folder, std::string& name, std::string& shown,
                             const std::function<bool (int folder, const std::string& name)>& stopAt = {});

    /** Opens what name, met in the folder open at folder (a folder being walked), leads to: the
        name itself where no link stands there, else where its links lead by the rule, its last
        name opened with flags once it was looked at, as openJudgedAt does (a device or a pipe
        never is: ENXIO). shown names the entry in a refusal. -1 with errno: ENOENT where a link
        leads to nothing, ELOOP past the kernel's limit of links, EACCES with refused() set where
        the rule refused a link. */
    int openFollowed (int folder, const std::string& name, int flags, const std::string& shown);

    /** The link the last open stopped at, none where it did not. */
    const RefusedLink& refused() const { return refusal; }

    /** Keeps every folder the next opens look a name up in, and every folder above each up to
        "/" (by "..", however the path named it: from the working folder, through a /proc link),
        each once, whatever link led there: a caller that trusts what it opens only as far as it
        trusts the folders on its way (code it loads) judges them all. Without named, their paths
        are left empty, for the caller to ask (heldPath) of the one it names: a walk judged often
        costs no path per folder. */
    void keepPassedFolders (bool named = true) { keepPassed = true, namePassed = named; }
    const std::vector<PassedFolder>& passedFolders() const { return passed; }

    /** The folder the last name was found in, links followed, held until the walk goes (-1 before
        open gets there), and that name in it. */
    int lastFolder() const { return last; }
    const std::string& lastName() const { return name; }

private:
    friend bool followPath (const std::string&, LastName, std::string&, RefusedLink&, LinkRule, int);
    friend int openRegularFile (const std::string&, int, mode_t&, LastName, RefusedLink*, mode_t);

    /** Where path, from the folder open at at, leads once every link on it is followed by the
        rule (the last one too where followLast), whether it leads anywhere or not: the path of the folder its last name
        lies in, as the system names that folder now, with that name after it ("." where the path
        names a folder through "." or ".."). False with errno where it cannot be followed: EACCES
        with refused() where a link was not. */
    bool follow (int at, const std::string& path, bool followLast, std::string& followed);

    /** Whether the link open at link (O_PATH | O_NOFOLLOW), in the folder open at folder, may be
        followed: a refusal that names it by path, or none. */
    RefusedLink mayFollow (int folder, int link, const std::string& path) const;

    int walk (int at, const std::string& path, int flags, const std::string& shownBase);
    void pass (int folder);
    /** Counts one link followed; false past the kernel's limit. */
    bool countLink() { return --linksLeft >= 0; }

    const bool written;
    int linksLeft = 40; // the kernel's own limit
    RefusedLink refusal;
    int last = -1;
    std::string name;
    bool keepPassed = false, namePassed = true;
    std::vector<PassedFolder> passed;

    JUCE_DECLARE_NON_COPYABLE (PathWalk)
};

/** The text of the link name of the folder open at folder (a name, never a path: EINVAL, as the
    kernel would follow the links on it; empty: the link open at folder itself, with O_PATH |
    O_NOFOLLOW), whole, as its bytes: to copy the link or show where it leads, never to follow it
    (a PathWalk does; FolderOnPath reaches the folder of a path's last name). False with errno when
    it is no link (EINVAL) or cannot be read. */
bool linkTextAt (int folder, const std::string& name, std::string& text);

/** The path a link's text names as seen from where the link was named (linkPath, the path given
    up to the link): the text itself where it starts at the root, else the text after linkPath's
    folder. For a message to name a link found through another by the path it lies at. */
std::string pathThroughLink (const std::string& linkPath, const std::string& text);

/** The path the system names what is open at fd by now (its /proc entry), for a message or to
    name where a walk led; empty when it has none. */
std::string heldPath (int fd);

/** The program's own file, as the system names it. */
std::string runningProgramPath();

/** Opens the regular file at path as the held-folder form does (no waiting, the kind judged
    before anything is opened, kind saying what stands there otherwise), its folders reached by a PathWalk,
    by the written rule where flags write or create, else the read rule; a link at its last name is
    refused (kind S_IFLNK) unless last says it is followed, by the same rule. -1 with errno; EACCES
    with refused (when given) set where a link was not followed. */
int openRegularFile (const std::string& path, int flags, mode_t& kind, LastName last = LastName::asItStands,
                     RefusedLink* refused = nullptr, mode_t mode = 0600);

/** What a folder is opened for. */
enum class FolderUse
{
    workIn,    ///< to work by name in it (open, make, rename, remove its entries): needs no permission on the folder itself (O_PATH)
    listNames, ///< to read its names as well (namesInFolder), or sync it
};

/** Opens the folder at path by a PathWalk, every link on it followed by rule (the written one
    unless the folder is only read), for use. -1 with errno; EACCES with refused (when given) set
    where a link was not followed. */
int openFolder (const std::string& path, FolderUse use = FolderUse::workIn, LinkRule rule = LinkRule::written,
                RefusedLink* refused = nullptr);

/** The folder path names its last name in, reached by a PathWalk by rule and held while this
    lives, and that name: to work on the name itself (make it, remove it, open it without
    following a link there) once the folders on the way were followed by the rule. fd is -1 with
    errno where the folder could not be reached (EACCES with refused set where a link was not
    followed). */
struct FolderOnPath
{
    explicit FolderOnPath (const std::string& path, LinkRule rule = LinkRule::written);
    ~FolderOnPath();

    int fd = -1;
    std::string name; ///< "." where the path names a folder by "." or a last "/"
    RefusedLink refused;

    JUCE_DECLARE_NON_COPYABLE (FolderOnPath)
};

/** Where path (relative: from the folder open at from, the working folder by default) leads once its links are followed by rule: the path of the
    folder its last name lies in, as the system names that folder now, with that name after it
    (the folder's own path where the path names a folder by ".", ".." or a last "/"). The last
    name is followed as well where last says so, to where a file written there would be made,
    whether anything stands there or not. False with errno where it cannot be followed (ENOENT
    where a folder on the way is not there): EACCES with refused set where a link was not. */
bool followPath (const std::string& path, LastName last, std::string& followed, RefusedLink& refused,
                 LinkRule rule = LinkRule::written, int from = AT_FDCWD);
