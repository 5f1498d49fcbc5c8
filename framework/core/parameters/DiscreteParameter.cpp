/*
 * An integer parameter whose value texts, when given, name each integer upwards from the minimum.
 * A value becomes text by index lookup, and text becomes a value through a number, an end text or
 * a matching choice, while the base's linear position mapping is left unchanged.
 */
#include "framework/core/parameters/DiscreteParameter.h"

#include "framework/core/parameters/NumberText.h"

#include <cmath>

DiscreteParameter::DiscreteParameter (const juce::String& idAndAlternate, const juce::String& nameText,
                                      const juce::String& unitText, int minimumValue, int maximumValue,
                                      int defaultVal, const juce::String& valueTextList, uint32_t flagBits)
    : Parameter (idAndAlternate, nameText, unitText, 0, valueTextList, flagBits,
                 (double) minimumValue, (double) maximumValue, (double) defaultVal)
{
    typeName = "DiscreteParameter";
    // The base constructor turned a list of one to three texts into end texts; clearing them stops
    // choices from also acting as end texts.
    minimumText.clear();
    maximumText.clear();
    centreText.clear();
}

DiscreteParameter::~DiscreteParameter() = default;

// Counts the integers in the range, both ends included: 0 to 3 gives 4 steps. A non-zero count
// also lets setNormalisedValue store a move silently when the rounded value does not change.
int DiscreteParameter::getNumSteps() const { return (int) std::floor (maximum - minimum + 1.0); }

void DiscreteParameter::setRange (double newMinimum, double newMaximum) { Parameter::setRange (newMinimum, newMaximum); }

double DiscreteParameter::getProcessingValue() const { return getValue(); }

juce::String DiscreteParameter::getText (double v) const
{
    if (! valueTexts.isEmpty())
    {
        // The rounded offset from the minimum picks the choice: with minimum 1 and v 2.6 the index
        // is 2, which is the third text.
        const auto i = NumberText::roundToInt (v - minimum);
        return juce::isPositiveAndBelow (i, valueTexts.size()) ? valueTexts[i] : juce::String();
    }
    const auto endText = getEndText (v);
    return endText.isNotEmpty() ? endText : NumberText::formatRounded (v);
}

bool DiscreteParameter::getValueFromText (const juce::String& text, double& out) const
{
    out = getValue();
    double number = 0.0;
    bool ok = NumberText::parseLeading (text, number);
    if (ok)
        out = number;
    else
        ok = matchSpecialText (text, false, out);

    // Every choice is scanned, so a matching choice overrides a parsed number, and among duplicate
    // choices the last one wins.
    for (int i = 0; i < valueTexts.size(); ++i)
    {
        if (valueTexts[i].equalsIgnoreCase (text))
        {
            out = minimum + i;
            ok = true;
        }
    }
    return ok;
}
