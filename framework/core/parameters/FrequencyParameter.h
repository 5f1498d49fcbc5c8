#pragma once
// A frequency on a logarithmic scale, shown in hertz up to 2500 Hz and in kilohertz above.
#include "framework/core/parameters/Parameter.h"

class FrequencyParameter : public Parameter
{
public:
    FrequencyParameter (const juce::String& idAndAlternate, const juce::String& name, const juce::String& unit,
                        int32_t decimals, const juce::String& valueTexts, uint32_t flags,
                        double minimum, double maximum, double defaultValue);
    ~FrequencyParameter() override;

    /** The range must be positive. */
    void setRange (double newMinimum, double newMaximum) override;
    /** The nearest hertz, or the nearest 100 Hz above 2500 Hz. */
    double getProcessingValue() const override;
    double convertFrom0to1 (float n) const override;
    float convertTo0to1 (double v) const override;
    /** Plain hertz, as stored in preset files and snap lists. */
    juce::String getText (double v) const override;
    juce::String getTextWithUnit (double v) const override;
    bool getValueFromText (const juce::String& text, double& out) const override;
    /** Also reads a bare number below the range as kilohertz ("5" gives 5000 Hz). */
    bool getValueFromUserText (const juce::String& text, double& out) const override;
    bool isLinear() const override;

    virtual juce::String getFrequencyText (double v, bool inKilohertz) const;

protected:
    double logMinimum = 0.0;
    double logMaximum = 0.0;

private:
    bool parseFrequency (const juce::String& text, double& out, bool typedByUser) const;
};
