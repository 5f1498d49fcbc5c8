/*
 * Paints the frequency labels along the plot's bottom and, while markerVisible, a read-out box
 * with a pointer tip at markerValue's position. getLabelText formats that same value for the box
 * and for callers that want the unit.
 */
#include "framework/display/HorizontalRuler.h"

#include "framework/lookandfeel/ColourPalette.h"

#include <cmath>

// Values of 1000 Hz and above show in kilohertz with two decimals, so 1000 gives "1.00 k". Lower
// values get one decimal and a trailing space: 440 gives "440.0 ", or "440.0 Hz" with the unit.
juce::String HorizontalRuler::getLabelText (bool withUnit) const
{
    if (! markerVisible)
        return {};

    const double m = markerValue;
    juce::String text = m >= 1000.0 ? juce::String (m / 1000.0, 2) + " k" : juce::String (m, 1) + " ";
    if (withUnit)
        text << "Hz";
    return text;
}

void HorizontalRuler::paint (juce::Graphics& g)
{
    const float s = scale;
    const int e = scaled (0.5f);
    const int width = getWidth();

    // 10, 20, 50, 100, 200, 500, 1k, ... up to the top of the range.
    if (fMax >= 10.0f && std::isfinite (fMax))
    {
        // The checks below build the sequence. From 10, the jump at 2 x step gives 40 and then +10
        // gives 50. At 5 x step, +40 gives 90 and then +10 gives 100. At 10 x step the step grows
        // tenfold, so 100 + 100 = 200 starts the next decade.
        double f = 10.0, step = 10.0;
        do
        {
            const double lx = std::trunc (xForFrequency (f)) - 0.5;
            // Labels closer than 15.5 units to the right edge, and positions that are not finite,
            // are skipped.
            if (std::isfinite (lx) && lx < width - scaled (15.5f))
            {
                // Labels are rounded to whole numbers, so 20000 shows as "20k".
                const auto text = f >= 1000.0 ? juce::String ((int) (f / 1000.0 + 0.5)) + "k" : juce::String ((int) (f + 0.5));
                drawRulerText (g, text, (int) lx + e - scaled (20.5f), scaled (4.5f) + e, scaled (40.5f), scaled (20.5f),
                               juce::Justification::centred, colourPalette::lightGrey, 15.0f * s);
            }
            if (f == 2.0 * step)
                f += 2.0 * step;
            if (f == 5.0 * step)
                f += 4.0 * step;
            if (f == 10.0 * step)
                step *= 10.0;
            f += step;
        } while (f <= fMax);
    }

    if (! markerVisible)
        return;

    const double m = markerValue;
    const double markerX = xForFrequency (m);
    // The read-out never sits left of 34 units, so the 46-unit box keeps 11 units clear of the
    // left edge. A non-finite position also uses 34.
    const double xm = std::isfinite (markerX) ? juce::jmax (markerX, 34.0 * s) : 34.0 * s;
    const auto x = (float) (xm + e);

    g.setColour (readoutColour());
    g.fillRoundedRectangle (x - 23.0f * s, 4.0f * s + e, 46.0f * s, 20.0f * s, 2.0f * s);

    juce::Path tip;
    // Above 4.4 Hz the tip points up from the top of the box; otherwise it sits on the box's left
    // side and points left.
    if (m > 4.4)
        tip.addTriangle (x, (float) e, x - 5.0f * s, 5.0f * s, x + 5.0f * s, 5.0f * s);
    else // the frequency lies at the plot's left end
        tip.addTriangle (x - 20.0f * s, 7.0f * s + e, x - 25.0f * s, 12.0f * s + e, x - 20.0f * s, 17.0f * s + e);
    g.fillPath (tip);

    // Above the Nyquist frequency there is nothing to read: the read-out turns grey (ff737373).
    auto colour = colourPalette::white;
    // 0.45454544 times white's 255 is 115.9, truncated to 115 (0x73) per channel; alpha is kept.
    if (m > nyquist)
        colour = juce::Colour ((juce::uint8) (colour.getRed() * 0.45454544f), (juce::uint8) (colour.getGreen() * 0.45454544f),
                               (juce::uint8) (colour.getBlue() * 0.45454544f), colour.getAlpha());

    drawRulerText (g, getLabelText (false), (int) xm + e - scaled (20.5f), scaled (3.5f) + e, scaled (40.5f), scaled (22.5f),
                   juce::Justification::centred, colour, 15.0f * s);
}
