#include "RunFiles.h"

#include "CodeTrust.h"
#include "PluginBundle.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/EntryWriters.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/HeldWrites.h"
#include "framework/files/MakerDataFolder.h"
#include "framework/files/PathBytes.h"
#include "framework/files/PathWalk.h"
#include "framework/files/StreamDescriptors.h"
#include "product/processor/ProductNames.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace
{
ShownText named (const RunFile& f) { return shownText (f.role) + " ('" + shownPath (f.path) + "')"; }

/** What a link refused was on the way to: the rule is said for that use. */
enum class LinkUse
{
    read,
    written,
    code
};

/** A link a walk refused, as messages say it: named by its path, or as "it" where that is given,
    the name the user gave, with the rule for what it led to. */
ShownText refusedLink (const RefusedLink& link, const std::string& given, LinkUse use)
{
    const auto what = (link.path == given ? ShownText ("it") : "'" + shownPath (link.path) + "'") + " is a symbolic link";
    const auto act = use == LinkUse::code ? ShownText ("loads code") : use == LinkUse::written ? ShownText ("writes") : ShownText ("reads");
    switch (link.why)
    {
        case RefusedLink::unseen:
            return what + " that cannot be looked at";
        case RefusedLink::anotherUsers:
            return what + " that belongs to " + shownPath (userSaid (link.owner)) + ", in a folder every user may write that has the sticky bit "
                 + "(as /tmp has): kestrum-host follows a link there only where it belongs to the user who runs it or to the folder's owner, as "
                 + "the kernel does under fs.protected_symlinks";
        case RefusedLink::unstickyFolder:
            return what + " in a folder " + shownPath (link.writers.said()) + " may write that lacks the sticky bit, where anyone may put another link in its place: "
                 + "kestrum-host " + act + " through no link there";
        case RefusedLink::sharedFolder:
            return what + " that belongs to " + shownPath (userSaid (link.owner)) + ", in a folder " + shownPath (link.writers.said()) + " may write: "
                 + "kestrum-host follows a link there only where it belongs to the user who runs it, to the folder's owner or to root";
        case RefusedLink::anotherUsersToWrite:
            return what + " that belongs to " + shownPath (userSaid (link.owner)) + ": kestrum-host " + act
                 + " through a link only where it belongs to the user who runs it or to root";
        case RefusedLink::none:
            break;
    }
    return {};
}

std::string lastName (std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return splitAtLastSlash (path).second;
}

bool endsInKind (const FileKind& kind, const std::string& name) { return kind.namedBy (stringOfBytes (name)); }

/** The descriptor this program's name for it stands for: /dev/stdout, /dev/stderr, /dev/fd/N,
    /proc/self/fd/N, /proc/thread-self/fd/N (and /proc/<its id>/fd/N); -1 for any other. Judged by
    the folder the name opens, so "/dev/./fd/1" is one too. */
int standardStream (const struct stat& opened, const std::string& name)
{
    struct stat fdFolder {}, threadFdFolder {}, dev {};
    const bool inFdFolder = (lookOnPath ("/proc/self/fd", fdFolder) && isSameEntry (opened, fdFolder))
                         || (lookOnPath ("/proc/thread-self/fd", threadFdFolder) && isSameEntry (opened, threadFdFolder));
    if (inFdFolder && ! name.empty() && name.size() < 10 && name.find_first_not_of ("0123456789") == std::string::npos)
        return std::atoi (name.c_str());
    if (lookOnPath ("/dev", dev) && isSameEntry (opened, dev))
        return name == "stdout" ? STDOUT_FILENO : name == "stderr" ? STDERR_FILENO : -1;
    return -1;
}

int standardStream (int folder, const std::string& name)
{
    struct stat opened {};
    return lookAt (folder, opened) ? standardStream (opened, name) : -1;
}

/** Whether a path names one of the program's own streams, itself or through the links at its
    name (a link to /dev/stdout): the stream, no file of the user's. */
bool namesAStream (const std::string& path)
{
    const auto [folderPart, name] = splitAtLastSlash (path);
    PathWalk walk (LinkRule::read);
    int folder = walk.open (AT_FDCWD, folderPart, O_PATH | O_DIRECTORY);
    if (folder < 0)
        return false;
    auto at = name;
    auto shown = path;
    const auto end = walk.followName (folder, at, shown, [] (int in, const std::string& entry) { return standardStream (in, entry) >= 0; });
    closeHeld (folder);
    return end.stop == FollowedName::stopped;
}

/** The settings folder the plug-in reads, found by the plug-in's own rule. */
std::string settingsFolderPath() { return makerDataFolderOf (productNames::maker, {}).toStdString(); }

/** Whether a file of the folder open at folder (whose fstat is folderInfo), or of a folder in it,
    is file: a file written in place (a stream appended to) changes it under every name it has.
    At most a bounded depth and number of names are looked at. */
bool holdsFile (int folder, const struct stat& folderInfo, const struct stat& file)
{
    FolderWalk walk (folder, { false, true, false });
    if (! walk.enter (".", &folderInfo))
        return false;
    for (int namesLeft = 100000; walk.depth() > 0 && namesLeft > 0; --namesLeft)
    {
        std::string name;
        if (! walk.next (name))
        {
            walk.leave();
            continue;
        }
        struct stat info {};
        if (! lookAtEntry (walk.folder(), name, info))
            continue;
        if (isSameEntry (info, file))
            return true;
        if (S_ISDIR (info.st_mode) && walk.depth() <= 16)
            walk.enter (name, &info);
    }
    return false;
}

/** The rule code this program loads is held to, as messages say it. */
ShownText bundleRule()
{
    return "kestrum-host runs a bundle's code only where the bundle folder, every folder on the way to its library and the library belong to "
           "the user who runs it or to root, and no one else may write them, by their bits or their ACL (a group's write only where "
           "everyone in the group is the user who runs it, root or the owner)";
}

/** The path of name in the folder open at folder, as the system names that folder now ("?" for
    one removed meanwhile), for a message. */
std::string pathInHeld (int folder, const std::string& name)
{
    const auto path = heldPath (folder);
    return path.empty() ? "?/" + name : path == "/" ? path + name : path + "/" + name;
}

std::string programPath()
{
    const auto path = runningProgramPath();
    return path.empty() ? std::string ("/proc/self/exe") : path;
}
} // namespace

