#pragma once
// File-system work through descriptors, for the settings writes, the local-data export, import,
// install and backup, and kestrum-host's outputs alike. What a name leads to is opened once
// without following a link there, what was opened is looked at (fstat), and the work acts on that
// descriptor, or on names relative to it (openat, fstatat, unlinkat): a link or another kind put
// in a name's place meanwhile never leads the work elsewhere, and a pipe never keeps it waiting.
// Names read from a folder are kept as their bytes: one that is not UTF-8 is still the name it
// was, never the other name a conversion to text would make of it.
#include "framework/files/PathBytes.h"
#include "framework/files/PathWalk.h" // the path forms of the openers, and the rule they follow links by

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

/** Closes a descriptor when it goes. */
struct Descriptor
{
    explicit Descriptor (int toOwn) : fd (toOwn) {}
    ~Descriptor();
    /** Closes now, reporting whether the written data was taken (a full disk may say so only here). */
    bool close();

    int fd;
    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

/** Whether two looks (stat) are of one entry: the same device and inode. */
bool isSameEntry (const struct stat& a, const struct stat& b);

/** A second descriptor of what fd is open on, closed on exec (F_DUPFD_CLOEXEC): a program another
    thread starts meanwhile (the desktop's launcher) never inherits it. -1 with errno. */
int duplicateDescriptor (int fd);

/** Opens the folder name of the folder open at folder for reading its names, a link at name never
    followed (a name with "/": the folders on its way are reached by PathWalk's rule, the written
    one unless the folder is only read, as the path form's). A folder on a path the user gave is
    opened by the path form (PathWalk.h). -1 with errno when it is no folder or cannot be opened. */
int openFolder (int folder, const std::string& name, LinkRule rule = LinkRule::written);

/** Opens what stands at name of the folder open at folder ("..": the folder that holds it) as
    itself, whatever it is, a link as the link (a name with "/": its folders reached by PathWalk's
    rule for a read file), to look at it and act on it through that descriptor (fstat, setModeOf,
    linkTextAt with no name, or names in it when it is a folder) without any permission on it
    (O_PATH). -1 with errno. */
int openEntry (int folder, const std::string& name);

/** Opens the character device at name of the folder open at parent (a terminal, /dev/null) with
    flags (O_WRONLY, say), without waiting, without following a link and without taking it as the
    controlling terminal, only while it is the device expected (device, inode and device number,
    as fstatat said): -1 with errno, ESTALE where something else was opened. */
int openCharacterDeviceAt (int parent, const std::string& name, int flags, const struct stat& expected);

/** The names in the folder open at folder, "." and ".." left out, each as its bytes, sorted by
    them (so that what is made of a folder is the same for the same folder). The descriptor stays
    the caller's. False when the folder could not be read whole. */
bool namesInFolder (int folder, std::vector<std::string>& names);

/** Opens the folder at relative (a path of names below root, "/" between them; empty: root
    itself) through root, one name at a time, never following a link, so nothing put in a name's
    place leads outside root. -1 with errno when some name is no folder. */
int openFolderBeneath (int root, const std::string& relative);

/** Opens the entry at relative below root as openFolderBeneath reaches its folder, with flags
    (O_NOFOLLOW added: a link there is refused) and mode for one it creates, what stands there
    looked at before it is opened (openJudgedAt). -1 with errno. */
int openBeneath (int root, const std::string& relative, int flags, mode_t mode = 0);

/** Makes the folder at relative below root and every folder missing above it (mode 0700, private
    until their owner gives them theirs), one name at a time through descriptors, a link never
    followed; each one made goes to made (relative). True when the folder is there now. */
bool makeFoldersBeneath (int root, const std::string& relative, std::vector<std::string>* made = nullptr);

/** Opens the folder name (a name, never a path: EINVAL) of the folder open at parent, a link never followed, for work inside it
    (reading, adding, removing): a folder its owner may not read, write or enter (the user's own
    read-only folder, a package's 0500 one) is given those rights first; one of another owner,
    which cannot be, is opened as it is where its bits let us read it. mode receives the bits it
    had, for the caller to give back (setModeOf) when done. With expected, only the folder of that
    device and inode is opened, judged before anything is changed (else -1, errno ESTALE). -1
    when it is no folder or cannot be opened so. */
int openFolderOpenedUp (int parent, const std::string& name, mode_t& mode, const struct stat* expected = nullptr);

/** Opens the regular file name of the folder open at folder (a name with "/": its folders reached
    by PathWalk's rule, a written file's where flags write or create) once, with flags (O_RDONLY,
    O_WRONLY or O_RDWR, and O_CREAT with mode for one it may make), without waiting, without
    following a link in name's last place and without taking a terminal, what stands there looked
    at before anything is opened (openJudgedAt): a device or a pipe never is. kind receives what
    stands at the name (S_IFREG, S_IFDIR, S_IFLNK, S_IFIFO, S_IFSOCK, S_IFCHR, S_IFBLK; 0 when
    nothing does). Returns the descriptor when it is a regular file; -1 for anything else, kind
    saying what it is, and -1 with errno and kind S_IFREG for a regular file that could not be
    opened (its mode, a read-only disk). A file on a path the user gave, which may be a link to
    where it is kept, is opened by the path form (PathWalk.h). */
int openRegularFile (int folder, const std::string& name, int flags, mode_t& kind, mode_t mode = 0600);

/** What kind names as a message says it ("a pipe", "a folder", ...; "nothing" for 0). */
const char* kindName (mode_t kind);

/** Makes the folder name in the folder open at parent, with mode less the umask, and opens what
    was made for reading its names, a link never followed: the folder is then held by its
    descriptor, whatever is put at its name later. A name with "/" is made in the folder its path
    leads to by PathWalk's rule for a written one, as a file written there would be. -1 with errno
    (EEXIST: something stands at the name). */
int makeFolderAt (int parent, const std::string& name, mode_t mode);

/** Whether the entry of info, in the folder open at folder, is the runner's to remove: its own,
    or anything in a folder of its own that nobody else may write. In a folder others may write
    (a shared 1777 one), what they put there stays, whatever its name looks like (EPERM). Every
    removal of the unit asks it. */
bool isRunnersToRemove (int folder, const struct stat& entry);

/** What stands at name of the folder open at folder when it is not the runner's to remove or
    replace (isRunnersToRemove), as a message says it after the entry's name ("a regular file that
    belongs to user 'nobody', in a folder every user may write: ..."); empty where nothing stands
    there or it is the runner's. */
std::string othersEntryText (int folder, const std::string& name);

/** Removes the entry name (a name, never a path: EINVAL) of the folder open at folder when it is
    no folder (a link goes as the link) and the runner's to remove (isRunnersToRemove, else EPERM);
    with expected, only while it is the file of that device and inode, judged just before (else
    errno ESTALE). False with errno when nothing went. */
bool removeFileAt (int folder, const std::string& name, const struct stat* expected = nullptr);

/** Renames the entry fromName of the folder open at fromFolder to toName of the folder open at
    toFolder (names, never paths: EINVAL, as the kernel would follow the links on them), only
    while fromName is the entry expected (device and inode), and checks that toName holds it
    after. Without replace an entry at toName is never
    replaced (EEXIST); with it, only one that is the runner's to remove (isRunnersToRemove, else
    EPERM: othersEntryText names it).
    When anything else stands at toName after the rename, it fails (errno ESTALE) and nameTaken,
    when given, is set: either an entry was swapped in at fromName between the look and the
    rename, and the rename moved it, or the rename moved the entry expected and another was put
    at toName just after. Which cannot be told, so nothing is moved back: whatever stands at
    either name is left as it is, for the caller to say (with replace, what stood at toName
    before is gone, as a rename replaces it). ESTALE without nameTaken: nothing was renamed. */
bool renameChecked (int fromFolder, const std::string& fromName, int toFolder, const std::string& toName, const struct stat& expected,
                    bool replace = true, bool* nameTaken = nullptr);

/** Exchanges the entries a and b of the folder open at folder in one rename (renameat2), only
    while a is the entry atA and b the entry atB, and checks after that b holds atA and a holds
    atB. Where they do not, it fails (errno ESTALE) and nameTaken, when given, is set: the
    exchange was made, and what stands at each name, which cannot be told from something put
    there just after, is left as it is. ESTALE without nameTaken: nothing was exchanged.
    errno EINVAL or ENOSYS: the system or the file system cannot exchange. */
bool exchangeChecked (int folder, const std::string& a, const std::string& b, const struct stat& atA, const struct stat& atB,
                      bool* nameTaken = nullptr);

/** Makes toName in the folder open at to a copy of the entry fromName of the folder open at from
    (names, never paths: EINVAL, as the kernel would follow the links on them), as it is, info being what fstatat says of it: a regular file with its bits (read through one
    descriptor opened without waiting; not synced: syncPathsBeneath after), a link as a link to
    the same target, a pipe, socket or device made anew. Never a folder; nothing at toName is
    replaced. A file or link that is no longer the entry of info (another put at its name since it
    was looked at) is not copied: ESTALE. */
bool copyEntryAt (int from, const std::string& fromName, int to, const std::string& toName, const struct stat& info);

/** Whether the folder open at folder is ancestor itself (device and inode) or lies anywhere below
    it, looked at by going up through "..", a bounded number of levels. */
bool liesWithin (int folder, const struct stat& ancestor);

/** How a bounded read ended. */
enum class BoundedRead
{
    ok,
    tooLarge,  ///< more than the bytes allowed: nothing is kept
    unreadable ///< an error of the system, errno saying which: nothing is kept
};

/** Reads the whole of the file open at fd (a regular file), from its start whoever read the
    descriptor before, into bytes, and no more than maxBytes of it: its size is looked at first,
    and the read stops one byte past the limit, as the file may grow while it is read. What the
    bytes are is for the reader of their kind to judge (TextOfBytes.h for text). */
BoundedRead readBounded (int fd, juce::int64 maxBytes, std::string& bytes);

/** Gives what fd was opened on the permission bits of mode (07777), unless it has them already
    (so a folder of another owner, whose bits cannot change, is left as it is), and with durably
    makes that durable (fsync; fd must then be no O_PATH descriptor). fd may be of any kind: one
    opened with O_PATH, which needs no permission on what it opens, included. */
bool setModeOf (int fd, mode_t mode, bool durably = false);

/** The deepest a FolderWalk goes unless told less: deeper than any path the system takes
    (PATH_MAX, 4,096 bytes, two for each level). */
constexpr size_t maxFolderWalkDepth = 2048;

/** How a FolderWalk enters and leaves folders. */
struct FolderWalkOptions
{
    /** A folder its owner may not read, write or enter is given those rights while the walk is
        in it (openFolderOpenedUp); else a folder is entered only as it is, where it may be read
        and searched. */
    bool openUp = true;
    /** Each folder's names are listed as it is entered, for next. */
    bool listNames = true;
    /** Each folder is synced (fsync) as the walk leaves it, with its bits, whether they changed
        or not. */
    bool durable = false;
    /** How many folders below the start the walk goes at most: a deeper one is refused
        (tooDeep), never entered. */
    size_t maxDepth = maxFolderWalkDepth;
};

/** The one walk through a tree of folders: the removal, the change of modes, the merge into
    the local-data backup and the export all go through it. It holds one folder open at a time,
    whatever the depth: it enters a folder by name, a link never followed (with expected, only
    the folder of that device and inode), and leaves it back up through "..", which must be the
    folder it came from: a tree moved meanwhile stops it (lost), and whatever stands at ".." then
    is never touched. A folder reached through a link (by PathWalk's rule, enterReached) is left
    for the folder the walk came from, which it then holds. It never enters a folder it is in
    already (a link or a mount that leads back up), one it was told to keep out of, or one past
    its depth: each is refused by name (refusal), never walked round for ever. Every folder it
    opened up gets its bits back as the walk leaves it, and the walk leaves every folder it is
    still in when it goes, however the work inside ended; only the folders above a ".." that was
    not theirs cannot be reached again. The start folder stays the caller's, as it is. */
class FolderWalk
{
public:
    /** Why the last enter refused a folder it could open. */
    enum class Refusal
    {
        none,
        alreadyIn, ///< the walk is in it already, or was told to keep out of it (keepOutOf): errno ELOOP
        tooDeep,   ///< past the walk's maxDepth: errno ELOOP
    };

