/*
 * Declares the narrower confirmation for overwriting the default preset. It overrides the base's
 * size, button layout, message and message width, and takes change messages without acting on
 * them.
 */
#pragma once
#include "framework/editor/overlays/ConfirmationOverlay.h"

/** Confirms storing the current values as the default preset: sends
    "overwriteDefaultPresetOverlay_overwrite". */
class OverwriteDefaultPresetOverlay : public ConfirmationOverlay,
                                      public juce::ChangeListener
{
public:
    explicit OverwriteDefaultPresetOverlay (const juce::String& title);
    ~OverwriteDefaultPresetOverlay() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

protected:
    juce::Point<int> sizeAt (float s) const override;
    void layoutButtons() override;
    ShownText getMessage() const override;
    int messageWidth() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverwriteDefaultPresetOverlay)
};
