#pragma once
#include "framework/editor/overlays/NameEntryOverlay.h"

class ParamController;

/**
    Asks for the name of a new user preset. It accepts a name, trimmed of white space, that is
    not empty and that no preset slot bears in any letter case, factory slots included. On
    confirmation presetName holds that trimmed name and the dialog sends
    "addUserPresetOverlay_add" and then its close request; the editor stores the preset.
*/
class AddUserPresetOverlay : public NameEntryOverlay
{
public:
    AddUserPresetOverlay (const juce::String& title, ParamController* controller);
    ~AddUserPresetOverlay() override;

    /** The confirmed name; empty until then. */
    juce::String presetName;
    const juce::String actionPrefix;

protected:
    AddUserPresetOverlay (const juce::String& title, ParamController* controller, const juce::String& messageText,
                          const juce::String& confirmText, const juce::String& prefix);

    bool isNameAccepted (const juce::String& text) const override;
    void confirm() override;
    /** The name of the controller's current slot, read under its lock. */
    juce::String currentPresetName() const;

    ParamController* const controller;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AddUserPresetOverlay)
};
