// Instance names: unique across the process, numbered automatically or chosen by the user.
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

#include "framework/core/processor/InstanceRegistry.h"
#include "platform/reaper/ReaperFunctionTable.h"

void VelmoraLabsAudioProcessor::registerInstanceName (const juce::String& name, bool numbered)
{
    auto& registry = instanceRegistry();
    const juce::ScopedLock sl (registry.lock);

    const auto isTaken = [&] (const juce::String& candidate)
    {
        for (auto* other : registry.processors)
            if (other != this && other->instanceName == candidate)
                return true;
        return false;
    };

    if (numbered)
    {
        const auto base = name.isEmpty() ? productIdentity().name : name;
        for (int n = 1; n <= 999; ++n)
        {
            const auto candidate = base + " (" + juce::String (n) + ")";
            if (! isTaken (candidate))
            {
                instanceName = candidate;
                instanceNameIsAutomatic = name.isEmpty();
                return;
            }
        }
        return;
    }

    if (! isTaken (name))
    {
        instanceName = name;
        instanceNameIsAutomatic = false;
        return;
    }

    const auto last = name.getLastCharacter();
    if (name.isNotEmpty() && last >= '0' && last <= '9' && name.containsChar (' '))
        registerInstanceName (name.upToLastOccurrenceOf (" ", false, false), true);
}

void VelmoraLabsAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    if (instanceNameIsAutomatic && properties.name.isNotEmpty())
        registerInstanceName (properties.name, true);
}

void VelmoraLabsAudioProcessor::updateInstanceNameFromTrack()
{
    if (reaperExtensions == nullptr || ! instanceNameIsAutomatic)
        return;

    const auto& api = reaper::ReaperFunctionTable::get();
    juce::String text;

    if (api.GetTakeName != nullptr)
    {
        auto* take = static_cast<reaper::MediaItem_Take*> (reaperExtensions->getContext (reaper::contextTake));
        if (const char* takeName = api.GetTakeName (take))
            text = juce::String::fromUTF8 (takeName);
    }

    if (text.isEmpty() && api.GetSetMediaTrackInfo_String != nullptr)
    {
        char buffer[2048] = {};
        auto* track = static_cast<reaper::MediaTrack*> (reaperExtensions->getContext (reaper::contextTrack));
        if (api.GetSetMediaTrackInfo_String (track, "P_NAME", buffer, false))
        {
            buffer[sizeof (buffer) - 1] = 0;
            text = juce::String::fromUTF8 (buffer);
        }
    }

    if (text.isNotEmpty())
        registerInstanceName (productIdentity().name + " \"" + text + "\"", true);
}
