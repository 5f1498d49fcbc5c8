#pragma once
// Check boxes drawn as a light button body with a FontAwesome check mark.
#include "framework/lookandfeel/LookAndFeelOverlay.h"

class LookAndFeelOverlayCheckbox : public LookAndFeelOverlay
{
public:
    LookAndFeelOverlayCheckbox();

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool isHighlighted, bool isDown) override;
};
