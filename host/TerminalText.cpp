#include "TerminalText.h"

namespace
{
bool isControl (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

/** Characters that end a line, or turn the direction of the text after them, where a terminal
    or an editor shows them: a name holding one can make its line look like another's. */
bool breaksOrTurns (juce::juce_wchar c)
{
    return c == 0x2028 || c == 0x2029                     // line and paragraph separator
        || c == 0x200e || c == 0x200f || c == 0x061c      // direction marks
        || (c >= 0x202a && c <= 0x202e)                   // embeddings and overrides
        || (c >= 0x2066 && c <= 0x2069);                  // isolates
}

bool isShownEscaped (juce::juce_wchar c) { return c == '\\' || isControl (c) || breaksOrTurns (c); }

/** A character's UTF-8 bytes as three octal digits each: \033. */
juce::String octalBytes (juce::juce_wchar c)
{
    char bytes[8] = {};
    juce::CharPointer_UTF8 writer (bytes);
    writer.write (c);
    juce::String escaped;
    for (const char* b = bytes; *b != 0; ++b)
    {
        const auto byte = (unsigned char) *b;
        escaped << '\\' << (char) ('0' + (byte >> 6)) << (char) ('0' + ((byte >> 3) & 7)) << (char) ('0' + (byte & 7));
    }
    return escaped;
}
} // namespace

juce::String terminalText (const juce::String& text)
{
    bool plain = true;
    for (auto p = text.getCharPointer(); plain && ! p.isEmpty(); ++p)
        plain = ! isShownEscaped (*p);
    if (plain)
        return text;

    juce::MemoryOutputStream shown;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        switch (const auto c = *p)
        {
            case '\\': shown << "\\\\"; break;
            case '\a': shown << "\\a"; break;
            case '\b': shown << "\\b"; break;
            case '\t': shown << "\\t"; break;
            case '\n': shown << "\\n"; break;
            case '\v': shown << "\\v"; break;
            case '\f': shown << "\\f"; break;
            case '\r': shown << "\\r"; break;
            default:
                if (isShownEscaped (c))
                    shown << octalBytes (c);
                else
                    shown << juce::String::charToString (c);
        }
    }
    return shown.toUTF8();
}
