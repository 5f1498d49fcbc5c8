/*
 * Draws the help bubble's text. The bubble table's colours are applied at construction, then the
 * editor is filled plain white with no outline and labels are drawn in black Open Sans Regular at
 * 15 times scale.
 */
#include "framework/lookandfeel/LfBubbleTextEditor.h"

#include "framework/lookandfeel/ColourTables.h"
#include "framework/lookandfeel/FontCollection.h"

LfBubbleTextEditor::LfBubbleTextEditor()
{
    colourTables::apply (*this, colourTables::bubbleTextEditor());
}

void LfBubbleTextEditor::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xffffffff));
    g.fillRect (0, 0, width, height);
}

void LfBubbleTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (juce::Colour (0xff000000));
    // While the label is being edited, its editor paints the text and only the frame is drawn
    // here.
    if (! label.isBeingEdited())
    {
        const auto font = getRegularFont (15.0f * scale);
        g.setFont (font);
        // At most as many lines as whole font heights fit, and at least one; a 40-pixel label with
        // a 15-pixel font gets 2 lines.
        g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(),
                          juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
    }
    else if (label.isEnabled())
    {
        // A label being edited gets an outline in its own outline colour; a disabled one keeps
        // black.
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    // Drawn in every case, with whichever colour is set at this point.
    g.drawRect (0, 0, label.getWidth(), label.getHeight());
}

juce::Font LfBubbleTextEditor::getLabelFont (juce::Label&)
{
    return getRegularFont (15.0f * scale);
}
