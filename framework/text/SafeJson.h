#pragma once
// Reading JSON that comes from outside: the user's help file, kestrum-host's state files.
//
// JUCE's parser recurses once per array or object with no limit, so a deeply nested text overflows
// the stack of whichever thread reads it; after a minus sign it takes the next character for a
// digit whatever it is ("--1" reads as 29, "-\"" as 14), past the end of a text that stops there;
// it reads a number's integer digits into a 64-bit integer that overflows from the nineteenth
// digit on, and an exponent's into an int; it stops after the first value, whatever follows. And
// every key it reads becomes a juce::Identifier in JUCE's global string pool, a sorted array that
// each new name is inserted into, and is looked for among its object's keys one by one: a text of
// n keys takes time in n squared (a 1 MB text of 100,000 keys takes seconds).
//
// So there are two readers here. readJson is the JSON grammar (RFC 8259) itself, over UTF-8 text,
// for files whose format is JSON and nothing looser (kestrum-host's state files): it refuses what
// is not JSON, bytes that are not UTF-8 text included, and reads every number as the nearest
// double (an integer that an int or a 64-bit int holds as that).
// The user's help file keeps JUCE's parser, which earlier builds read it with and whose leniency
// (strings in single quotes, a comma before a closing bracket, escapes such as "\a") a help file
// written for them may rely on: checkJsonForParser refuses beforehand what the parser would
// overflow on or misread. The parser turns each "\u" escape into one character on its own, so the
// two halves of a surrogate pair become two encoded surrogates, which are no text: such escapes
// are refused too. The help file's bytes are judged as UTF-8 (utf8FileText) before either runs.
//
// Header only: kestrum-host, which links none of the framework but this unit and the files unit,
// reads its state files with it.
#include "framework/text/TextOfBytes.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>

/** Deeper than any document read here needs: a help file nests three levels, and so does a state
    file (its chunks are objects in an array). */
constexpr int maxJsonDepth = 64;

/** Far more keys than any document read here holds: a state file has one per parameter and two
    per chunk (27 today), a help file three per entry (the built-in texts have 28 entries). At
    this many the parser's square cost stays a few milliseconds. */
constexpr int maxJsonKeys = 2000;

enum class JsonCheck
{
    safe,        ///< the parser may be given the text (which may still fail to parse)
    tooDeep,     ///< arrays and objects nest deeper than allowed
    cutOffSign,  ///< the text ends with a minus sign (and white space)
    tooManyKeys, ///< objects hold more keys, all together, than allowed
    badNumber,   ///< a number the parser would misread: no digit after its minus sign, or
                 ///< digits beyond what the parser's integers hold
    surrogate,   ///< a "\u" escape of half a surrogate pair (D800 to DFFF), paired or not: the
                 ///< parser stores each half as an encoded surrogate, which is no text
    nulEscape    ///< the escape "\u0000": the parser takes the character 0 it stands for for the
                 ///< end of the text, and fails as if the string were cut off there
};

/** The most digits (after leading zeros) of an exponent that JUCE's parser reads into an int
    without overflowing it. */
constexpr int maxJsonExponentDigits = 9;

/** Follows text as juce::JSON::parse (JUCE 7.0.5) reads it, without building anything: strings
    open with either quote kind and close only at the same kind, a backslash takes the character
    after it ("\u" four hexadecimal digits, which must name neither half of a surrogate pair nor
    the character 0), and
    after a minus sign (past white space) a digit must follow. Keys are counted by
    their colons, the only place a colon stands outside a string, repeated keys too. A number's
    integer digits must stay within a 64-bit integer and its exponent within
    maxJsonExponentDigits digits. Where the parser would stop at an error, the walk may go on and
    count more: it refuses too much rather than too little. One pass, in time proportional to the
    text's length. */
