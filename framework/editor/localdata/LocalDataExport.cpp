#include "framework/editor/localdata/LocalDataExport.h"

#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsLock.h"
#include "framework/editor/localdata/LocalDataHooks.h"
#include "framework/editor/localdata/LocalDataZipWriter.h"
#include "framework/files/EntryWriters.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathWalk.h"
#include "framework/files/HeldFiles.h"
#include "framework/text/TextOfBytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// Walks of a settings folder that other processes keep replacing, before the export gives up
// with nothing written.
constexpr int maxWalks = 3;

/** The group's and others' reading of what a file or folder of mode lets them read: a folder
    they may read but not enter shows them nothing. */
mode_t readingOf (mode_t mode, bool isFolder)
{
    const auto reading = mode & (mode_t) (S_IRGRP | S_IROTH);
    return isFolder ? reading & (mode_t) ((mode & (S_IXGRP | S_IXOTH)) << 2) : reading;
}

/** A write the system refused, as the export's message says it after the destination's name:
    the system's reason (error: errno), or the cap of the format where none was given. */
juce::String whyNotWritten (int error)
{
    return error != 0 ? juce::String (std::strerror (error)) : juce::String ("the package would pass the largest the zip format holds");
}

ExportOutcome outcomeOf (LocalDataCap cap)
{
    switch (cap)
    {
        case LocalDataCap::tooManyEntries: return ExportOutcome::tooManyEntries;
        case LocalDataCap::tooDeep: return ExportOutcome::tooDeep;
        case LocalDataCap::pathTooLong: return ExportOutcome::pathTooLong;
        case LocalDataCap::tooLarge: return ExportOutcome::tooLarge;
        case LocalDataCap::none: break;
    }
    return ExportOutcome::exported;
}

/** The walk of the settings folder into the package, through the one folder walk, links
    followed. Each step returns false when the export stops, with result saying why. */
class Walk
{
public:
    Walk (LocalDataZipWriter& writer, ExportResult& resultToFill, const struct stat& package)
        : zip (writer), result (resultToFill), packageDevice (package.st_dev), packageInode (package.st_ino)
    {
    }

    /** Packs everything in the settings folder open at settingsFolder. */
    bool all (int settingsFolder)
    {
        // Deep enough for the package's own bound, which the tally names, and no deeper.
        FolderWalk walk (settingsFolder, { false, true, false, (size_t) maxLocalDataDepth + 2 });
        if (const auto& hook = localDataExportHooks().atFolder)
            hook ({});
        if (! walk.enter ("."))
            return stop (ExportOutcome::readFailed, ".");
        // The path in the package of the folder the walk is in, "/" after each name.
        std::string prefix;
        while (walk.depth() > 0)
        {
            std::string name;
            if (walk.next (name))
            {
                if (! entry (walk, prefix, name))
                    return false;
                continue;
            }
            walk.leave();
            const auto slash = prefix.empty() ? std::string::npos : prefix.rfind ('/', prefix.size() - 2);
            prefix = slash == std::string::npos ? std::string() : prefix.substr (0, slash + 1);
        }
        return true;
    }

