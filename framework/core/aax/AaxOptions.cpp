#include "framework/core/aax/AaxOptions.h"

#include "framework/core/presets/ParamController.h"

juce::File AaxOptions::hostPluginCache()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Preferences/Avid/Pro Tools/InstalledAAXPlugIns");
}

void AaxOptions::store (ParamController* controller, const char* key, bool on)
{
    if (controller != nullptr)
        controller->setSettingsValue (section, key, on ? "1" : "0");

    if (juce::String (key) == useLegacyPluginId)
    {
        const auto cache = hostPluginCache();
        if (cache.existsAsFile())
            cache.deleteFile();
    }
}
