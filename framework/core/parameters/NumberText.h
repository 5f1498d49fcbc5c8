#pragma once
// Number printing and parsing that never depends on the process locale: hosts switch LC_NUMERIC
// behind our back, and a preset written under one locale must read back under another.
#include <juce_core/juce_core.h>

namespace NumberText
{
/** v with exactly `places` decimals, always with a point ("%.*f" in the C locale). A negative
    count prints six decimals, as printf does. */
juce::String formatFixed (double v, int places);

/** floor(v + 0.5) as an integer text ("%d"); values beyond the int range print in full. */
juce::String formatRounded (double v);

/** Reads one number from the start of text as "%lf" does in the C locale: leading blanks and a
    sign are accepted, trailing characters are ignored. A NaN or a number out of the double range
    counts as no number. */
bool parseLeading (const juce::String& text, double& out);

/** The shortest text that reads back as exactly v ("4321", "0.1", "1e-300"), in the C locale. */
juce::String formatExact (double v);
juce::String formatExact (float v);

/** Reads a text that is one finite number and nothing else, as formatExact writes it; the result
    is the representable number nearest to it. */
bool parseExact (const juce::String& text, double& out);
bool parseExact (const juce::String& text, float& out);

/** floor(v + 0.5) clamped to the int range; NaN gives 0. */
int roundToInt (double v);

/** The leading decimal integer of a text from outside (leading white space, an optional sign,
    digits up to the first other character), 0 when there is none; beyond the 64-bit range it
    saturates. JUCE's own integer readers overflow a signed integer there. */
juce::int64 readLeadingInt64 (const juce::String& text) noexcept;

/** The same, clamped to the range of int. */
int readLeadingInt (const juce::String& text) noexcept;
} // namespace NumberText
