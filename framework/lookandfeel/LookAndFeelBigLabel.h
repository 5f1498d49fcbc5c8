#pragma once
// A large bold heading; every other colour is JUCE's V4 scheme.
#include "framework/lookandfeel/ScalableLookAndFeel.h"

class LookAndFeelBigLabel : public juce::ScalableLookAndFeel
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};
