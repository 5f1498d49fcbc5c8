#include "framework/core/settings/SettingsFolder.h"

#include "framework/core/ProductIdentity.h"
#include "framework/core/settings/SettingsFolderSwap.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/files/EntryWriters.h"
#include "framework/files/MakerDataFolder.h"
#include "framework/text/SafeXml.h"
#include "framework/text/TextOfBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::XmlElement::TextFormat makeTextFormat()
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 255;
    format.newLineChars = "\r\n";
    return format;
}

// Names tried for a file moved aside before giving up and leaving it where it is.
constexpr int maxMovedAsideNames = 100;

/** Writing allowed by the system and, for the owner or root, by the owner's write bit: root passes
    every access check, and a user who made a file read-only meant it for themselves as well. Judged
    on the entry open at fd, whose look is info. */
bool permitsWriting (int fd, const struct stat& info, int accessMode)
{
    if (! mayAccessHeld (fd, accessMode))
        return false;
    const auto user = ::geteuid();
    return (user != 0 && user != info.st_uid) || (info.st_mode & S_IWUSR) != 0;
}

bool mayAddFilesTo (const juce::File& folder)
{
    // Reached as the write reaches it (openFolder, the rule of a written file), and judged on
    // what was opened.
    const Descriptor held (openFolder (pathBytes (folder)));
    struct stat info;
    return held.fd >= 0 && lookAt (held.fd, info) && S_ISDIR (info.st_mode) && permitsWriting (held.fd, info, W_OK | X_OK);
}

FileIdentity identityOf (const struct stat& info)
{
    FileIdentity id;
    id.device = (juce::uint64) info.st_dev;
    id.inode = (juce::uint64) info.st_ino;
    id.size = (juce::int64) info.st_size;
   #if JUCE_MAC
    const auto& modified = info.st_mtimespec;
    const auto& changed = info.st_ctimespec;
   #else
    const auto& modified = info.st_mtim;
    const auto& changed = info.st_ctim;
   #endif
    id.modifiedNs = (juce::int64) modified.tv_sec * 1000000000 + (juce::int64) modified.tv_nsec;
    id.changedNs = (juce::int64) changed.tv_sec * 1000000000 + (juce::int64) changed.tv_nsec;
    return id;
}

enum class ReadStatus
{
    ok,
    empty,   // zero bytes: the only file that holds nothing of the user's
    missing,
    notRegular, // a folder, a pipe, a device: not ours to read or replace
    othersFile, // another user's, met through a link of the user's: theirs to change, never read as ours
    unreadable, // no permission or an I/O error: says nothing about what the file holds
    tooLarge,
    notText
};

/** The text of the file open at fd, read through that descriptor alone: its size and identity
    are those of the file opened, so a file replaced meanwhile (by renaming) is read whole or not
    at all. Text is UTF-8 (with or without a byte-order mark) and no NUL (utf8FileText); anything
    else is notText. At most maxSettingsFileBytes are read. */
/** What is wrong with a file that does not read, as a message says it after the file's name. */
juce::String cannotBeRead (int error) { return "cannot be read (" + juce::String (std::strerror (error)) + ")"; }
juce::String notARegularFile (mode_t kind) { return juce::String ("is ") + kindName (kind) + ", not a regular file"; }

