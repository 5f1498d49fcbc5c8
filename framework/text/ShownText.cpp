#include "framework/text/ShownText.h"

#include "framework/files/PathBytes.h"
#include "framework/text/TextOfBytes.h"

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

void appendOctal (juce::String& shown, unsigned char byte)
{
    shown << '\\' << (char) ('0' + (byte >> 6)) << (char) ('0' + ((byte >> 3) & 7)) << (char) ('0' + (byte & 7));
}

/** A run of valid UTF-8, each character as itself or as its escape. */
void appendEscaped (juce::String& shown, const char* run, size_t size)
{
    const auto text = textOfBytes (run, size);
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
                {
                    char bytes[8] = {};
                    juce::CharPointer_UTF8 writer (bytes);
                    writer.write (c);
                    for (const char* b = bytes; *b != 0; ++b)
                        appendOctal (shown, (unsigned char) *b);
                }
                else
                    shown << juce::String::charToString (c);
        }
    }
}

/** Where the character that begins at `at` ends: a valid UTF-8 sequence, or one byte that begins
    none (an overlong form or an encoded surrogate is as many characters as it has bytes). */
size_t nextCharacter (const std::string& bytes, size_t at)
{
    const auto length = utf8SequenceLength (reinterpret_cast<const unsigned char*> (bytes.data()) + at, bytes.size() - at);
    return at + (length == 0 ? 1 : (size_t) length);
}

} // namespace

ShownText shownPath (const std::string& bytes)
{
    // Each run of valid UTF-8 is shown character by character; each byte that begins no
    // character is its octal escape, which no character alone is shown as (backslashes are
    // doubled).
    const auto* s = reinterpret_cast<const unsigned char*> (bytes.data());
    const auto* end = s + bytes.size();
    juce::String shown;
    while (s < end)
    {
        const auto* run = s;
        while (s < end && utf8SequenceLength (s, (size_t) (end - s)) > 0)
            s += utf8SequenceLength (s, (size_t) (end - s));
        if (s > run)
            appendEscaped (shown, reinterpret_cast<const char*> (run), (size_t) (s - run));
        if (s < end)
            appendOctal (shown, *s++);
    }
    return ShownText (shown);
}

ShownText shownText (const juce::String& text) { return shownPath (text.toStdString()); }

ShownText shownShort (const juce::String& text, int longest) { return shownText (shortText (text, longest)); }

juce::String shortText (const juce::String& text, int longest)
{
    const auto bytes = text.toStdString();
    size_t cut = 0;
    int count = 0;
    for (size_t at = 0; at < bytes.size(); at = nextCharacter (bytes, at))
        if (++count == longest - 2)
            cut = at;
    return count <= longest ? text : stringOfBytes (bytes.substr (0, cut)) + "...";
}

ShownText joinShown (const std::vector<ShownText>& pieces, const ShownText& between, const ShownText& last)
{
    ShownText all;
    for (size_t i = 0; i < pieces.size(); ++i)
        all << (i == 0 ? ShownText() : i + 1 == pieces.size() ? last : between) << pieces[i];
    return all;
}

bool showsAsItIs (const std::string& bytes) { return shownPath (bytes).text().toStdString() == bytes; }
