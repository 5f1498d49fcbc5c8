#include "framework/core/processor/VelmoraLabsAudioProcessorParameter.h"

#include <cmath>
#include <limits>

using Adapter = VelmoraLabsAudioProcessor::VelmoraLabsAudioProcessorParameter;

Adapter::VelmoraLabsAudioProcessorParameter (VelmoraLabsAudioProcessor& owner, int parameterIndex)
    : processor (owner), index (parameterIndex)
{
}

Parameter& Adapter::parameter() const
{
    return processor.parameterAt (index);
}

bool Adapter::isBypassAdapter() const
{
    return processor.getBypassParameter() == this;
}

float Adapter::getValue() const
{
    if (isBypassAdapter())
        return processor.hostBypassState.load() || parameter().getNormalisedValue() != 0.0f ? 1.0f : 0.0f;
    return parameter().getNormalisedValue();
}

void Adapter::setValue (float newValue)
{
    // The host's bypass switch is a state of its own; a NaN counts as on.
    if (isBypassAdapter())
    {
        processor.hostBypassState = ! (newValue == 0.0f);
        return;
    }

    // Automation and a restored session: the value reaches the engine through the dispatch and an
    // open editor shows it. It is no undo step, and the host that sent it is not told it back.
    // A host writes back the positions it read, as when it restores its controls over a restored
    // state: a position the parameter already shows leaves its exact value as it is, where
    // converting it back would move the value by the position's rounding.
    if (std::isnan (newValue) || newValue == getValue())
        return;
    parameter().setNormalisedValue (juce::jlimit (0.0f, 1.0f, newValue), false,
                                    Parameter::dirtyProcessor | Parameter::dirtyEditor);
}

float Adapter::getDefaultValue() const
{
    return parameter().convertTo0to1 (parameter().getDefault());
}

juce::String Adapter::getName (int) const
{
    return parameter().getName();
}

juce::String Adapter::getLabel() const
{
    return parameter().getUnit();
}

int Adapter::getNumSteps() const
{
    return isDiscrete() ? parameter().getNumSteps() : std::numeric_limits<int>::max();
}

bool Adapter::isDiscrete() const
{
    return parameter().getNumSteps() != 0;
}

bool Adapter::isBoolean() const
{
    return parameter().getNumSteps() == 2;
}

juce::String Adapter::getText (float normalisedValue, int) const
{
    return parameter().getTextForNormalised (normalisedValue);
}

float Adapter::getValueForText (const juce::String& text) const
{
    float normalised = 0.0f;
    return parameter().textToNormalised (text, normalised) ? normalised : -1.0f;
}

bool Adapter::isOrientationInverted() const
{
    return (parameter().getFlags() & Parameter::flagInverted) != 0;
}

bool Adapter::isAutomatable() const
{
    return (parameter().getFlags() & Parameter::flagNotAutomatable) == 0;
}

bool Adapter::isMetaParameter() const
{
    return (parameter().getFlags() & Parameter::flagMeta) != 0;
}

juce::AudioProcessorParameter::Category Adapter::getCategory() const
{
    return genericParameter;
}

juce::String Adapter::getCurrentValueAsText() const
{
    return parameter().getValueText();
}

juce::StringArray Adapter::getAllValueStrings() const
{
    juce::StringArray texts;
    const auto& p = parameter();
    if (p.getNumSteps() != 0)
        for (int k = p.getMinimumInt(); k <= p.getMaximumInt(); ++k)
            texts.add (p.getText (k));
    return texts;
}
