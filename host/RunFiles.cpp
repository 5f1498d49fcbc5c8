#include "RunFiles.h"

#include "CommandSupport.h"

#include "framework/core/settings/TextOfBytes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** What makes two paths one file: the device and inode of a file that exists, and the path with
    every link and ".." resolved. */
struct Identity
{
    bool exists = false;
    bool danglingLink = false; ///< a symbolic link to nothing (or to a loop of links)
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    juce::String canonical;

    bool sameAs (const Identity& other) const
    {
        if (exists && other.exists)
            return device == other.device && inode == other.inode;
        return canonical.isNotEmpty() && canonical == other.canonical;
    }
};

juce::String resolved (const juce::String& path)
{
    char buffer[PATH_MAX];
    return ::realpath (path.toRawUTF8(), buffer) != nullptr ? juce::String::fromUTF8 (buffer) : juce::String();
}

Identity identify (const juce::File& file)
{
    Identity id;
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
    {
        id.exists = true;
        id.device = info.st_dev;
        id.inode = info.st_ino;
        id.mode = info.st_mode;
        id.canonical = resolved (file.getFullPathName());
    }
    else if (const auto folder = resolved (file.getParentDirectory().getFullPathName()); folder.isNotEmpty())
        // Joined as it stands: getChildFile would take a name such as "~out.wav" for a home folder.
        id.canonical = (folder.endsWithChar ('/') ? folder : folder + "/") + file.getFileName();
    id.danglingLink = ! id.exists && ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
    return id;
}

juce::String linkTarget (const juce::File& link)
{
    char target[PATH_MAX];
    const auto n = ::readlink (link.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
    return n >= 0 ? textOfBytes (target, (size_t) n) : juce::String();
}

juce::String named (const RunFile& f) { return f.role + " ('" + f.file.getFullPathName() + "')"; }

/** Why a written file's kind is not the one its name (or the name its link leads to) tells, or
    nothing when it is. */
juce::String kindError (const RunFile& f, const Identity& id)
{
    const auto& kind = f.kind;
    if (kind.what == nullptr)
        return {};
    const auto endings = "end in " + kind.endings.joinIntoString (" or ");
    if (! kind.namedBy (f.file.getFileName()))
        return "will not write " + named (f) + ": kestrum-host writes " + kind.what + " there, and its name does not " + endings
             + "; nothing was written";
    // Written through, the link leaves the file it leads to holding what its own name denies.
    if (const auto leadsTo = juce::File (id.canonical).getFileName(); id.exists && ! kind.namedBy (leadsTo))
        return "will not write " + named (f) + ": it is a symbolic link to '" + id.canonical + "', whose name does not " + endings
             + ", and kestrum-host writes " + kind.what + " there; nothing was written";
    return {};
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

juce::String checkRunFiles (const std::vector<RunFile>& files)
{
    std::vector<Identity> ids;
    for (auto& f : files)
        ids.push_back (identify (f.file));

    for (size_t i = 0; i < files.size(); ++i)
    {
        if (! files[i].written)
            continue;
        const auto& id = ids[i];
        const auto name = files[i].file.getFullPathName();
        if (! files[i].file.getParentDirectory().isDirectory())
            return "cannot write '" + name + "': its folder does not exist";
        if (id.exists && S_ISDIR (id.mode))
            return "cannot write '" + name + "': it is a folder";
        if (id.exists && ! S_ISREG (id.mode))
            return "will not write " + named (files[i]) + ": it is not a regular file, and kestrum-host replaces only regular files";
        // Written in its place, the link would be gone; written through, a file would appear
        // wherever it points.
        if (id.danglingLink)
            return "will not write " + named (files[i]) + ": it is a symbolic link to '" + linkTarget (files[i].file)
                 + "', which leads to no file, and kestrum-host replaces only regular files";
        if (auto error = kindError (files[i], id); error.isNotEmpty())
            return error;
        // The folder's permission would let the new file take its place; the file's own says
        // whether its user may change it (root may change any).
        if (id.exists && ::access (name.toRawUTF8(), W_OK) != 0)
            return "will not replace " + named (files[i]) + ": its user may not write it (" + juce::String (std::strerror (errno))
                 + "); nothing was written";
    }

    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
        {
            const auto& a = files[i];
            const auto& b = files[j];
            if (! (a.written || b.written) || ! ids[i].sameAs (ids[j]))
                continue;
            if (a.written != b.written && a.group.isNotEmpty() && a.group == b.group)
                continue;
            return named (a) + " and " + named (b)
                 + " name the same file; kestrum-host will not overwrite one file of a run with another";
        }
    return {};
}

juce::String checkCommandFiles (const HostOptions& options)
{
    // Every option of any command that names a file: a field is empty where the command has no
    // such option or the user gave none.
    const struct
    {
        juce::String HostOptions::*name;
        const char* role;
        bool written;
        const char* group;
        const FileKind& (*kind)();
    } table[] = {
        { &HostOptions::input, "the input", false, "", anyKind },
        { &HostOptions::output, "the output", true, "", wavKind },
        { &HostOptions::sidechain, "the sidechain", false, "", anyKind },
        { &HostOptions::stateIn, "--state-in", false, "state", anyKind },
        { &HostOptions::stateOut, "--state-out", true, "state", anyKind },
        { &HostOptions::report, "--report", true, "", anyKind },
        { &HostOptions::screenshot, "--screenshot", true, "", pngKind },
        { &HostOptions::bundlePath, "the plug-in bundle", false, "", anyKind },
    };

    std::vector<RunFile> files;
    for (auto& row : table)
    {
        const auto& name = options.*row.name;
        if (name.isEmpty())
            continue;
        RunFile f { row.role, {}, row.written, row.group, row.kind() };
        if (auto error = resolveFileArgument (name, f.file); error.isNotEmpty())
            return (row.written ? "cannot write " : "cannot read ") + juce::String (row.role) + " ('" + name + "'): " + error;
        if (row.name == &HostOptions::bundlePath)
            f.file = PluginBundle::libraryOf (f.file);
        files.push_back (f);
    }
    if (options.bundlePath.isEmpty())
        files.push_back ({ "the plug-in bundle", PluginBundle::libraryOf (PluginBundle::defaultLocation()) });
    return checkRunFiles (files);
}
