#pragma once
// Versions of the product as the update server names them: numbers separated by full stops,
// compared number by number.
#include <juce_core/juce_core.h>

namespace UpdateVersion
{
/** The longest version text accepted from the server or the settings file. */
constexpr int maxLength = 32;

/** Whether text is a version: one or more groups of decimal digits joined by single full stops,
    at most maxLength characters. Anything else the server or the settings file holds is refused. */
bool isVersionText (const juce::String& text);

/** One part of a version read as an integer: leading white space, an optional sign, then the
    digits up to the first other character; 0 without digits. Saturates instead of overflowing. */
juce::int64 readPart (const juce::String& part);

/** -1, 0 or 1 as version a is older than, as new as, or newer than b: part by part as
    integers (readPart), over a's parts only, a missing part of b counting as 0. */
int compare (const juce::String& a, const juce::String& b);
} // namespace UpdateVersion
