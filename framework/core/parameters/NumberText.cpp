/*
 * Number text that does not depend on the locale, built on std::to_chars and std::from_chars. It
 * offers fixed and rounded printing for display, shortest round-trip printing with strict parsing
 * for stored values, a lenient leading-number reader for typed text, and integer readers that
 * saturate instead of overflowing.
 */
#include "framework/core/parameters/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace NumberText
{
juce::String formatFixed (double v, int places)
{
    if (places < 0)
        places = 6;

    char buffer[512];
    // to_chars with an explicit precision never consults the locale; an error falls through to the
    // fallback below.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::fixed, places);
    if (result.ec != std::errc())
        return juce::String (v, places); // only for absurd precisions; JUCE prints in the C locale too
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::String formatRounded (double v)
{
    // Halves round upwards, so 2.5 gives 3 and -2.5 gives -2. Outside the int range, 1e12 prints
    // as 1000000000000 through formatFixed.
    const auto r = std::floor (v + 0.5);
    if (r >= (double) std::numeric_limits<int>::min() && r <= (double) std::numeric_limits<int>::max())
        return juce::String ((int) r);
    return formatFixed (r, 0);
}

bool parseLeading (const juce::String& text, double& out)
{
    const auto utf8 = text.toStdString();
    const char* p = utf8.c_str();
    const char* const end = p + utf8.size();

    // Skips space, tab, line feed, vertical tab, form feed and carriage return, which is the C
    // isspace set.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;

    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = (*p++ == '-');

    // from_chars takes no sign of its own here: a second sign is not a number
    if (p == end || *p == '+' || *p == '-')
        return false;

    double value = 0.0;
    // Out-of-range input sets an error code and is refused. Text after the number is left unread,
    // so "-3.5dB" gives -3.5.
    const auto result = std::from_chars (p, end, value, std::chars_format::general);
    if (result.ec != std::errc() || std::isnan (value))
        return false;

    out = negative ? -value : value;
    return true;
}

namespace
{
template <typename T>
juce::String shortestText (T v)
{
    char buffer[64];
    // With no format or precision, to_chars writes the shortest form that reads back to the same
    // value; on failure the text is empty.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), v);
    return result.ec == std::errc() ? juce::String (buffer, (size_t) (result.ptr - buffer)) : juce::String();
}

template <typename T>
bool wholeNumber (const juce::String& text, T& out)
{
    const auto utf8 = text.toStdString();
    const char* const begin = utf8.c_str();
    const char* const end = begin + utf8.size();

    // from_chars reads no "+" and no blanks; a leading "-" is its own.
    T value {};
    const auto result = std::from_chars (begin, end, value, std::chars_format::general);
    // The whole text must be consumed, so " 1", "+1", "1x" and the empty text are refused, as are
    // infinities and out-of-range numbers.
    if (begin == end || result.ec != std::errc() || result.ptr != end || ! std::isfinite (value))
        return false;
    out = value;
    return true;
}
} // namespace

juce::String formatExact (double v) { return shortestText (v); }
juce::String formatExact (float v) { return shortestText (v); }
bool parseExact (const juce::String& text, double& out) { return wholeNumber (text, out); }
bool parseExact (const juce::String& text, float& out) { return wholeNumber (text, out); }

int roundToInt (double v)
{
    if (std::isnan (v))
        return 0;
    const auto r = std::floor (v + 0.5);
    // Clamps before the cast, which would be undefined for a double outside the int range: 3e9
    // gives the int maximum.
    if (r <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (r >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return (int) r;
}

juce::int64 readLeadingInt64 (const juce::String& text) noexcept
{
    constexpr auto maxValue = std::numeric_limits<juce::int64>::max();
    constexpr auto minValue = std::numeric_limits<juce::int64>::min();

    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    // Accumulated towards the sign's own side, so the most negative value reads too.
    juce::int64 value = 0;
    // Stops at the first non-digit, so "12abc" gives 12, and "abc" or a lone "-" gives 0.
    for (; p.isDigit(); ++p)
    {
        const auto digit = (juce::int64) (*p - '0');
        if (negative)
        {
            // The bound is checked before multiplying, so the next step can never pass the limit;
            // twenty nines saturate at the maximum instead of wrapping.
            if (value < (minValue + digit) / 10)
                return minValue;
            value = value * 10 - digit;
        }
        else
        {
            if (value > (maxValue - digit) / 10)
                return maxValue;
            value = value * 10 + digit;
        }
    }
    return value;
}

int readLeadingInt (const juce::String& text) noexcept
{
    // 3000000000 reads as the int maximum rather than as a wrapped 32-bit value.
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), readLeadingInt64 (text));
}
} // namespace NumberText
