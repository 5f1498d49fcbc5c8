#pragma once
// A path as kestrum-host takes it: bytes, from the command line to the system call, split and
// joined as bytes (PathBytes.h), and made text only to be shown.
#include "framework/files/PathBytes.h"

#include <juce_core/juce_core.h>

#include <string>

/** A path as messages show it: each part of it that is UTF-8 as terminalText shows a name (a
    backslash as \\, a character that drives the terminal or turns or breaks the line escaped), each
    byte that begins no UTF-8 character as its octal escape (caf\351), so every shown path stands
    for one path and leaves its line as it is. */
juce::String shownPath (const std::string& bytes);
