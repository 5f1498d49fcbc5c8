/*
 * Paints the dialog overlay's text buttons, toggles and labels as bold text with no button body.
 * Each string is drawn twice: first in white one pixel lower, then in its own colour on top, so a
 * light edge shows under the text. The constructor applies the overlay button colour table before
 * anything is painted. Font sizes are constants times the inherited scale, and labels go through
 * the shared drawBoldLabel helper.
 */
#include "framework/lookandfeel/LookAndFeelOverlayButton.h"

#include "framework/lookandfeel/ColourTables.h"
#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LookAndFeelPainting.h"

using namespace lookAndFeelPainting;

LookAndFeelOverlayButton::LookAndFeelOverlayButton()
{
    colourTables::apply (*this, colourTables::overlayButton());
}

void LookAndFeelOverlayButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getBoldFont (14.0f * scale));
    const auto width = button.getWidth(), height = button.getHeight();
    // The text band is inset by min(4, 0.3 x height): a 30-pixel button gives min(4, 9) = 4, so
    // the band is 22 pixels tall and starts at y 4.
    const auto yIndent = buttonTextIndent (height);
    // The white pass is drawn first and one pixel lower, so the dark pass covers it except along
    // the bottom edge.
    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (button.getButtonText(), 1, yIndent + 1, width - 2, height - 2 * yIndent, juce::Justification::centred, 2);
    g.setColour (juce::Colour (0xff111111));
    g.drawFittedText (button.getButtonText(), 1, yIndent, width - 2, height - 2 * yIndent, juce::Justification::centred, 2);
}

void LookAndFeelOverlayButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool)
{
    g.setFont (getBoldFont (16.0f * scale));
    const auto width = button.getWidth(), height = button.getHeight();
    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (button.getButtonText(), 0, 1, width, height, juce::Justification::centredLeft, 10);
    // The text is black while hovered or toggled on and grey otherwise; the white copy underneath
    // is the same in every state.
    g.setColour (juce::Colour (isHighlighted || button.getToggleState() ? 0xff000000 : 0xff999999));
    g.drawFittedText (button.getButtonText(), 0, 0, width, height, juce::Justification::centredLeft, 10);
}

void LookAndFeelOverlayButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawBoldLabel (g, label, getBoldFont (16.0f * scale), label.findColour (juce::Label::textColourId), true);
}

juce::Font LookAndFeelOverlayButton::getButtonFont()
{
    return getBoldFont (14.0f * scale);
}
