/*
 * Draws the response scale's level labels every 3 dB in a dimmed orange, placed by the ruler's
 * linear level mapping.
 */
#include "framework/display/VerticalRuler2.h"
#include "framework/display/VerticalRuler.h"

#include "framework/lookandfeel/ColourPalette.h"

#include <cmath>

void VerticalRuler2::paint (juce::Graphics& g)
{
    const auto colour = colourPalette::lightOrange.withMultipliedBrightness (0.8f).withMultipliedSaturation (0.8f);
    const int e = scaled (0.5f);
    const int lowest = getHeight() - scaled (150.5f);

    // The ends are snapped inward to whole dB, and labels whose y falls below lowest are skipped.
    for (double level : rulerLevels (std::ceil (dbMin), std::floor (dbMax), 3.0))
    {
        const double y = yForLevel (level);
        if (y <= lowest)
            drawRulerText (g, juce::String ((int) level), e, (int) y - scaled (10.5f), scaled (20.5f), scaled (20.5f),
                           juce::Justification::centredRight, colour, 15.0f * scale);
    }
}
