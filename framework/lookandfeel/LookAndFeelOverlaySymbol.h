#pragma once
// Buttons whose text is one or more FontAwesome glyphs.
#include "framework/lookandfeel/LookAndFeelOverlay.h"

class LookAndFeelOverlaySymbol : public LookAndFeelOverlay
{
public:
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
};
