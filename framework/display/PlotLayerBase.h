#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/**
    The ranges and flags of one curve of a plot: the level range that spans the layer's height,
    the frequency range that spans its columns, and how levels become pixel values. Its subclass
    holds the data; the plot draws it.

    `on` and `dimmed` are read by the plot's render thread, so they are atomic.
*/
class PlotLayerBase : public juce::Component
{
public:
    PlotLayerBase();

    /** Stores the ranges and regenerates the pixel values. */
    virtual void setRange (float newYMin, float newYMax, float newFMin, float newFMax);
    virtual void generatePixelValues() {}
    /** Regenerates the pixel values; with repaint, also repaints the component. */
    virtual void update (bool repaint);
    virtual void setCentred (bool shouldBeCentred)  { centred = shouldBeCentred; }
    virtual void setOffset (float newOffset)        { offset = newOffset; }
    virtual void setExtraValue (float value)        { extraValue = value; }
    virtual float getExtraValue() const             { return extraValue; }
    virtual void setInverted (bool shouldInvert)    { inverted = shouldInvert; }
    virtual void setDimmed (bool shouldBeDimmed)    { dimmed = shouldBeDimmed; }
    /** The opacity the plot animates the layer towards: 0 when off, 0.4 when dimmed, else 1. */
    virtual float getAlpha() const;

    void resized() override {}

    float getYMin() const noexcept    { return yMin; }
    float getYMax() const noexcept    { return yMax; }
    float getFMin() const noexcept    { return fMin; }
    float getFMax() const noexcept    { return fMax; }
    float getLogFMin() const noexcept { return logFMin; }
    float getLogFMax() const noexcept { return logFMax; }
    float getOffset() const noexcept  { return offset; }
    bool isInverted() const noexcept  { return inverted; }
    bool isCentred() const noexcept   { return centred; }
    bool isDimmed() const noexcept    { return dimmed; }

    /** Whether the layer is shown; written directly by its owner. */
    std::atomic<bool> on { false };

protected:
    float yMin = -12.0f, yMax = 12.0f;
    float fMin = 9.0f, fMax = 44000.0f;
    float logFMin, logFMax;
    bool inverted = true;
    float offset = 0.0f;
    float extraValue = 0.0f;
    bool centred = true;
    std::atomic<bool> dimmed { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotLayerBase)
};
