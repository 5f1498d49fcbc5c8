/*
 * Draws the dialogs' text fields. The text-editor table's colours are applied at construction, the
 * field gets a flat light-grey fill, and labels go through drawFramedLabel with their own minimum
 * horizontal scale.
 */
#include "framework/lookandfeel/LfTextEditor.h"

#include "framework/lookandfeel/ColourTables.h"
#include "framework/lookandfeel/FontCollection.h"

LfTextEditor::LfTextEditor()
{
    colourTables::apply (*this, colourTables::lfTextEditor());
}

void LfTextEditor::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (0, 0, width, height);
}

void LfTextEditor::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // Fully transparent, so this overrides the parent's outline but leaves nothing visible.
    g.setColour (juce::Colours::transparentBlack);
    g.drawRect (0, 0, width, height);
}

void LfTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawFramedLabel (g, label, label.getMinimumHorizontalScale());
}

juce::Font LfTextEditor::getLabelFont (juce::Label&)
{
    return getRegularFont (15.0f * scale);
}
