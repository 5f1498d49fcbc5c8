#pragma once
#include "framework/editor/overlays/ConfirmationOverlay.h"

/** Confirms returning the default preset to its factory setting: sends
    "revertDefaultPresetOverlay_revert". */
class RevertDefaultPresetOverlay : public ConfirmationOverlay
{
public:
    explicit RevertDefaultPresetOverlay (const juce::String& title);
    ~RevertDefaultPresetOverlay() override;

protected:
    juce::Point<int> sizeAt (float s) const override;
    void layoutButtons() override;
    ShownText getMessage() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RevertDefaultPresetOverlay)
};
