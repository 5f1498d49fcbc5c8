#pragma once

#include "framework/display/Ruler.h"

/** Frequency labels along the bottom of the plot, and the read-out of the frequency under the
    mouse, grey above the Nyquist frequency. */
class HorizontalRuler : public Ruler
{
public:
    void paint (juce::Graphics&) override;
    /** "440.0 " or "1.00 k", with "Hz" appended when withUnit; empty while the marker is hidden. */
    juce::String getLabelText (bool withUnit) const override;

    float nyquist = 22050.0f;
    float markerValue = 2.0f;
    bool markerVisible = false;
};
