#pragma once
// A path as kestrum-host takes it: bytes, from the command line to the system call. JUCE's text
// steps from character to character and misreads bytes that are not UTF-8 (a folder "caf\xe9"),
// so paths are split and joined as bytes, and made text only to be shown.
#include "ShownText.h" // a path is shown by shownPath

#include <juce_core/juce_core.h>

#include <string>

/** A path's bytes as a String that holds them unchanged, for the options that carry them. */
juce::String stringOfBytes (const std::string& bytes);

/** A path split at its last '/': the folder part ("." for none, "/" for the root) and the name
    after it (empty where the path ends in '/'). */
std::pair<std::string, std::string> splitAtLastSlash (const std::string& path);
