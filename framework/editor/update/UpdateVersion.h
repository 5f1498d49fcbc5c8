#pragma once
// Versions of the product as the update server names them: numbers separated by full stops,
// compared number by number.
#include <juce_core/juce_core.h>

namespace UpdateVersion
{
/** The longest version accepted from the server, in bytes. */
constexpr int maxLength = 32;

/** The version an update server's answer names, judged on its bytes as they came, before they
    are taken for text of any encoding: ASCII white space around it, and in between one or more
    groups of ASCII decimal digits joined by single full stops, at most maxLength bytes. Anything
    else (another byte, a character in any encoding, a broken or overlong UTF-8 sequence) is no
    version: empty then. */
juce::String versionInAnswer (const void* bytes, size_t size);

/** One part of a version read as an integer: leading white space, an optional sign, then the
    digits up to the first other character; 0 without digits. Saturates instead of overflowing. */
juce::int64 readPart (const juce::String& part);

/** -1, 0 or 1 as version a is older than, as new as, or newer than b: part by part as
    integers (readPart), over a's parts only, a missing part of b counting as 0. */
int compare (const juce::String& a, const juce::String& b);
} // namespace UpdateVersion
