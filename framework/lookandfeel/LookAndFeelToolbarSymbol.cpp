/*
 * Paints toolbar buttons labelled with FontAwesome glyphs. Text buttons draw their glyph in an
 * inset area that moves down while held. Toggles first draw the shared toolbar box, then their
 * glyph at a height chosen by character and coloured by toggle state.
 */
#include "framework/lookandfeel/LookAndFeelToolbarSymbol.h"

#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LookAndFeelPainting.h"

using namespace lookAndFeelPainting;

void LookAndFeelToolbarSymbol::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
{
    const auto s = scale;
    const auto width = button.getWidth(), height = button.getHeight();
    // The glyph is 18 x scale high but never more than half the button's height: at scale 2 on a
    // 30-pixel button it is min(36, 15) = 15.
    g.setFont (getFontAwesomeFont (juce::jmin (s * 18.0f, (float) height * 0.5f)));

    // While held, only the area's top moves down by 1.5 scaled pixels, so the glyph sinks by that
    // much.
    const auto d = isDown ? scaled (1.5f, s) : 0;
    const auto p = scaled (1.5f, s);
    const juce::Rectangle<int> area (p, p + d, width - scaled (2.5f, s), height - scaled (0.5f, s));
    drawSymbolButtonGlyph (g, button, area, isHighlighted, isDown);
}

float LookAndFeelToolbarSymbol::getToggleGlyphHeight (const juce::String& text) const
{
    // Only a one-character label can get a height other than the default.
    if (text.length() == 1)
    {
        const auto c = text[0];
        if (c == 0xf063 || c == 0xf062 || c == 0xf060 || c == 0xf061 || c == 0xf0d8 || c == 0xf004)
            return scale * 10.0f;
        if (c == 0xf27e)
            return scale * 13.0f;
    }
    return scale * 12.4f;
}

void LookAndFeelToolbarSymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isDown)
{
    drawToolbarButtonBox (*this, g, isDown, button.isEnabled(), button.findColour (juce::TextButton::buttonColourId),
                          (float) button.getWidth(), (float) button.getHeight());
    g.setFont (getFontAwesomeFont (getToggleGlyphHeight (button.getButtonText())));
    // A disabled toggle draws its glyph at half the alpha of its on or off text colour.
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    drawTwoPassText (g, button.getButtonText(), button.getWidth(), button.getHeight(), juce::Colour (0x99000000), colour);
}