ReadStatus loadSettingsTextFrom (int fd, juce::String& text, FileIdentity& identity, juce::String* why = nullptr)
{
    juce::String ignored;
    auto& fault = why != nullptr ? *why : ignored;
    struct stat info;
    if (! lookAt (fd, info))
    {
        fault = cannotBeRead (errno);
        return ReadStatus::unreadable;
    }
    if (! S_ISREG (info.st_mode))
    {
        fault = notARegularFile (info.st_mode & S_IFMT);
        return ReadStatus::notRegular;
    }
    identity = identityOf (info);
    if (isAnotherUsers (info))
    {
        fault = "is " + stringOfBytes (anotherUsersText (info)) + ", which is neither read nor changed as yours";
        return ReadStatus::othersFile;
    }
    std::string bytes;
    switch (readBounded (fd, maxSettingsFileBytes, bytes))
    {
        case BoundedRead::tooLarge:
            fault = "is larger than " + juce::String (maxSettingsFileBytes / (1024 * 1024)) + " MiB, the most a settings file may hold";
            return ReadStatus::tooLarge;
        case BoundedRead::unreadable: fault = cannotBeRead (errno); return ReadStatus::unreadable;
        case BoundedRead::ok: break;
    }
    if (bytes.empty())
        return ReadStatus::empty;

    // Judged strictly: an overlong form or an encoded surrogate that JUCE's lenient check let in
    // was read as another character (C0 80 as the end of a name) or written back as a reference
    // no reader takes, and the file moved aside then held that rewrite, not the user's bytes.
    if (utf8FileText (bytes.data(), bytes.size(), text))
        return ReadStatus::ok;
    fault = "is not text: it holds a NUL byte or bytes that are not UTF-8";
    return ReadStatus::notText;
}

ReadStatus loadSettingsText (const juce::File& file, juce::String& text, FileIdentity& identity, juce::String* why = nullptr)
{
    // Without waiting, so a pipe in the file's place does not wait for a writer; a link is
    // followed, as the user's settings file may be kept elsewhere.
    mode_t kind = 0;
    const Descriptor fd (openRegularFile (pathBytes (file), O_RDONLY, kind, LastName::linkFollowed));
    if (fd.fd < 0)
    {
        const auto error = errno;
        const auto status = kind == 0 ? (error == ENOENT ? ReadStatus::missing : ReadStatus::unreadable)
                                      : (kind == S_IFREG ? ReadStatus::unreadable : ReadStatus::notRegular);
        if (why != nullptr)
            *why = status == ReadStatus::notRegular ? notARegularFile (kind) : cannotBeRead (error);
        return status;
    }
    return loadSettingsTextFrom (fd.fd, text, identity, why);
}

/** A count (not negative) as messages write it, in groups of three digits: "50,000". */
juce::String grouped (int count)
{
    auto text = juce::String (count);
    for (int at = text.length() - 3; at > 0; at -= 3)
        text = text.substring (0, at) + "," + text.substring (at);
    return text;
}

/** Why a settings file's text is refused, as a message says it after the file's name: the limit
    of the reader it passes, by name, or that it is no XML the reader takes. */
juce::String refusedXml (XmlLimit passed)
{
    switch (passed)
    {
        case XmlLimit::names:
            return "holds more than " + grouped (maxXmlNames) + " elements and attributes, the reader's limit";
        case XmlLimit::depth:
            return "nests elements more than " + juce::String (maxXmlDepth) + " levels deep, the reader's limit";
        case XmlLimit::attributesPerElement:
            return "holds an element of more than " + grouped (maxXmlAttributesPerElement)
                   + " attributes, the reader's limit";
        case XmlLimit::none: break;
    }
    return "is not XML that the reader takes";
}

// Looks at a settings file before one is judged damaged: a file replaced between looks is judged
// afresh, so a few replacements in a row are not a reason to give up on it.
constexpr int maxLooksAtSettingsFile = 8;
// Notices kept for the user at most; more moved-aside files than this before an editor opens
// keep only the oldest ones.
constexpr size_t maxMovedAsideNotices = 16;

// Versions of damaged files that could not be moved aside, remembered so that the reads that
// keep finding them tell the user once; beyond this many, no more such notices are kept.
constexpr size_t maxStuckFilesTold = 64;

struct MovedAsideNotices
{
    std::mutex lock;
    std::deque<MovedAsideNotice> pending;
    std::vector<std::pair<juce::String, FileIdentity>> stuckFilesTold;
    std::vector<std::pair<juce::String, juce::String>> lockRefusalsTold;
};