    /** The group's and others' reading that every entry walked and every folder above it give:
        what the package may give them. */
    mode_t readable = S_IRGRP | S_IROTH;

private:
    bool entry (FolderWalk& walk, std::string& prefix, const std::string& name)
    {
        const int parent = walk.folder();
        const auto path = prefix + name;
        if (! isHeldName (name.c_str()))
        {
            result.changedNames.add (carriedName (path));
            return true;
        }

        struct stat info;
        if (! lookAtEntry (parent, name, info))
            return errno == ENOENT || stop (ExportOutcome::readFailed, path); // gone since it was listed: not there
        // A link is followed by the rule of a written file, as the import follows the folder it
        // replaces: the package carries what it leads to away, to be read elsewhere. What is
        // opened is then what was looked at.
        const bool isLink = S_ISLNK (info.st_mode);
        // The program's own files (its lock, a write under way) hold nothing of the user's, and
        // an import leaves them out: named, but the lock every settings folder holds.
        if (const auto reserved = prefix.empty() ? reservedNameUse (name, entryKindOf (info.st_mode), info.st_size) : ReservedUse())
        {
            if (! reserved.usual)
                result.programsOwn.push_back ({ carriedName (path), reserved.use });
            return true;
        }
        Descriptor reached (-1);
        if (isLink)
        {
            PathWalk rule (LinkRule::written);
            reached.fd = rule.openFollowed (parent, name, O_RDONLY | O_NONBLOCK | O_NOCTTY, path);
            if (reached.fd < 0)
            {
                if (rule.refused().isRefused())
                    result.refusedLinks.push_back (rule.refused());
                else if (errno == ENOENT || errno == ENOTDIR)
                    result.danglingLinks.add (carriedName (path));
                else if (errno == ELOOP)
                    result.loopingLinks.add (carriedName (path));
                else if (errno == ENXIO)
                    result.otherKinds.add (carriedName (path)); // a socket
                else
                    return stop (ExportOutcome::readFailed, path);
                return true;
            }
            if (! lookAt (reached.fd, info))
                return stop (ExportOutcome::readFailed, path);
        }
        if (! S_ISREG (info.st_mode) && ! S_ISDIR (info.st_mode))
        {
            result.otherKinds.add (carriedName (path));
            return true;
        }
        // Another user's file or folder, met through the user's own link (into a shared folder)
        // or in a folder walked, is theirs to change: nothing of it goes into the package, which
        // an import would install as the user's own.
        if (isAnotherUsers (info))
            return leftOutAsOthers (path, info, isLink);

        if (S_ISDIR (info.st_mode))
        {
            if (const auto& hook = localDataExportHooks().atFolder)
                hook (path + "/");
            // A link or a mount to a folder the walk is in (one holding it) would pack it again
            // and again: refused by the walk.
            if (! (isLink ? walk.enterReached (name, std::exchange (reached.fd, -1)) : walk.enter (name)))
            {
                if (walk.refusal() == FolderWalk::Refusal::tooDeep)
                    return stop (ExportOutcome::tooDeep, path);
                if (walk.refusal() == FolderWalk::Refusal::alreadyIn && isLink)
                    result.loopingLinks.add (carriedName (path));
                else if (walk.refusal() == FolderWalk::Refusal::alreadyIn)
                    return stop (ExportOutcome::readFailed, path, "it leads back into a folder that holds it (a mount)");
                return errno == ENOENT || walk.refusal() != FolderWalk::Refusal::none || stop (ExportOutcome::readFailed, path);
            }
            if (! lookAt (walk.folder(), info))
                return stop (ExportOutcome::readFailed, path);
            // What was entered, whatever took the name's place since it was looked at.
            if (isAnotherUsers (info))
                return walk.leave(), leftOutAsOthers (path, info, isLink);
            if (! counted (tally.addEntry (path.size(), (int) walk.depth() - 1), path))
                return false;
            if (! zip.addFolder (path + "/", info.st_mode, info.st_mtime))
                return notWritten();
            readable &= readingOf (info.st_mode, true);
            if (isLink)
                result.followedLinks.add (carriedName (path));
            prefix = path + "/";
            return true;
        }

        // A pipe put in a regular file's place meanwhile must not keep the export waiting.
        mode_t kind = 0;
        Descriptor fd (isLink ? std::exchange (reached.fd, -1) : openRegularFile (parent, name, O_RDONLY, kind));
        if (fd.fd < 0 && kind != 0 && kind != S_IFREG)
        {
            result.otherKinds.add (carriedName (path));
            return true;
        }
        if (fd.fd < 0)
            return (kind == 0 && errno == ENOENT) || stop (ExportOutcome::readFailed, path);
        if (! lookAt (fd.fd, info))
            return stop (ExportOutcome::readFailed, path);
        if (isAnotherUsers (info))
            return leftOutAsOthers (path, info, isLink);
        // The package itself, written into the settings folder.
        if (info.st_dev == packageDevice && info.st_ino == packageInode)
            return true;
        readable &= readingOf (info.st_mode, false);
        const int depth = (int) walk.depth() - 1;
        if (! counted (tally.addEntry (path.size(), depth), path) || ! counted (tally.addBytes (info.st_size), path))
            return false;
        juce::int64 size = 0;
        switch (zip.addFile (path, info.st_mode, info.st_mtime, fd.fd, tally.bytesLeft() + info.st_size, size))
        {
            case LocalDataZipWriter::Added::ok: break;
            case LocalDataZipWriter::Added::tooLarge: return stop (ExportOutcome::tooLarge, {});
            case LocalDataZipWriter::Added::readFailed: return stop (ExportOutcome::readFailed, path);
            case LocalDataZipWriter::Added::writeFailed: return notWritten();
        }
        // The size it had when it was read, not when it was looked at.
        tally.addBytes (size - info.st_size);
        if (isLink)
            result.followedLinks.add (carriedName (path));
        return true;
    }

