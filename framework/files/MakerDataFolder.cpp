#include "framework/files/MakerDataFolder.h"

#include <cstdlib>

juce::String makerDataFolderOf (const juce::String& maker, const juce::String& subPath)
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #if JUCE_LINUX
    // JUCE looks only at ~/.config/user-dirs.dirs; the variable itself is the XDG rule.
    if (const auto* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        base = juce::File (juce::CharPointer_UTF8 (xdg));
   #endif
    const auto basePath = base.getFullPathName();
    if (basePath.isEmpty())
        return {};

    auto path = basePath + "/" + maker;
    if (subPath.isNotEmpty())
        path << "/" << subPath;
    return path;
}
