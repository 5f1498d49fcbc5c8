/*
 * Holds the new-preset dialog's rules: the name is checked against the controller's slots, and
 * confirming stores the trimmed name before sending the add action and then the close request, so
 * the owner reads presetName while the dialog still exists.
 */
#include "framework/editor/overlays/AddUserPresetOverlay.h"

#include "framework/core/presets/ParamController.h"

// The public form supplies the default message, button text and action prefix; a subclass passes
// its own through the protected constructor.
AddUserPresetOverlay::AddUserPresetOverlay (const juce::String& title, ParamController* controllerToUse)
    : AddUserPresetOverlay (title, controllerToUse, "You are about to create a new global user preset.",
                            "Create preset", "addUserPresetOverlay_")
{
}

AddUserPresetOverlay::AddUserPresetOverlay (const juce::String& title, ParamController* controllerToUse,
                                            const juce::String& messageText, const juce::String& confirmText,
                                            const juce::String& prefix)
    : NameEntryOverlay (title, "presetNameEditor", messageText, "New preset name:", confirmText),
      actionPrefix (prefix), controller (controllerToUse)
{
    addChildren();
    setSize ((int) (360.5f * scale), (int) (140.5f * scale));
}

AddUserPresetOverlay::~AddUserPresetOverlay() = default;

bool AddUserPresetOverlay::isNameAccepted (const juce::String& text) const
{
    const auto name = text.trim();
    // A null controller leaves no slot list to check against, so every name fails.
    return name.isNotEmpty() && controller != nullptr && ! controller->presetNameExists (name);
}

void AddUserPresetOverlay::confirm()
{
    // Trimmed as the check trimmed it, so the stored name is exactly the one that passed.
    presetName = nameEditor.getText().trim();
    sendActionMessage (actionPrefix + "add");
    sendChangeMessage();
}

juce::String AddUserPresetOverlay::currentPresetName() const
{
    // An empty name stands in when there is no controller to ask.
    return controller != nullptr ? controller->getCurrentSlotName() : juce::String();
}
