#pragma once
#include "framework/editor/widgets/RotaryVUSlider.h"

/**
    The product's knob: a RotaryVUSlider whose rings sweep 280 degrees and fit the square of the
    slider's width at its top, whatever its height. The second ring sits inside the first. It
    always paints under its children and has no background disc.
*/
class RotaryVUSlider2 : public RotaryVUSlider
{
public:
    RotaryVUSlider2();
    ~RotaryVUSlider2() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void updateLevelPaths() override;
};