bool FileKind::namedBy (const juce::String& name) const
{
    if (what == nullptr)
        return true;
    for (auto& ending : endings)
        if (name.endsWithIgnoreCase (ending))
            return true;
    return false;
}

const FileKind& anyKind()
{
    static const FileKind kind;
    return kind;
}

const FileKind& wavKind()
{
    static const FileKind kind { "a WAV file", { ".wav", ".wave" } };
    return kind;
}

const FileKind& pngKind()
{
    static const FileKind kind { "a PNG picture", { ".png" } };
    return kind;
}

ShownText fullPathOf (const std::string& typed, std::string& full)
{
    full.clear();
    if (typed.empty())
        return "no file is named";
    auto [folder, name] = splitAtLastSlash (typed);
    if (name.empty() || name == "." || name == "..")
        folder = typed, name.clear(); // names a folder itself
    // The folder followed as every other path is, then named as the system names it.
    RefusedLink refused;
    if (followPath (typed, LastName::asItStands, full, refused, LinkRule::read))
        return {};
    const int error = errno;
    full.clear();
    const auto what = name.empty() ? ShownText ("it") : "its folder";
    const auto which = name.empty() ? ShownText() : " ('" + shownPath (folder) + "')";
    if (refused.isRefused())
        return what + which + " cannot be followed: " + refusedLink (refused, {}, LinkUse::read);
    return error == ENOENT ? what + " does not exist" + which : what + " cannot be opened" + which + ": " + shownText (std::strerror (error));
}

std::string fullPathOf (const std::string& typed)
{
    std::string full;
    fullPathOf (typed, full);
    return full;
}

RunFiles::RunFiles (const juce::StringArray& words)
{
    // Any word may be a file the user meant, wherever it stands and whatever option it follows:
    // an error of the command line is said before the line is understood. A word that begins
    // with a dash names a file too where one stands at it ("-e.log": the shell's 2>>./-e.log
    // leads there), and so does the value of "--x=y". A name of a standard stream (/dev/stderr,
    // or a link to it) is the stream itself, and names no file of the user's; nor does the
    // command's name where the command stands (kestrum-host params > params).
    for (int i = 0; i < words.size(); ++i)
    {
        const auto& word = words[i];
        if ((i == 0 || (i == 1 && isHelpWord (words[0]))) && isCommandWord (word))
            continue;
        juce::StringArray paths (word);
        if (word.startsWith ("--") && word.containsChar ('='))
            paths.add (word.fromFirstOccurrenceOf ("=", false, false));
        for (const auto& each : paths)
        {
            const auto path = each.toStdString();
            struct stat info {};
            if (path.empty() || ! lookOnPath (path, info) || S_ISDIR (info.st_mode) || namesAStream (path))
                continue;
            namedOnLine.push_back ({ path, info });
        }
    }
}

RunFiles::~RunFiles()
{
    for (auto& r : reads)
        if (r.fd >= 0)
            closeHeld (r.fd);
    for (auto& w : writes)
        if (w.folder >= 0)
            closeHeld (w.folder);
}

ShownText RunFiles::openRead (const RunFile& f)
{
    Held held { f };
    // Code is reached only through links its runner or root made, and every folder the way
    // passes is judged: nobody else chooses which library's constructors run.
    PathWalk walk (f.bundle ? LinkRule::written : LinkRule::read);
    if (f.bundle)
        walk.keepPassedFolders();
    // Not waiting on a pipe or a device that has no writer, and not taking a terminal.
    // A folder is held only to be known again: its own permissions do not matter.
    held.fd = walk.open (AT_FDCWD, f.path, f.folder ? O_PATH | O_DIRECTORY : O_RDONLY | O_NONBLOCK | O_NOCTTY);
    // Named as its reader names it.
    const auto cannotRead = (f.role == runRole::stateIn ? ShownText ("cannot read the state file '") : f.role == runRole::bundle ? ShownText ("cannot load '") : "cannot read '")
                          + shownPath (f.path) + "': ";
    if (held.fd < 0)
    {
        const int error = errno;
        if (walk.refused().isRefused())
            return cannotRead + refusedLink (walk.refused(), f.path, f.bundle ? LinkUse::code : LinkUse::read);
        // A folder this user cannot reach is one no output of the run can be written into either.
        if (f.optional && (error == ENOENT || error == ENOTDIR || error == EACCES))
            return {};
        if (error == ENOENT)
        {
            const auto folder = splitAtLastSlash (f.path).first;
            if (struct stat info {}; ! lookOnPath (folder, info))
                return "cannot read " + named (f) + ": its folder does not exist ('" + shownPath (folder) + "')" + f.whenMissing;
            // A file not there is its reader's to name, with the name nearest to it.
            return f.role == runRole::bundle ? "cannot find " + named (f) + f.whenMissing : ShownText();
        }
        if (error == ELOOP)
            return cannotRead + "it is a symbolic link in a loop of links, which leads to no file ever";
        // A socket cannot be opened at all.
        if (struct stat info {}; error == ENXIO && lookOnPath (f.path, info))
            return cannotRead + "it is " + shownText (kindName (info.st_mode)) + ", and kestrum-host reads only regular files";
        return cannotRead + shownText (std::strerror (error));
    }
    if (! lookAt (held.fd, held.info))
    {
        const auto error = cannotRead + shownText (std::strerror (errno));
        closeHeld (held.fd);
        return error;
    }
    if (f.bundle)
        return holdBundle (std::move (held), walk, cannotRead);
    const bool rightKind = f.folder ? S_ISDIR (held.info.st_mode) : S_ISREG (held.info.st_mode);
    if (! rightKind)
    {
        const auto error = cannotRead + "it is " + shownText (kindName (held.info.st_mode)) + ", and kestrum-host reads "
                         + (f.folder ? ShownText ("a folder there") : "only regular files");
        closeHeld (held.fd);
        return error;
    }
    reads.push_back (std::move (held));
    return {};
}

