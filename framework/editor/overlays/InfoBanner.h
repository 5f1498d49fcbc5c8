#pragma once
#include "framework/editor/overlays/AbstractOverlay.h"
#include "framework/lookandfeel/LookAndFeelOverlaySymbol.h"
#include "framework/text/ShownText.h"

/**
    A notice laid over the editor's toolbar, on one line, or on two in a smaller font when one
    cannot hold it whole (a path and why it was moved aside, at the narrowest editor): a tinted bar with a message and a close
    cross at its right end. A click on the bar sends the banner's action message, when it has
    one, and the banner stays; without one the click closes it. With a duration the banner
    closes by itself once, after that many milliseconds. Closing is a change message: the editor
    removes and deletes the banner.
*/
class InfoBanner : public AbstractOverlay,
                   public juce::Timer
{
public:
    /** durationMs 0: no time-out. */
    InfoBanner (juce::Colour colour, const ShownText& text, const juce::String& actionMessage, int durationMs);
    ~InfoBanner() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void setScale (float newScale) override;

    /** Stops the time-out and asks the owner to close the banner. */
    void timerCallback() override;

    /** The text as the banner lays it out at its width and scale: one line, or two broken after
        a space or a slash. */
    juce::StringArray lines() const;
    /** Whether lines() shows the whole text: each line no wider than the room for it. */
    bool showsWhole() const;

    /** The fill: the base colour two thirds of the way to white, its alpha kept. */
    static juce::Colour barColour (juce::Colour base);

    LookAndFeelOverlaySymbol closeButtonLookAndFeel;
    juce::ToggleButton closeButton;
    const juce::Colour colour;
    const juce::String actionMessage;
    /** What the banner shows: a name in it escaped (ShownText.h), so it stays one line. */
    const juce::String text;

private:
    int textWidth() const;
    float fontHeight (int numLines) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoBanner)
};
