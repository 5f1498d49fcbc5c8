/*
 * Builds a maker's settings-folder path under the user's application-data folder, and names the
 * environment variable that folder is found from.
 */
#include "framework/files/MakerDataFolder.h"

#include "framework/files/UserFolders.h"

#include <cstdlib>

const char* makerDataFolderVariable()
{
   #if JUCE_LINUX
    // Only a value starting with '/' or '~' counts as the folder used; otherwise HOME, for
    // ~/.config, is named.
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && (xdg[0] == '/' || xdg[0] == '~'))
        return "XDG_CONFIG_HOME";
   #endif
    return std::getenv ("HOME") != nullptr ? "HOME" : nullptr;
}

juce::String makerDataFolderOf (const juce::String& maker, const juce::String& subPath)
{
    // The XDG rule, as the user's application-data folder follows it (UserFolders.h).
    const auto base = userApplicationDataFolder();
    const auto basePath = base.getFullPathName();
    // With no application-data folder this returns an empty path rather than "/maker" at the root.
    if (basePath.isEmpty())
        return {};

    auto path = basePath + "/" + maker;
    if (subPath.isNotEmpty())
        path << "/" << subPath;
    return path;
}
