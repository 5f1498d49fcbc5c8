#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A component that sizes its drawing from the interface scale its owner writes into `scale`.
    Writing it notifies nobody: the owner lays out and repaints. */
class ScalableComponent : public juce::Component
{
public:
    void paint (juce::Graphics&) override {}
    void resized() override {}

    float scale = 1.0f;
};