    explicit FolderWalk (int start, FolderWalkOptions options = {});
    ~FolderWalk();

    /** Enters the folder name of the folder the walk is in. False, with errno, and the walk
        where it was, when it is no folder (or not the one expected: ESTALE), cannot be opened,
        is refused (refusal), or could not be left again (no search permission) or listed. */
    bool enter (const std::string& name, const struct stat* expected = nullptr);

    /** Enters the folder open at reached (taken over, open for reading), which a link at name of
        the folder the walk is in leads to by PathWalk's rule (PathWalk::openFollowed): the walk
        holds the folder it came from until it leaves this one. Refused as enter refuses. */
    bool enterReached (const std::string& name, int reached);

    /** Keeps the walk out of the folder of folder's device and inode, wherever it meets it (a
        tree it copies into, say, which a mount may show inside the one it walks). */
    void keepOutOf (const struct stat& folder);

    /** Why the last enter that failed refused the folder; none where the system did. */
    Refusal refusal() const noexcept { return refused; }

    /** The next of the names listed in the folder the walk is in; false when none is left. */
    bool next (std::string& name);

    /** Leaves the folder the walk is in for the one above: the folder left gets give's bits when
        given, else its own back where the walk opened it up. False when the bits could not be
        given or synced, or when ".." was not the folder the walk came from (then lost). */
    bool leave (const mode_t* give = nullptr);

