#pragma once
// Bytes from outside or from the file system (a link's target, a file's contents, a chunk) as
// text. juce::String::fromUTF8 takes its bytes on trust: a sequence cut off by the end of the
// bytes makes it read past them. Here every sequence is judged within the bytes first.
//
// Header only: kestrum-host, which links none of the framework, reads its files with it.
#include <juce_core/juce_core.h>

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
    if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

/** Whether the bytes are valid UTF-8 throughout (NUL bytes are characters too). */
inline bool isUtf8Text (const char* bytes, size_t size) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    for (const auto* end = s + size; s < end;)
    {
        const auto length = utf8SequenceLength (s, (size_t) (end - s));
        if (length == 0)
            return false;
        s += length;
    }
    return true;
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
