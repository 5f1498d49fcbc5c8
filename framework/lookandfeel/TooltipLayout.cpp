/*
 * Builds tooltip layouts. Both fixed forms pass a font, a justification and a width limit to
 * layoutTooltip. That function wraps the whole text by word and balances its line lengths within
 * the width.
 */
#include "framework/lookandfeel/TooltipLayout.h"

#include "framework/lookandfeel/FontCollection.h"

juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour, const juce::Font& font,
                                juce::Justification justification, float maximumWidth)
{
    juce::AttributedString s;
    s.setJustification (justification);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, font, colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, maximumWidth);
    return layout;
}

juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    return layoutTooltip (text, colour, getRegularFont (14.0f), juce::Justification::centred, 200.0f);
}

juce::TextLayout layoutOverlayTooltipText (const juce::String& text, juce::Colour colour, float scale)
{
    // The cast truncates the width, so at scale 1.5, 300.5 x 1.5 = 450.75 gives 450.
    return layoutTooltip (text, colour, getRegularFont (scale * 14.0f), juce::Justification::left,
                          (float) (int) (scale * 300.5f));
}
