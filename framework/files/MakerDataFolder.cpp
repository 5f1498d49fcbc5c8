#include "framework/files/MakerDataFolder.h"

#include "framework/files/PathBytes.h"

#include <cstdlib>

const char* makerDataFolderVariable()
{
   #if JUCE_LINUX
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && (xdg[0] == '/' || xdg[0] == '~'))
        return "XDG_CONFIG_HOME";
   #endif
    return std::getenv ("HOME") != nullptr ? "HOME" : nullptr;
}

juce::String makerDataFolderOf (const juce::String& maker, const juce::String& subPath)
{
   #if JUCE_LINUX
    // The XDG rule: the variable, a path from the root or from the home folder ("~/cfg") as JUCE
    // takes it, else ~/.config. JUCE's own lookup reads ~/.config/user-dirs.dirs by its name, a
    // link there followed by the kernel past PathWalk's rule, and that file names no such folder.
    auto base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && (xdg[0] == '/' || xdg[0] == '~'))
        base = juce::File (stringOfBytes (xdg));
   #else
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #endif
    const auto basePath = base.getFullPathName();
    if (basePath.isEmpty())
        return {};

    auto path = basePath + "/" + maker;
    if (subPath.isNotEmpty())
        path << "/" << subPath;
    return path;
}