inline JsonCheck checkJsonForParser (const juce::String& text, int maxDepth = maxJsonDepth,
                                     int maxKeys = maxJsonKeys) noexcept
{
    constexpr juce::uint64 largestInteger = (juce::uint64) std::numeric_limits<juce::int64>::max();
    int depth = 0;
    int keys = 0;
    juce::juce_wchar quote = 0;

    // Where a number stands: its integer digits, read into a 64-bit integer; then the rest of
    // it, whose exponent's digits (past leading zeros) are read into an int.
    enum class InNumber { no, integer, fraction, exponent } inNumber = InNumber::no;
    juce::uint64 integer = 0;
    int exponentDigits = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;
                if (p.getAndAdvance() != 'u')
                    continue;
                juce::uint32 code = 0;
                int digits = 0;
                for (; digits < 4 && hexDigitValue (*p) >= 0; ++digits)
                    code = code * 16 + (juce::uint32) hexDigitValue (p.getAndAdvance());
                if (digits == 4 && code >= 0xd800 && code <= 0xdfff)
                    return JsonCheck::surrogate;
                if (digits == 4 && code == 0)
                    return JsonCheck::nulEscape;
            }
            else if (c == quote)
                quote = 0;
            continue;
        }

        const bool isDigit = c >= '0' && c <= '9';
        switch (inNumber)
        {
            case InNumber::integer:
                if (isDigit)
                {
                    if (integer > (largestInteger - (juce::uint64) (c - '0')) / 10)
                        return JsonCheck::badNumber;
                    integer = integer * 10 + (juce::uint64) (c - '0');
                    continue;
                }
                break;
            case InNumber::exponent:
                if (isDigit)
                {
                    if ((exponentDigits > 0 || c != '0') && ++exponentDigits > maxJsonExponentDigits)
                        return JsonCheck::badNumber;
                    continue;
                }
                if ((c == '+' || c == '-') && exponentDigits == 0)
                    continue;
                break;
            case InNumber::fraction:
                if (isDigit || c == '.')
                    continue;
                break;
            case InNumber::no:
                break;
        }
        if (inNumber != InNumber::no && inNumber != InNumber::exponent && (c == 'e' || c == 'E'))
        {
            inNumber = InNumber::exponent;
            exponentDigits = 0;
            continue;
        }
        if (inNumber == InNumber::integer && c == '.')
        {
            inNumber = InNumber::fraction;
            continue;
        }
        inNumber = InNumber::no;

        if (isDigit)
        {
            inNumber = InNumber::integer;
            integer = (juce::uint64) (c - '0');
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
            const auto first = p.getAndAdvance();
            if (first < '0' || first > '9')
                return JsonCheck::badNumber;
            inNumber = InNumber::integer;
            integer = (juce::uint64) (first - '0');
        }
    }
    return JsonCheck::safe;
}

namespace safejson_detail
{
/** The JSON grammar of RFC 8259 over UTF-8 text, building juce::var values as JUCE's parser
    builds them, numbers as readJson says. Recursion is bounded by maxDepth. */
class StrictReader
{
public:
    /** text holds size bytes and a NUL after them. */
    StrictReader (const char* text, size_t size, int maxDepthToAllow, int maxKeysToAllow)
        : start (text), end (text + size), p (text), maxDepth (maxDepthToAllow), maxKeys (maxKeysToAllow),
          keysLeft (maxKeysToAllow)
    {
    }

    juce::String read (juce::var& result)
    {
        // JSON is UTF-8 text: a NUL byte would end the text early, and an overlong form or an
        // encoded surrogate is no character, which JUCE would decode into another one.
        p = start + utf8TextLength (start, (size_t) (end - start), true);
        if (p < end)
            return notJson (*p == 0 ? "a NUL byte stands here, which no text holds" : "bytes that are not UTF-8 text stand here");
        p = start;

        skipSpace();
        if (! readValue (result, 0))
            return problem;
        skipSpace();
        if (*p != 0)
            return notJson ("more follows the end of its value");
        return {};
    }

private:
    void skipSpace()
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
    }

    /** Where p is, as "line L, column C" (columns in characters). */
    juce::String where() const
    {
        int line = 1, column = 1;
        for (auto* s = start; s < p; ++s)
        {
            if (*s == '\n')
            {
                ++line;
                column = 1;
            }
            else if ((*s & 0xc0) != 0x80)
            {
                ++column;
            }
        }
        return "line " + juce::String (line) + ", column " + juce::String (column);
    }

    juce::String notJson (const juce::String& what)
    {
        problem = "it is not JSON: " + what + " (" + where() + (p == end ? ", where the text ends" : "") + ")";
        return problem;
    }

    bool fail (const juce::String& what)
    {
        notJson (what);
        return false;
    }

    bool failWith (const juce::String& text)
    {
        problem = text;
        return false;
    }

    bool readValue (juce::var& out, int depth)
    {
        switch (*p)
        {
            case '{': return readObject (out, depth + 1);
            case '[': return readArray (out, depth + 1);
            case '"':
            {
                std::string text;
                if (! readJsonString (text))
                    return false;
                out = textOfBytes (text.data(), text.size());
                return true;
            }
            case 't': return readLiteral ("true", true, out);
            case 'f': return readLiteral ("false", false, out);
            case 'n': return readLiteral ("null", juce::var(), out);
            default:
                if (*p == '-' || (*p >= '0' && *p <= '9'))
                    return readNumber (out);
                return fail ("a value should stand here");
        }
    }

