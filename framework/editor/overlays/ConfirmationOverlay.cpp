/*
 * Builds the buttons shared by the preset dialogs, paints the window with the subclass's message,
 * and turns a click into the optional action message followed by the close request. Subclasses
 * supply size, message and button placement through the virtual hooks.
 */
#include "framework/editor/overlays/ConfirmationOverlay.h"

ConfirmationOverlay::ConfirmationOverlay (const juce::String& titleToUse, const juce::String& confirmText,
                                          const juce::String& action, bool withCancel)
    : WindowOverlay (titleToUse), confirmButton (confirmText),
      cancelButton (withCancel ? std::make_unique<juce::TextButton> ("Cancel") : nullptr), actionMessage (action)
{
    // A dialog without cancel puts a null in this list, which the loop skips.
    for (auto* button : { &confirmButton, cancelButton.get() })
    {
        if (button == nullptr)
            continue;
        button->addListener (this);
        button->setLookAndFeel (&lfOverlay);
        addAndMakeVisible (button);
    }
}

ConfirmationOverlay::~ConfirmationOverlay()
{
    confirmButton.setLookAndFeel (nullptr);
    if (cancelButton != nullptr)
        cancelButton->setLookAndFeel (nullptr);
}

void ConfirmationOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    // Runs even when the base returned early on an unchanged scale.
    const auto size = sizeAt (scale);
    setSize (size.x, size.y);
}

void ConfirmationOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);
    drawMultiLineTextWithShadow (g, getMessage().text(), corner, messageBaseline(), messageWidth(), juce::Colours::black);
}

void ConfirmationOverlay::resized()
{
    WindowOverlay::resized();
    layoutButtons();
    // Written after layout; a subclass answering false leaves its buttons at the look-and-feel's
    // own scale.
    if (buttonsFollowScale())
        lfOverlay.scale = scale;
}

void ConfirmationOverlay::buttonClicked (juce::Button* button)
{
    if (button == &confirmButton)
    {
        if (actionMessage.isNotEmpty())
            sendActionMessage (actionMessage);
        sendChangeMessage();
    }
    else if (button != nullptr && button == cancelButton.get())
    {
        sendChangeMessage();
    }
}

void ConfirmationOverlay::layoutWideConfirm()
{
    const auto s = scale;
    const int w = getWidth(), h = getHeight();
    // At scale 1 in a 320-wide dialog, confirm starts at 320 - corner - 105 and is 110 wide,
    // ending 5 past the margin; cancel is 80 wide, 2 pixels to its left.
    const int y = h - corner - (int) (23.5f * s);
    const int confirmX = w - corner - (int) (105.5f * s);
    confirmButton.setBounds (confirmX, y, (int) (110.5f * s), (int) (26.5f * s));
    if (cancelButton != nullptr)
        cancelButton->setBounds (confirmX - (int) (2.5f * s) - (int) (80.5f * s), y, (int) (80.5f * s),
                                 (int) (26.5f * s));
}
