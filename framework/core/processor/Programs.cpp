// Programs are the preset slots.
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

// Counts every slot, factory and user, whether filled or not.
int VelmoraLabsAudioProcessor::getNumPrograms()
{
    return (int) paramController.params->slots.size();
}

int VelmoraLabsAudioProcessor::getCurrentProgram()
{
    return paramController.params->currentIndex;
}

// An index out of range, or an empty user slot, selects nothing. The dispatch and the host report
// still run, so a host that asked for such a slot hears back the unchanged values. Factory slots,
// below numFactory, are always selectable.
void VelmoraLabsAudioProcessor::setCurrentProgram (int index)
{
    bool selectable = false;
    {
        const juce::ScopedLock sl (paramController.mutex);
        paramController.refreshUserPresets(); // a slot another instance just filled is selectable
        const auto& manager = *paramController.params;
        selectable = index >= 0 && index < (int) manager.slots.size()
                     && (index < manager.numFactory || manager.slots[(size_t) index].filled);
    }

    if (selectable)
        paramController.selectPreset (index);

    tryDispatchIdle();
    reportParameterChangesToHost();
}

// The range check runs first; the refresh then lets a slot filled by another instance report its
// new name.
const juce::String VelmoraLabsAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return {};
    paramController.refreshUserPresets();
    return paramController.getPresetName (index);
}

void VelmoraLabsAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    if (index >= 0 && index < getNumPrograms())
        paramController.renamePreset (index, newName);
}
