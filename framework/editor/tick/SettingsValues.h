#pragma once
// How the editor reads numbers out of settings texts. The settings file is outside input: a hand
// edit may hold any text, so every reading saturates instead of overflowing.
#include <juce_core/juce_core.h>

namespace SettingsValues
{
/** A 64-bit count of milliseconds clamped to the range of int. */
int clampToInt (juce::int64 value) noexcept;

/** a + b, saturating at the 64-bit limits. */
juce::int64 saturatingAdd (juce::int64 a, juce::int64 b) noexcept;

/** The stored interface scale as the tick reads it: "," counts as ".", text without a leading
    number counts as 0, the result is clamped to 1.0..2.0. */
float readTickScale (const juce::String& text) noexcept;
} // namespace SettingsValues
