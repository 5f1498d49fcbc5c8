#pragma once
// The maker's settings folder and the reading and writing of the XML files in it. Every file here
// is the user's: one that cannot be read is moved aside, never overwritten; a link is written
// through to its target; a file or folder the user made read-only is not written.
#include "framework/files/DescriptorFiles.h"
#include "framework/files/FollowedPath.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/HeldFiles.h"
#include "framework/files/PathWalk.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <sys/types.h>
#include <vector>

/** The settings folder, named after the product's maker, in the user's application-data folder,
    followed by "/" and subPath when that is not empty. On Linux the application-data folder is
    $XDG_CONFIG_HOME when it is set, else JUCE's (~/.config). Empty, with a notice for the user
    (keepUnsavedSettingsNotice), where makerDataFolderFault says it is not to be used. */
juce::String getMakerDataFolder (const juce::String& subPath);

/** Why the settings folder is not to be used at all, as a sentence that names the cause and what
    to change; empty where it may be. The variable that names it holds bytes that are not UTF-8;
    or, as OpenSSH judges a key file and the folders above it, someone besides the user who runs
    the plug-in and root may change what it holds: the settings folder (or, where it is not there
    yet, the folder it would be made in) or any folder on the way to it, links followed, belongs to
    another user, or others may write it (its bits, a group with other members, its ACL), where a
    folder on the way passes with the sticky bit of the runner's or root's (/tmp), which lets
    nobody else rename what is theirs in it. A file someone else put there would be read as the
    user's settings, or moved aside and replaced as theirs; the folder is refused whole, naming it,
    and nothing in it is read, moved or written. */
juce::String makerDataFolderFault();

/** getMakerDataFolder (fileName) as a file; the empty file when there is no folder path. */
juce::File getMakerDataFile (const juce::String& fileName);

/** Creates the folder and the folders above it that are missing; returns whether it exists.
    Other processes making the same folders at the same time do not make it fail. The folders it
    made are added to made, when given. */
bool createFolderTree (const juce::File& folder, std::vector<juce::File>* made = nullptr);

/** Creates the settings folder when it is missing (createFolderTree); returns whether it exists.
    A folder a killed local-data import set aside is put back first (restoreSetAsideSettingsFolder).
    While a running import has set it aside, nothing is made and nothing waits: false, and
    heldByImport, when given, is set (a hold of the settings lock waits for that import). */
bool ensureMakerDataFolder (bool* heldByImport = nullptr);

/** The root element of every settings file of the framework. */
constexpr const char* settingsRootName = "VelmoraLabs";

/** Larger than any settings file the framework writes by far; a larger file is not ours to read. */
constexpr juce::int64 maxSettingsFileBytes = 16 * 1024 * 1024;

/** Appended to the name of a settings file that could not be read when it is moved aside. */
constexpr const char* unreadableSuffix = ".unreadable";

/** The format of every file the framework writes: UTF-8 header, lines wrapped at 255, CR LF; its
    characters beyond ASCII are written as themselves in UTF-8 (writeXmlText). */
extern const juce::XmlElement::TextFormat xmlTextFormat;

/** Whether writeXmlFile may replace (or create) the file: the folder it lies in (after links)
    must let us add files and the file, when it exists, must be a regular file that lets us write.
    The owner's write bit is honoured even where the system would let us past it (as root), so a
    file or folder the user made read-only stays as it is. */
bool maySettingsFileBeWritten (const juce::File& file);

/** Why folder (a settings folder or its backup, a link's target) is not to be used: it is a
    folder of a user who is neither the runner nor root, as a message says it after its name
    ("is a folder that belongs to user 'nobody': ..."); empty otherwise, or where nothing is. */
juce::String othersFolderText (const juce::File& folder);

/** othersFolderText of a folder opened already, by its look (lookAt: links followed to it), for
    code that judges what it opened. */
juce::String othersFolderText (const struct stat& folder);

/** Writes element with xmlTextFormat (through writeXmlText) into a temporary file next to the file (the target of a link)
    and renames it over the file, keeping the file's permissions, so a failed or interrupted write
    leaves the old file whole. The writer holds its temporary file (holdNewFile) until it has
    renamed it; after a write, the file's temporary files that nobody holds, left by writers
    that ended mid-write, are removed (removeStaleTemporaryFiles). False when nothing was
    written, also when maySettingsFileBeWritten says no. */
bool writeXmlFile (const juce::XmlElement& element, const juce::File& file);

