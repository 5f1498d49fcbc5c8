#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/**
    A scale of tick marks around a rotary slider, with end marks, an optional marker and an
    optional track. Angles are in degrees, 0 at twelve o'clock, clockwise. The slider that owns
    it keeps it laid out and gives it its range; showing it is up to the slider's owner.
*/
class RotaryRuler : public juce::Component
{
public:
    RotaryRuler();

    void paint (juce::Graphics& g) override;
    void resized() override;

    float startAngle = -132.0f;
    float endAngle = 132.0f;
    float sweepAngle = 264.0f;
    /** Inset in unscaled pixels. */
    float rulerMargin = 0.0f;
    /** Drawn only when above 0. */
    float markerValue = -1.0f;
    float rangeStart = 0.0f;
    float rangeEnd = 1.0f;
    bool showTrack = false;
    /** Intervals: 48 give 49 marks. */
    int numTicks = 48;
    float scale = 1.0f;
    juce::Colour tickColour { 0xddffffff };
    juce::Colour tickShadowColour { 0x55000000 };
    /** 0: ticks fade in from left to right; 1: they fade out; other: no fade. */
    int fadeMode = 0;
    /** Largest drawing square; 0 for no limit. */
    float maxSize = 0.0f;
    juce::Rectangle<float> drawArea;
};
