#pragma once
// What the framework knows of UTF-8, in one place: bytes from outside or from the file system (a
// link's target, a file's contents, a chunk) judged as text, and characters written as UTF-8 by
// the readers of XML and JSON that decode references and escapes. juce::String::fromUTF8 takes
// its bytes on trust, and JUCE's own test of UTF-8 is lenient: it takes overlong forms and
// encoded surrogates, which JUCE then decodes into other characters (C0 80 is the end of the text
// to it) or writes back as references no reader takes. Here every sequence is
// judged within the bytes, by the rules of UTF-8 itself.
//
// Header only: kestrum-host, which links none of the framework but this unit and the files unit,
// reads its files with it.
#include <juce_core/juce_core.h>

#include <cstring>
#include <limits>
#include <string>

/** Whether code is a Unicode character a text may hold: above 0, at most U+10FFFF, no surrogate. */
constexpr bool isUnicodeCharacter (juce::int64 code) noexcept
{
    return code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
}

/** The value of a hexadecimal digit, -1 for any other character. */
constexpr int hexDigitValue (juce::juce_wchar c) noexcept
{
    if (c >= '0' && c <= '9') return (int) (c - '0');
    if (c >= 'a' && c <= 'f') return (int) (c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return (int) (c - 'A' + 10);
    return -1;
}

/** Appends the character c (isUnicodeCharacter) to out in UTF-8. */
inline void appendUtf8 (std::string& out, juce::uint32 c)
{
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
        out += { (char) (0xc0 | (c >> 6)), (char) (0x80 | (c & 0x3f)) };
    else if (c < 0x10000)
        out += { (char) (0xe0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3f)), (char) (0x80 | (c & 0x3f)) };
    else
        out += { (char) (0xf0 | (c >> 18)), (char) (0x80 | ((c >> 12) & 0x3f)), (char) (0x80 | ((c >> 6) & 0x3f)),
                 (char) (0x80 | (c & 0x3f)) };
}

/** The length of the valid UTF-8 sequence at s (shortest form, no surrogates, at most U+10FFFF)
    within the available bytes, or 0 when there is none. */
inline int utf8SequenceLength (const unsigned char* s, size_t available) noexcept
{
    if (available == 0)
        return 0;
    const auto c = s[0];
    if (c < 0x80)
        return 1;
    int length = 0;
    unsigned int lowest = 0, code = 0;
    if ((c & 0xe0) == 0xc0)
        length = 2, lowest = 0x80, code = c & 0x1fu;
    else if ((c & 0xf0) == 0xe0)
        length = 3, lowest = 0x800, code = c & 0x0fu;
    else if ((c & 0xf8) == 0xf0)
        length = 4, lowest = 0x10000, code = c & 0x07u;
    else
        return 0;
    if ((size_t) length > available)
        return 0;
    for (int i = 1; i < length; ++i)
    {
        if ((s[i] & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (s[i] & 0x3fu);
    }
    if (code < lowest || ! isUnicodeCharacter (code))
        return 0;
    return length;
}

/** How many of the bytes, from the start, are UTF-8 text: up to the first byte that begins no
    valid sequence (utf8SequenceLength), or with nulEnds the first NUL byte, whichever comes first;
    size when all are. NUL bytes are characters unless nulEnds. */
inline size_t utf8TextLength (const char* bytes, size_t size, bool nulEnds = false) noexcept
{
    const auto* start = reinterpret_cast<const unsigned char*> (bytes);
    const auto* s = start;
    for (const auto* end = s + size; s < end;)
    {
        const auto length = utf8SequenceLength (s, (size_t) (end - s));
        if (length == 0 || (nulEnds && *s == 0))
            break;
        s += length;
    }
    return (size_t) (s - start);
}

/** Whether the bytes are valid UTF-8 throughout (NUL bytes are characters too). */
inline bool isUtf8Text (const char* bytes, size_t size) noexcept { return utf8TextLength (bytes, size) == size; }

/** Whether the bytes are text as a file holds it: UTF-8 throughout and no NUL byte (a file a
    crash left zero-filled holds them, and a juce::String would end at the first). */
inline bool isUtf8FileText (const char* bytes, size_t size) noexcept { return utf8TextLength (bytes, size, true) == size; }

/** Steps bytes past a UTF-8 byte-order mark at their start, which is no part of the text (RFC
    8259 lets a JSON reader skip it too); any other byte-order mark stays, and is no UTF-8. */
inline void skipByteOrderMark (const char*& bytes, size_t& size) noexcept
{
    if (bytes != nullptr && size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }
}

/** The text the bytes hold: exactly that where they are valid UTF-8, else with each byte that
    begins no valid sequence shown as U+FFFD. Text stops at a NUL byte, as juce::String does. */
inline juce::String textOfBytes (const char* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};
    if (isUtf8Text (bytes, size))
        return juce::String::fromUTF8 (bytes, (int) size);

    juce::MemoryOutputStream shown (size + 16);
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    for (const auto* end = s + size; s < end;)
    {
        const auto length = utf8SequenceLength (s, (size_t) (end - s));
        if (length == 0)
        {
            shown.write ("\xef\xbf\xbd", 3);
            ++s;
            continue;
        }
        shown.write (s, (size_t) length);
        s += length;
    }
    return shown.toUTF8();
}

/** textOfBytes of all the bytes a std::string holds (a name a plug-in or a file gave). */
inline juce::String textOfBytes (const std::string& bytes) { return textOfBytes (bytes.data(), bytes.size()); }

/** textOfBytes of a text that ends at its first NUL byte; empty for none. */
inline juce::String textOfBytes (const char* text) { return text != nullptr ? textOfBytes (text, std::strlen (text)) : juce::String(); }

/** The text a file's bytes hold, when they are text (isUtf8FileText) after a UTF-8 byte-order
    mark at the start (skipByteOrderMark). False, text left as it was, for anything else, UTF-16
    included: every file the framework reads is UTF-8. Nothing past size is read. */
inline bool utf8FileText (const char* bytes, size_t size, juce::String& text)
{
    if (size == 0)
    {
        text = {};
        return true;
    }
    if (bytes == nullptr)
        return false;
    skipByteOrderMark (bytes, size);
    if (size > (size_t) std::numeric_limits<int>::max() || ! isUtf8FileText (bytes, size))
        return false;
    text = textOfBytes (bytes, size);
    return true;
}

/** Whether the bytes a juce::String holds are UTF-8: it holds whatever bytes it was made of (its
    own byte count decodes them, so it is not used here). */
inline bool isUtf8Text (const juce::String& text) noexcept
{
    const auto* bytes = text.toRawUTF8();
    return isUtf8Text (bytes, std::strlen (bytes));
}

/** text with every byte that begins no valid UTF-8 sequence as U+FFFD (textOfBytes): an encoded
    surrogate or an overlong form in a juce::String would be written as something no reader takes
    back, or as less than it holds. */
inline juce::String textAsCharacters (const juce::String& text)
{
    if (isUtf8Text (text))
        return text;
    const auto* bytes = text.toRawUTF8();
    return textOfBytes (bytes, std::strlen (bytes));
}
