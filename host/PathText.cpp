#include "PathText.h"

#include "TerminalText.h"

#include "framework/core/settings/TextOfBytes.h"

juce::String stringOfBytes (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

juce::String shownPath (const std::string& bytes)
{
    if (isUtf8Text (bytes.data(), bytes.size()))
        return terminalText (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));

    const auto* s = reinterpret_cast<const unsigned char*> (bytes.data());
    std::string shown;
    for (const auto* end = s + bytes.size(); s < end;)
    {
        const auto length = utf8SequenceLength (s, (size_t) (end - s));
        const bool c1Control = length == 2 && s[0] == 0xc2 && s[1] < 0xa0;
        if (length > 1 && ! c1Control)
        {
            shown.append (reinterpret_cast<const char*> (s), (size_t) length);
            s += length;
            continue;
        }
        const auto c = *s++;
        static const char* const named[] = { "\\a", "\\b", "\\t", "\\n", "\\v", "\\f", "\\r" };
        if (c == '\\')
            shown += "\\\\";
        else if (c >= '\a' && c <= '\r')
            shown += named[c - '\a'];
        else if (length == 1 && c >= 0x20 && c != 0x7f)
            shown += (char) c;
        else
        {
            // A byte of no character, or each byte of a control character: its octal escape.
            auto octal = [&shown] (unsigned char byte)
            {
                shown += '\\';
                shown += (char) ('0' + (byte >> 6));
                shown += (char) ('0' + ((byte >> 3) & 7));
                shown += (char) ('0' + (byte & 7));
            };
            octal (c);
            if (c1Control)
                octal (*s++);
        }
    }
    return juce::String::fromUTF8 (shown.data(), (int) shown.size());
}

std::pair<std::string, std::string> splitAtLastSlash (const std::string& path)
{
    const auto slash = path.rfind ('/');
    if (slash == std::string::npos)
        return { ".", path };
    return { slash == 0 ? std::string ("/") : path.substr (0, slash), path.substr (slash + 1) };
}
