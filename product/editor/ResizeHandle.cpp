/*
 * Paints a faint white triangle over the lower-right half of its bounds and lets every click pass
 * through.
 */
#include "product/editor/ResizeHandle.h"

ResizeHandle::ResizeHandle() : juce::Button ({})
{
    setInterceptsMouseClicks (false, false);
}

void ResizeHandle::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    juce::Path triangle;
    triangle.addTriangle (0.0f, h, w, h, w, 0.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x2b));
    g.fillPath (triangle);
}
