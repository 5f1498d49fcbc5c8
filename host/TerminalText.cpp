#include "TerminalText.h"

namespace
{
bool isControl (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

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
        plain = ! isControl (*p);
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
                if (isControl (c))
                    shown << octalBytes (c);
                else
                    shown << juce::String::charToString (c);
        }
    }
    return shown.toUTF8();
}
