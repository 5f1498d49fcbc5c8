#pragma once
// The host's view of one framework Parameter. The host sees positions, texts and flags, and its
// writes (automation, a restored session) set the parameter; the bypass adapter keeps the host's
// bypass switch apart from the bypass parameter.
#include "framework/core/processor/VelmoraLabsAudioProcessor.h"

class VelmoraLabsAudioProcessor::VelmoraLabsAudioProcessorParameter : public juce::AudioProcessorParameter
{
public:
    VelmoraLabsAudioProcessorParameter (VelmoraLabsAudioProcessor& processor, int index);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isOrientationInverted() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;
    Category getCategory() const override;
    juce::String getCurrentValueAsText() const override;
    juce::StringArray getAllValueStrings() const override;

    int getIndex() const noexcept { return index; }

private:
    Parameter& parameter() const;
    bool isBypassAdapter() const;

    VelmoraLabsAudioProcessor& processor;
    const int index;

    JUCE_DECLARE_NON_COPYABLE (VelmoraLabsAudioProcessorParameter)
};
