/*
 * Implements the confirmation for reverting the default preset to its factory setting, with its
 * size and wide confirm button.
 */
#include "framework/editor/overlays/RevertDefaultPresetOverlay.h"

RevertDefaultPresetOverlay::RevertDefaultPresetOverlay (const juce::String& title)
    : ConfirmationOverlay (title, "Yes, Delete", "revertDefaultPresetOverlay_revert", true)
{
    // The first layout uses the same sizeAt as later scales, 360 x 140 at scale 1.
    const auto size = sizeAt (1.0f);
    setSize (size.x, size.y);
}

RevertDefaultPresetOverlay::~RevertDefaultPresetOverlay() = default;

juce::Point<int> RevertDefaultPresetOverlay::sizeAt (float s) const
{
    return { (int) (360.5f * s), (int) (140.5f * s) };
}

void RevertDefaultPresetOverlay::layoutButtons() { layoutWideConfirm(); }

ShownText RevertDefaultPresetOverlay::getMessage() const
{
    return "You are about to revert your default preset back to the factory setting, are you sure?";
}
