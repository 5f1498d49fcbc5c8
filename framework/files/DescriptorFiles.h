#pragma once
// File-system work through descriptors, for the settings writes, the local-data export, import,
// install and backup, and kestrum-host's outputs alike. What a name leads to is opened once
// without following a link there, what was opened is looked at (fstat), and the work acts on that
// descriptor, or on names relative to it (openat, fstatat, unlinkat): a link or another kind put
// in a name's place meanwhile never leads the work elsewhere, and a pipe never keeps it waiting.
// Names read from a folder are kept as their bytes: one that is not UTF-8 is still the name it
// was, never the other name a conversion to text would make of it.
#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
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

/** A path's bytes as the system takes them. */
inline std::string pathBytes (const juce::File& path) { return path.getFullPathName().toStdString(); }

/** Opens the folder name of the folder open at parent (AT_FDCWD: name is a path) for reading its
    names; a link in name's last place is followed only with followLink. -1 with errno when it is
    no folder or cannot be opened. */
int openFolderAt (int parent, const std::string& name, bool followLink = false);

/** The names in the folder open at folder, "." and ".." left out, each as its bytes, sorted by
    them (so that what is made of a folder is the same for the same folder). The descriptor stays
    the caller's. False when the folder could not be read whole. */
bool namesInFolder (int folder, std::vector<std::string>& names);

/** Opens the folder at relative (a path of names below root, "/" between them; empty: root
    itself) through root, one name at a time, never following a link, so nothing put in a name's
    place leads outside root. -1 with errno when some name is no folder. */
int openFolderBeneath (int root, const std::string& relative);

/** Opens the entry at relative below root as openFolderBeneath reaches its folder, with flags
    (O_NOFOLLOW added: a link there is refused) and mode for one it creates. -1 with errno. */
int openBeneath (int root, const std::string& relative, int flags, mode_t mode = 0);

/** Makes the folder at relative below root and every folder missing above it (mode 0700, private
    until their owner gives them theirs), one name at a time through descriptors, a link never
    followed; each one made goes to made (relative). True when the folder is there now. */
bool makeFoldersBeneath (int root, const std::string& relative, std::vector<std::string>* made = nullptr);

/** Opens the folder name of the folder open at parent, a link never followed, for work inside it
    (reading, adding, removing): a folder its owner may not read, write or enter (the user's own
    read-only folder, a package's 0500 one) is given those rights first; one of another owner,
    which cannot be, is opened as it is where its bits let us read it. mode receives the bits it
    had, for the caller to give back (fchmod) when done. With expected, only the folder of that
    device and inode is opened, judged before anything is changed (else -1, errno ESTALE). -1
    when it is no folder or cannot be opened so. */
int openFolderForWork (int parent, const std::string& name, mode_t& mode, const struct stat* expected = nullptr);

/** Removes the entry name of the folder open at parent (AT_FDCWD: name is a path): a folder with
    everything in it, anything else as it is. Links are removed, never followed, and a link put in
    a folder's place while it is emptied never leads the removal into its target: each folder is
    opened once, without following a link, and emptied through that descriptor. A folder its
    owner may not write or enter (a package can bring one back so) is opened up first, as it goes
    anyway. Walks down and back up through ".." (checked to be the folder it came from), so
    it holds a few descriptors however deep the tree goes. With expected, only the folder of
    that device and inode goes, judged on the descriptor the removal works through: anything
    else put at the name stays. True when nothing lies there any more. */
bool removeTreeAt (int parent, const std::string& name, const struct stat* expected = nullptr);

/** Called by removeTreeAt with each folder's name once the folder is open, before anything in it
    goes; empty in use (a test puts a link in its place here). */
std::function<void (const std::string& name)>& removalHook();

/** removeTreeAt for a path. */
bool removeTree (const juce::File& path);

/** Makes the regular file or folder at path durable (fsync), links followed: it is opened once,
    without waiting on a pipe put in its place, and synced when what was opened is a file or a
    folder (any other kind holds nothing to sync). False when it could not be opened or synced. */
bool syncPath (const std::string& path);

/** syncPath for every path, all of them: each sync waits for the disk to flush its cache, a
    fraction of a millisecond, so they run side by side on this thread and one more for every
    64 paths, up to 32 threads in all, whose flushes the system merges. A
    thread that cannot be started leaves its share to the others; one whose work throws (no
    memory) makes the whole fail, as a failed sync does. False when any path could not be synced. */
bool syncPaths (const std::vector<std::string>& paths);

/** syncPaths for paths relative to the folder open at root, reached as openBeneath does. */
bool syncPathsBeneath (int root, const std::vector<std::string>& relative);

/** Test seam of syncPaths and syncPathsBeneath: when set, called in place of each fsync (a test
    makes a sync fail); empty in use. */
std::function<bool (int fd)>& syncSeam();

/** Syncs a folder, so that the names in it (renames, new files) are durable. */
bool syncFolder (const juce::File& folder);

/** Gives the file or folder open at fd the permission bits of mode (07777) and makes that
    durable. */
bool setModeAndSync (int fd, mode_t mode);

/** Gives the entry name of the folder open at parent the permission bits of mode, a link never
    followed: what the name leads to is opened once (O_PATH, which needs no permission on it) and
    its mode set through that descriptor. False for a link, and when it could not be set. */
bool setModeAt (int parent, const std::string& name, mode_t mode);

/** Orders paths so that each comes before every folder that holds it (deepest first), as a
    folder's mode or sync must come after its entries'; paths of one depth keep their order. */
void sortDeepestFirst (std::vector<std::string>& paths);
void sortDeepestFirst (std::vector<juce::File>& paths);

/** Whether text is "<pid>-<hex>", the tail of the names a writer or an import makes beside what it
    replaces: a process id of 1 to 9 decimal digits, "-", and a random number of 1 to 16 lower-case
    hex digits. Judged as bytes. */
bool isProcessAndRandomId (std::string_view text);

/** Sets the permission bits of mode on what fd was opened on, a descriptor of any kind: one
    opened with O_PATH (which needs no permission on what it opens) included. */
bool setModeOfOpened (int fd, mode_t mode);

/** Visits the entry name of the folder open at parent (AT_FDCWD: name is a path) and, when it is
    a folder, everything in it, each folder before its entries. visit gets a descriptor opened on
    the entry without following a link (O_PATH: it needs no permission on the entry, and
    setModeOfOpened acts through it) and what fstat says of that descriptor; it returns false when
    it could not do its work there. A link is visited as a link, never followed; a folder is
    entered through the descriptor visit was given, never by its name again, so a folder moved into
    its place meanwhile is never entered. The walk goes down by name and back up through "..",
    checked to be the folder it came from (a tree moved meanwhile stops it), so it holds a few
    descriptors however deep the tree goes. True when every entry was reached and visited whole;
    an entry gone meanwhile counts as done. */
bool walkTreeAt (int parent, const std::string& name, const std::function<bool (int entry, const struct stat& info)>& visit);

/** Called by walkTreeAt with each entry's name once the entry is open and looked at, before it is
    visited; empty in use (a test puts another folder in its place here). */
std::function<void (const std::string& name)>& walkHook();
