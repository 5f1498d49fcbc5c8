#include "framework/editor/overlays/DeleteUserPresetOverlay.h"

DeleteUserPresetOverlay::DeleteUserPresetOverlay (const juce::String& title)
    : ConfirmationOverlay (title, "Yes, Delete", "deleteUserPresetOverlay_delete", true)
{
    const auto size = sizeAt (1.0f);
    setSize (size.x, size.y);
}

DeleteUserPresetOverlay::~DeleteUserPresetOverlay() = default;

juce::Point<int> DeleteUserPresetOverlay::sizeAt (float s) const
{
    return { (int) (320.5f * s), (int) (110.5f * s) };
}

void DeleteUserPresetOverlay::layoutButtons() { layoutWideConfirm(); }

ShownText DeleteUserPresetOverlay::getMessage() const
{
    // Cut as every name on screen is: the question stays in the dialog.
    return "You are about to delete \"" + shownName (presetName, longestShownName) + "\", are you sure?";
}

// The window-wide content width would run past this narrower dialog's edge.
int DeleteUserPresetOverlay::messageWidth() const { return getWidth() - 2 * corner; }
