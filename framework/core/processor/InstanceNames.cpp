// Instance names: unique across the process, numbered automatically or chosen by the user.
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

#include "framework/core/processor/InstanceRegistry.h"
#include "framework/text/TextOfBytes.h"
#include "platform/reaper/ReaperFunctionTable.h"

#include <cstring>

// The registry lock is held for the whole choice, so two processors cannot take the same name at
// once; juce::CriticalSection is re-entrant, so the recursive call below takes it again on the
// same thread.
void VelmoraLabsAudioProcessor::registerInstanceName (const juce::String& name, bool numbered)
{
    auto& registry = instanceRegistry();
    const juce::ScopedLock sl (registry.lock);

    const auto isTaken = [&] (const juce::String& candidate)
    {
        // Only other processors count, so a processor may keep its own current name.
        for (auto* other : registry.processors)
            if (other != this && other->instanceName == candidate)
                return true;
        return false;
    };

    // A name from a state or the host may be of any length, and it is shown in the editor and
    // written into every state: it keeps what the name field of the editor's dialogs takes.
    if (numbered)
    {
        const auto base = name.isEmpty() ? productIdentity().name : name;
        // Tries " (1)" up to " (999)", cutting the base so the whole stays within
        // maxInstanceNameLength: with n = 12 the suffix " (12)" is 5 characters, so the base keeps
        // maxInstanceNameLength - 5.
        for (int n = 1; n <= 999; ++n)
        {
            const auto number = " (" + juce::String (n) + ")";
            const auto candidate = base.substring (0, maxInstanceNameLength - number.length()) + number;
            if (! isTaken (candidate))
            {
                instanceName = candidate;
                // The name stays automatic only when the product name was the base; a name built
                // from a given base, a track name included, counts as chosen.
                instanceNameIsAutomatic = name.isEmpty();
                return;
            }
        }
        // With all 999 numbers taken, the name stays as it was.
        return;
    }

    const auto chosen = name.substring (0, maxInstanceNameLength);
    if (! isTaken (chosen))
    {
        instanceName = chosen;
        instanceNameIsAutomatic = false;
        return;
    }

    // A taken name ending in a digit after a space, such as "Comp 2", is numbered again from the
    // text before its last space, giving "Comp (1)" or the first free number; any other taken name
    // is left unchanged.
    const auto last = chosen.getLastCharacter();
    if (chosen.isNotEmpty() && last >= '0' && last <= '9' && chosen.containsChar (' '))
        registerInstanceName (chosen.upToLastOccurrenceOf (" ", false, false), true);
}

void VelmoraLabsAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // Only an automatic name follows the host's track name.
    if (instanceNameIsAutomatic && properties.name.isNotEmpty())
        registerInstanceName (properties.name, true);
}

void VelmoraLabsAudioProcessor::updateInstanceNameFromTrack()
{
    if (reaperExtensions == nullptr || ! instanceNameIsAutomatic)
        return;

    const auto& api = reaper::ReaperFunctionTable::get();
    juce::String text;

    // The take's name wins; the track's name is read only when no take name came back.
    if (api.GetTakeName != nullptr)
    {
        auto* take = static_cast<reaper::MediaItem_Take*> (reaperExtensions->getContext (reaper::contextTake));
        if (const char* takeName = api.GetTakeName (take))
            text = textOfBytes (takeName, std::strlen (takeName));
    }

    if (text.isEmpty() && api.GetSetMediaTrackInfo_String != nullptr)
    {
        // The buffer starts zeroed and strnlen stops one byte short of its end, so the text stays
        // bounded even without a terminator.
        char buffer[2048] = {};
        auto* track = static_cast<reaper::MediaTrack*> (reaperExtensions->getContext (reaper::contextTrack));
        if (api.GetSetMediaTrackInfo_String (track, "P_NAME", buffer, false))
            text = textOfBytes (buffer, strnlen (buffer, sizeof (buffer) - 1));
    }

    if (text.isNotEmpty())
        registerInstanceName (productIdentity().name + " \"" + text + "\"", true);
}
