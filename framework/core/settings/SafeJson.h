#pragma once
// Parsing JSON that comes from outside: the user's help file, kestrum-host's state files. JUCE's
// parser recurses once per array or object with no limit, so a deeply nested text overflows the
// stack of whichever thread reads it, and after a minus sign it reads one character without
// looking, past the end of a text that stops there. And every key it reads becomes a
// juce::Identifier in JUCE's global string pool, a sorted array that each new name is inserted
// into, and is looked for among its object's keys one by one: a text of n keys takes time in n
// squared (a 1 MB text of 100,000 keys takes seconds). Such text is refused before the parser runs.
//
// Header only: kestrum-host, which links none of the framework, reads its state files with it.
#include <juce_core/juce_core.h>

/** Deeper than any document read here needs: a help file nests three levels, a state file two. */
constexpr int maxJsonDepth = 64;

/** Far more keys than any document read here holds: a state file has one per parameter and two
    per chunk (27 today), a help file three per entry (the built-in texts have 28 entries). At
    this many the parser's square cost stays a few milliseconds. */
constexpr int maxJsonKeys = 2000;

enum class JsonCheck
{
    safe,       ///< the parser may be given the text (which may still fail to parse)
    tooDeep,    ///< arrays and objects nest deeper than allowed
    cutOffSign, ///< the text ends with a minus sign (and white space)
    tooManyKeys ///< objects hold more keys, all together, than allowed
};

/** Follows text as juce::JSON::parse (JUCE 7.0.5) reads it, without building anything: strings
    open with either quote kind and close only at the same kind, a backslash takes the character
    after it, and the character after a minus sign (past white space) is taken as a number's first
    digit whatever it is, a quote or a bracket too. Keys are counted by their colons, the only
    place a colon stands outside a string, repeated keys too. Where the parser would stop at an
    error, the walk may go on and count more: it refuses too much rather than too little. One
    pass, in time proportional to the text's length. */
inline JsonCheck checkJsonForParser (const juce::String& text, int maxDepth = maxJsonDepth,
                                     int maxKeys = maxJsonKeys) noexcept
{
    int depth = 0;
    int keys = 0;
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
        else if (c == ':')
        {
            if (++keys > maxKeys)
                return JsonCheck::tooManyKeys;
        }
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
