#pragma once

#include "framework/display/Ruler.h"

/** Labels every 3 dB for the response curves' scale, in a dimmed orange. */
class VerticalRuler2 : public Ruler
{
public:
    void paint (juce::Graphics&) override;
};
