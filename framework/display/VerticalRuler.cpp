/*
 * Computes the level steps a ruler labels, then draws the 10 dB labels and, while the marker is
 * shown, a rounded read-out box with a pointer tip at the marker's level.
 */
#include "framework/display/VerticalRuler.h"

#include "framework/lookandfeel/ColourPalette.h"

#include <cmath>

juce::Array<double> rulerLevels (double lo, double hi, double stepDb)
{
    juce::Array<double> levels;
    // For example, lo -180, hi 10 and step 10 give 19 steps, which become 20 below, so the labels
    // run 0, -10, and so on down to -180.
    const double count = std::trunc ((hi - lo) / stepDb);
    if (! std::isfinite (count) || count < 2.0 || count > 1000.0)
        return levels;

    int n = (int) count;
    n += n % 2;
    for (int k = 1; k < n; ++k)
        levels.add (hi - stepDb * k);
    return levels;
}

juce::String VerticalRuler::getLabelText (bool withUnit) const
{
    if (! markerVisible)
        return {};

    // Rounding to a tenth and then printing one decimal turns 2.34 into "2.3".
    juce::String text (std::round (markerValue * 10.0) / 10.0, 1);
    if (withUnit)
        text << " dB";
    return text;
}

void VerticalRuler::paint (juce::Graphics& g)
{
    const float s = scale;
    const int e = scaled (0.5f);
    const int lowest = getHeight() - scaled (150.5f); // below sit the logo and the frequency labels

    // The ends are snapped inward to whole tens, so dbMin -185 and dbMax 12 give -180 and 10.
    for (double level : rulerLevels (std::ceil (dbMin * 0.1) * 10.0, std::floor (dbMax * 0.1) * 10.0, 10.0))
    {
        const double y = yForLevel (level);
        if (y <= lowest)
            drawRulerText (g, juce::String ((int) level), scaled (8.5f) + e, (int) y - scaled (10.5f), scaled (26.5f), scaled (20.5f),
                           juce::Justification::centredRight, juce::Colour (0xf0b0b0b0), 15.0f * s);
    }

    const double m = markerValue;
    const double ym = yForLevel (m);
    // The test is written as !(ym <= lowest), so a NaN position also skips the read-out.
    if (! markerVisible || ! (ym <= lowest))
        return;

    g.setColour (readoutColour());
    g.fillRoundedRectangle (6.0f * s + e, (float) (ym + e - scaled (10.5f)), 42.0f * s, 20.0f * s, 2.0f * s);

    const auto a = (float) scaled (48.5f);
    juce::Path tip;
    tip.addTriangle (a, (float) ym - 5.0f * s, a + 5.0f * s, (float) ym, a, (float) ym + 5.0f * s);
    g.fillPath (tip);

    drawRulerText (g, getLabelText (false), scaled (16.0f) + e - scaled (17.5f), (int) (ym - scaled (10.5f)), scaled (44.5f),
                   scaled (20.5f), juce::Justification::centredRight, colourPalette::white, 15.0f * s);
}
