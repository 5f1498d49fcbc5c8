/*
 * Maps frequencies and levels to pixels from the ruler's own copy of the ranges, repaints only
 * when those ranges change, and draws the labels the subclasses' paint methods use.
 */
#include "framework/display/Ruler.h"

#include "framework/display/FrequencyAxis.h"
#include "framework/lookandfeel/ColourPalette.h"
#include "framework/lookandfeel/FontCollection.h"

#include <cmath>

juce::String Ruler::getLabelText (bool) const
{
    return {};
}

bool Ruler::setRanges (float newFMin, float newFMax, float newDbMin, float newDbMax)
{
    // Equal ranges return false and skip the repaint, so the buffered image stays as it is.
    if (newFMin == fMin && newFMax == fMax && newDbMin == dbMin && newDbMax == dbMax)
        return false;

    fMin = newFMin;
    fMax = newFMax;
    dbMin = newDbMin;
    dbMax = newDbMax;
    repaint();
    return true;
}

double Ruler::xForFrequency (double hz) const
{
    return frequencyAxis::xForFrequency (hz, (double) fMin, (double) fMax, (double) getWidth());
}

double Ruler::yForLevel (double db) const
{
    const double h = getHeight();
    // The mapping is linear in level, with dbMin at the bottom (y = h) and dbMax at the top (y =
    // 0); with -180 and 10 dB, -85 dB lands at h / 2.
    return h - h * (db / dbMin - 1.0) / ((double) dbMax / dbMin - 1.0);
}

juce::Colour Ruler::readoutColour()
{
    return colourPalette::lightBlue.withMultipliedSaturation (0.5f).withMultipliedBrightness (0.3f);
}

void drawRulerText (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                    juce::Justification justification, juce::Colour colour, float fontHeight)
{
    g.setFont (getSemiBoldFont (fontHeight));
    g.setColour (colour);
    g.drawText (text, x, y, width, height, justification, true);
}