    bool readLiteral (const char* word, const juce::var& value, juce::var& out)
    {
        const auto length = std::strlen (word);
        if (std::strncmp (p, word, length) != 0)
            return fail ("a value should stand here");
        p += length;
        out = value;
        return true;
    }

    bool readObject (juce::var& out, int depth)
    {
        if (depth > maxDepth)
            return failWith ("it nests more than " + juce::String (maxDepth) + " levels deep");
        ++p;
        auto* object = new juce::DynamicObject();
        out = juce::var (object);
        skipSpace();
        if (*p == '}')
        {
            ++p;
            return true;
        }
        for (;;)
        {
            if (*p != '"')
                return fail ("a key in double quotes should stand here");
            const auto* keyStart = p;
            std::string key;
            if (! readJsonString (key))
                return false;
            if (--keysLeft < 0)
                return failWith ("it holds more than " + juce::String (maxKeys) + " keys");
            if (key.empty())
            {
                p = keyStart;
                return failWith ("it holds an empty key (" + where() + ")");
            }
            skipSpace();
            if (*p != ':')
                return fail ("a ':' should follow the key");
            ++p;
            skipSpace();
            juce::var value;
            if (! readValue (value, depth))
                return false;
            // A repeated key: the last value counts, as with JUCE's parser.
            object->setProperty (juce::Identifier (textOfBytes (key.data(), key.size())), value);
            skipSpace();
            if (*p == '}')
            {
                ++p;
                return true;
            }
            if (*p != ',')
                return fail ("a ',' or '}' should stand here");
            ++p;
            skipSpace();
        }
    }

    bool readArray (juce::var& out, int depth)
    {
        if (depth > maxDepth)
            return failWith ("it nests more than " + juce::String (maxDepth) + " levels deep");
        ++p;
        juce::Array<juce::var> items;
        skipSpace();
        if (*p == ']')
        {
            ++p;
            out = items;
            return true;
        }
        for (;;)
        {
            juce::var item;
            if (! readValue (item, depth))
                return false;
            items.add (std::move (item));
            skipSpace();
            if (*p == ']')
            {
                ++p;
                out = items;
                return true;
            }
            if (*p != ',')
                return fail ("a ',' or ']' should stand here");
            ++p;
            skipSpace();
        }
    }

    bool readHex4 (juce::uint32& out)
    {
        out = 0;
        for (int i = 0; i < 4; ++i, ++p)
        {
            const auto v = hexDigitValue ((unsigned char) *p);
            if (v < 0)
                return fail ("four hexadecimal digits should follow \"\\u\"");
            out = out * 16 + (juce::uint32) v;
        }
        return true;
    }