/** The parsed root element of file, or null when it is missing, larger than maxSettingsFileBytes,
    not text, or not XML that parseXmlSafely accepts. What is read is what the opened file holds,
    however often the path is replaced meanwhile. */
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file);

/** readXmlFile of the file open at fd (opened without waiting: a pipe is refused, not read),
    read through that descriptor alone. */
std::unique_ptr<juce::XmlElement> readXmlFrom (int fd);

/** What tells one version of a file from the next: every write replaces the file by renaming a
    new one over it, so the inode changes, and the times and size change with an edit in place. */
struct FileIdentity
{
    juce::uint64 device = 0, inode = 0;
    juce::int64 size = -1, modifiedNs = 0, changedNs = 0;

    bool operator== (const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
               && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
    bool operator!= (const FileIdentity& other) const { return ! operator== (other); }
};

/** The identity of the file the path names now (links followed); the default value (size -1)
    when there is none. */
FileIdentity getFileIdentity (const juce::File& file);

/** A settings file as its users may work on it. */
struct SettingsXml
{
    /** The document: the file's own, or a new empty settings root when isNew. Null when the file
        is there but can be neither read nor moved aside (read-only, unreadable, not a regular
        file): then it must not be written either. */
    std::unique_ptr<juce::XmlElement> root;
    /** The file was missing or of zero bytes, or was moved aside: its users start a new one. */
    bool isNew = false;
    /** Where an unreadable file was moved; the empty file when nothing was moved. */
    juce::File movedTo;
};

/** Reads a settings file of the framework. Only a file of zero bytes counts as empty. A file
    that is too large, is not text (a NUL byte, as a crash can leave, included), does not parse,
    nests too deeply or has a root of another name is looked at again: only when the second look
    finds the same file (same identity) just as damaged is it renamed with unreadableSuffix
    (the user's bytes stay as they were), a new document takes its place and a notice is kept for
    the user (takeMovedAsideNotice). A damaged file that cannot be renamed (it or its folder is
    read-only, or every name beside it is taken) is left where it is with a null root, so nobody
    reads or writes it, and the user is told that too: one notice for each version of it
    (identity) in the process. A file replaced between the looks is judged afresh; one that is
    not a regular file or cannot be read (no permission, an I/O error) is left alone, unread and
    unwritten, and told of once for each version in the same way. Each notice says why
    (MovedAsideNotice::damage). Call with the settings lock held (SettingsFile::getFileLock()). */
SettingsXml readSettingsXml (const juce::File& file);

/** A damaged settings file that was moved aside, or could not be, for the user to be told of; or
    the settings lock's file, which could not be taken. */
struct MovedAsideNotice
{
    juce::File original; ///< the file as its users name it
    /** Where its bytes are now; the empty file when it could not be moved aside: it is where it
        was, and nothing is read from it or written to it. */
    juce::File keptAs;
    /** For the settings lock's file (original): why it cannot be taken (lockFileFault), so that no
        settings are saved while it stands; with no original, why no settings are saved at all
        (keepUnsavedSettingsNotice). Empty for a damaged settings file. */
    juce::String lockRefusal;
    /** For a settings file: why it is not used, as a message says it after the file's name ("is
        not XML that the reader takes", "holds more than 50,000 elements and attributes, the
        reader's limit", "is a pipe, not a regular file"). */
    juce::String damage;
    /** The file's bytes were read and found damaged. False for one that was not read at all (not
        a regular file, or one that may not be read): nothing is judged of it, so it is never
        moved aside, and it is not used either. */
    bool judged = true;

    bool wasMovedAside() const { return keptAs != juce::File(); }
    bool isLockRefusal() const { return lockRefusal.isNotEmpty(); }
};

/** Keeps a notice that no settings are saved at all, for why (a sentence that names the cause),
    once for each reason in the process; its original is the empty file. */
void keepUnsavedSettingsNotice (const juce::String& why);

/** Keeps a notice that the settings lock's file cannot be taken, for why (lockFileFault): the
    first time for each file and reason in the process, as every settings write finds it so. */
void keepLockRefusalNotice (const juce::File& lockFile, const juce::String& why);

/** Takes the oldest notice of a damaged file that nobody has taken yet; false when there is none.
    Every moved-aside file of the process leaves one notice, and every version of a file that
    could not be moved one, and every reason a lock file could not be taken one, each to be shown
    once. */
bool takeMovedAsideNotice (MovedAsideNotice& out);

/** The file's modification time in milliseconds, with sub-second precision; 0 when it has none. */
juce::int64 getFileModificationMs (const juce::File& file);
