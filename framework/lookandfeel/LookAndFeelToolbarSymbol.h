#pragma once
// Toolbar buttons whose labels are FontAwesome glyphs.
#include "framework/lookandfeel/LookAndFeelToolbar.h"

class LookAndFeelToolbarSymbol : public LookAndFeelToolbar
{
public:
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    /** Pressed only while the mouse holds it down; the toggle state does not press the box. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;

    /** The glyph height of a toggle labelled text: 10 s for the arrows and the heart, 13 s for
        U+F27E, 12.4 s for anything else. */
    float getToggleGlyphHeight (const juce::String& text) const;
};
