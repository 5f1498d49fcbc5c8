/*
 * Draws the product's mark and two lines of text centred on one column near the bottom left. The
 * mark is read once from embedded path data. Each paint fits a copy into a box above a baseline
 * measured from the component's bottom, then draws the product's name below that baseline and the
 * maker's name just above it, each over a one-pixel shadow.
 */
#include "framework/display/Logo.h"

#include "framework/lookandfeel/FontCollection.h"

// The mark, embedded at build time in juce::Path's stream format.
extern const unsigned char kestrumLogoPath[];
extern const int kestrumLogoPathSize;

const juce::String Logo::productName ("KESTRUM");
const juce::String Logo::makerName ("VELMORA LABS");

Logo::Logo()
{
    // Loaded once; paint works on copies, so getMark keeps returning the path as embedded.
    mark.loadPathFromData (kestrumLogoPath, (size_t) kestrumLogoPathSize);
}

void Logo::paint (juce::Graphics& g)
{
    const float s = scale;
    auto t = [s] (float v) { return (int) (s * v); };
    const int cx = t (78.5f);
    const int base = getHeight() - t (40.5f);

    auto fitted = mark;
    // Proportions are kept, so the mark is centred inside an 80.5 by 49.5 unit box that lies about
    // centred on cx.
    fitted.scaleToFit ((float) (cx - t (40.5f)), (float) (base - t (75.5f)), (float) t (80.5f), (float) t (49.5f), true);
    g.setColour (juce::Colour (0xe0f0f0f0));
    g.fillPath (fitted);

    // The shadow is drawn first, one pixel right and down in translucent black, so the text covers
    // all of it except the offset edge.
    auto drawWithShadow = [&g, cx] (const juce::String& text, int baseline, juce::Colour colour) {
        g.setColour (juce::Colour (0x50000000));
        g.drawSingleLineText (text, cx + 1, baseline + 1, juce::Justification::horizontallyCentred);
        g.setColour (colour);
        g.drawSingleLineText (text, cx, baseline, juce::Justification::horizontallyCentred);
    };

    g.setFont (getRegularFont (40.47f * s));
    drawWithShadow (productName, base + t (22.5f), juce::Colour (0xe0f0f0f0));
    g.setFont (getSemiBoldFont (16.9f * s));
    drawWithShadow (makerName, base - t (5.5f), juce::Colour (0xe0606060));
}
