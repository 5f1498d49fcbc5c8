#include "framework/core/settings/SafeXml.h"

#include <cstring>
#include <strings.h>

namespace
{
// Walks the text the way JUCE's reader does, without recursion, and refuses at the first thing it
// is not sure the reader sees the same way. Being stricter than the reader is safe; counting a
// level fewer than the reader would not be.
class XmlDepthScanner
{
public:
    XmlDepthScanner (const char* text, int maxDepthToAllow, int maxNamesToAllow)
        : p (text), maxDepth (maxDepthToAllow), namesLeft (maxNamesToAllow)
    {
    }

    bool scanDocument()
    {
        if (! skipMisc())
            return false;
        if (*p != '<' || ! isNameStartChar (p[1]))
            return false; // a DTD, or no element at all

        int depth = 0;
        for (;;)
        {
            // p is at the '<' of a start tag.
            if (++depth > maxDepth || --namesLeft < 0)
                return false;
            ++p;
            skipName();

            bool opened = false;
            if (! scanTagRest (opened))
                return false;
            if (! opened && --depth == 0)
                return true;

            // Content up to the next start tag, or up to closing tags that end the document.
            for (;;)
            {
                if (! skipContent())
                    return false;
                if (p[1] != '/')
                    break; // another start tag

                const auto* close = std::strchr (p, '>');
                if (close == nullptr)
                    return false;
                p = close + 1;
                if (--depth == 0)
                    return true;
            }
        }
    }

private:
    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // JUCE's identifier characters, ASCII only: a name it would read differently is refused.
    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    }

    // A name begins with a letter, '_' or ':': the reader takes "<-->" or "<1>" for an element
    // all the same, with a name no element may have.
    static bool isNameStartChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    static bool startsWith (const char* s, const char* prefix) { return std::strncmp (s, prefix, std::strlen (prefix)) == 0; }

    bool skipPast (const char* terminator, size_t prefixLength)
    {
        const auto* end = std::strstr (p + prefixLength, terminator);
        if (end == nullptr)
            return false;
        p = end + std::strlen (terminator);
        return true;
    }

    // Blanks, comments and processing instructions (the XML header among them) before the root.
    bool skipMisc()
    {
        for (;;)
        {
            while (isSpace (*p))
                ++p;
            if (startsWith (p, "<!--"))
            {
                if (! skipPast ("-->", 4))
                    return false;
            }
            else if (startsWith (p, "<?"))
            {
                if (! skipPast ("?>", 2))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    void skipName()
    {
        while (isNameChar (*p))
            ++p;
    }

    static int hexValue (char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // p at '&'. Only what JUCE expands into one character without looking further ahead.
    bool skipEntity()
    {
        ++p;
        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const auto length = std::strlen (name);
            if (::strncasecmp (p, name, length) == 0)
            {
                p += length;
                return true;
            }
        }

        if (*p != '#')
            return false;
        ++p;

        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;

        juce::int64 code = 0;
        int digits = 0;
        for (; *p != ';'; ++p, ++digits)
        {
            const auto v = hex ? hexValue (*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (v < 0 || digits >= (hex ? 6 : 7))
                return false;
            code = code * (hex ? 16 : 10) + v;
        }
        ++p;
        return digits > 0 && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

    // After the tag name: attributes, then "/>" (opened false) or ">" (opened true).
    bool scanTagRest (bool& opened)
    {
        for (;;)
        {
            while (isSpace (*p))
                ++p;

            if (p[0] == '/' && p[1] == '>')
            {
                p += 2;
                opened = false;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                opened = true;
                return true;
            }
            if (! isNameStartChar (*p) || --namesLeft < 0)
                return false;

            skipName();
            while (isSpace (*p))
                ++p;
            if (*p++ != '=')
                return false;
            while (isSpace (*p))
                ++p;

            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            for (++p; *p != quote;)
            {
                if (*p == 0)
                    return false;
                if (*p == '&')
                {
                    if (! skipEntity())
                        return false;
                }
                else
                {
                    ++p;
                }
            }
            ++p;
        }
    }

    // Text, comments and CDATA, up to the '<' of a start or end tag.
    bool skipContent()
    {
        for (;;)
        {
            switch (*p)
            {
                case 0:
                    return false;
                case '&':
                    if (! skipEntity())
                        return false;
                    break;
                case '<':
                    if (startsWith (p, "<!--"))
                    {
                        if (! skipPast ("-->", 4))
                            return false;
                    }
                    else if (startsWith (p, "<![CDATA["))
                    {
                        if (! skipPast ("]]>", 9))
                            return false;
                    }
                    else
                    {
                        // Not "<?": the reader loops for ever on a processing instruction
                        // followed by text inside an element.
                        return p[1] == '/' || isNameStartChar (p[1]);
                    }
                    break;
                default:
                    ++p;
                    break;
            }
        }
    }

    const char* p;
    const int maxDepth;
    int namesLeft;
};
} // namespace

bool isXmlSafeToParse (const juce::String& text, int maxDepth, int maxNames)
{
    return XmlDepthScanner (text.toRawUTF8(), maxDepth, maxNames).scanDocument();
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text)
{
    if (! isXmlSafeToParse (text))
        return nullptr;
    return juce::parseXML (text);
}
