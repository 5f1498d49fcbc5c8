#pragma once
#include "framework/editor/overlays/WindowOverlay.h"
#include "framework/text/ShownText.h"

/**
    The shared form of the dialogs that guard a preset command: a message, and in the bottom
    right corner a confirm button beside "Cancel", or a single confirm button. Every button
    closes the dialog; the confirm button first sends the dialog's action message, when it has
    one, and the editor carries the command out.

    A subclass gives its size and button layout at a scale, the message and where it starts.
*/
class ConfirmationOverlay : public WindowOverlay
{
public:
    ~ConfirmationOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    /** As WindowOverlay's, then the dialog's size at the scale, keeping its position. */
    void setScale (float newScale) override;

    juce::TextButton confirmButton;
    /** Absent from a dialog with a single button. */
    std::unique_ptr<juce::TextButton> cancelButton;
    /** Sent by the confirm button before the close request; empty: none. */
    const juce::String actionMessage;

protected:
    /** Builds the buttons; the subclass then sizes itself (initialSize). */
    ConfirmationOverlay (const juce::String& title, const juce::String& confirmText, const juce::String& action,
                         bool withCancel);

    virtual juce::Point<int> sizeAt (float s) const = 0;
    /** Places confirmButton and cancelButton for the current size, scale and corner. */
    virtual void layoutButtons() = 0;
    /** What the dialog asks: a name in it (a preset's) escaped, so it cannot break the lines. */
    virtual ShownText getMessage() const = 0;
    virtual int messageBaseline() const { return (int) (30.5f * scale); }
    virtual int messageWidth() const { return getWidth() - (int) (30.5f * scale); }
    /** Whether the buttons' look-and-feel follows the scale. */
    virtual bool buttonsFollowScale() const { return true; }

    /** The buttons of the revert and delete dialogs; the confirm button reaches 5 pixels (at
        scale 1) into the right margin. */
    void layoutWideConfirm();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmationOverlay)
};
