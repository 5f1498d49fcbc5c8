/*
 * Draws labels as a 24-pixel bold heading, times scale, in near-black.
 */
#include "framework/lookandfeel/LookAndFeelBigLabel.h"

#include "framework/lookandfeel/FontCollection.h"
#include "framework/lookandfeel/LookAndFeelPainting.h"

void LookAndFeelBigLabel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    lookAndFeelPainting::drawBoldLabel (g, label, getBoldFont (24.0f * scale), juce::Colour (0xff111111), false);
}
