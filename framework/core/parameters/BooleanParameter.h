/*
 * Declares the switch type. Only the step count, range and text differ from Parameter, so value
 * storage, positions and the parsing of end texts all come from the base class.
 */
#pragma once
// A switch with two texts ("Off|On"); its range is always 0 to 1.
#include "framework/core/parameters/Parameter.h"

class BooleanParameter : public Parameter
{
public:
    BooleanParameter (const juce::String& idAndAlternate, const juce::String& name, const juce::String& unit,
                      int32_t decimals, const juce::String& valueTexts, uint32_t flags,
                      double minimum, double maximum, double defaultValue);
    ~BooleanParameter() override;

    int getNumSteps() const override;
    void setRange (double newMinimum, double newMaximum) override;
    juce::String getText (double v) const override;
};
