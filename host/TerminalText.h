#pragma once
#include <juce_core/juce_core.h>

/**
    A text from a file as kestrum-host prints it, so that it can neither drive the terminal nor
    break or turn the line it is printed in: a control character (C0, DEL and C1) is written as
    its C escape (\n, \t, ...) or as the octal of its UTF-8 bytes (\033, \302\233), as ls and git
    show such names; a character that breaks a line or turns the direction of what follows it
    (U+2028, U+2029, U+200E, U+200F, U+061C, U+202A to U+202E, U+2066 to U+2069) as the octal of
    its bytes too (\342\200\256 for U+202E); and every backslash as \\, so that an escape in the
    shown text is always one this made. Two different texts are thus never shown alike. Text that
    came from bytes that are not UTF-8 comes here with those bytes already replaced (U+FFFD): this
    tells texts apart, not the bytes they were made of.
*/
juce::String terminalText (const juce::String& text);
