#pragma once
// Any value on a logarithmic scale, with the base's decimal texts.
#include "framework/core/parameters/Parameter.h"

class LogParameter : public Parameter
{
public:
    LogParameter (const juce::String& idAndAlternate, const juce::String& name, const juce::String& unit,
                  int32_t decimals, const juce::String& valueTexts, uint32_t flags,
                  double minimum, double maximum, double defaultValue);
    ~LogParameter() override;

    /** The range must be positive. */
    void setRange (double newMinimum, double newMaximum) override;
    double convertFrom0to1 (float n) const override;
    float convertTo0to1 (double v) const override;
    bool isLinear() const override;

protected:
    double logMinimum = 0.0;
    double logMaximum = 0.0;
};
