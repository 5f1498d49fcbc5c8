#include "RunFiles.h"

#include "PathText.h"
#include "PluginBundle.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/MakerDataFolder.h"
#include "product/processor/ProductNames.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
/** As the kernel follows links (its own limit). */
constexpr int mostLinks = 40;

ShownText shown (const std::string& path) { return shownPath (path); }

ShownText named (const RunFile& f) { return shownText (f.role) + " ('" + shown (f.path) + "')"; }

ShownText kindOfFile (mode_t mode)
{
    return S_ISDIR (mode) ? ShownText ("a folder") : S_ISFIFO (mode) ? ShownText ("a pipe") : S_ISSOCK (mode) ? ShownText ("a socket")
         : S_ISCHR (mode) || S_ISBLK (mode) ? ShownText ("a device") : "not a regular file";
}

bool sameFile (const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string lastName (std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return splitAtLastSlash (path).second;
}

bool endsInKind (const FileKind& kind, const std::string& name) { return kind.namedBy (stringOfBytes (name)); }

/** The descriptor this program's name for it stands for: /dev/stdout, /dev/stderr, /dev/fd/N,
    /proc/self/fd/N (and /proc/<its id>/fd/N); -1 for any other. Judged by the folder the name
    opens, so "/dev/./fd/1" is one too. */
int standardStream (int folder, const std::string& name)
{
    struct stat opened {}, fdFolder {}, dev {};
    if (::fstat (folder, &opened) != 0)
        return -1;
    if (::stat ("/proc/self/fd", &fdFolder) == 0 && sameFile (opened, fdFolder) && ! name.empty() && name.size() < 10
        && name.find_first_not_of ("0123456789") == std::string::npos)
        return std::atoi (name.c_str());
    if (::stat ("/dev", &dev) == 0 && sameFile (opened, dev))
        return name == "stdout" ? STDOUT_FILENO : name == "stderr" ? STDERR_FILENO : -1;
    return -1;
}

/** The settings folder the plug-in reads, found by the plug-in's own rule. */
std::string settingsFolderPath() { return makerDataFolderOf (productNames::maker, {}).toStdString(); }

/** Whether a file of the folder open at folder, or of a folder in it, is file: a file written in
    place (a stream appended to) changes it under every name it has. At most a bounded depth and
    number of names are looked at. */
bool holdsFile (int folder, const struct stat& file, int depth, int& namesLeft)
{
    Descriptor listing (openFolderAt (folder, "."));
    std::vector<std::string> names;
    if (listing.fd < 0 || ! namesInFolder (listing.fd, names))
        return false;
    for (auto& name : names)
    {
        struct stat info {};
        if (--namesLeft < 0 || ::fstatat (listing.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (sameFile (info, file))
            return true;
        if (S_ISDIR (info.st_mode) && depth < 16)
            if (Descriptor inner (openFolderAt (listing.fd, name)); inner.fd >= 0 && holdsFile (inner.fd, file, depth + 1, namesLeft))
                return true;
    }
    return false;
}

std::string canonicalPath (const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath (path.c_str(), resolved) != nullptr ? std::string (resolved) : path;
}

std::string programPath()
{
    char path[PATH_MAX];
    const auto n = ::readlink ("/proc/self/exe", path, sizeof (path));
    return n > 0 ? std::string (path, (size_t) n) : std::string ("/proc/self/exe");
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

std::string fullPathOf (const std::string& typed)
{
    auto [folder, name] = splitAtLastSlash (typed);
    char resolved[PATH_MAX];
    if (::realpath (folder.c_str(), resolved) == nullptr)
        return {};
    const std::string base (resolved);
    if (name.empty() || name == "." || name == "..")
        return base;
    return (base == "/" ? base : base + "/") + name;
}

RunFiles::~RunFiles()
{
    for (auto& r : reads)
        if (r.fd >= 0)
            ::close (r.fd);
    for (auto& w : writes)
        if (w.folder >= 0)
            ::close (w.folder);
}

ShownText RunFiles::openRead (const RunFile& f)
{
    Held held { f };
    // Not waiting on a pipe or a device that has no writer, and not taking a terminal.
    // A folder is held only to be known again: its own permissions do not matter.
    held.fd = f.folder ? ::open (f.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                       : ::open (f.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Named as its reader names it.
    const auto cannotRead = (f.role == runRole::stateIn ? ShownText ("cannot read the state file '") : f.role == runRole::bundle ? ShownText ("cannot load '") : "cannot read '")
                          + shown (f.path) + "': ";
    if (held.fd < 0)
    {
        const int error = errno;
        // A folder this user cannot reach is one no output of the run can be written into either.
        if (f.optional && (error == ENOENT || error == ENOTDIR || error == EACCES))
            return {};
        if (error == ENOENT)
        {
            const auto folder = splitAtLastSlash (f.path).first;
            if (struct stat info {}; ::stat (folder.c_str(), &info) != 0)
                return "cannot read " + named (f) + ": its folder does not exist ('" + shown (folder) + "')" + f.whenMissing;
            // A file not there is its reader's to name, with the name nearest to it.
            return f.role == runRole::bundle ? "cannot find " + named (f) + f.whenMissing : ShownText();
        }
        if (error == ELOOP)
            return cannotRead + "it is a symbolic link in a loop of links, which leads to no file ever";
        // A socket cannot be opened at all.
        if (struct stat info {}; error == ENXIO && ::stat (f.path.c_str(), &info) == 0)
            return cannotRead + "it is " + kindOfFile (info.st_mode) + ", and kestrum-host reads only regular files";
        return cannotRead + shownText (std::strerror (error));
    }
    if (::fstat (held.fd, &held.info) != 0)
        return cannotRead + shownText (std::strerror (errno));
    const bool rightKind = f.folder ? S_ISDIR (held.info.st_mode) : S_ISREG (held.info.st_mode);
    if (! rightKind)
    {
        const auto error = cannotRead + "it is " + kindOfFile (held.info.st_mode) + ", and kestrum-host reads "
                         + (f.folder ? ShownText ("a folder there") : "only regular files");
        ::close (held.fd);
        return error;
    }
    reads.push_back (std::move (held));
    return {};
}

ShownText RunFiles::plan (const RunFile& f)
{
    auto [folderPart, name] = splitAtLastSlash (f.path);
    if (name.empty() || name == "." || name == "..")
        return "cannot write " + named (f) + ": it is a folder";

    Planned p { f };
    auto keep = [this, &p] { writes.push_back (std::move (p)); };
    p.folder = ::open (folderPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (p.folder < 0)
    {
        const int error = errno;
        return "cannot write " + named (f) + ": its folder "
             + (error == ENOENT ? ShownText ("does not exist") : error == ENOTDIR ? ShownText ("is no folder") : "cannot be opened") + " ('" + shown (folderPart)
             + "')" + (error == ENOENT || error == ENOTDIR ? ShownText() : ": " + shownText (std::strerror (error)));
    }

    // One of the program's own streams is written as it is, never replaced: a log it is appended
    // to keeps its lines. The name is judged at every step of its links, so a link to
    // /dev/stdout is the stream as /dev/stdout is.
    const auto writeToStream = [&] (int streamFd) -> ShownText
    {
        const int flags = ::fcntl (streamFd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        {
            keep();
            return "cannot write " + named (f) + ": the program was given no descriptor " + ShownText::number (streamFd) + " to write to";
        }
        p.out = std::make_unique<OutputFile>();
        p.out->streamTo (::fcntl (streamFd, F_DUPFD_CLOEXEC, 0), named (f));
        ::fstat (p.out->descriptor(), &p.info);
        p.exists = true;
        keep();
        if (f.kind.what != nullptr)
            return "will not write " + named (f) + ": kestrum-host writes " + shownText (f.kind.what) + " only into a regular file";
        return {};
    };

    // Known now rather than when the work is done: a name longer than its folder takes.
    const auto tooLong = [&f] (int folder, const std::string& n) -> ShownText
    {
        if (const auto longest = ::fpathconf (folder, _PC_NAME_MAX); longest > 0 && (long) n.size() > longest)
            return "cannot write " + named (f) + ": its name is " + ShownText::number (n.size())
                 + " bytes long, and a name in its folder has at most " + ShownText::number (longest) + "; nothing was written";
        return {};
    };

    // The name followed through its links, each from the folder it lies in, to the file written.
    std::string firstTarget;
    for (int links = 0;; ++links)
    {
        if (const int streamFd = standardStream (p.folder, name); streamFd >= 0)
            return writeToStream (streamFd);
        if (auto error = tooLong (p.folder, name); error.isNotEmpty())
        {
            keep();
            return error;
        }
        if (::fstatat (p.folder, name.c_str(), &p.info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            const int error = errno;
            if (error != ENOENT)
            {
                keep();
                return "cannot write " + named (f) + ": " + shownText (std::strerror (error));
            }
            if (links > 0)
            {
                keep();
                // Written in its place, the link would be gone; written through, a file would
                // appear wherever it points.
                return "will not write " + named (f) + ": it is a symbolic link to '" + shown (firstTarget)
                     + "', which leads to no file, and kestrum-host replaces only regular files";
            }
            ::fstat (p.folder, &p.info);
            break;
        }
        if (! S_ISLNK (p.info.st_mode))
        {
            p.exists = true;
            break;
        }
        if (links == mostLinks)
        {
            keep();
            return "will not write " + named (f) + ": it is a symbolic link to '" + shown (firstTarget)
                 + "', in a loop of links that leads to no file ever, and kestrum-host replaces only regular files";
        }
        char target[PATH_MAX];
        const auto n = ::readlinkat (p.folder, name.c_str(), target, sizeof (target));
        if (n <= 0 || (size_t) n >= sizeof (target))
        {
            keep();
            return "cannot write " + named (f) + ": its link cannot be read";
        }
        const std::string leadsTo (target, (size_t) n);
        if (links == 0)
            firstTarget = leadsTo;
        auto [nextFolder, nextName] = splitAtLastSlash (leadsTo);
        if (nextName.empty() || nextName == "." || nextName == "..")
            nextFolder = leadsTo, nextName = ".";
        const int next = ::openat (p.folder, nextFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
        {
            const int error = errno;
            keep();
            return "will not write " + named (f) + ": it is a symbolic link to '" + shown (firstTarget) + "', which "
                 + (error == ELOOP ? ShownText ("leads into a loop of links, to no file ever") : error == ENOENT ? ShownText ("leads to no file")
                                                                                        : "cannot be followed: " + shownText (std::strerror (error)))
                 + ", and kestrum-host replaces only regular files";
        }
        ::close (p.folder);
        p.folder = next;
        name = nextName;
        p.linkedFrom = f.path;
    }
    p.name = name;

    if (p.exists && S_ISDIR (p.info.st_mode))
    {
        keep();
        return "cannot write " + named (f) + ": it is a folder";
    }
    if (p.exists && S_ISCHR (p.info.st_mode) && f.kind.what == nullptr)
    {
        // A terminal or /dev/null takes what is written as a stream.
        const int device = ::openat (p.folder, name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (device < 0)
        {
            keep();
            return "cannot write " + named (f) + ": " + shownText (std::strerror (errno));
        }
        ::fcntl (device, F_SETFL, ::fcntl (device, F_GETFL) & ~O_NONBLOCK);
        p.out = std::make_unique<OutputFile>();
        p.out->streamTo (device, named (f));
        keep();
        return {};
    }
    if (p.exists && ! S_ISREG (p.info.st_mode))
    {
        keep();
        return "will not write " + named (f) + ": it is not a regular file, and kestrum-host replaces only regular files";
    }

    keep();
    auto& kept = writes.back();
    const auto endings = "end in " + shownText (f.kind.endings.joinIntoString (" or "));
    if (! endsInKind (f.kind, lastName (f.path)))
        return "will not write " + named (f) + ": kestrum-host writes " + shownText (f.kind.what) + " there, and its name does not " + endings
             + "; nothing was written";
    // Written through, the link leaves the file it leads to holding what its own name denies.
    if (! kept.linkedFrom.empty() && ! endsInKind (f.kind, name))
        return "will not write " + named (f) + ": it is a symbolic link to '" + shown (canonicalPath (f.path))
             + "', whose name does not " + endings + ", and kestrum-host writes " + shownText (f.kind.what) + " there; nothing was written";

    // The folder's permission would let the new file take its place; the file's own says
    // whether its user may change it (root may change any).
    if (kept.exists && ::faccessat (kept.folder, name.c_str(), W_OK, 0) != 0)
        return "will not replace " + named (f) + ": its user may not write it (" + shownText (std::strerror (errno))
             + "); nothing was written";
    return {};
}

ShownText RunFiles::checkInsideReadFolders (const Planned& p) const
{
    // A stream is written where its descriptor leads, whatever name it was opened by: a file
    // there is changed in place, under every name it has.
    if (p.out != nullptr && p.out->isStream())
    {
        if (S_ISREG (p.info.st_mode))
            for (auto& r : reads)
                if (int namesLeft = 100000; r.file.folder && holdsFile (r.fd, p.info, 0, namesLeft))
                    return "will not write " + named (p.file) + ": it is a file in " + named (r.file) + ", whose files kestrum-host reads";
        return {};
    }
    // Up from the written file's folder to the root: no folder on the way is one the run reads.
    int at = ::fcntl (p.folder, F_DUPFD_CLOEXEC, 0);
    ShownText error;
    for (int depth = 0; at >= 0 && depth < PATH_MAX / 2 && error.isEmpty(); ++depth)
    {
        struct stat here {}, up {};
        if (::fstat (at, &here) != 0)
            break;
        for (auto& r : reads)
            if (r.file.folder && sameFile (r.info, here))
                error = "will not write " + named (p.file) + ": it lies in " + named (r.file) + ", whose files kestrum-host reads";
        const int parent = ::openat (at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close (at);
        at = parent;
        if (at < 0 || ::fstat (at, &up) != 0 || sameFile (up, here))
            break;
    }
    if (at >= 0)
        ::close (at);
    return error;
}

ShownText RunFiles::checkSame()
{
    const auto sameAs = [] (const Planned& w, const struct stat& file) { return w.exists && sameFile (w.info, file); };
    for (auto& w : writes)
    {
        for (auto& r : reads)
            if (! r.file.folder && sameAs (w, r.info) && (w.file.group.isEmpty() || w.file.group != r.file.group))
                return named (r.file) + " and " + named (w.file) + " name the same file; kestrum-host will not overwrite one file of a run with another";
        if (auto error = checkInsideReadFolders (w); error.isNotEmpty())
            return error;
    }
    for (size_t i = 0; i < writes.size(); ++i)
        for (size_t j = i + 1; j < writes.size(); ++j)
        {
            const auto& a = writes[i];
            const auto& b = writes[j];
            const bool same = a.exists && b.exists ? sameFile (a.info, b.info)
                                                   : ! a.exists && ! b.exists && sameFile (a.info, b.info) && a.name == b.name;
            if (same)
                return named (a.file) + " and " + named (b.file) + " name the same file; kestrum-host will not overwrite one file of a run with another";
        }
    return {};
}

ShownText RunFiles::open (const std::vector<RunFile>& files)
{
    for (auto& f : files)
        if (! f.written)
            if (auto error = openRead (f); error.isNotEmpty())
                return error;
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
            if (auto error = w.out->createIn (w.folder, w.name, named (w.file)); error.isNotEmpty())
                return error;
        }
    return {};
}

ShownText RunFiles::open (const HostOptions& options)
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

    // The files the run reads besides those it names: the plug-in's code, the settings the
    // plug-in reads and writes, and this program.
    const auto bundle = options.bundlePath.isNotEmpty() ? options.bundlePath.toStdString() : PluginBundle::defaultLocation().getFullPathName().toStdString();
    struct stat info {};
    const bool bundleFolder = ::stat (bundle.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    // Whichever part of it is missing, the user is told how to name another.
    const auto whenMissing = options.bundlePath.isNotEmpty() ? ShownText ("; --bundle names it: name another with --bundle")
                                                             : ShownText ("; it is the one built beside kestrum-host: name another with --bundle");
    if (bundleFolder)
        files.push_back ({ runRole::bundle, bundle, false, "", anyKind(), true, false, whenMissing });
    files.push_back ({ runRole::bundle, bundleFolder ? PluginBundle::libraryPathOf (bundle) : bundle, false, "", anyKind(), false, false, whenMissing });
    if (const auto settings = settingsFolderPath(); ! settings.empty())
        files.push_back ({ "the settings folder", settings, false, "", anyKind(), true, true });
    files.push_back ({ "kestrum-host itself", programPath() });

    return open (files);
}

int RunFiles::input (const juce::String& role) const
{
    for (auto& r : reads)
        if (r.file.role == role && ! r.file.folder)
            return r.fd;
    return -1;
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
    if (::fstat (descriptor, &out) != 0)
        return false;
    for (auto& w : writes)
        if (w.out != nullptr && w.out->isStream())
            if (struct stat info {}; ::fstat (w.out->descriptor(), &info) == 0 && sameFile (info, out))
                return true;
    return false;
}

ShownText RunFiles::checkStill (const Planned& p) const
{
    // Whatever stands at the name now: another kind put there while the run went on, a link
    // to a file the run reads above all, is not replaced.
    struct stat now {};
    if (::fstatat (p.folder, p.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    if (S_ISLNK (now.st_mode) || ! S_ISREG (now.st_mode))
        return "will not replace " + named (p.file) + ": it became " + (S_ISLNK (now.st_mode) ? ShownText ("a symbolic link") : kindOfFile (now.st_mode))
             + " while kestrum-host ran; nothing was written";
    for (auto& r : reads)
        if (struct stat held {}; r.fd >= 0 && ::fstat (r.fd, &held) == 0 && sameFile (held, now)
                                 && (p.file.group.isEmpty() || p.file.group != r.file.group))
            return "will not replace " + named (p.file) + ": it became " + named (r.file) + " while kestrum-host ran; nothing was written";
    return {};
}

ShownText RunFiles::commit()
{
    // Every check first, every output then put in place with no signal ending the program
    // between two of them: on an error before the first, every file is as it was.
    OutputFile::holdEndingSignals();
    ShownText error;
    for (auto& w : writes)
        if (error.isEmpty() && w.out != nullptr && ! w.out->isStream())
            error = checkStill (w);
    // Streams first: one that fails (a full device) then leaves every file as it was.
    std::stable_partition (writes.begin(), writes.end(), [] (const Planned& w) { return w.out != nullptr && w.out->isStream(); });
    std::vector<ShownText> placed;
    for (auto& w : writes)
    {
        if (error.isNotEmpty() || w.out == nullptr)
            continue;
        error = w.out->putInPlace();
        if (error.isNotEmpty() && ! placed.empty())
            error << "; already written: " << joinShown (placed, ", ");
        placed.push_back (named (w.file));
    }
    OutputFile::releaseEndingSignals();
    for (auto& w : writes)
        if (w.out != nullptr)
            w.out->removeLeftovers();
    return error;
}

void stopForTestAfterChecks()
{
    if (std::getenv ("KESTRUM_HOST_STOP_AFTER_CHECKS") != nullptr)
        ::raise (SIGSTOP);
}
