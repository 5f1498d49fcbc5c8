#pragma once
// The dialogs' bold text buttons, toggles and labels: text only, with a light copy below it.
#include "framework/lookandfeel/ScalableLookAndFeel.h"

class LookAndFeelOverlayButton : public juce::ScalableLookAndFeel
{
public:
    LookAndFeelOverlayButton();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** The font of a text button's label. */
    virtual juce::Font getButtonFont();
};