MovedAsideNotices& movedAsideNotices()
{
    static MovedAsideNotices notices;
    return notices;
}

void keepMovedAsideNotice (MovedAsideNotice notice)
{
    auto& notices = movedAsideNotices();
    const std::lock_guard<std::mutex> guard (notices.lock);
    if (notices.pending.size() < maxMovedAsideNotices)
        notices.pending.push_back (std::move (notice));
}

/** A notice that file, in the version identity, is not used, for why: damaged and could not be
    moved aside (judged), or not read at all. Kept the first time only, as every read of the file
    finds it so again. */
void keepStuckFileNotice (const juce::File& file, const FileIdentity& identity, const juce::String& why, bool judged)
{
    auto& notices = movedAsideNotices();
    const std::lock_guard<std::mutex> guard (notices.lock);
    const std::pair<juce::String, FileIdentity> stuck { file.getFullPathName(), identity };
    if (std::find (notices.stuckFilesTold.begin(), notices.stuckFilesTold.end(), stuck) != notices.stuckFilesTold.end()
        || notices.stuckFilesTold.size() >= maxStuckFilesTold)
        return;
    notices.stuckFilesTold.push_back (stuck);
    if (notices.pending.size() < maxMovedAsideNotices)
        notices.pending.push_back ({ file, {}, {}, why, judged });
}

} // namespace

void keepUnsavedSettingsNotice (const juce::String& why) { keepLockRefusalNotice ({}, why); }

void keepLockRefusalNotice (const juce::File& lockFile, const juce::String& why)
{
    auto& notices = movedAsideNotices();
    const std::lock_guard<std::mutex> guard (notices.lock);
    const std::pair<juce::String, juce::String> refusal { lockFile.getFullPathName(), why };
    auto& told = notices.lockRefusalsTold;
    if (std::find (told.begin(), told.end(), refusal) != told.end() || told.size() >= maxStuckFilesTold)
        return;
    told.push_back (refusal);
    if (notices.pending.size() < maxMovedAsideNotices)
        notices.pending.push_back ({ lockFile, {}, why, {}, true });
}

namespace
{
/** Renames the file with unreadableSuffix (and a number when that name is taken), provided it is
    still the file judged (identity). */
juce::File moveAside (const juce::File& file, const FileIdentity& judged)
{
    if (! maySettingsFileBeWritten (file) || getFileIdentity (file) != judged)
        return {};

    // Renamed in its folder, opened once, only while it is the file judged, and never over
    // anything that has a name already.
    const auto [folderPath, fileName] = splitAtLastSlash (pathBytes (file));
    const Descriptor folder (openFolder (folderPath));
    struct stat expected = {};
    expected.st_dev = (dev_t) judged.device;
    expected.st_ino = (ino_t) judged.inode;
    for (int n = 1; folder.fd >= 0 && n <= maxMovedAsideNames; ++n)
    {
        auto name = file.getFileName() + unreadableSuffix;
        if (n > 1)
            name << "-" << n;
        if (renameChecked (folder.fd, fileName, folder.fd, name.toStdString(), expected, false))
            return file.getSiblingFile (name);
        if (errno != EEXIST)
            return {};
    }
    return {};
}
} // namespace

const juce::XmlElement::TextFormat xmlTextFormat = makeTextFormat();

juce::String othersFolderText (const juce::File& folder)
{
    // Looked at where it is (a link is judged by the rule that follows it, elsewhere): a folder
    // another user made at its name, in a shared folder, is theirs to change under us.
    struct stat info;
    return lookAtEntryOnPath (pathBytes (folder), info) ? othersFolderText (info) : juce::String();
}

juce::String othersFolderText (const struct stat& folder)
{
    if (! S_ISDIR (folder.st_mode) || folder.st_uid == ::geteuid() || folder.st_uid == 0)
        return {};
    return "is a folder that belongs to " + stringOfBytes (userSaid (folder.st_uid)) + ": a folder of another user's is neither used nor changed";
}

