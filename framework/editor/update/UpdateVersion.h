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

/** What a known latest version means for the running one. */
struct Status
{
    bool updateAvailable = false;
    /** The running version unless latest differs from it in some compared part. */
    juce::String latestVersion;
};

/** Compares latest with running part by part, over latest's parts only (a missing part of
    running counts as 0): the first differing part decides, and then latestVersion is latest.
    An empty latest, or one that is not a version text, tells nothing: no update, running. */
Status compare (const juce::String& latest, const juce::String& running);
} // namespace UpdateVersion
