/*
 * A generic parameter placed on a logarithmic scale. The cached natural logs of the range ends
 * drive Parameter's log conversions, while texts, parsing, rounding and typeName stay as the base
 * class sets them.
 */
#include "framework/core/parameters/LogParameter.h"

#include <cmath>

LogParameter::LogParameter (const juce::String& idAndAlternate, const juce::String& nameText,
                            const juce::String& unitText, int32_t numDecimals, const juce::String& valueTextList,
                            uint32_t flagBits, double minimumValue, double maximumValue, double defaultVal)
    : Parameter (idAndAlternate, nameText, unitText, numDecimals, valueTextList, flagBits,
                 minimumValue, maximumValue, defaultVal)
{
    LogParameter::setRange (minimumValue, maximumValue);
    // Needed because the base constructor computed a linear position through its own conversion;
    // setRange must run first so the logs exist.
    normalisedValue = LogParameter::convertTo0to1 (getValue());
}

LogParameter::~LogParameter() = default;

void LogParameter::setRange (double newMinimum, double newMaximum)
{
    logMinimum = std::log (newMinimum);
    logMaximum = std::log (newMaximum);
    Parameter::setRange (newMinimum, newMaximum);
}

double LogParameter::convertFrom0to1 (float n) const { return logFrom0to1 (n, logMinimum, logMaximum); }
float LogParameter::convertTo0to1 (double v) const { return logTo0to1 (v, logMinimum, logMaximum); }

bool LogParameter::isLinear() const { return false; }
