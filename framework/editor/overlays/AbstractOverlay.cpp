/*
 * Gives every overlay its buffered painting, its scale change and two text helpers, each drawing a
 * pale copy one pixel lower and then the text itself in the overlay's fonts.
 */
#include "framework/editor/overlays/AbstractOverlay.h"

#include "framework/lookandfeel/FontCollection.h"

AbstractOverlay::AbstractOverlay()
{
    // Dialogs and banners change rarely; the cached image spares repainting their text.
    setBufferedToImage (true);
}

AbstractOverlay::~AbstractOverlay() = default;

void AbstractOverlay::setScale (float newScale)
{
    // A repeated scale costs no relayout; a NaN never equals itself, so it always passes on.
    if (newScale == scale)
        return;
    scale = newScale;
    // Layout runs before the repaint is asked for, so the next paint sees children placed at the
    // new scale.
    resized();
    repaint();
}

void AbstractOverlay::drawTextWithShadow (juce::Graphics& g, const juce::String& text, int x, int y, int width,
                                          int height, bool bold, juce::Justification justification, bool useColour,
                                          juce::Colour colour, float fontHeight)
{
    g.setFont (bold ? getBoldFont (fontHeight) : getRegularFont (fontHeight));
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat();

    g.setColour (juce::Colour (0x7fffffffu));
    // The last argument asks drawText for an ellipsis when the text does not fit the area.
    g.drawText (text, area.translated (0.0f, 1.0f), justification, true);

    g.setColour (useColour ? colour : juce::Colour (0x55000000u));
    g.drawText (text, area, justification, true);
}

void AbstractOverlay::drawMultiLineTextWithShadow (juce::Graphics& g, const juce::String& text, int startX,
                                                   int baselineY, int maxLineWidth, juce::Colour colour)
{
    // Unlike drawTextWithShadow, the height follows the scale here: at scale 1.5 the text is 21
    // high.
    g.setFont (getRegularFont (14.0f * scale));

    g.setColour (juce::Colour (0x99ffffffu));
    g.drawMultiLineText (text, startX, baselineY + 1, maxLineWidth);

    g.setColour (colour);
    g.drawMultiLineText (text, startX, baselineY, maxLineWidth);
}
