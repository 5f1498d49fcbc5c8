/*
 * Implements the confirmation for overwriting the default preset. It is narrower than the base
 * dialog, so it supplies its own size, button row and message width. At scale 1 that is 330 x 140,
 * with the message wrapped to 302 instead of 392.
 */
#include "framework/editor/overlays/OverwriteDefaultPresetOverlay.h"

OverwriteDefaultPresetOverlay::OverwriteDefaultPresetOverlay (const juce::String& title)
    : ConfirmationOverlay (title, "Yes, overwrite", "overwriteDefaultPresetOverlay_overwrite", true)
{
    // Built wider; setScale gives it its own width.
    setSize (360, 140);
}

OverwriteDefaultPresetOverlay::~OverwriteDefaultPresetOverlay() = default;

juce::Point<int> OverwriteDefaultPresetOverlay::sizeAt (float s) const
{
    // At scale 2: trunc(661) x trunc(281) = 661 x 281.
    return { (int) (330.5f * s), (int) (140.5f * s) };
}

void OverwriteDefaultPresetOverlay::layoutButtons()
{
    const auto s = scale;
    // At scale 1: confirmX = 330-14-120 = 196, y = 140-13-25 = 102, cancel at x 196-2-80 = 114.
    const int confirmX = getWidth() - corner - (int) (120.5f * s);
    const int y = getHeight() - (int) (13.5f * s) - (int) (25.5f * s);
    confirmButton.setBounds (confirmX, y, (int) (120.5f * s), (int) (26.5f * s));
    cancelButton->setBounds (confirmX - (int) (2.5f * s) - (int) (80.5f * s), y, (int) (80.5f * s), (int) (26.5f * s));
}

ShownText OverwriteDefaultPresetOverlay::getMessage() const
{
    return "You are about to overwrite the default preset. Are you sure?\n"
           "(the default present can be reset to factory any time).";
}

// The window-wide content width would run past this narrower dialog's edge.
int OverwriteDefaultPresetOverlay::messageWidth() const { return getWidth() - 2 * corner; }