    /** Marks the folder the walk is in as not done whole. */
    void missed() noexcept;
    /** Whether nothing was missed in the folder the walk is in. */
    bool whole() const noexcept;

    /** The folder the walk is in: the start folder at depth 0; -1 once lost. */
    int folder() const noexcept;
    /** How many folders below the start the walk is. */
    size_t depth() const noexcept { return levels.size(); }
    /** The name of the folder the walk is in, in the folder above it. */
    const std::string& name() const { return levels.back().name; }
    /** The bits the folder the walk is in had when it was entered. */
    mode_t mode() const { return levels.back().mode; }
    /** Whether a ".." was not the folder the walk came from: the walk stands nowhere. */
    bool lost() const noexcept { return isLost; }

private:
    struct Level
    {
        std::string name;
        dev_t dev;
        ino_t ino;
        mode_t mode;
        bool openedUp;
        bool reached; ///< through a link: the folder above is held, not found by ".."
        std::vector<std::string> names;
        size_t next = 0;
        bool whole = true;
    };

    bool push (const std::string& name, int entered, mode_t mode, bool openedUp, bool reached);
    bool isRefused (const struct stat& info);

    const int start;
    const FolderWalkOptions options;
    int current = -1;
    std::vector<Level> levels;
    std::vector<int> above; ///< the folders above a level reached through a link, held (but the start)
    std::vector<std::pair<dev_t, ino_t>> keptOut;
    Refusal refused = Refusal::none;
    bool isLost = false;

