#pragma once
// The product's named accent colours, fixed when the plug-in is loaded. Readers copy the values;
// nothing writes them afterwards, so any thread may read them.
#include <juce_graphics/juce_graphics.h>

namespace colourPalette
{
extern const juce::Colour white;
extern const juce::Colour grey;
extern const juce::Colour nearBlack;
extern const juce::Colour lightBlue;
extern const juce::Colour lightOrange; // lightBlue with its hue turned half way round
extern const juce::Colour lightGrey;
extern const juce::Colour whiteMuted;
} // namespace colourPalette
