#pragma once
// A path as kestrum-host takes it: bytes, from the command line to the system call. JUCE's text
// steps from character to character and misreads bytes that are not UTF-8 (a folder "caf\xe9"),
// so paths are split and joined as bytes, and made text only to be shown.
#include <juce_core/juce_core.h>

#include <string>

/** A path's bytes as a String that holds them unchanged, for the options that carry them. */
juce::String stringOfBytes (const std::string& bytes);

/** A path as messages show it: each part of it that is UTF-8 as terminalText shows a name (a
    backslash as \\, a character that drives the terminal or turns or breaks the line escaped), each
    byte that begins no UTF-8 character as its octal escape (caf\351), so every shown path stands
    for one path and leaves its line as it is. */
juce::String shownPath (const std::string& bytes);

/** A path split at its last '/': the folder part ("." for none, "/" for the root) and the name
    after it (empty where the path ends in '/'). */
std::pair<std::string, std::string> splitAtLastSlash (const std::string& path);
