#include "framework/text/SafeXml.h"

#include "framework/text/TextOfBytes.h"

#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <unordered_set>
#include <vector>

namespace
{
juce::String utf8String (const std::string& bytes) { return textOfBytes (bytes.data(), bytes.size()); }

// Reads a document in one pass without recursion, refusing at the first thing outside the
// subset described in SafeXml.h. With build, it makes the elements JUCE's reader would make of
// the same text; without, it only judges.
class XmlReader
{
public:
    XmlReader (const char* text, int maxDepthToAllow, int maxNamesToAllow, bool buildElements)
        : p (text), maxDepth (maxDepthToAllow), namesLeft (maxNamesToAllow), build (buildElements)
    {
    }

    /** Whether the whole text is one document; with build, root holds it. */
    bool readDocument()
    {
        if (! skipMisc())
            return false;
        if (*p != '<' || ! isNameStartChar (p[1]))
            return false; // a DTD, or no element at all

        for (;;)
        {
            // p is at the '<' of a start tag.
            if ((int) open.size() >= maxDepth)
                return refuse (XmlLimit::depth);
            if (--namesLeft < 0)
                return refuse (XmlLimit::names);
            ++p;
            open.emplace_back();
            auto& element = open.back();
            element.name = readName();
            if (build)
                element.element = std::make_unique<juce::XmlElement> (textOfBytes (element.name.data(), element.name.size()));

            bool selfClosed = false;
            if (! readAttributes (element, selfClosed))
                return false;
            if (selfClosed && closeElement())
                return isAtEnd();

            // Content up to the next start tag, or up to close tags that end elements.
            for (;;)
            {
                if (! readContent())
                    return false;
                if (p[1] != '/')
                    break; // another start tag

                p += 2;
                if (readName() != open.back().name)
                    return false;
                skipSpaces();
                if (*p != '>')
                    return false;
                ++p;
                if (closeElement())
                    return isAtEnd();
            }
        }
    }

    std::unique_ptr<juce::XmlElement> root;
    /** The limit the text passed, when that is why readDocument refused it. */
    XmlLimit limitPassed = XmlLimit::none;

private:
    bool refuse (XmlLimit limit)
    {
        limitPassed = limit;
        return false;
    }

    struct OpenElement
    {
        std::string_view name;
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // JUCE's identifier characters, ASCII only: a name it would read differently is refused.
    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
               || c == ':' || c == '.';
    }

    // A name begins with a letter, '_' or ':': JUCE's reader takes "<-->" or "<1>" for an
    // element all the same, with a name no element may have.
    static bool isNameStartChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    static bool startsWith (const char* s, const char* prefix) { return std::strncmp (s, prefix, std::strlen (prefix)) == 0; }

    void skipSpaces()
    {
        while (isSpace (*p))
            ++p;
    }

    bool skipPast (const char* terminator, size_t prefixLength)
    {
        const auto* end = std::strstr (p + prefixLength, terminator);
        if (end == nullptr)
            return false;
        p = end + std::strlen (terminator);
        return true;
    }

    std::string_view readName()
    {
        const auto* start = p;
        while (isNameChar (*p))
            ++p;
        return { start, (size_t) (p - start) };
    }

