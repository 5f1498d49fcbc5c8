#pragma once
#include <juce_core/juce_core.h>

/**
    A text from a file as kestrum-host prints it: unchanged unless it holds control characters,
    which would break a line or drive the terminal; then, as ls and git show such names, each is
    written as its C escape (\n, \t, ...) or as octal bytes (\033, and \302\233 for the C1 codes),
    and a backslash as \\, so every shown text stands for one text.
*/
juce::String terminalText (const juce::String& text);