namespace
{
/** Why someone besides the runner and root may change what the folder open at fd (its look info)
    holds, and what the user changes so nobody may, as the notice says it, naming it by the path
    the system gives it; empty where nobody may. onTheWay: a folder the settings folder is reached
    through, where the sticky bit of the runner's or root's folder keeps what is theirs theirs. */
juce::String othersHandsIn (int fd, const struct stat& info, bool onTheWay)
{
    const auto changers = changersOf (fd, info, onTheWay);
    if (! changers.any())
        return {};
    const bool othersOwn = changers.othersOwn;
    const auto& writers = changers.writers;
    // Named only once refused: a walk judged on every settings read costs no path per folder.
    const auto path = stringOfBytes (heldPath (fd));
    const auto named = "\"" + path + "\"" + (onTheWay ? ", on the way to the settings folder," : ", the settings folder,");
    const auto consequence = onTheWay ? juce::String ("may put another folder in the settings folder's place")
                                      : juce::String ("may put files there that would be taken for yours");
    if (othersOwn)
        return named + " belongs to " + stringOfBytes (userSaid (info.st_uid)) + ", who " + consequence
             + ": no settings are read or saved until they are kept in a folder of yours (set XDG_CONFIG_HOME)";
    const bool byAcl = writers.means == EntryWriters::aclUser || writers.means == EntryWriters::aclGroup || writers.means == EntryWriters::unreadAcl;
    return named + " may be written by " + stringOfBytes (writers.said()) + ", who " + consequence
         + ": no settings are read or saved until only you may write it (" + (byAcl ? "setfacl -b" : "chmod go-w") + " \"" + path + "\")";
}

/** makerDataFolderFault's judgement of the folders of the settings folder at path. */
juce::String settingsFolderFault (const std::string& path)
{
    // Where the folder is not there yet, the nearest folder it would be made in, as a folder on
    // the way: the path and the folders above it, nearest first, of which the first there is
    // found by halves (a path of thousands of missing folders costs a few walks). Links are
    // followed as a write follows them; one the rule refuses is the readers' and writers' own to
    // name.
    std::vector<std::string> ways { path };
    for (auto parent = splitAtLastSlash (path).first; parent != ways.back() && parent != "."; parent = splitAtLastSlash (parent).first)
        ways.push_back (parent);
    enum class There { yes, no, unknown };
    const auto isThere = [] (const std::string& folder) {
        PathWalk walk (LinkRule::written);
        if (const Descriptor fd (walk.open (AT_FDCWD, folder, O_PATH | O_DIRECTORY)); fd.fd >= 0)
            return There::yes;
        return (errno == ENOENT || errno == ENOTDIR) && ! walk.refused().isRefused() ? There::no : There::unknown;
    };
    size_t missing = 0, there = ways.size() - 1; // ways[missing] is not there, ways[there] is (the root)
    if (const auto first = isThere (path); first != There::no)
        there = 0;
    while (there > 0 && there - missing > 1)
    {
        const auto middle = missing + (there - missing) / 2;
        const auto found = isThere (ways[middle]);
        if (found == There::unknown)
            return {};
        (found == There::yes ? there : missing) = middle;
    }

    PathWalk walk (LinkRule::written);
    walk.keepPassedFolders (false);
    const Descriptor folder (walk.open (AT_FDCWD, ways[there], O_PATH | O_DIRECTORY));
    struct stat info;
    if (folder.fd < 0 || ! lookAt (folder.fd, info))
        return {};
    if (const auto why = othersHandsIn (folder.fd, info, there != 0); why.isNotEmpty())
        return why;
    for (const auto& passed : walk.passedFolders())
        if (const auto why = othersHandsIn (passed.fd, passed.info, true); why.isNotEmpty())
            return why;
    return {};
}
} // namespace

