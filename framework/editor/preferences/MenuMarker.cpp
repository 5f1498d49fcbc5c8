/*
 * Fills the component's bounds with a blue disc and draws a white symbol glyph over it, sized to
 * its height.
 */
#include "framework/editor/preferences/MenuMarker.h"

#include "framework/lookandfeel/FontCollection.h"

void MenuMarker::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff0084f2u));
    g.fillEllipse (area);
    g.setColour (juce::Colour (0xffffffffu));
    drawFontAwesomeSymbol (g, 0xf12a, (float) getHeight(), area);
}
