#pragma once

#include "framework/display/ScalableComponent.h"

/**
    A scale beside the magnitude plot, painted in software from its own copy of the display's
    frequency and level ranges. Rulers are buffered to an image and repaint only when one of their
    values changes.
*/
class Ruler : public ScalableComponent
{
public:
    /** The read-out's text, empty where the ruler has none. */
    virtual juce::String getLabelText (bool withUnit) const;

    /** Stores the ranges; returns whether any changed, and then repaints. */
    bool setRanges (float newFMin, float newFMax, float newDbMin, float newDbMax);

    /** Horizontal position of a frequency and vertical position of a level, in pixels. */
    double xForFrequency (double hz) const;
    double yForLevel (double db) const;

    float fMin = 20.0f, fMax = 40000.0f, dbMin = -180.0f, dbMax = 10.0f;

protected:
    /** trunc (scale · v), the scaled size of a constant. */
    int scaled (float v) const noexcept { return (int) (scale * v); }

    /** The read-out box's colour: light blue, half saturated, at 30 % brightness. */
    static juce::Colour readoutColour();
};

/** One ruler label in SemiBold at the given height, shortened with an ellipsis where it does
    not fit. */
void drawRulerText (juce::Graphics& g, const juce::String& text, int x, int y, int width, int height,
                    juce::Justification justification, juce::Colour colour, float fontHeight);