ShownText RunFiles::judgeCode (const RunFile& bundle, const std::vector<OnTheWay>& way)
{
    // As OpenSSH's StrictModes judges a key file: whoever else may change one of these may change
    // the code this program runs, as the user who runs it. Another user's write is judged first:
    // it alone is refused whoever runs the program.
    const bool root = ::geteuid() == 0;
    for (const bool writes : { true, false })
        for (auto& at : way)
            if (const auto [why, othersWrite] = whoElseMayChange (at.fd, at.info); why.isNotEmpty() && othersWrite == writes)
            {
                const auto what = "'" + shownPath (at.path) + "' " + why;
                // An ordinary user's own choice of another user's bundle, which no third may change: the
                // code runs as that user, who chose it.
                if (! writes && ! root && ! bundle.fromDefault)
                {
                    warned.push_back (named (bundle) + ": " + what + ", who may change the code kestrum-host runs as you");
                    return {};
                }
                return "will not load " + named (bundle) + (bundle.fromDefault ? ShownText (", which kestrum-host found by itself") : ShownText())
                     + ": " + what + ", and " + bundleRule() + ": name another with --bundle";
            }
    return {};
}

ShownText RunFiles::holdBundle (Held opened, const PathWalk& walk, const ShownText& cannotRead)
{
    const auto refuse = [] (Held& held, const ShownText& error)
    {
        closeHeld (held.fd);
        return error;
    };
    auto file = opened.file;
    file.bundle = false;
    // The bundle itself first, then every folder its name passed through, links followed.
    std::vector<OnTheWay> way { { file.path, opened.info, opened.fd } };
    const auto addPassed = [&way] (const PathWalk& passedBy)
    {
        for (auto& passed : passedBy.passedFolders())
            way.push_back ({ passed.path, passed.info, passed.fd });
    };
    addPassed (walk);

    // The root folder, however it is named ("/", "/..", "." from there), has no name of its own
    // for a library to bear: no bundle is there to look for.
    if (struct stat top {}; S_ISDIR (opened.info.st_mode) && lookOnPath ("/", top) && isSameEntry (top, opened.info))
        return refuse (opened, cannotRead + "it is the root folder, and a plug-in bundle is a folder of its own (as 'VLM Kestrum.aaxplugin'): "
                                            "name a bundle or its library with --bundle");
    if (S_ISDIR (opened.info.st_mode))
    {
        auto folder = file;
        folder.folder = true;
        reads.push_back ({ folder, opened.fd, opened.info });

        // Its library bears the name of the folder found (a link's target's), and is found from
        // the folder held, every folder on the way kept to be judged.
        // "." or ".." (run inside the bundle) name it by no name: its own name is where it is.
        auto bundleName = walk.lastName();
        if (bundleName == "." || bundleName == "..")
            bundleName = lastName (heldPath (opened.fd));
        const auto inBundle = PluginBundle::libraryIn (bundleName);
        file.path = PluginBundle::libraryPathOf (file.path, bundleName);
        const auto cannotLoad = "cannot load '" + shownPath (file.path) + "': ";
        PathWalk inside (LinkRule::written);
        inside.keepPassedFolders();
        Held library { file };
        library.fd = inside.open (opened.fd, inBundle, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        addPassed (inside);
        if (library.fd < 0)
        {
            const int error = errno;
            // A folder on the way that others may have filled is said before what is missing in it.
            if (auto distrusted = judgeCode (opened.file, way); distrusted.isNotEmpty())
                return distrusted;
            if (inside.refused().isRefused())
                return cannotLoad + refusedLink (inside.refused(), {}, LinkUse::code);
            if (error == ENOENT || error == ENOTDIR)
                return "cannot find the library of " + named (folder) + ": a bundle's library bears the bundle's name, less its ending ('"
                     + shownPath (file.path) + "'), so a renamed bundle is loaded by naming its library with --bundle";
            return cannotLoad + shownText (std::strerror (error));
        }
        if (! lookAt (library.fd, library.info))
            return refuse (library, cannotLoad + shownText (std::strerror (errno)));
        if (! S_ISREG (library.info.st_mode))
            return refuse (library, cannotLoad + "it is " + shownText (kindName (library.info.st_mode)) + ", and kestrum-host reads only regular files");
        way.push_back ({ file.path, library.info, library.fd });
        if (auto error = judgeCode (opened.file, way); error.isNotEmpty())
            return refuse (library, error);
        reads.push_back (std::move (library));
        return {};
    }

    if (! S_ISREG (opened.info.st_mode))
        return refuse (opened, cannotRead + "it is " + shownText (kindName (opened.info.st_mode)) + ", and kestrum-host reads only regular files");
    opened.file = file;
    if (struct stat libraryFolder {}; lookAt (walk.lastFolder(), libraryFolder))
        way.push_back ({ heldPath (walk.lastFolder()), libraryFolder, walk.lastFolder() });

    // A library named by itself guards the bundle it lies in as the bundle named would: its
    // folder is the bundle's Contents/<platform>, by what the folders are, however they were named.
    const Descriptor up (openEntry (walk.lastFolder(), ".."));
    const auto holdAround = [&]
    {
        struct stat libraryFolder {}, entry {}, contents {}, bundle {};
        if (up.fd < 0 || ! lookAt (walk.lastFolder(), libraryFolder) || ! lookAtEntry (up.fd, KESTRUM_BUNDLE_PLATFORM, entry)
            || ! isSameEntry (entry, libraryFolder) || ! lookAt (up.fd, contents))
            return;
        Held around { file, openEntry (up.fd, "..") };
        if (around.fd < 0)
            return;
        if (! lookAtEntry (around.fd, "Contents", entry) || ! isSameEntry (entry, contents) || ! lookAt (around.fd, bundle))
        {
            closeHeld (around.fd);
            return;
        }
        around.info = bundle;
        around.file.folder = true;
        const auto [libraryAt, libraryName] = splitAtLastSlash (file.path);
        const auto [contentsAt, platformName] = splitAtLastSlash (libraryAt);
        const auto [bundleAt, contentsName] = splitAtLastSlash (contentsAt);
        around.file.path = platformName == KESTRUM_BUNDLE_PLATFORM && contentsName == "Contents" ? bundleAt : heldPath (around.fd);
        way.push_back ({ heldPath (up.fd), contents, up.fd });
        way.push_back ({ around.file.path, bundle, around.fd });
        reads.push_back (std::move (around));
    };
    holdAround();
    if (auto error = judgeCode (opened.file, way); error.isNotEmpty())
        return refuse (opened, error);
    reads.push_back (std::move (opened));
    return {};
}

ShownText RunFiles::plan (const RunFile& f)
{
    const auto [folderPart, name] = splitAtLastSlash (f.path);
    if (name.empty() || name == "." || name == "..")
        return namesAFolder (f);
    writes.push_back ({ f });
    auto& p = writes.back();
    PathWalk walk (LinkRule::written);
    if (auto error = openFolderOf (p, folderPart, walk); error.isNotEmpty())
        return error;
    if (auto error = followName (p, name, walk); error.isNotEmpty() || p.out != nullptr)
        return error;
    return judgeTarget (p);
}

ShownText RunFiles::namesAFolder (const RunFile& f)
{
    // A name that ends in "/" names a folder, whatever stands at it without the "/".
    auto bare = f.path;
    while (bare.size() > 1 && bare.back() == '/')
        bare.pop_back();
    struct stat info {};
    if (lookOnPath (f.path, info) && S_ISDIR (info.st_mode))
        return "cannot write " + named (f) + ": it is a folder";
    const auto there = lookAtEntryOnPath (bare, info) ? "'" + shownPath (bare) + "' is " + shownText (kindName (info.st_mode))
                                                          : "there is no folder '" + shownPath (bare) + "'";
    return "cannot write " + named (f) + ": its name ends in '/', which names a folder, and " + there
         + ": name the file without the '/'; nothing was written";
}

ShownText RunFiles::openFolderOf (Planned& p, const std::string& folderPart, PathWalk& walk)
{
    const auto& f = p.file;
    p.folder = walk.open (AT_FDCWD, folderPart, O_PATH | O_DIRECTORY);
    if (p.folder < 0)
    {
        const int error = errno;
        if (walk.refused().isRefused())
            return "will not write " + named (f) + ": " + refusedLink (walk.refused(), f.path, LinkUse::written) + "; nothing was written";
        return "cannot write " + named (f) + ": its folder "
             + (error == ENOENT ? ShownText ("does not exist") : error == ENOTDIR ? ShownText ("is no folder") : "cannot be opened") + " ('" + shownPath (folderPart)
             + "')" + (error == ENOENT || error == ENOTDIR ? ShownText() : ": " + shownText (std::strerror (error)));
    }
    lookAt (p.folder, p.typedFolder);
    // Known now rather than when the work is done: a name longer than its folder takes.
    const auto name = splitAtLastSlash (f.path).second;
    if (const auto longest = longestNameIn (p.folder); longest > 0 && (long) name.size() > longest)
        return "cannot write " + named (f) + ": its name is " + ShownText::number (name.size()) + " bytes long, and a name in its folder has at most "
             + ShownText::number (longest) + "; nothing was written";
    return {};
}

ShownText RunFiles::writeToStream (Planned& p, int streamFd)
{
    // One of the program's own streams is written as it is, never replaced: a log it is appended
    // to keeps its lines.
    const auto& f = p.file;
    if (! isOpenForWriting (streamFd))
        return "cannot write " + named (f) + ": the program was given no descriptor " + ShownText::number (streamFd) + " to write to";
    p.out = std::make_unique<OutputFile>();
    p.out->streamTo (duplicateDescriptor (streamFd), named (f));
    lookAt (p.out->descriptor(), p.info);
    p.exists = true;
    if (f.kind.what != nullptr)
        return "will not write " + named (f) + ": kestrum-host writes " + shownText (f.kind.what) + " only into a regular file";
    return {};
}

ShownText RunFiles::followName (Planned& p, std::string name, PathWalk& walk)
{
    // The name followed through its links by the walk's rule, and judged at every step, so a link
    // to /dev/stdout is the stream as /dev/stdout is.
    const auto& f = p.file;
    int streamFd = -1;
    std::string shownLink = f.path;
    const auto end = walk.followName (p.folder, name, shownLink, [&streamFd] (int folder, const std::string& at)
    {
        streamFd = standardStream (folder, at);
        return streamFd >= 0;
    });
    const int error = errno;
    const auto linkTo = [&f, &end] { return "will not write " + named (f) + ": it is a symbolic link to '" + shownPath (end.firstText) + "'"; };
    switch (end.stop)
    {
        case FollowedName::stopped:
            return writeToStream (p, streamFd);
        case FollowedName::unseen:
            return "cannot write " + named (f) + ": " + shownText (std::strerror (error));
        case FollowedName::unreadLink:
            return "cannot write " + named (f) + ": its link cannot be read";
        case FollowedName::tooManyLinks:
            return linkTo() + ", in a loop of links that leads to no file ever, and kestrum-host replaces only regular files";
        case FollowedName::refusedLink:
            return "will not write " + named (f) + ": " + refusedLink (walk.refused(), f.path, LinkUse::written) + "; nothing was written";
        case FollowedName::unreachable:
            if (walk.refused().isRefused())
                return linkTo() + ", and " + refusedLink (walk.refused(), f.path, LinkUse::written) + "; nothing was written";
            return linkTo() + ", which "
                 + (error == ELOOP ? ShownText ("leads into a loop of links, to no file ever") : error == ENOENT ? ShownText ("leads to no file")
                                                                                        : "cannot be followed: " + shownText (std::strerror (error)))
                 + ", and kestrum-host replaces only regular files";
        case FollowedName::ended:
            break;
    }
    // Written in its place, a link to nothing would be gone; written through, a file would appear
    // wherever it points.
    if (! end.exists && ! end.firstText.empty())
        return linkTo() + ", which leads to no file, and kestrum-host replaces only regular files";
    p.exists = end.exists;
    p.info = end.info;
    if (! p.exists)
        lookAt (p.folder, p.info);
    if (! end.firstText.empty())
        p.linkedFrom = f.path;
    p.name = name;
    return {};
}

ShownText RunFiles::judgeTarget (Planned& p)
{
    const auto& f = p.file;
    if (p.exists && S_ISDIR (p.info.st_mode))
        return "cannot write " + named (f) + ": it is a folder";
    if (p.exists && S_ISCHR (p.info.st_mode) && f.kind.what == nullptr)
    {
        // A terminal or /dev/null takes what is written as a stream: the device judged, opened
        // without following a link put in its place meanwhile, and known again on what opened.
        const int device = openCharacterDeviceAt (p.folder, p.name, O_WRONLY, p.info);
        if (device < 0)
            return errno != ELOOP && errno != ESTALE ? "cannot write " + named (f) + ": " + shownText (std::strerror (errno))
                                                     : "will not write " + named (f) + ": it became another file while kestrum-host judged it; nothing was written";
        p.out = std::make_unique<OutputFile>();
        p.out->streamTo (device, named (f));
        return {};
    }
    if (p.exists && ! S_ISREG (p.info.st_mode))
        return "will not write " + named (f) + ": it is not a regular file, and kestrum-host replaces only regular files";

    const auto endings = "end in " + shownText (f.kind.endings.joinIntoString (" or "));
    if (! endsInKind (f.kind, lastName (f.path)))
        return "will not write " + named (f) + ": kestrum-host writes " + shownText (f.kind.what) + " there, and its name does not " + endings
             + "; nothing was written";
    // Written through, the link leaves the file it leads to holding what its own name denies.
    if (! p.linkedFrom.empty() && ! endsInKind (f.kind, p.name))
        return "will not write " + named (f) + ": it is a symbolic link to '" + shownPath (pathInHeld (p.folder, p.name))
             + "', whose name does not " + endings + ", and kestrum-host writes " + shownText (f.kind.what) + " there; nothing was written";

    // Another user's file in a folder others may write (a shared 1777 one) or in that user's
    // folder is not the runner's to replace, root included: the rule the rename is held to,
    // told now, before any output is put in place.
    if (p.exists && ! isRunnersToRemove (p.folder, p.info))
        if (const auto other = othersEntryText (p.folder, p.name); ! other.empty())
            return "will not replace " + named (f) + ": it is " + shownText (stringOfBytes (other)) + "; nothing was written";
    // The folder's permission would let the new file take its place; the file's own says
    // whether its user may change it (root may change any).
    // Judged on the file looked at, never on what a link put at its name meanwhile leads to.
    if (p.exists && ! mayWriteEntryAt (p.folder, p.name, &p.info))
        return errno == ESTALE ? "will not write " + named (f) + ": it became another file while kestrum-host judged it; nothing was written"
                               : "will not replace " + named (f) + ": its user may not write it (" + shownText (std::strerror (errno))
                                     + "); nothing was written";
    return {};
}

ShownText RunFiles::checkInsideReadFolders (const Planned& p) const
{
    for (auto& r : reads)
    {
        if (! r.file.folder)
            continue;
        // A stream is written where its descriptor leads, whatever name it was opened by: a file
        // there is changed in place, under every name it has.
        if (p.out != nullptr && p.out->isStream())
        {
            if (S_ISREG (p.info.st_mode) && holdsFile (r.fd, r.info, p.info))
                return "will not write " + named (p.file) + ": it is a file in " + named (r.file) + ", whose files kestrum-host reads";
        }
        else if (liesWithin (p.folder, r.info))
            return "will not write " + named (p.file) + ": it lies in " + named (r.file) + ", whose files kestrum-host reads";
    }
    return {};
}

ShownText RunFiles::checkSame()
{
    const auto sameAs = [] (const Planned& w, const struct stat& file) { return w.exists && isSameEntry (w.info, file); };
    const auto isStream = [] (const Planned& w) { return w.out != nullptr && w.out->isStream(); };
    for (auto& w : writes)
    {
        // A state may be saved over the file it was read from only where the file is replaced
        // whole: a stream appended to it would leave the old state and the new one in one file.
        for (auto& r : reads)
            if (! r.file.folder && sameAs (w, r.info) && (isStream (w) || w.file.group.isEmpty() || w.file.group != r.file.group))
                return named (r.file) + " and " + named (w.file) + " name the same file; kestrum-host will not overwrite one file of a run with another";
        if (auto error = checkInsideReadFolders (w); error.isNotEmpty())
            return error;
    }
    for (size_t i = 0; i < writes.size(); ++i)
        for (size_t j = i + 1; j < writes.size(); ++j)
        {
            const auto& a = writes[i];
            const auto& b = writes[j];
            // Streams to one device or pipe take each what is written to it in turn; two outputs
            // that end in one regular file would leave it holding neither alone.
            if (isStream (a) && isStream (b) && ! S_ISREG (a.info.st_mode))
                continue;
            const bool same = a.exists && b.exists ? isSameEntry (a.info, b.info)
                                                   : ! a.exists && ! b.exists && isSameEntry (a.info, b.info) && a.name == b.name;
            if (same)
                return named (a.file) + " and " + named (b.file) + " name the same file; kestrum-host will not overwrite one file of a run with another";
        }
    return {};
}

ShownText RunFiles::open (const std::vector<RunFile>& files)
{
    // Every read file is opened, whichever fails first: the refusal is said only where standard
    // error leads into none of them (errorStream), the settings and the bundle included.
    ShownText firstError;
    for (auto& f : files)
        if (! f.written)
        {
            const auto warnedBefore = warned.size();
            if (auto error = openRead (f); error.isNotEmpty() && firstError.isEmpty())
                firstError = error;
            else if (firstError.isNotEmpty())
                warned.resize (warnedBefore);
        }
    if (firstError.isNotEmpty())
        return firstError;
    for (auto& f : files)
        if (f.written)
            if (auto error = plan (f); error.isNotEmpty())
                return error;
    if (auto error = checkSame(); error.isNotEmpty())
        return error;
    // Made now, relative to the folder held: a folder its user may not write is told before
    // any work.
    for (auto& w : writes)
        if (w.out == nullptr)
        {
            w.out = std::make_unique<OutputFile>();
            // The temporary is named by the folder the user gave, or, where a link at the name led
            // elsewhere, by where it is.
            const auto folderGiven = ! w.linkedFrom.empty()                        ? heldPath (w.folder)
                                   : w.file.path.find ('/') != std::string::npos ? splitAtLastSlash (w.file.path).first
                                                                                 : std::string();
            if (auto error = w.out->createIn (w.folder, w.name, named (w.file), w.exists, folderGiven); error.isNotEmpty())
                return error;
        }
    return {};
}

namespace
{
/** The files every command reads besides those it names: the plug-in's code, the settings the
    plug-in reads and writes, and this program. Whichever part of the bundle is missing, the user
    is told how to name another. */
std::vector<RunFile> guardedFiles (const HostOptions& options)
{
    RunFile bundle { runRole::bundle, options.bundlePath.toStdString() };
    bundle.bundle = true;
    bundle.whenMissing = "; --bundle names it: name another with --bundle";
    if (options.bundlePath.isEmpty())
    {
        // The first place that holds anything under the bundle's name.
        const auto places = PluginBundle::defaultLocations (splitAtLastSlash (programPath()).first);
        bundle.path = places.back();
        for (auto& place : places)
            if (struct stat info {}; lookAtEntryOnPath (place, info))
            {
                bundle.path = place;
                break;
            }
        bundle.fromDefault = true;
        bundle.whenMissing = "; kestrum-host looks for it beside itself ('" + shownPath (places.front()) + "'), then where the build puts it ('"
                           + shownPath (places.back()) + "'), and by that name alone ('" + shownPath (lastName (places.front()))
                           + "'): a renamed bundle is loaded by naming its library with --bundle";
    }
    std::vector<RunFile> files { bundle };
    if (const auto settings = settingsFolderPath(); ! settings.empty())
        files.push_back ({ "the settings folder", settings, false, "", anyKind(), true, true });
    files.push_back ({ "kestrum-host itself", programPath() });
    return files;
}
} // namespace

ShownText RunFiles::open (HostOptions& options)
{
    // Every option of any command that names a file: a field is empty where the command has no
    // such option or the user gave none.
    const struct
    {
        juce::String HostOptions::*name;
        const juce::String& role;
        bool written;
        const char* group;
        const FileKind& (*kind)();
    } table[] = {
        { &HostOptions::input, runRole::input, false, "", anyKind },
        { &HostOptions::output, runRole::output, true, "", wavKind },
        { &HostOptions::sidechain, runRole::sidechain, false, "", anyKind },
        { &HostOptions::stateIn, runRole::stateIn, false, "state", anyKind },
        { &HostOptions::stateOut, runRole::stateOut, true, "state", anyKind },
        { &HostOptions::report, runRole::report, true, "", anyKind },
        { &HostOptions::screenshot, runRole::screenshot, true, "", pngKind },
    };

    std::vector<RunFile> files;
    for (auto& row : table)
        if (const auto& name = options.*row.name; name.isNotEmpty())
            files.push_back ({ row.role, name.toStdString(), row.written, row.group, row.kind() });
    for (auto& guarded : guardedFiles (options))
        files.push_back (guarded);

    auto error = open (files);
    if (error.isEmpty())
        error = checkStandardStreams();
    options.warnings.insert (options.warnings.end(), warned.begin(), warned.end());
    return error;
}

ShownText RunFiles::openGuards (const HostOptions& options)
{
    // What cannot be opened guards nothing here: the command reads none of it.
    for (auto& f : guardedFiles (options))
        openRead (f);
    warned.clear();
    return checkStandardStreams();
}

ShownText RunFiles::leadsInto (int stream) const
{
    // What the program says goes where the stream leads, in place: into a file the run reads, it
    // changes it; into one the run replaces, it is lost with the old file.
    struct stat out {};
    if (! lookAt (stream, out) || ! S_ISREG (out.st_mode))
        return {};
    for (auto& r : reads)
    {
        if (! r.file.folder && isSameEntry (r.info, out))
            return named (r.file) + ", which the run reads";
        if (r.file.folder && holdsFile (r.fd, r.info, out))
            return "a file in " + named (r.file) + ", whose files kestrum-host reads";
    }
    for (auto& w : writes)
        if (w.exists && (w.out == nullptr || ! w.out->isStream()) && isSameEntry (w.info, out))
            return named (w.file) + ", which the run replaces, so what it says there would be lost";
    // Whatever word ends the line early (render in.wav o.wav --help), the files it names are the
    // user's: nothing is said into them.
    for (auto& n : namedOnLine)
        if (isSameEntry (n.info, out))
            return "'" + shownPath (n.path) + "', which the command line names";
    return {};
}

ShownText RunFiles::checkStandardStreams() const
{
    if (const auto into = leadsInto (STDERR_FILENO); into.isNotEmpty())
        return "will not start: its standard error leads to " + into + "; nothing was written";
    if (const auto into = leadsInto (STDOUT_FILENO); into.isNotEmpty())
        return "will not print: its standard output leads to " + into + "; nothing was written";
    return {};
}



std::ostream& RunFiles::errorStream() const
{
    // An error is said into no file the run reads or replaces, nor any the command line names:
    // on standard output, where that is no such file nor the same one; else only the exit status
    // says it.
    static std::ostream nowhere (nullptr);
    if (leadsInto (STDERR_FILENO).isEmpty())
        return std::cerr;
    struct stat out {}, err {};
    const bool oneFile = lookAt (STDOUT_FILENO, out) && lookAt (STDERR_FILENO, err) && isSameEntry (out, err);
    return oneFile || leadsInto (STDOUT_FILENO).isNotEmpty() ? nowhere : std::cout;
}

int RunFiles::input (const juce::String& role) const
{
    for (auto& r : reads)
        if (r.file.role == role && ! r.file.folder)
            return r.fd;
    return -1;
}

ShownText RunFiles::shownName (const juce::String& role) const
{
    for (auto& r : reads)
        if (r.file.role == role && ! r.file.folder)
            return shownPath (r.file.path);
    return {};
}

OutputFile* RunFiles::output (const juce::String& role)
{
    for (auto& w : writes)
        if (w.file.role == role)
            return w.out.get();
    return nullptr;
}

bool RunFiles::writesInto (int descriptor) const
{
    struct stat out {};
    if (! lookAt (descriptor, out))
        return false;
    for (auto& w : writes)
        if (w.out != nullptr && w.out->isStream())
            if (struct stat info {}; lookAt (w.out->descriptor(), info) && isSameEntry (info, out))
                return true;
    return false;
}

ShownText RunFiles::checkStill (const Planned& p) const
{
    // Whatever stands at the name now: another kind put there while the run went on, a link
    // to a file the run reads above all, is not replaced.
    struct stat now {};
    if (! lookAtEntry (p.folder, p.name, now))
        return {};
    if (S_ISLNK (now.st_mode) || ! S_ISREG (now.st_mode))
        return "will not replace " + named (p.file) + ": it became " + (S_ISLNK (now.st_mode) ? ShownText ("a symbolic link") : shownText (kindName (now.st_mode)))
             + " while kestrum-host ran; nothing was written";
    for (auto& r : reads)
        if (struct stat held {}; r.fd >= 0 && lookAt (r.fd, held) && isSameEntry (held, now)
                                 && (p.file.group.isEmpty() || p.file.group != r.file.group))
            return "will not replace " + named (p.file) + ": it became " + named (r.file) + " while kestrum-host ran; nothing was written";
    return {};
}

ShownText RunFiles::checkWhereItLies (const Planned& p) const
{
    // Judged by the file written (its descriptor is held), wherever it is now, against what the
    // name the user gave leads to now.
    struct stat written {}, now {};
    if (! p.out->lookAtPlaced (written))
        return {};
    PathWalk walk (LinkRule::read);
    if (const Descriptor at (walk.open (AT_FDCWD, p.file.path, O_PATH)); at.fd >= 0 && lookAt (at.fd, now) && isSameEntry (now, written))
        return {};
    // Where it is: at its name in the folder it was put in, wherever that folder is now; else
    // where the system names it; else, with no name the system says, kept under one kestrum-host
    // cannot tell, or gone.
    struct stat entry {};
    const bool taken = lookAtEntry (p.folder, p.name, entry);
    const bool atItsName = taken && isSameEntry (entry, written);
    const auto folderPath = heldPath (p.folder);
    const auto where = atItsName && ! folderPath.empty() ? pathInHeld (p.folder, p.name) : p.out->placedPath();
    if (where.empty() && folderPath.empty() && written.st_nlink == 0)
        return named (p.file) + " was put in place, and then its folder was removed, the file with it";
    struct stat folderNow {};
    PathWalk folderWalk (LinkRule::read);
    const Descriptor folder (folderWalk.open (AT_FDCWD, splitAtLastSlash (p.file.path).first, O_PATH | O_DIRECTORY));
    const bool folderMoved = folder.fd < 0 || ! lookAt (folder.fd, folderNow) || ! isSameEntry (folderNow, p.typedFolder);
    if ((atItsName || ! where.empty()) && folderMoved)
        return named (p.file) + " is in '" + shownPath (where) + "', not at '" + shownPath (p.file.path) + "': its folder was moved while kestrum-host ran";
    if (atItsName)
        return named (p.file) + " is in '" + shownPath (where) + "', and '" + shownPath (p.file.path)
             + "' leads elsewhere now: a link on its way was changed while kestrum-host ran";
    // The folder is where it was: the name the file was put at was taken over, or the file moved
    // or removed, after it was put there.
    const auto whereNow = ! where.empty()        ? "is at '" + shownPath (where) + "' now"
                        : written.st_nlink > 0 ? ShownText ("is kept only under another name, which kestrum-host cannot tell")
                                               : ShownText ("is gone");
    if (! taken)
        return named (p.file) + " was put in place, and then " + (written.st_nlink == 0 ? ShownText ("removed") : ShownText ("moved away"))
             + " while kestrum-host ran: what it wrote " + whereNow;
    const auto other = S_ISLNK (entry.st_mode) ? ShownText ("a symbolic link") : S_ISREG (entry.st_mode) ? ShownText ("another file") : shownText (kindName (entry.st_mode));
    return named (p.file) + " was put in place, and then " + other + " took its name while kestrum-host ran: what it wrote " + whereNow;
}

ShownText RunFiles::commit()
{
    const auto isStream = [] (const Planned& w) { return w.out->isStream(); };
    for (auto& w : writes)
        if (w.out != nullptr && ! isStream (w))
            if (auto error = checkStill (w); error.isNotEmpty())
                return error;

    // Streams first, outside any hold: one that waits (a full pipe) can be ended by a signal, and
    // one that fails (a closed pipe, a full device) ends the run, each leaving every file as it was.
    std::vector<ShownText> streamsWritten;
    std::vector<const Planned*> placedFiles, notPlaced;
    // What the first look that found a placed file gone saw: a name another process takes and
    // gives back may stand as it was by the time the error is made, which still says it.
    ShownText firstSeenGone;
    const auto goneNow = [this, &firstSeenGone] (const Planned* p)
    {
        auto where = checkWhereItLies (*p);
        if (where.isNotEmpty() && firstSeenGone.isEmpty())
            firstSeenGone = where;
        return where.isNotEmpty();
    };
    // What is written, each file put in place named where it is now (its folder may have been
    // moved or removed since): the error said first, then the files left as they were, then
    // what is already written.
    const auto withWhatIsWritten = [this, &streamsWritten, &placedFiles, &notPlaced, &firstSeenGone] (ShownText error)
    {
        auto written = streamsWritten;
        std::vector<ShownText> notThere;
        for (auto* p : placedFiles)
            if (auto where = checkWhereItLies (*p); where.isNotEmpty())
                notThere.push_back (where);
            else
                written.push_back (named (p->file));
        if (! notThere.empty())
            error = error.isEmpty() ? joinShown (notThere, "; ") : error + "; " + joinShown (notThere, "; ");
        else if (error.isEmpty())
            error = firstSeenGone;
        std::vector<ShownText> left;
        for (auto* p : notPlaced)
            left.push_back (named (p->file));
        if (! left.empty())
            error << "; not put in place: " << joinShown (left, ", ");
        if (! written.empty())
            error << "; already written: " << joinShown (written, ", ");
        return error;
    };
    for (auto& w : writes)
        if (w.out != nullptr && isStream (w))
        {
            if (auto error = w.out->putInPlace(); error.isNotEmpty())
                return withWhatIsWritten (error);
            streamsWritten.push_back (named (w.file));
        }

    // Then the files, in the order they were named (the output first), with no signal ending the
    // program between two of them: a rename neither waits nor takes long. Once a file put in
    // place no longer stands at its name (another run of the same outputs put its own there, or
    // a folder on the way was moved), the rest are not put beside what stands there now: a set
    // half of one run and half of another would look whole.
    OutputFile::holdEndingSignals();
    ShownText error;
    bool stopped = false;
    for (auto& w : writes)
    {
        if (w.out == nullptr || isStream (w))
            continue;
        if (! stopped)
            stopped = std::any_of (placedFiles.begin(), placedFiles.end(), goneNow);
        if (stopped)
        {
            notPlaced.push_back (&w);
            continue;
        }
        if (error = w.out->putInPlace(); error.isNotEmpty())
        {
            stopped = true;
            continue;
        }
        placedFiles.push_back (&w);
        if (placedFiles.size() == 1)
            stopForTestWhilePlacing();
    }
    // The last file's name, and each before it, checked once more: where one was taken over or
    // its folder moved meanwhile, the file is in the folder held, wherever that is now.
    const bool allThere = error.isEmpty() && std::none_of (placedFiles.begin(), placedFiles.end(), goneNow);
    if (! allThere)
        error = withWhatIsWritten (error);
    // Said where an error is said: standard error, unless it took a report or state that
    // standard output did not.
    const int sayOn = writesInto (STDERR_FILENO) && ! writesInto (STDOUT_FILENO) ? STDOUT_FILENO : STDERR_FILENO;
    if (! allThere && streamsWritten.empty() && placedFiles.empty())
        OutputFile::releaseEndingSignals();
    else
    {
        std::vector<ShownText> written = streamsWritten;
        for (auto* p : placedFiles)
            written.push_back (named (p->file));
        OutputFile::releaseEndingSignalsPlaced (allThere ? 0 : 1,
                                                "kestrum-host: " + (allThere ? "every output is in place: " + joinShown (written, ", ") : error),
                                                sayOn);
    }
    for (auto& w : writes)
        if (w.out != nullptr)
            w.out->removeLeftovers();
    return allThere ? ShownText() : error;
}

void stopForTestAfterChecks()
{
    if (std::getenv ("KESTRUM_HOST_STOP_AFTER_CHECKS") != nullptr)
        ::raise (SIGSTOP);
}

void stopForTestWhilePlacing()
{
    if (std::getenv ("KESTRUM_HOST_STOP_WHILE_PLACING") != nullptr)
        ::raise (SIGSTOP);
}
