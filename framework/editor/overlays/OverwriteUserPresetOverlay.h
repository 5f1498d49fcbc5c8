#pragma once
#include "framework/editor/overlays/AddUserPresetOverlay.h"

/**
    Overwrites the current user preset and may rename it. It opens with the preset's name and an
    enabled button; besides the names AddUserPresetOverlay accepts, it accepts the preset's own
    name exactly as it is (the same name in other letter case is taken). It sends
    "overwriteUserPresetOverlay_add"; the editor renames the preset when presetName differs and
    saves it.
*/
class OverwriteUserPresetOverlay : public AddUserPresetOverlay
{
public:
    OverwriteUserPresetOverlay (const juce::String& title, ParamController* controller);
    ~OverwriteUserPresetOverlay() override;

    /** The slot the user is asked about and its preset's text in the settings file when the dialog
        opened; the editor sets them and overwrites only while the file still holds that preset.
        -1: the current slot, unchecked. */
    juce::int32 presetIndex = -1;
    juce::String presetText;

protected:
    bool isNameAccepted (const juce::String& text) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverwriteUserPresetOverlay)
};
