/*
 * Tells that every preset slot is taken, with a single "Ok" and no action message, so pressing it
 * only asks to close.
 */
#include "framework/editor/overlays/CannotCreatePresetOverlay.h"

CannotCreatePresetOverlay::CannotCreatePresetOverlay (const juce::String& title)
    : ConfirmationOverlay (title, "Ok", {}, false)
{
    // Sized at scale 1 here; ConfirmationOverlay's setScale later resizes it through sizeAt.
    const auto size = sizeAt (1.0f);
    setSize (size.x, size.y);
}

CannotCreatePresetOverlay::~CannotCreatePresetOverlay() = default;

juce::Point<int> CannotCreatePresetOverlay::sizeAt (float s) const
{
    return { (int) (320.5f * s), (int) (110.5f * s) };
}

void CannotCreatePresetOverlay::layoutButtons()
{
    const auto s = scale;
    const int w = (int) (80.5f * s), h = (int) (22.5f * s);
    // The button sits corner pixels in from the right and bottom edges, 80 by 22 at scale 1.
    confirmButton.setBounds (getWidth() - corner - w, getHeight() - corner - h, w, h);
}

ShownText CannotCreatePresetOverlay::getMessage() const
{
    return "All available preset slots are already in use. You'll have to delete at least one preset before "
           "creating a new one.";
}