juce::String makerDataFolderFault()
{
    // A folder named by bytes that are not UTF-8 (a home "caf\xe9" made under another locale)
    // has no name juce::File keeps: its text steps over a byte that begins no character in one
    // place and not in another, and would lead the settings into some other folder.
    const auto notUtf8 = [] (const char* name)
    {
        const auto* bytes = std::getenv (name);
        return bytes != nullptr && ! isUtf8Text (bytes, std::strlen (bytes));
    };
    if (const auto* variable = makerDataFolderVariable(); variable != nullptr)
    {
        if (notUtf8 (variable))
            return juce::String (variable) + " is not UTF-8 text: no settings are saved";
        // "~/cfg" starts from the home folder: its bytes are the folder's too.
        if (juce::String (variable) != "HOME" && std::getenv (variable)[0] == '~' && notUtf8 ("HOME"))
            return juce::String (variable) + " starts from HOME, which is not UTF-8 text: no settings are saved";
    }
    const auto folder = makerDataFolderOf (productIdentity().maker, {});
    return folder.isEmpty() ? juce::String() : settingsFolderFault (pathBytes (juce::File (folder)));
}

juce::String getMakerDataFolder (const juce::String& subPath)
{
    // Judged on every call, as every reader and writer of the settings asks here where they are:
    // a folder that changed hands since is refused from then on. The user is told once for each
    // reason.
    if (const auto fault = makerDataFolderFault(); fault.isNotEmpty())
    {
        keepUnsavedSettingsNotice (fault);
        return {};
    }
    return makerDataFolderOf (productIdentity().maker, subPath);
}

juce::File getMakerDataFile (const juce::String& fileName)
{
    const auto path = getMakerDataFolder (fileName);
    return path.isNotEmpty() ? juce::File (path) : juce::File();
}

