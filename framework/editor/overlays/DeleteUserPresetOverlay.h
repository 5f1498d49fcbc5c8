#pragma once
#include "framework/editor/overlays/ConfirmationOverlay.h"

/** Confirms deleting the current user preset, named in the message: sends
    "deleteUserPresetOverlay_delete". The editor deletes the preset it asked about. Its message
    starts at a fixed baseline and its buttons keep the scale-1 look at every scale. */
class DeleteUserPresetOverlay : public ConfirmationOverlay
{
public:
    explicit DeleteUserPresetOverlay (const juce::String& title);
    ~DeleteUserPresetOverlay() override;

    /** The most characters the name takes in the message: the question after it stays in the
        dialog (shownName). */
    static constexpr int longestShownName = 40;
    /** The name shown; the editor sets it from the current preset before showing the dialog. */
    juce::String presetName;
    /** The slot the user is asked about; the editor sets it with presetName and deletes this
        one. -1: the slot current when the confirmation arrives. */
    juce::int32 presetIndex = -1;
    /** The preset's text in the settings file when the dialog opened (set with presetIndex): the
        deletion goes ahead only while the file still holds it. */
    juce::String presetText;

protected:
    juce::Point<int> sizeAt (float s) const override;
    void layoutButtons() override;
    ShownText getMessage() const override;
    int messageBaseline() const override { return 30; }
    int messageWidth() const override;
    bool buttonsFollowScale() const override { return false; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeleteUserPresetOverlay)
};
