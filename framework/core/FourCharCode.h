#pragma once
#include <juce_core/juce_core.h>

/** A four-character code as a 32-bit integer, first character in the most significant byte. */
constexpr int fourCharCode (const char (&c)[5])
{
    return (int) (((juce::uint32) (juce::uint8) c[0] << 24) | ((juce::uint32) (juce::uint8) c[1] << 16)
                  | ((juce::uint32) (juce::uint8) c[2] << 8) | (juce::uint32) (juce::uint8) c[3]);
}
