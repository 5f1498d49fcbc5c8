#pragma once
// Parsing JSON that comes from outside: the user's help file, kestrum-host's state files. JUCE's
// parser recurses once per array or object with no limit, so a deeply nested text overflows the
// stack of whichever thread reads it, and after a minus sign it reads one character without
// looking, past the end of a text that stops there. Such text is refused before the parser runs.
//
// Header only: kestrum-host, which links none of the framework, reads its state files with it.
#include <juce_core/juce_core.h>

/** Deeper than any document read here needs: a help file nests three levels, a state file two. */
constexpr int maxJsonDepth = 64;

enum class JsonCheck
{
    safe,       ///< the parser may be given the text (which may still fail to parse)
    tooDeep,    ///< arrays and objects nest deeper than allowed
    cutOffSign  ///< the text ends with a minus sign (and white space)
};

/** Follows text as juce::JSON::parse (JUCE 7.0.5) reads it, without building anything: strings
    open with either quote kind and close only at the same kind, a backslash takes the character
    after it, and the character after a minus sign (past white space) is taken as a number's first
    digit whatever it is, a quote or a bracket too. Where the parser would stop at an error, the
    walk may go on and count more: it refuses too much rather than too little. */
inline JsonCheck checkJsonForParser (const juce::String& text, int maxDepth = maxJsonDepth) noexcept
{
    int depth = 0;
    juce::juce_wchar quote = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                ++p;
            }
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return JsonCheck::tooDeep;
        }
        else if (c == ']' || c == '}')
            depth = juce::jmax (0, depth - 1);
        else if (c == '-')
        {
            p = p.findEndOfWhitespace();
            if (p.isEmpty())
                return JsonCheck::cutOffSign;
            ++p;
        }
    }
    return JsonCheck::safe;
}
