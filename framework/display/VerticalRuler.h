#pragma once

#include "framework/display/Ruler.h"

/** Level labels every 10 dB at the left of the plot, and the read-out of the level under the
    mouse. */
class VerticalRuler : public Ruler
{
public:
    void paint (juce::Graphics&) override;
    /** The marker to the nearest tenth, with " dB" when withUnit; empty while it is hidden. */
    juce::String getLabelText (bool withUnit) const override;

    float markerValue = 2.0f;
    bool markerVisible = false;
};

/** Labels of every level step between the ends of a ruler's level range, the top one excluded:
    the number of steps is rounded up to an even count. Nothing for a range that is not finite or
    that holds fewer than two steps. */
juce::Array<double> rulerLevels (double dbMin, double dbMax, double stepDb);
