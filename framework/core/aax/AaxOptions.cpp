#include "framework/core/aax/AaxOptions.h"

#include "framework/core/presets/ParamController.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathWalk.h"
#include "framework/files/UserFolders.h"

#include <fcntl.h>

juce::File AaxOptions::hostPluginCache()
{
    return userApplicationDataFolder().getChildFile ("Preferences/Avid/Pro Tools/InstalledAAXPlugIns");
}

void AaxOptions::store (ParamController* controller, const char* key, bool on)
{
    if (controller != nullptr)
        controller->setSettingsValue (section, key, on ? "1" : "0");

    // The cache file, or a link in its place, goes; a folder there is not ours to remove.
    if (juce::String (key) == useLegacyPluginId)
    {
        const FolderOnPath cache (pathBytes (hostPluginCache()));
        removeFileAt (cache.fd, cache.name);
    }
}
