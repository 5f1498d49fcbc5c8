#pragma once
// Names a user, a host or a clipboard may hand the framework, for the round trips of its writers:
// what is written must read back as it was written.
#include <juce_core/juce_core.h>

#include <initializer_list>
#include <vector>

namespace kestrum::test
{
/** The text of the code points, each written as JUCE writes one: a surrogate or a value past
    U+10FFFF as the bytes UTF-8's pattern gives it, which are no text. */
inline juce::String codePoints (std::initializer_list<juce::juce_wchar> list)
{
    juce::String s;
    for (auto c : list)
        s += juce::String::charToString (c);
    return s;
}

struct AwkwardName
{
    juce::String given;   ///< what the writer is handed
    juce::String readBack; ///< what its reader must give back
};

/** Characters XML and JSON escape, white space and control characters, characters beyond ASCII
    up to the last, a name past a line's wrap, and strings holding bytes that are no text (an
    encoded surrogate, an emoji in CESU-8, a value past U+10FFFF), which read back with U+FFFD
    for each of those bytes. */
inline std::vector<AwkwardName> awkwardNames()
{
    const juce::juce_wchar r = 0xfffd;
    const auto same = [] (const juce::String& s) { return AwkwardName { s, s }; };
    return {
        same ("Mine"),
        same ("A & B <c> \"d\" 'e' ]]> <!-- --> &#55296; &amp; &#x41;"),
        same ("tab\tline\nreturn\rboth\r\n"),
        same ("  spaced  "),
        same (codePoints ({ 1, 0x1f, 0x7f, 0x85, 0xfffe, 0xffff, 0x2028, 0xfeff })),
        same (codePoints ({ 'c', 'a', 'f', 0xe9, ' ', 'e', 0x301, ' ', 0x5e9, 0x5dc, ' ', 0x1f600, 0x10ffff })),
        same (juce::String::repeatedString ("long ", 120)),
        { codePoints ({ 'M', 'i', 'n', 'e', 0xd800, 'T' }), codePoints ({ 'M', 'i', 'n', 'e', r, r, r, 'T' }) },
        { codePoints ({ 'S', 0xd83d, 0xde00 }), codePoints ({ 'S', r, r, r, r, r, r }) },
        { codePoints ({ 0x110000 }), codePoints ({ r, r, r, r }) },
    };
}
} // namespace kestrum::test
