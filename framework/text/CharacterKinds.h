#pragma once
// Kinds of Unicode characters that a shown name must not hide: those that draw nothing and those
// that draw on the character before them.
#include <juce_core/juce_core.h>

/** A format character (general category Cf): zero-width spaces and joiners, the word joiner, the
    byte-order mark, direction marks and controls, the soft hyphen and their kin. It draws nothing
    of its own, or changes how its neighbours draw. */
bool isFormatCharacter (juce::juce_wchar c);

/** A combining mark (general categories Mn, Mc and Me): drawn on the character before it. */
bool isCombiningMark (juce::juce_wchar c);
