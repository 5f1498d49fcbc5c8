#pragma once
// Kinds of Unicode characters that a shown name must not hide: those that draw nothing, or draw as
// something else, and those that draw on the character before them.
#include <juce_core/juce_core.h>

/** A character a reader cannot tell for what it is: a format character (zero-width spaces and
    joiners, the word joiner, the byte-order mark, direction marks and controls, the soft hyphen
    and their kin), a default-ignorable code point (variation selectors, the Hangul fillers, the
    combining grapheme joiner, ...), a space other than U+0020 (the no-break space, the U+2000
    block, the ideographic space, ...), or a line or paragraph separator. It draws nothing of its
    own, draws as a plain space, or changes how its neighbours draw. */
bool isHiddenCharacter (juce::juce_wchar c);

/** A combining mark (general categories Mn, Mc and Me): drawn on the character before it. */
bool isCombiningMark (juce::juce_wchar c);
