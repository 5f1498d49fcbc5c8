#pragma once
// The A/B toggle while B is the active state: "B" bright, "A" dimmed.
#include "framework/lookandfeel/LookAndFeelToolbar.h"

class LookAndFeelToolbarBA : public LookAndFeelToolbar
{
public:
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isDown) override
    {
        drawABToggle (g, button, isDown, false);
    }
};