    // p at the opening quote; the characters go to out in UTF-8.
    bool readJsonString (std::string& out)
    {
        ++p;
        for (;;)
        {
            const auto c = (unsigned char) *p;
            if (c == '"')
            {
                ++p;
                return true;
            }
            if (c == 0)
                return fail ("a string should close (\")");
            if (c < 0x20)
                return fail ("a string holds a control character, which JSON writes as an escape");
            if (c != '\\')
            {
                // Characters as they stand: the text was judged UTF-8 before the walk.
                const auto* run = p;
                while ((unsigned char) *p >= 0x20 && *p != '"' && *p != '\\')
                    ++p;
                out.append (run, (size_t) (p - run));
                continue;
            }

            ++p;
            switch (*p)
            {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u':
                {
                    ++p;
                    const auto* escape = p - 2;
                    juce::uint32 code = 0;
                    if (! readHex4 (code))
                        return false;
                    if (code >= 0xd800 && code <= 0xdbff && p[0] == '\\' && p[1] == 'u')
                    {
                        p += 2;
                        juce::uint32 low = 0;
                        if (! readHex4 (low))
                            return false;
                        if (low >= 0xdc00 && low <= 0xdfff)
                            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                        else
                            p -= 6;
                    }
                    if (code == 0 || (code >= 0xd800 && code <= 0xdfff))
                    {
                        p = escape;
                        return fail (code == 0 ? "a string holds the character 0 (\"\\u0000\"), which no text here may hold"
                                               : "a string holds half of a surrogate pair, which is no character");
                    }
                    appendUtf8 (out, code);
                    continue;
                }
                default:
                    --p;
                    return fail ("a string holds an escape JSON does not know");
            }
            ++p;
        }
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, read as the nearest double; an integer that
    // an int or a 64-bit int holds is read as that, as JUCE's parser reads it. "-0" is no such
    // integer: no int holds its sign, and the nearest double, -0.0, does (JUCE's parser made 0 of it).
    bool readNumber (juce::var& out)
    {
        const auto* numberStart = p;
        const auto digitsFollow = [this] { return *p >= '0' && *p <= '9'; };
        if (*p == '-')
        {
            ++p;
            skipSpace();
            if (*p == 0)
                return failWith ("it ends in a minus sign");
            p = numberStart + 1;
        }
        if (! digitsFollow())
            return fail ("a number should have a digit after its minus sign");
        if (*p == '0' && p[1] >= '0' && p[1] <= '9')
            return fail ("a number should not begin with 0 followed by digits");
        while (digitsFollow())
            ++p;
        bool integral = true;
        if (*p == '.')
        {
            ++p;
            if (! digitsFollow())
                return fail ("a number should have a digit after its decimal point");
            while (digitsFollow())
                ++p;
            integral = false;
        }
        if (*p == 'e' || *p == 'E')
        {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;
            if (! digitsFollow())
                return fail ("a number should have a digit in its exponent");
            while (digitsFollow())
                ++p;
            integral = false;
        }

        const std::string number (numberStart, (size_t) (p - numberStart));
        if (integral && number.size() <= 20 && number != "-0")
        {
            errno = 0;
            char* end = nullptr;
            const auto asInteger = std::strtoll (number.c_str(), &end, 10);
            if (errno == 0 && end == number.c_str() + number.size())
            {
                if (asInteger >= std::numeric_limits<int>::min() && asInteger <= std::numeric_limits<int>::max())
                    out = (int) asInteger;
                else
                    out = (juce::int64) asInteger;
                return true;
            }
        }
        // The nearest double, whatever the process's locale; beyond the largest, an infinity.
        static const locale_t cLocale = ::newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
        out = ::strtod_l (number.c_str(), nullptr, cLocale);
        return true;
    }

    const char* const start;
    const char* const end;
    const char* p;
    const int maxDepth;
    const int maxKeys;
    int keysLeft;
    juce::String problem;
};
} // namespace safejson_detail

/** Reads text by the JSON grammar (RFC 8259) into result: any value at the top, and after it
    nothing but white space. Numbers are read as the nearest double (an integer that an int or a
    64-bit int holds as that; "-0" as -0.0, whose sign no int holds); a number beyond the largest
    double is an infinity, for the caller to judge. Refused: what is not JSON (a NUL byte, bytes
    that are not UTF-8 text, an encoded surrogate or an overlong form among them), arrays and
    objects nested deeper than maxDepth, more keys than maxKeys in all, and what no juce::var
    holds: an empty key, the character 0 or half of a surrogate pair in a string. Returns an error
    text ("it is not JSON: ..." with the line and column, "it ends in a minus sign", "it holds an
    empty key", "it nests more than ...", "it holds more than ... keys"), empty on success; result
    is void on failure. Two passes (the bytes judged, then the grammar), in time proportional to
    the text's length and, for its keys, to their count times the keys of their object (JUCE's
    objects look a key up among their keys one by one, and its pool of names is a sorted array),
    which maxKeys bounds. */
inline juce::String readJson (const juce::String& text, juce::var& result, int maxDepth = maxJsonDepth,
                              int maxKeys = maxJsonKeys)
{
    result = juce::var();
    juce::var read;
    auto error = safejson_detail::StrictReader (text.toRawUTF8(), std::strlen (text.toRawUTF8()), maxDepth, maxKeys).read (read);
    if (error.isEmpty())
        result = std::move (read);
    return error;
}

/** readJson over a file's bytes as they are, which no conversion to a juce::String has judged
    first (JUCE's string-from-data stops at a NUL, decodes UTF-16 and reads bytes that are not
    UTF-8 as other characters). A UTF-8 byte-order mark at the start is skipped, as RFC 8259 lets
    a reader do (skipByteOrderMark); any other byte-order mark is no JSON. */
inline juce::String readJson (const char* bytes, size_t size, juce::var& result, int maxDepth = maxJsonDepth,
                              int maxKeys = maxJsonKeys)
{
    skipByteOrderMark (bytes, size);
    const std::string text (size > 0 ? bytes : "", size); // with a NUL after its bytes
    result = juce::var();
    juce::var read;
    auto error = safejson_detail::StrictReader (text.c_str(), text.size(), maxDepth, maxKeys).read (read);
    if (error.isEmpty())
        result = std::move (read);
    return error;
}
