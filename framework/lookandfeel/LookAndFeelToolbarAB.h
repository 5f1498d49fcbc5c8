#pragma once
// The A/B toggle while A is the active state: "A" bright, "B" dimmed.
#include "framework/lookandfeel/LookAndFeelToolbar.h"

class LookAndFeelToolbarAB : public LookAndFeelToolbar
{
public:
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isDown) override
    {
        drawABToggle (g, button, isDown, true);
    }
};
