/*
 * Paints symbol buttons and labels with FontAwesome glyphs and leaves every other widget to its
 * base class. drawButtonText computes an inset glyph area and hands the drawing to
 * drawSymbolButtonGlyph. drawToggleButton paints a pill in its on or off colour with a shadowed
 * glyph. drawLabel draws the label's text as a glyph sized to its height.
 */
#include "framework/lookandfeel/LookAndFeelCustomSymbol.h"

#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LookAndFeelPainting.h"

using namespace lookAndFeelPainting;

void LookAndFeelCustomSymbol::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
{
    const auto s = scale;
    const auto width = button.getWidth(), height = button.getHeight();
    // The glyph is 17 scaled or height / 2.4, whichever is smaller. A 30-pixel button gets 12.5.
    g.setFont (getFontAwesomeFont (juce::jmin (s * 17.0f, (float) height / 2.4f)));

    const auto d = isDown ? scaled (1.5f, s) : 0;
    const juce::Rectangle<int> area (scaled (2.5f, s), scaled (1.5f, s) + d, width - scaled (4.5f, s), height - scaled (4.5f, s));
    drawSymbolButtonGlyph (g, button, area, isHighlighted, isDown);
}

void LookAndFeelCustomSymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown)
{
    auto on = button.findColour (juce::TextButton::buttonOnColourId);
    auto off = button.findColour (juce::TextButton::buttonColourId);
    // Pressing takes precedence over hover, and disabled buttons then fall to 20 % alpha.
    if (isDown)
        on = on.darker (0.2f), off = off.darker (0.2f);
    else if (isHighlighted)
        on = on.brighter (0.2f), off = off.brighter (0.2f);
    const auto enabled = button.isEnabled();
    if (! enabled)
        on = on.withMultipliedAlpha (0.2f), off = off.withMultipliedAlpha (0.2f);

    // A fully transparent on colour marks a bare glyph: no outer shadow, a larger glyph.
    const auto bare = button.findColour (juce::TextButton::buttonOnColourId).getAlpha() == 0;
    const auto width = (float) button.getWidth(), height = (float) button.getHeight();
    // A corner radius of half the integer height turns the button into a pill.
    const auto r = (float) (button.getHeight() / 2);
    const auto face = button.getToggleState() ? on : off;

    // Three layers: a dark shadow, a face brightened by 0.1 inset one pixel, and the plain face
    // inset two pixels.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (bare ? 0 : 0x4c)));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, r);
    g.setColour (face.brighter (0.1f));
    g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, width - 2.0f), juce::jmax (0.0f, height - 2.0f), r);
    g.setColour (face);
    g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, width - 4.0f), juce::jmax (0.0f, height - 4.0f), r);

    // Bare glyphs get height / 1.6; glyphs on a face get half the height.
    g.setFont (getFontAwesomeFont (bare ? height / 1.6f : height * 0.5f));
    const auto t = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    const auto contrast = t.contrasting (1.0f);
    const auto brightest = juce::jmax (contrast.getFloatRed(), contrast.getFloatGreen(), contrast.getFloatBlue());
    // The shadow uses the text's contrasting colour, at 50 % alpha when that colour is bright and
    // 20 % otherwise, times 0.2 when disabled.
    const auto shadow = contrast.withMultipliedAlpha (brightest > 0.5f ? 0.5f : 0.2f).withMultipliedAlpha (enabled ? 1.0f : 0.2f);
    const auto w = button.getWidth() - 2, h = button.getHeight();
    g.setColour (shadow);
    g.drawFittedText (button.getButtonText(), 1, 1, w, h, juce::Justification::centred, 2);
    g.setColour (t.withMultipliedAlpha (enabled ? 1.0f : 0.3f));
    g.drawFittedText (button.getButtonText(), 1, 0, w, h, juce::Justification::centred, 2);
}

void LookAndFeelCustomSymbol::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto a = label.isEnabled() ? 1.0f : 0.3f;
    // The glyph fills the label's height minus 4 scaled. The left border is mirrored on the right.
    g.setFont (getFontAwesomeFont ((float) label.getHeight() - 4.0f * scale));
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (a));
    const auto left = label.getBorderSize().getLeft();
    g.drawText (label.getText(), left, 0, label.getWidth() - 2 * left, label.getHeight() - scaled (2.5f, scale),
                label.getJustificationType(), true);
}

juce::Font LookAndFeelCustomSymbol::getLabelFont (juce::Label&)
{
    // A fixed 14, not multiplied by the scale.
    return getFontAwesomeFont (14.0f);
}
