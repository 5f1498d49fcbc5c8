/*
 * A frequency on a logarithmic position scale. setRange caches the natural logs of the range ends
 * and the conversions interpolate between them. Texts switch from whole hertz to tenths of a
 * kilohertz above 2500. Parsing honours a k anywhere in the text, and for typed text it reads a
 * small bare number as kilohertz.
 */
#include "framework/core/parameters/FrequencyParameter.h"

#include "framework/core/parameters/NumberText.h"

#include <cmath>

namespace
{
constexpr double kilohertzFrom = 2500.0;
}

FrequencyParameter::FrequencyParameter (const juce::String& idAndAlternate, const juce::String& nameText,
                                        const juce::String& unitText, int32_t numDecimals,
                                        const juce::String& valueTextList, uint32_t flagBits,
                                        double minimumValue, double maximumValue, double defaultVal)
    : Parameter (idAndAlternate, nameText, unitText, numDecimals, valueTextList, flagBits,
                 minimumValue, maximumValue, defaultVal)
{
    typeName = "FrequencyParameter";
    // Inside the base constructor the virtual calls resolved to Parameter's own versions, so the
    // logs are set here and the linear position computed there is replaced.
    FrequencyParameter::setRange (minimumValue, maximumValue);
    normalisedValue = FrequencyParameter::convertTo0to1 (getValue());
}

FrequencyParameter::~FrequencyParameter() = default;

void FrequencyParameter::setRange (double newMinimum, double newMaximum)
{
    logMinimum = std::log (newMinimum);
    logMaximum = std::log (newMaximum);
    Parameter::setRange (newMinimum, newMaximum);
}

double FrequencyParameter::getProcessingValue() const
{
    const auto v = getValue();
    if ((flags & flagNoRounding) != 0)
        return v;
    // Above 2500 Hz the value rounds to a tenth of a kilohertz, so 3456 gives 3500, while 1234.6
    // gives 1235.
    return v > kilohertzFrom ? roundValue (v / 1000.0, 1) * 1000.0 : roundValue (v, 0);
}

double FrequencyParameter::convertFrom0to1 (float n) const { return logFrom0to1 (n, logMinimum, logMaximum); }
float FrequencyParameter::convertTo0to1 (double v) const { return logTo0to1 (v, logMinimum, logMaximum); }

juce::String FrequencyParameter::getFrequencyText (double v, bool inKilohertz) const
{
    const auto endText = getEndText (v);
    if (endText.isNotEmpty())
        return endText;
    if (v <= kilohertzFrom)
        return NumberText::formatRounded (v);
    const auto kilohertz = roundValue (v / 1000.0, 1);
    // 12345 Hz reads as 12.3 in kilohertz form, or as 12300 in plain hertz.
    return inKilohertz ? NumberText::formatFixed (kilohertz, 1) : NumberText::formatRounded (kilohertz * 1000.0);
}

juce::String FrequencyParameter::getText (double v) const { return getFrequencyText (v, false); }

juce::String FrequencyParameter::getTextWithUnit (double v) const
{
    if (unit.isEmpty() || getEndText (v).isNotEmpty())
        return getFrequencyText (v, true);
    // The unit string only switches the suffix on, and the value chooses which suffix: 2500 gives
    // "2500 Hz" and 2600 gives "2.6 kHz".
    return getFrequencyText (v, true) + (v <= kilohertzFrom ? " Hz" : " kHz");
}

bool FrequencyParameter::parseFrequency (const juce::String& text, double& out, bool typedByUser) const
{
    out = getValue();
    double number = 0.0;
    // Commas become points, so "1,5k" parses as 1.5 and is then scaled by the k to 1500.
    if (NumberText::parseLeading (text.replaceCharacter (',', '.'), number))
    {
        if (text.containsAnyOf ("kK"))
            out = number * 1000.0;
        else if (typedByUser && number < minimum && number * 1000.0 >= minimum && number * 1000.0 <= maximum)
            out = number * 1000.0;
        else
            out = number;
        return true;
    }
    return matchSpecialText (text, false, out);
}

bool FrequencyParameter::getValueFromText (const juce::String& text, double& out) const
{
    return parseFrequency (text, out, false);
}

bool FrequencyParameter::getValueFromUserText (const juce::String& text, double& out) const
{
    return parseFrequency (text, out, true);
}

bool FrequencyParameter::isLinear() const { return false; }
