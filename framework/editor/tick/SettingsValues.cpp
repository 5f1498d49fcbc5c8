#include "framework/editor/tick/SettingsValues.h"

#include <limits>

namespace SettingsValues
{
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
    for (; p.isDigit(); ++p)
    {
        const auto digit = (juce::int64) (*p - '0');
        if (negative)
        {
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

int clampToInt (juce::int64 value) noexcept
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}

int readLeadingInt (const juce::String& text) noexcept { return clampToInt (readLeadingInt64 (text)); }

juce::int64 saturatingAdd (juce::int64 a, juce::int64 b) noexcept
{
    juce::int64 sum = 0;
    if (__builtin_add_overflow (a, b, &sum))
        return b > 0 ? std::numeric_limits<juce::int64>::max() : std::numeric_limits<juce::int64>::min();
    return sum;
}

float readTickScale (const juce::String& text) noexcept
{
    const auto value = (float) text.replaceCharacter (',', '.').getDoubleValue();
    // Written so that a NaN ends at 1.0 too.
    if (! (value >= 1.0f))
        return 1.0f;
    return juce::jmin (value, 2.0f);
}
} // namespace SettingsValues
