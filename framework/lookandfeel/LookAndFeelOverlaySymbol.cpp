/*
 * Draws buttons whose text is FontAwesome glyphs. Text buttons put a white copy under the glyph
 * and drop both passes by a pixel while pressed. Toggle buttons draw the glyph alone and fade the
 * whole group to half opacity when disabled. Both take the glyph colour from the button's on or
 * off text colour, chosen by its toggle state.
 */
#include "framework/lookandfeel/LookAndFeelOverlaySymbol.h"

#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LookAndFeelPainting.h"

using namespace lookAndFeelPainting;

namespace
{
juce::Colour glyphColour (juce::Button& button)
{
    return button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
        .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
}

// The arrows are drawn a little smaller than the other glyphs.
bool isArrowGlyph (const juce::String& text)
{
    if (text.length() != 1)
        return false;
    const auto c = text[0];
    // Only single-character text can count as an arrow; a match is drawn at 10 instead of 11 times
    // scale.
    return c == 0xf060 || c == 0xf061 || c == 0xf062 || c == 0xf063 || c == 0xf0d8;
}
} // namespace

void LookAndFeelOverlaySymbol::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isDown)
{
    g.setFont (getFontAwesomeFont (11.0f * scale));
    const auto width = button.getWidth(), height = button.getHeight();
    const auto yIndent = buttonTextIndent (height);
    // d moves both passes down one pixel while the button is held, so the glyph appears pressed;
    // the white pass always stays one pixel under the coloured one.
    const auto d = isDown ? 1 : 0;

    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (button.getButtonText(), 1, yIndent + d, width - 2, height - 2 * yIndent, juce::Justification::centred, 2);
    g.setColour (glyphColour (button));
    g.drawFittedText (button.getButtonText(), 1, yIndent + d - 1, width - 2, height - 2 * yIndent, juce::Justification::centred, 2);
}

void LookAndFeelOverlaySymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // The transparency layer closes when opacity goes out of scope at the end of the method, after
    // the glyph is drawn.
    const ScopedOpacity opacity (g, button.isEnabled() ? 1.0f : 0.5f);
    g.setFont (getFontAwesomeFont ((isArrowGlyph (button.getButtonText()) ? 10.0f : 11.0f) * scale));
    const auto height = button.getHeight();
    const auto yIndent = buttonTextIndent (height);
    g.setColour (glyphColour (button));
    g.drawFittedText (button.getButtonText(), 1, yIndent, button.getWidth() - 2, height - 2 * yIndent,
                      juce::Justification::centred, 2);
}
