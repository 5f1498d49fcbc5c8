#pragma once
// An integer, or a choice among value texts ("Bell|Low Shelf|..."): the texts act only as choices.
#include "framework/core/parameters/Parameter.h"

class DiscreteParameter : public Parameter
{
public:
    DiscreteParameter (const juce::String& idAndAlternate, const juce::String& name, const juce::String& unit,
                       int minimum, int maximum, int defaultValue, const juce::String& valueTexts,
                       uint32_t flags);
    ~DiscreteParameter() override;

    int getNumSteps() const override;
    void setRange (double newMinimum, double newMaximum) override;
    double getProcessingValue() const override;
    /** The choice at the value's index; the empty text outside the choices. */
    juce::String getText (double v) const override;
    /** A choice wins over the number it looks like ("4.5" among "3.0|...|4.5" is an index). */
    bool getValueFromText (const juce::String& text, double& out) const override;
};