    JUCE_DECLARE_NON_COPYABLE (FolderWalk)
};

/** Removes the entry name (a name, never a path: EINVAL) of the folder open at parent: a folder with
    everything in it, anything else as it is. Links are removed, never followed, and a link put in
    a folder's place while it is emptied never leads the removal into its target: each folder is
    entered through a FolderWalk, once, as it was looked at, and emptied through that
    descriptor. A folder its owner may not write or enter (a package can bring one back so) is
    opened up first, as it goes anyway; one that stays gets its bits back. With expected, only
    the folder of that device and inode goes, judged on the descriptor the removal works
    through: anything else put at the name stays. Only what is the runner's to remove goes
    (isRunnersToRemove): another's entry, and every folder above it, stays (EPERM where it is
    name itself). True when nothing lies there any more. */
bool removeTreeAt (int parent, const std::string& name, const struct stat* expected = nullptr);

/** removeTreeAt for a path, its folders reached by PathWalk's rule for a written one. */
bool removeTree (const juce::File& path);

/** Visits the entry name (a name, never a path: EINVAL; a path's folder is held first, FolderOnPath)
    of the folder open at parent and, when it is a folder, everything in it, each folder before
    its entries. visit gets a descriptor opened on
    the entry without following a link (O_PATH: it needs no permission on the entry, and
    setModeOf acts through it), what fstat says of that descriptor and the entry's path below name
    ("/" between names; empty for name itself); it returns false when it
    could not do its work there. A link is visited as a link, never followed; a folder is entered
    through a FolderWalk as it is, only while it is the folder visit was given (a folder moved into
    its place meanwhile is never entered) and where it may be read and searched. True when every
    entry was reached and visited whole; an entry gone meanwhile counts as done. */
bool walkTreeAt (int parent, const std::string& name,
                 const std::function<bool (int entry, const struct stat& info, const std::string& path)>& visit);

/** A path syncPathsBeneath could not sync, and why (errno: ELOOP or ENOTDIR where a link stands in
    its place or its folder's). */
struct SyncFault
{
    std::string path;
    int error = 0;
};

/** Makes the regular files or folders at relative (paths below the folder open at root, reached
    as openBeneath does) durable (fsync), all of them: each sync waits for the disk to flush its
    cache, a fraction of a millisecond, so they run side by side on this thread and one more for
    every 64 paths, up to 32 threads in all, whose flushes the system merges. What is opened is
    opened without waiting on a pipe put in its place, and any other kind holds nothing to sync. A
    thread that cannot be started leaves its share to the others; one whose work throws (no
    memory) makes the whole fail, as a failed sync does. False when any path could not be
    synced; fault, when given, then receives the first path that could not be and why. */
bool syncPathsBeneath (int root, const std::vector<std::string>& relative, SyncFault* fault = nullptr);

/** Syncs a folder, so that the names in it (renames, new files) are durable; its path is followed
    by PathWalk's rule for a written folder. */
bool syncFolder (const juce::File& folder);
/** Syncs the folder open at folder (any descriptor of it, one opened with O_PATH too). */
bool syncFolderAt (int folder);

/** Orders paths so that each comes before every folder that holds it (deepest first), as a
    folder's mode or sync must come after its entries'; paths of one depth keep their order. */
void sortDeepestFirst (std::vector<std::string>& paths);

/** Whether text is "<pid>-<hex>", the tail of the names a writer or an import makes beside what it
    replaces: a process id of 1 to 9 decimal digits, "-", and a random number of 1 to 16 lower-case
    hex digits. Judged as bytes. */
bool isProcessAndRandomId (std::string_view text);

/** Whether text is the random number of those names alone: 1 to 16 lower-case hex digits, as
    bytes (earlier builds named their temporaries with it). */
bool isRandomId (std::string_view text);
