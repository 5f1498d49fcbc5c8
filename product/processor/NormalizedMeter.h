#pragma once
// The host's gain-reduction meter: a processor parameter of a meter category whose value the
// block driver writes after each block (0 means no reduction) and the host binding reads.
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class NormalizedMeter : public juce::AudioProcessorParameter
{
public:
    explicit NormalizedMeter (Category meterCategory, float initialValue = 0.0f);
    ~NormalizedMeter() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    float getValueForText (const juce::String& text) const override;
    Category getCategory() const override;

private:
    const Category category;
    std::atomic<float> value;
};
