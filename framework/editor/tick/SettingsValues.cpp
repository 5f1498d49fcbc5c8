/*
 * Reads settings numbers without overflow: it clamps to int, adds with saturation, and limits the
 * tick scale to 1.0..2.0.
 */
#include "framework/editor/tick/SettingsValues.h"

#include <limits>

namespace SettingsValues
{
int clampToInt (juce::int64 value) noexcept
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}

juce::int64 saturatingAdd (juce::int64 a, juce::int64 b) noexcept
{
    juce::int64 sum = 0;
    // Overflow needs two operands of the same sign, so b's sign tells which limit was passed.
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
    // "1,5" gives 1.5 and "3" gives 2.0.
    return juce::jmin (value, 2.0f);
}
} // namespace SettingsValues
