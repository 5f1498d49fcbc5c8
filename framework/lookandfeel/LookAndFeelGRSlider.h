#pragma once
// A knob whose value arc grows from the top centre (style 2 of the product's knob).
#include "framework/lookandfeel/LookAndFeelCustom.h"

class LookAndFeelGRSlider : public LookAndFeelCustom
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                           juce::Slider& slider) override
    {
        drawRotaryKnob (g, x, y, width, height, slider, 2);
    }
};
