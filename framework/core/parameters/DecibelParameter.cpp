/*
 * A decimal level that is kept and shown in decibels on Parameter's linear scale. Only the
 * processing value becomes a linear gain, and reporting itself as non-linear changes how snap
 * ranges are filled.
 */
#include "framework/core/parameters/DecibelParameter.h"

#include <cmath>

DecibelParameter::DecibelParameter (const juce::String& idAndAlternate, const juce::String& nameText,
                                    const juce::String& unitText, int32_t numDecimals,
                                    const juce::String& valueTextList, uint32_t flagBits,
                                    double minimumValue, double maximumValue, double defaultVal)
    : Parameter (idAndAlternate, nameText, unitText, numDecimals, valueTextList, flagBits,
                 minimumValue, maximumValue, defaultVal)
{
    typeName = "DecibelParameter";
}

DecibelParameter::~DecibelParameter() = default;

double DecibelParameter::getProcessingValue() const
{
    // exp(dB times ln10 / 20) equals 10 to the power dB/20. The value is rounded to the decimals
    // first, so -6.02 dB gives about 0.5, 0 dB gives 1 and 20 dB gives 10.
    constexpr double ln10Over20 = 0.1151292546497023;
    return std::exp (roundValue (getValue()) * ln10Over20);
}

// Snap ranges without a suffix step in normalised terms for this kind.
bool DecibelParameter::isLinear() const { return false; }
