#pragma once
// The two AAX troubleshooting options a user may set on the preferences page. They live in the
// section "on_load" of the product's settings file as "1" or "0" and are read when an instance is
// built (VelmoraLabsAudioProcessor::readStartupSettings, into aaxSteppedForceOldBehavior and
// aaxUseLegacyPluginID), so a change takes effect with the next session load.
#include <juce_core/juce_core.h>

class ParamController;

namespace AaxOptions
{
constexpr const char* section = "on_load";
/** Parameters with steps are described to the host as continuous, as early versions did. */
constexpr const char* forceOldStepMode = "AAX_stepped_force_old_behavior";
/** The description also carries the plug-in ID of early versions, for sessions saved with them. */
constexpr const char* useLegacyPluginId = "AAX_useLegacyPluginID";

/** The host's cache of plug-in descriptions (a file of the host, not ours). */
juce::File hostPluginCache();

/** Writes option key ("1" when on) through controller, which may be null. Setting the legacy
    plug-in ID either way also deletes the host's plug-in cache, so that the host describes the
    plug-in anew at its next start. */
void store (ParamController* controller, const char* key, bool on);
} // namespace AaxOptions
