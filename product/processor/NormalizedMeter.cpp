/*
 * A host-visible parameter that holds only an atomic meter value; its name, label, text parsing
 * and default are fixed as empty or zero.
 */
#include "product/processor/NormalizedMeter.h"

NormalizedMeter::NormalizedMeter (Category meterCategory, float initialValue)
    : category (meterCategory), value (initialValue)
{
}

NormalizedMeter::~NormalizedMeter() = default;

// Relaxed order: the value is the only data passed, and nothing else is ordered against it.
float NormalizedMeter::getValue() const { return value.load (std::memory_order_relaxed); }
void NormalizedMeter::setValue (float newValue) { value.store (newValue, std::memory_order_relaxed); }
float NormalizedMeter::getDefaultValue() const { return 0.0f; }
juce::String NormalizedMeter::getName (int) const { return {}; }
juce::String NormalizedMeter::getLabel() const { return {}; }
float NormalizedMeter::getValueForText (const juce::String&) const { return 0.0f; }
NormalizedMeter::Category NormalizedMeter::getCategory() const { return category; }
