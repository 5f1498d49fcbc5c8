#include "framework/lookandfeel/ColourPalette.h"

// Defined in dependency order: the derived entries follow the constants they are made from.
namespace colourPalette
{
const juce::Colour white (0xffffffff);
const juce::Colour grey (0xff848484);
const juce::Colour nearBlack (0xff141414);
const juce::Colour lightBlue (0xff99ccff);
const juce::Colour lightOrange = lightBlue.withRotatedHue (0.5f);
const juce::Colour lightGrey (0xffb0b0b0);
const juce::Colour whiteMuted = white.withMultipliedSaturation (0.7f);
} // namespace colourPalette