    // Blanks, comments and processing instructions (the XML header among them) before and after
    // the root.
    bool skipMisc()
    {
        for (;;)
        {
            skipSpaces();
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

    /** After the root's end: nothing but what skipMisc skips. */
    bool isAtEnd() { return skipMisc() && *p == 0; }

    /** The element on top ends: its children go into it, and it into its parent's children or
        root. Returns whether it was the root. */
    bool closeElement()
    {
        auto done = std::move (open.back());
        open.pop_back();
        if (build)
        {
            // Prepended from the last: adding at the end would walk the list each time.
            for (auto it = done.children.rbegin(); it != done.children.rend(); ++it)
                done.element->prependChildElement (it->release());
            if (open.empty())
                root = std::move (done.element);
            else
                open.back().children.push_back (std::move (done.element));
        }
        return open.empty();
    }

    // p at '&'. Only what JUCE expands into one character without looking further ahead; the
    // character goes to out.
    bool readEntity (std::string& out)
    {
        ++p;
        static constexpr std::pair<const char*, char> named[] = { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' },
                                                                  { "lt;", '<' }, { "gt;", '>' } };
        for (const auto& [name, character] : named)
        {
            const auto length = std::strlen (name);
            if (::strncasecmp (p, name, length) == 0)
            {
                p += length;
                out += character;
                return true;
            }
        }

        if (*p != '#')
            return false;
        ++p;

        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;

        // Leading zeros are well-formed XML, however many; a value past the last character is
        // refused at the digit that takes it there.
        juce::int64 code = 0;
        int digits = 0;
        for (; *p != ';'; ++p, ++digits)
        {
            const auto v = hex ? hexDigitValue ((unsigned char) *p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (v < 0)
                return false;
            code = code * (hex ? 16 : 10) + v;
            if (code > 0x10ffff)
                return false;
        }
        ++p;
        if (digits == 0 || ! isUnicodeCharacter (code))
            return false;
        appendUtf8 (out, (juce::uint32) code);
        return true;
    }

    // After the tag name: attributes, then "/>" (selfClosed) or ">".
    bool readAttributes (OpenElement& element, bool& selfClosed)
    {
        names.clear();
        for (;;)
        {
            skipSpaces();
            if (p[0] == '/' && p[1] == '>')
            {
                p += 2;
                selfClosed = true;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                selfClosed = false;
                return true;
            }
            if (! isNameStartChar (*p))
                return false;
            if (--namesLeft < 0)
                return refuse (XmlLimit::names);
            if ((int) names.size() >= maxXmlAttributesPerElement)
                return refuse (XmlLimit::attributesPerElement);

            const auto name = readName();
            if (! names.insert (name).second)
                return false; // JUCE's reader keeps both, an XmlElement cannot
            skipSpaces();
            if (*p != '=')
                return false;
            ++p;
            skipSpaces();

            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return false;
            value.clear();
            for (++p; *p != quote;)
            {
                if (*p == 0)
                    return false;
                if (*p == '&')
                {
                    if (! readEntity (value))
                        return false;
                    continue;
                }
                const auto* start = p;
                while (*p != quote && *p != '&' && *p != 0)
                    ++p;
                value.append (start, (size_t) (p - start));
            }
            ++p;

            if (build)
                element.element->setAttribute (juce::Identifier (textOfBytes (name.data(), name.size())),
                                               utf8String (value));
        }
    }

    /** Notes whether the character at p (the first byte of one) is anything but white space, as
        JUCE's reader judges it. */
    void judgeCharacter (const char* at)
    {
        if (! shown)
            shown = ! juce::CharacterFunctions::isWhitespace (juce::CharPointer_UTF8 (at).operator*());
    }

    // Text, comments and CDATA sections, up to the '<' of a start or close tag. Text between
    // them, comments left out, becomes one text element unless it is all white space; a CDATA
    // section is a text element of its own.
    bool readContent()
    {
        for (;;)
        {
            value.clear();
            shown = false;
            for (;;)
            {
                const auto c = *p;
                if (c == 0)
                    return false;
                if (c == '<')
                {
                    if (! startsWith (p, "<!--"))
                        break;
                    if (! skipPast ("-->", 4))
                        return false;
                }
                else if (c == '&')
                {
                    const auto before = value.size();
                    if (! readEntity (value))
                        return false;
                    judgeCharacter (value.c_str() + before);
                }
                else if (c == '\r')
                {
                    // As JUCE's reader: a line end is "\n", whatever the file's.
                    value += '\n';
                    p += p[1] == '\n' ? 2 : 1;
                }
                else
                {
                    if ((c & 0xc0) != 0x80)
                        judgeCharacter (p);
                    value += c;
                    ++p;
                }
            }
            if (shown && build)
                open.back().children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (utf8String (value))));

            if (! startsWith (p, "<![CDATA["))
                // Not "<?": JUCE's reader loops for ever on a processing instruction followed
                // by text inside an element.
                return p[1] == '/' || isNameStartChar (p[1]);

            const auto* start = p + 9;
            if (! skipPast ("]]>", 9))
                return false;
            if (build)
                open.back().children.push_back (std::unique_ptr<juce::XmlElement> (
                    juce::XmlElement::createTextElement (textOfBytes (start, (size_t) (p - 3 - start)))));
        }
    }

    const char* p;
    const int maxDepth;
    int namesLeft;
    const bool build;
    std::vector<OpenElement> open;
    std::unordered_set<std::string_view> names; // of the element being read
    std::string value;                           // the attribute value or text being read
    bool shown = false;                          // the text being read is not all white space
};

/** Calls visit with element and every element inside it, text elements included, without
    recursion. */
template <typename Element, typename Visit>
void forEachElement (Element& element, Visit&& visit)
{
    std::vector<Element*> pending { &element };
    while (! pending.empty())
    {
        auto* e = pending.back();
        pending.pop_back();
        visit (*e);
        for (auto* child : e->getChildIterator())
            pending.push_back (child);
    }
}

/** Whether every attribute value and text in element is UTF-8 (names are the framework's own,
    in ASCII). */
bool holdsOnlyUtf8 (const juce::XmlElement& element)
{
    bool only = true;
    forEachElement (element, [&only] (const juce::XmlElement& e)
    {
        if (e.isTextElement())
            only = only && isUtf8Text (e.getText());
        for (int i = 0; only && i < e.getNumAttributes(); ++i)
            only = isUtf8Text (e.getAttributeValue (i));
    });
    return only;
}
} // namespace

bool isXmlSafeToParse (const juce::String& text, int maxDepth, int maxNames)
{
    return isUtf8Text (text) && XmlReader (text.toRawUTF8(), maxDepth, maxNames, false).readDocument();
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text, int maxDepth, int maxNames, XmlLimit* passed)
{
    if (passed != nullptr)
        *passed = XmlLimit::none;
    if (! isUtf8Text (text))
        return nullptr;
    XmlReader reader (text.toRawUTF8(), maxDepth, maxNames, true);
    if (! reader.readDocument())
    {
        if (passed != nullptr)
            *passed = reader.limitPassed;
        return nullptr;
    }
    return std::move (reader.root);
}

std::unique_ptr<juce::XmlElement> parseBuiltInXml (const juce::String& text)
{
    return juce::parseXML (text);
}

void writeXmlText (const juce::XmlElement& element, juce::OutputStream& out, const juce::XmlElement::TextFormat& format)
{
    // A value made of bytes that are not UTF-8 (a name from a host or a clipboard) would be laid
    // out as JUCE decodes it: an encoded surrogate as a reference no reader takes, an overlong
    // NUL as the end of the value. Such bytes are written as U+FFFD, in a copy.
    std::unique_ptr<juce::XmlElement> mended;
    if (! holdsOnlyUtf8 (element))
    {
        mended = std::make_unique<juce::XmlElement> (element);
        forEachElement (*mended, [] (juce::XmlElement& e)
        {
            if (e.isTextElement() && ! isUtf8Text (e.getText()))
                e.setText (textAsCharacters (e.getText()));
            for (int i = 0; i < e.getNumAttributes(); ++i)
                if (const auto value = e.getAttributeValue (i); ! isUtf8Text (value))
                    e.setAttribute (e.getAttributeName (i), textAsCharacters (value));
        });
    }

    juce::MemoryOutputStream laidOut;
    (mended != nullptr ? *mended : element).writeTo (laidOut, format);

    // JUCE's writer writes an '&' of the text as "&amp;" and names as they are (the framework's
    // are ASCII): every "&#" in what it wrote begins one of its character references.
    const auto* text = static_cast<const char*> (laidOut.getData());
    const auto* end = text + laidOut.getDataSize();
    std::string character;
    const auto* runStart = text;
    for (const auto* s = text; s + 1 < end; ++s)
    {
        if (s[0] != '&' || s[1] != '#')
            continue;
        juce::int64 code = 0;
        const auto* digit = s + 2;
        for (; digit < end && *digit >= '0' && *digit <= '9' && code <= 0x10ffff; ++digit)
            code = code * 10 + (*digit - '0');
        if (digit == end || *digit != ';' || code < 0x80 || ! isUnicodeCharacter (code) || code == 0xfffe || code == 0xffff)
            continue;

        out.write (runStart, (size_t) (s - runStart));
        character.clear();
        appendUtf8 (character, (juce::uint32) code);
        out.write (character.data(), character.size());
        s = digit;
        runStart = digit + 1;
    }
    out.write (runStart, (size_t) (end - runStart));
}