bool createFolderTree (const juce::File& folder, std::vector<juce::File>* made)
{
    if (folder == juce::File())
        return false;

    // The folders missing above it, nearest first. Another process may be making the same ones
    // at this moment (instances starting together on a fresh home): a folder that appears between
    // the look and the making is as good as one we made.
    // A look that decides nothing it acts on: each folder is made by name in its parent, reached
    // by the rule of a written folder, and one that stands there already is as good as made.
    const auto isFolder = [] (const juce::File& f) { return kindOnPath (pathBytes (f)) == S_IFDIR; };
    std::vector<juce::File> missing;
    for (auto f = folder; ! isFolder (f); f = f.getParentDirectory())
    {
        if (f.getParentDirectory() == f)
            return false;
        missing.push_back (f);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    {
        const FolderOnPath at (pathBytes (*it));
        const Descriptor folderMade (makeFolderAt (at.fd, at.name, 0777));
        if (folderMade.fd >= 0)
        {
            if (made != nullptr)
                made->push_back (*it);
        }
        else if (errno != EEXIST && ! isFolder (*it))
        {
            return false;
        }
    }
    return isFolder (folder);
}

bool ensureMakerDataFolder (bool* heldByImport)
{
    // A local-data import killed between its two renames left the previous folder aside: it goes
    // back before a new, empty folder could take its place. One a running import set aside is
    // its to put back: nothing is made in its place meanwhile.
    const auto folder = getMakerDataFile ({});
    const auto found = restoreSetAsideSettingsFolder (folder);
    if (heldByImport != nullptr)
        *heldByImport = found == SetAsideFolder::heldByImport;
    return found == SetAsideFolder::there || (found == SetAsideFolder::missing && createFolderTree (folder));
}

bool maySettingsFileBeWritten (const juce::File& file)
{
    if (file == juce::File())
        return false;

    const auto target = followLinksToWrite (file);
    if (target == juce::File() || ! mayAddFilesTo (target.getParentDirectory()))
        return false;

    // Its links followed by the rule of a written file, as the write follows them, and judged on
    // the entry reached.
    PathWalk walk (LinkRule::written);
    const Descriptor entry (walk.open (AT_FDCWD, pathBytes (target), O_PATH));
    if (entry.fd < 0)
        return errno == ENOENT;
    struct stat info;
    return lookAt (entry.fd, info) && S_ISREG (info.st_mode) && permitsWriting (entry.fd, info, W_OK);
}

bool writeXmlFile (const juce::XmlElement& element, const juce::File& file)
{
    if (! maySettingsFileBeWritten (file))
        return false;
    // A pipe, folder or link at the settings lock's name holds no other process off: a write now
    // could undo another instance's read-modify-write, so none is made. Refused, it waits for
    // nothing: only a caller that keeps the change for later says it waits
    // (noteWriteWaitingForLockFile).
    if (settingsFolderLock().lockFileRefused())
        return false;

    // The link stays a link: the new contents replace its target.
    const auto target = followLinksToWrite (file);
    if (target == juce::File())
        return false;

    juce::MemoryOutputStream text;
    writeXmlText (element, text, xmlTextFormat);

    // The writer holds its temporary file until it has renamed it (createHeldTemporaryFileAt),
    // and the system lets go of it when the process ends, however it ends: a later write removes
    // only those no writer holds (removeStaleTemporaryFilesAt). All of it happens in the folder
    // opened once.
    const auto [folderPath, name] = splitAtLastSlash (pathBytes (target));
    const Descriptor folder (openFolder (folderPath));
    std::string tempName;
    Descriptor fd (folder.fd < 0 ? -1 : createHeldTemporaryFileAt (folder.fd, name, tempName));
    struct stat written;
    if (fd.fd < 0 || ! lookAt (fd.fd, written))
        return false;

    bool ok = writeAll (fd.fd, text.getData(), text.getDataSize());
    // The access of the file it replaces: its ACL, its group where it may be kept.
    ok = ok && giveAccessOfReplaced (fd.fd, folder.fd, name);
    ok = ok && syncHeld (fd.fd);
    // Renamed while still held, and only while the temporary name holds what was written: one
    // let go of under its temporary name is a leftover.
    ok = ok && renameChecked (folder.fd, tempName, folder.fd, name, written);
    ok = fd.close() && ok;
    if (! ok)
        removeFileAt (folder.fd, tempName, &written);
    else
        removeStaleTemporaryFilesAt (folder.fd, name);
    return ok;
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file)
{
    juce::String text;
    FileIdentity identity;
    if (loadSettingsText (file, text, identity) != ReadStatus::ok)
        return nullptr;
    return parseXmlSafely (text);
}

std::unique_ptr<juce::XmlElement> readXmlFrom (int fd)
{
    juce::String text;
    FileIdentity identity;
    if (loadSettingsTextFrom (fd, text, identity) != ReadStatus::ok)
        return nullptr;
    return parseXmlSafely (text);
}

FileIdentity getFileIdentity (const juce::File& file)
{
    struct stat info;
    if (file == juce::File() || ! lookOnPath (pathBytes (file), info))
        return {};
    return identityOf (info);
}

SettingsXml readSettingsXml (const juce::File& file)
{
    SettingsXml result;
    if (file == juce::File())
        return result;

    // Followed as for a write, as what is read here is written back: a link the rule does not
    // follow leaves the file unread and unwritten, and the user is told which and why.
    juce::String whyNotFollowed;
    RefusedLink refused;
    const auto target = followLinksToWrite (file, &whyNotFollowed, &refused);
    if (target == juce::File())
    {
        if (refused.isRefused() || errno == EILSEQ)
            keepLockRefusalNotice (file, whyNotFollowed);
        return result;
    }
    const auto startNew = [&result]
    {
        result.root = std::make_unique<juce::XmlElement> (settingsRootName);
        result.isNew = true;
    };

    // A file is moved aside only when two looks in a row find the same file damaged: one failed
    // read proves nothing while another program may be replacing it.
    FileIdentity damagedBefore;
    for (int look = 0; look < maxLooksAtSettingsFile; ++look)
    {
        juce::String text, why;
        FileIdentity identity;
        const auto status = loadSettingsText (target, text, identity, &why);
        switch (status)
        {
            case ReadStatus::missing: // a dangling link too: written where it points
            case ReadStatus::empty: startNew(); return result;
            case ReadStatus::othersFile:
                // Nothing of it is judged either: it stays as its owner keeps it, unused.
                if (kindAt (file) == S_IFLNK)
                    why = "leads to" + why.fromFirstOccurrenceOf ("is", false, false);
                keepStuckFileNotice (file, identity, why, false);
                return result;
            case ReadStatus::notRegular:
            case ReadStatus::unreadable:
                // Nothing was read, so nothing is judged damaged or moved aside; but every user
                // preset the file may hold is out of sight while it stands: the user is told.
                if (status == ReadStatus::notRegular && kindAt (file) == S_IFLNK)
                    why = juce::String ("is a link to ") + kindName (kindAt (target)) + ", not to a regular file";
                keepStuckFileNotice (file, getFileIdentity (target), why, false);
                return result;
            case ReadStatus::tooLarge:
            case ReadStatus::notText: break;
            case ReadStatus::ok:
            {
                // Anything but zero bytes is the user's: white space or a byte-order mark alone
                // does not parse, so it is moved aside like any other file that does not.
                XmlLimit passed = XmlLimit::none;
                result.root = parseXmlSafely (text, maxXmlDepth, maxXmlNames, &passed);
                if (result.root != nullptr && result.root->getTagName().equalsIgnoreCase (settingsRootName))
                    return result;
                why = result.root == nullptr ? refusedXml (passed)
                                             : juce::String ("is not a settings file: its root element is not ") + settingsRootName;
                result.root.reset();
                break;
            }
        }

        if (look == 0 || identity != damagedBefore)
        {
            damagedBefore = identity;
            continue;
        }

        // Judged only under the lock file: while another process holds it, it may be that
        // process's file half made. Left for a read under the lock.
        if (settingsFolderLock().lockFileBusy())
            return result;
        // Nothing is moved without the lock file held: where the lock refused it (another user's
        // folder, no regular file at its name), the damaged file stays where it is, said.
        if (settingsFolderLock().lockFileRefused())
        {
            const auto lock = settingsFolderLock().lockFileRefusal();
            keepStuckFileNotice (file, identity, why + ", and stays where it is: its settings lock "
                                                       + (lock.isNotEmpty() ? lock : juce::String ("could not be taken")),
                                 false);
            return result;
        }
        result.movedTo = moveAside (target, identity);
        if (result.movedTo != juce::File())
        {
            keepMovedAsideNotice ({ file, result.movedTo, {}, why, true });
            startNew();
        }
        else if (getFileIdentity (target) == identity)
        {
            // Still the damaged file, not one put in its place meanwhile: it stays unused.
            keepStuckFileNotice (file, identity, why, true);
        }
        return result;
    }
    return result; // replaced again and again: left to the next reader
}

bool takeMovedAsideNotice (MovedAsideNotice& out)
{
    auto& notices = movedAsideNotices();
    const std::lock_guard<std::mutex> guard (notices.lock);
    if (notices.pending.empty())
        return false;
    out = std::move (notices.pending.front());
    notices.pending.pop_front();
    return true;
}

juce::int64 getFileModificationMs (const juce::File& file)
{
    struct stat info;
    if (file == juce::File() || ! lookOnPath (pathBytes (file), info))
        return 0;
   #if JUCE_MAC
    const auto& time = info.st_mtimespec;
   #else
    const auto& time = info.st_mtim;
   #endif
    return (juce::int64) time.tv_sec * 1000 + (juce::int64) time.tv_nsec / 1000000;
}
