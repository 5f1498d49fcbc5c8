// Programs are the preset slots.
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

int VelmoraLabsAudioProcessor::getNumPrograms()
{
    return (int) paramController.params->slots.size();
}

int VelmoraLabsAudioProcessor::getCurrentProgram()
{
    return paramController.params->currentIndex;
}

void VelmoraLabsAudioProcessor::setCurrentProgram (int index)
{
    bool selectable = false;
    {
        const juce::ScopedLock sl (paramController.mutex);
        const auto& manager = *paramController.params;
        selectable = index >= 0 && index < (int) manager.slots.size()
                     && (index < manager.numFactory || manager.slots[(size_t) index].filled);
    }

    if (selectable)
        paramController.selectPreset (index);

    tryDispatchIdle();
}

const juce::String VelmoraLabsAudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return {};
    return paramController.getPresetName (index);
}

void VelmoraLabsAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    if (index >= 0 && index < getNumPrograms())
        paramController.renamePreset (index, newName);
}
