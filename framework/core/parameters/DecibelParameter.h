#pragma once
// A level in decibels on a linear scale; the processor receives the linear gain.
#include "framework/core/parameters/Parameter.h"

class DecibelParameter : public Parameter
{
public:
    DecibelParameter (const juce::String& idAndAlternate, const juce::String& name, const juce::String& unit,
                      int32_t decimals, const juce::String& valueTexts, uint32_t flags,
                      double minimum, double maximum, double defaultValue);
    ~DecibelParameter() override;

    /** The gain of the decibel value rounded to the parameter's decimals. */
    double getProcessingValue() const override;
    bool isLinear() const override;
};
