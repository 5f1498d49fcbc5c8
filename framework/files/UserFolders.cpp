#include "framework/files/UserFolders.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/EntryWriters.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/files/PathWalk.h"

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>

juce::File userHomeFolder() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

#if JUCE_LINUX
namespace
{
/** The folder line names as XDG_DESKTOP_DIR, as xdg-user-dirs reads it: the name, "=", then in
    double quotes "$HOME" followed by nothing or by "/...", or a path from the root, a backslash
    taking the character after it as it is. Nothing where line names none so. */
std::optional<std::string> desktopFolderOfLine (const std::string& line, const std::string& home)
{
    constexpr std::string_view key = "XDG_DESKTOP_DIR";
    size_t at = line.find_first_not_of (" \t");
    if (at == std::string::npos || line.compare (at, key.size(), key) != 0)
        return std::nullopt;
    at = line.find_first_not_of (" \t", at + key.size());
    if (at == std::string::npos || line[at] != '=')
        return std::nullopt;
    at = line.find_first_not_of (" \t", at + 1);
    if (at == std::string::npos || line[at] != '"')
        return std::nullopt;
    ++at;
    std::string folder;
    if (line.compare (at, 5, "$HOME") == 0 && (at + 5 == line.size() || line[at + 5] == '/' || line[at + 5] == '"'))
    {
        folder = home;
        at += 5;
    }
    else if (at >= line.size() || line[at] != '/')
    {
        return std::nullopt;
    }
    for (; at < line.size(); ++at)
    {
        if (line[at] == '"')
            return folder;
        if (line[at] == '\\' && ++at == line.size())
            break;
        folder += line[at];
    }
    return std::nullopt; // no closing quote
}

/** The folder the desktop's list at path names, as its last XDG_DESKTOP_DIR line names it (the
    shell that reads it takes the last); nothing where it cannot be read or names none, or where
    someone besides the user and root may change it. */
std::optional<std::string> desktopFolderNamedIn (const std::string& path, const std::string& home)
{
    mode_t kind = 0;
    Descriptor fd (openRegularFile (path, O_RDONLY, kind, LastName::linkFollowed));
    struct stat info;
    std::string bytes;
    if (fd.fd < 0 || ! lookAt (fd.fd, info) || changersOf (fd.fd, info, false).any() || readBounded (fd.fd, maxUserDirsBytes, bytes) != BoundedRead::ok)
        return std::nullopt;
    std::optional<std::string> named;
    for (size_t start = 0; start < bytes.size();)
    {
        auto end = bytes.find ('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        if (auto folder = desktopFolderOfLine (bytes.substr (start, end - start), home))
            named = std::move (folder);
        start = end + 1;
    }
    return named;
}
} // namespace

juce::File userApplicationDataFolder()
{
    // The XDG rule: the variable, a path from the root or from the home folder ("~/cfg") as JUCE
    // takes it, else ~/.config. JUCE's own lookup looks for it in ~/.config/user-dirs.dirs, which
    // names no such folder.
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && (xdg[0] == '/' || xdg[0] == '~'))
        return juce::File (stringOfBytes (xdg));
    return userHomeFolder().getChildFile (".config");
}

juce::File userDesktopFolder()
{
    const auto home = userHomeFolder();
    const auto list = userApplicationDataFolder();
    if (home != juce::File() && list != juce::File())
        if (const auto named = desktopFolderNamedIn (pathBytes (list) + "/user-dirs.dirs", pathBytes (home)); named && kindOnPath (*named) == S_IFDIR)
            return juce::File (stringOfBytes (*named));
    return home.getChildFile ("Desktop");
}
#else
juce::File userApplicationDataFolder() { return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory); }

juce::File userDesktopFolder() { return juce::File::getSpecialLocation (juce::File::userDesktopDirectory); }
#endif
