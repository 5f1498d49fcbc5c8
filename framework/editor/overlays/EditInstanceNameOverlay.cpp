/*
 * Checks a new instance name against every registered processor and renames the instance on
 * confirmation. The field's starting text and the check both read the registry under its lock.
 */
#include "framework/editor/overlays/EditInstanceNameOverlay.h"

#include "framework/core/processor/InstanceRegistry.h"
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

static_assert (NameEntryOverlay::maxNameLength == VelmoraLabsAudioProcessor::maxInstanceNameLength,
               "the field takes the names an instance may have");

EditInstanceNameOverlay::EditInstanceNameOverlay (const juce::String& title, VelmoraLabsAudioProcessor* processorToUse)
    : NameEntryOverlay (title, {}, "Rename this specific plugin instance.", "Instance name:", "Rename Instance"),
      processor (processorToUse)
{
    if (processor != nullptr)
    {
        const juce::ScopedLock sl (instanceRegistry().lock);
        startWith (processor->instanceName, juce::sendNotification);
    }
    addChildren();
    setSize ((int) (360.5f * scale), (int) (140.5f * scale));
    // The starting text is the instance's own registered name, so the check refuses it and the
    // button starts disabled.
    updateConfirmButton();
}

EditInstanceNameOverlay::~EditInstanceNameOverlay() = default;

bool EditInstanceNameOverlay::isNameAccepted (const juce::String& text) const
{
    // The name is registered trimmed, so the check must see it trimmed too.
    const auto name = text.trim();
    if (name.isEmpty() || processor == nullptr)
        return false;

    auto& registry = instanceRegistry();
    const juce::ScopedLock sl (registry.lock);
    // The compare is exact and includes this instance, so the unchanged name, or any name already
    // held, is refused.
    for (auto* instance : registry.processors)
        if (instance->instanceName == name)
            return false;
    return true;
}

void EditInstanceNameOverlay::confirm()
{
    if (processor != nullptr)
        processor->registerInstanceName (nameEditor.getText().trim(), false);
    sendChangeMessage();
}