    /** Names another user's entry at path (what a link there leads to, with isLink), left out. */
    bool leftOutAsOthers (const std::string& path, const struct stat& info, bool isLink)
    {
        result.othersEntries.add ("\"" + carriedName (path) + "\" " + (isLink ? "leads to " : "is ") + stringOfBytes (anotherUsersText (info)));
        return true;
    }

    bool counted (LocalDataCap cap, const std::string& path)
    {
        if (cap == LocalDataCap::none)
            return true;
        return stop (outcomeOf (cap), cap == LocalDataCap::tooDeep || cap == LocalDataCap::pathTooLong ? path : std::string());
    }

    bool notWritten()
    {
        stop (ExportOutcome::writeFailed, {});
        result.why = whyNotWritten (zip.writeError());
        return false;
    }

    /** For readFailed with no reason of its own, the one the system gave for the call that just
        failed: a message that names a folder it could not read says why. */
    bool stop (ExportOutcome outcome, const std::string& path, const juce::String& why = {})
    {
        const int error = errno;
        result.outcome = outcome;
        result.entry = carriedName (path);
        result.why = why.isEmpty() && outcome == ExportOutcome::readFailed && error != 0 ? juce::String (std::strerror (error)) : why;
        return false;
    }

    LocalDataZipWriter& zip;
    ExportResult& result;
    LocalDataTally tally;
    const dev_t packageDevice;
    const ino_t packageInode;
};
} // namespace

namespace
{
/** Why the entry name of the folder open at folder may not take a package, naming it as
    destination; empty when it may: nothing there, a regular file, or a link that leads to one or
    to nothing (the package replaces the link, never what it leads to). A device, pipe, socket or
    folder there, or a link to one, is something else the user has, never replaced by a file. */
juce::String destinationFault (int folder, const std::string& name, const juce::File& destination)
{
    struct stat info;
    if (! lookAtEntry (folder, name, info))
        return errno == ENOENT ? juce::String() : "\"" + destination.getFullPathName() + "\" cannot be looked at (" + juce::String (std::strerror (errno)) + ")";
    const auto named = "\"" + destination.getFullPathName() + "\" is ";
    if (const auto other = othersEntryText (folder, name); ! other.empty())
        return named + stringOfBytes (other);
    if (S_ISREG (info.st_mode))
        return {};
    if (! S_ISLNK (info.st_mode))
        return named + kindName (info.st_mode) + ", not a file";
    RefusedLink refused;
    // What a link leads to, by the rule of a written file.
    if (lookThroughEntry (folder, name, info, LinkRule::written, &refused) ? S_ISREG (info.st_mode) : ! refused.isRefused())
        return {};
    if (refused.isRefused())
        return named + refusedLinkText (refused);
    return named + "a link to " + kindName (info.st_mode) + ", not to a file";
}

/** Why destination's folder may not take a package: the settings folder or its backup, or a
    folder anywhere in them (a package there would be packed by the next export, and goes with
    the next import); empty when it may. */
juce::String folderFault (int folder, const LocalDataFolders& folders)
{
    const struct
    {
        const juce::File& inside;
        const char* what;
    } places[] = { { folders.settings, "the local data itself, which the next export would pack with it" },
                   { folders.backup, "where imports keep the previous local data" } };
    for (const auto& place : places)
    {
        struct stat info;
        const Descriptor inside (openFolder (pathBytes (place.inside), FolderUse::workIn, LinkRule::read));
        if (inside.fd >= 0 && lookAt (inside.fd, info) && liesWithin (folder, info))
            return "it would lie in \"" + place.inside.getFullPathName() + "\", " + place.what;
    }
    return {};
}

/** What the system said, as a message says it after a file's name. */
juce::String errorText (const char* what) { return juce::String (what) + " (" + juce::String (std::strerror (errno)) + ")"; }
} // namespace

