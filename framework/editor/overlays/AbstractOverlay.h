#pragma once
#include "framework/lookandfeel/LookAndFeelBigLabel.h"
#include "framework/lookandfeel/LookAndFeelOverlay.h"
#include "framework/lookandfeel/LookAndFeelOverlayButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The base of every in-editor dialog and banner.

    An overlay owns the look-and-feels its children use and carries its own interface scale. It
    talks back to whoever shows it through two JUCE broadcasts only:
    - a change message asks the owner to close it: the owner removes and deletes the overlay (or
      the window that holds it);
    - an action message says what the user chose, as the overlay's name, an underscore and the
      action ("addUserPresetOverlay_add"); the owner compares the whole string.
    An overlay that confirms something sends its action message first and its change message
    second. Both arrive later on the message thread in that order, so the owner handles the
    action while the overlay still exists.

    Subclasses declare their children after these members, so the children go first and never
    outlive the look-and-feel they use. The overlay never writes the look-and-feels' scale itself:
    a subclass writes it where it lays out. The owner calls setScale right after construction and
    whenever its own scale changes.
*/
class AbstractOverlay : public juce::Component,
                        public juce::Button::Listener,
                        public juce::ChangeBroadcaster,
                        public juce::ActionBroadcaster
{
public:
    AbstractOverlay();
    ~AbstractOverlay() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override {}
    void resized() override {}

    void buttonClicked (juce::Button*) override {}

    /** Stores a scale that differs from the current one (a NaN counts as different), then lays
        out and repaints; the same scale does nothing. */
    virtual void setScale (float newScale);

    /** Text with a light highlight one pixel below it: white at alpha 0x7f, then the text in
        colour (useColour) or in black at alpha 0x55. Too long a text ends in an ellipsis. */
    virtual void drawTextWithShadow (juce::Graphics&, const juce::String& text, int x, int y, int width, int height,
                                     bool bold, juce::Justification, bool useColour, juce::Colour colour,
                                     float fontHeight);

    /** Left-justified text wrapped at maxLineWidth, first baseline at baselineY, regular 14 x
        scale, over a white highlight one pixel lower. */
    virtual void drawMultiLineTextWithShadow (juce::Graphics&, const juce::String& text, int startX, int baselineY,
                                              int maxLineWidth, juce::Colour colour);

    LookAndFeelOverlay lfOverlay;
    LookAndFeelOverlayButton lfButton;
    LookAndFeelBigLabel lfBigLabel;
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbstractOverlay)
};
