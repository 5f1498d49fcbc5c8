/*
 * A two-state switch built on Parameter's storage, conversion and dirty tracking: it has two
 * steps, later ranges are pinned to 0 to 1, and every value prints as one of the end texts.
 */
#include "framework/core/parameters/BooleanParameter.h"

BooleanParameter::BooleanParameter (const juce::String& idAndAlternate, const juce::String& nameText,
                                    const juce::String& unitText, int32_t numDecimals,
                                    const juce::String& valueTextList, uint32_t flagBits,
                                    double minimumValue, double maximumValue, double defaultVal)
    : Parameter (idAndAlternate, nameText, unitText, numDecimals, valueTextList, flagBits,
                 minimumValue, maximumValue, defaultVal)
{
    // The name hosts and files have always seen for a switch.
    typeName = "TimeParameter";
}

BooleanParameter::~BooleanParameter() = default;

int BooleanParameter::getNumSteps() const { return 2; }

void BooleanParameter::setRange (double, double) { Parameter::setRange (0.0, 1.0); }

// Splits at 0.5, as getBoolValue does; the middle text of a three-part list is never shown here.
juce::String BooleanParameter::getText (double v) const { return v < 0.5 ? minimumText : maximumText; }
