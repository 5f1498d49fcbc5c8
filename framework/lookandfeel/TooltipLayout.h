#pragma once
// Tooltip texts are laid out as one word-wrapped attributed string with balanced line lengths.
#include <juce_gui_basics/juce_gui_basics.h>

/** The context menu's layout: Open Sans Regular 14 (not scaled), centred, at most 200 wide. */
juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

/** The overlay family's layout: Open Sans Regular 14 x scale, left-aligned, at most
    trunc(300.5 x scale) wide. */
juce::TextLayout layoutOverlayTooltipText (const juce::String& text, juce::Colour colour, float scale);

/** The shared form: the whole text in one font and colour. */
juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour, const juce::Font& font,
                                juce::Justification justification, float maximumWidth);
