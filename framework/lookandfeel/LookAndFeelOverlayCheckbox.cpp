#include "framework/lookandfeel/LookAndFeelOverlayCheckbox.h"

#include "framework/lookandfeel/ColourTables.h"
#include "framework/lookandfeel/FontCollection.h"

LookAndFeelOverlayCheckbox::LookAndFeelOverlayCheckbox()
{
    colourTables::apply (*this, colourTables::overlayCheckbox());
}

void LookAndFeelOverlayCheckbox::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                              bool ticked, bool, bool isHighlighted, bool isDown)
{
    drawButtonShape (g, x, y + 3.0f, w, h, isHighlighted, isDown, component.isEnabled());
    if (! ticked)
        return;

    // The glyph's area is 20 s larger than the box on each axis and starts 10 s further up and
    // left, so the mark stays centred on the box whatever its size.
    const auto s = scale;
    const auto areaW = juce::jmax (0.0f, w + 20.0f * s), areaH = juce::jmax (0.0f, h + 20.0f * s);
    g.setColour (juce::Colour (0x22000000));
    drawFontAwesomeSymbol (g, 0xf00c, 13.0f * s, { x - 10.0f * s + 2.0f, y + 3.0f - 10.0f * s - 1.0f, areaW, areaH });
    g.setColour (juce::Colour (0xff000000));
    drawFontAwesomeSymbol (g, 0xf00c, 13.0f * s, { x - 10.0f * s + 1.0f, y + 3.0f - 10.0f * s - 2.0f, areaW, areaH });
}