bool holdsNoLocalData (const LocalDataFolders& folders)
{
    if (folders.settings == juce::File())
        return true;
    struct stat info;
    return ! lookOnPath (pathBytes (folders.settings.getChildFile (localDataMarkerName)), info) && (errno == ENOENT || errno == ENOTDIR);
}

ExportResult writeLocalDataPackage (const LocalDataFolders& folders, const juce::File& destination, const struct stat* replacing)
{
    const auto refused = [] (const juce::String& why) {
        ExportResult result (ExportOutcome::writeFailed);
        result.why = why;
        return result;
    };
    // Everything happens in destination's folder, opened once (links on the way followed, as the
    // user chose it), by name there, and the package replaces only what was looked at.
    const auto [folderPath, name] = splitAtLastSlash (pathBytes (destination));
    const auto folderFile = destination.getParentDirectory();
    RefusedLink notFollowed;
    const Descriptor folder (openFolder (folderPath, FolderUse::workIn, LinkRule::written, &notFollowed));
    if (notFollowed.isRefused())
        return refused ("\"" + destination.getFullPathName() + "\" is reached through " + refusedLinkText (notFollowed));
    if (folder.fd < 0)
        return refused ("\"" + folderFile.getFullPathName() + "\" " + errorText ("cannot be opened as a folder"));
    if (const auto why = folderFault (folder.fd, folders); why.isNotEmpty())
        return refused (why);
    if (const auto why = destinationFault (folder.fd, name, destination); why.isNotEmpty())
        return refused (why);
    // Private from its making; written under a name a killed export's leftover is known by, and
    // which the next export there removes while nobody holds it.
    removeStaleTemporaryFilesAt (folder.fd, name);
    std::string temporary;
    Descriptor out (createHeldTemporaryFileAt (folder.fd, name, temporary, 0600));
    struct stat package;
    if (out.fd < 0)
        return refused ("\"" + folderFile.getFullPathName() + "\" " + errorText ("may not be written"));
    if (! lookAt (out.fd, package))
        return refused (whyNotWritten (errno));
    const auto fail = [&folder, &temporary, &package] (ExportResult result) {
        removeFileAt (folder.fd, temporary, &package);
        return result;
    };
    // The disk refused the writing (full, a quota, failing): what the system said.
    const auto notWritten = [&refused, &fail] (int error) { return fail (refused (whyNotWritten (error))); };

    ExportResult result;
    mode_t readable = 0;
    for (int attempt = 1;; ++attempt)
    {
        // The settings folder as it is now, whatever takes its name while it is read (a link to
        // it is followed: the data is where it leads).
        // Its links are followed by the rule of a written folder, as an import's are.
        RefusedLink settingsRefused;
        Descriptor settingsFolder (openFolder (pathBytes (folders.settings), FolderUse::listNames, LinkRule::written, &settingsRefused));
        struct stat info;
        if (settingsRefused.isRefused())
        {
            ExportResult notRead (ExportOutcome::readFailed);
            notRead.why = "it is reached through " + refusedLinkText (settingsRefused);
            return fail (notRead);
        }
        if (settingsFolder.fd < 0 || ! lookAt (settingsFolder.fd, info))
        {
            ExportResult notRead (errno == ENOENT ? ExportOutcome::noLocalData : ExportOutcome::readFailed);
            notRead.why = std::strerror (errno);
            return fail (notRead);
        }
        // Another user's folder is theirs to change while it is read, as the import and the
        // delete refuse it, with the same words.
        if (const auto others = othersFolderText (info); others.isNotEmpty())
        {
            ExportResult notRead (ExportOutcome::readFailed);
            notRead.why = "\"" + folders.settings.getFullPathName() + "\" " + others;
            return fail (notRead);
        }
        if (! restartHeld (out.fd))
            return notWritten (errno);

        result = ExportResult (ExportOutcome::exported);
        LocalDataZipWriter zip (out.fd);
        // The folder's own mode comes first, under a name earlier builds' imports pass over.
        if (! zip.addFolder ("./", info.st_mode, info.st_mtime))
            return notWritten (zip.writeError());
        Walk walk (zip, result, package);
        if (! walk.all (settingsFolder.fd))
            return fail (result); // destination stays as it was
        if (! zip.finish())
            return notWritten (zip.writeError());
        readable = walk.readable & readingOf (info.st_mode, true);

        // An import that put another folder in its place meanwhile may have been removing this
        // one while it was read: the package is of the folder that is there now, and one that
        // never stays put long enough to be read whole is not exported at all.
        struct stat now;
        const Descriptor there (openFolder (pathBytes (folders.settings)));
        const bool replaced = there.fd < 0 || ! lookAt (there.fd, now) || now.st_dev != info.st_dev || now.st_ino != info.st_ino;
        if (! replaced)
            break;
        if (attempt == maxWalks)
            return fail (ExportOutcome::busy);
    }

    // A package put where one was is no more open than that one: the reading its group entry
    // gives (an ACL's mask alone may show more), and none for a group the new one does not have.
    struct stat existing, ours;
    RefusedLink existingRefused;
    if (lookThroughEntry (folder.fd, name, existing, LinkRule::written, &existingRefused) && S_ISREG (existing.st_mode))
    {
        const Descriptor old (openEntry (folder.fd, name));
        struct stat oldInfo;
        if (old.fd >= 0 && lookAt (old.fd, oldInfo) && S_ISREG (oldInfo.st_mode) && lookAt (out.fd, ours))
            readable &= plainBitsFor (old.fd, ours.st_gid) & (mode_t) (S_IRGRP | S_IROTH);
        else
            readable &= readingOf (existing.st_mode, false);
    }

    // The package is on the disk, with its mode, before it takes the place of an earlier one, and
    // its name is on the disk after. What stands at the name is looked at again just before: it
    // may have changed while the folder was read.
    if (! setModeOf (out.fd, localDataPackageMode (readable), true))
        return notWritten (errno);
    if (const auto why = destinationFault (folder.fd, name, destination); why.isNotEmpty())
        return fail (refused (why));
    // Only the file the user agreed to replace is replaced, and only while it stands there; where
    // they agreed to none, whatever was put at the name meanwhile stays.
    struct stat there;
    const bool somethingThere = lookAtEntry (folder.fd, name, there);
    if (somethingThere && (replacing == nullptr || ! isSameEntry (there, *replacing)))
        return fail (refused ("\"" + destination.getFullPathName() + "\" "
                              + (replacing == nullptr ? "was made while the package was written" : "was replaced while the package was written")
                              + ", and was left as it is"));
    bool nameTaken = false;
    if (! renameChecked (folder.fd, temporary, folder.fd, name, package, somethingThere, &nameTaken))
    {
        const auto temporaryPath = "\"" + folderFile.getFullPathName() + juce::String ("/") + stringOfBytes (temporary) + "\"";
        if (nameTaken)
            return fail (refused ("\"" + destination.getFullPathName() + "\" holds what was put in the place of " + temporaryPath
                                  + " while it was written, or at its own name just after; it was left as it is"));
        if (errno == EEXIST)
            return fail (refused ("\"" + destination.getFullPathName() + "\" was made while the package was written, and was left as it is"));
        return fail (refused (errno == ESTALE ? temporaryPath + " was replaced while it was written"
                                              : "\"" + destination.getFullPathName() + "\" " + errorText ("could not be replaced")));
    }
    if (! out.close() || ! syncFolderAt (folder.fd))
        return refused (whyNotWritten (errno));
    return result;
}
