/*
 * Implements the overwrite dialog on top of the add-preset dialog. It opens on the current
 * preset's name and also accepts that exact name.
 */
#include "framework/editor/overlays/OverwriteUserPresetOverlay.h"

#include "framework/core/presets/ParamController.h"

OverwriteUserPresetOverlay::OverwriteUserPresetOverlay (const juce::String& title, ParamController* controllerToUse)
    : AddUserPresetOverlay (title, controllerToUse, "You are about to overwrite the user preset.", "Overwrite preset",
                            "overwriteUserPresetOverlay_")
{
    // Without a notification, textChanged never runs, so the button is enabled by hand. presetName
    // records the name as the field shows it.
    startWith (currentPresetName(), juce::dontSendNotification);
    presetName = nameEditor.getText();
    confirmButton.setEnabled (true);
}

OverwriteUserPresetOverlay::~OverwriteUserPresetOverlay() = default;

bool OverwriteUserPresetOverlay::isNameAccepted (const juce::String& text) const
{
    const auto name = text.trim();
    if (name.isEmpty() || controller == nullptr)
        return false;
    // The comparison is exact after trimming, so other names already taken stay refused.
    return ! controller->presetNameExists (name) || name == currentPresetName();
}
