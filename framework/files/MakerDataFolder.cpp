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
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #if JUCE_LINUX
    // JUCE looks only at ~/.config/user-dirs.dirs; the variable itself is the XDG rule, a path
    // from the root or from the home folder ("~/cfg") as JUCE takes it.
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && (xdg[0] == '/' || xdg[0] == '~'))
        base = juce::File (stringOfBytes (xdg));
   #endif
    const auto basePath = base.getFullPathName();
    if (basePath.isEmpty())
        return {};

    auto path = basePath + "/" + maker;
    if (subPath.isNotEmpty())
        path << "/" << subPath;
    return path;
}
