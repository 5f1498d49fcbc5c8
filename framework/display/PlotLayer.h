#pragma once

#include "framework/display/CurveTable.h"
#include "framework/display/PlotLayerBase.h"

#include <array>
#include <atomic>
#include <vector>

/**
    One curve of the plot (levels in dB at ascending frequencies), resampled to pixel columns:
    each column takes the highest value of the curve's monotone cubic over a window reaching 0.4
    column to either side, so a narrow peak between two columns is not lost. The levels become the
    plot's vertical pixel units and the listeners are told at once, on the calling thread.

    The layer never paints itself: an OpenGL plot takes it (setOpenGLMode), caps its columns at
    1024 and lends it its plot lock, under which the pixel values are generated so that the
    render thread never sees them half-written.
*/
class PlotLayer : public PlotLayerBase
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void pixelValuesChanged (PlotLayer* layer) = 0;
        virtual void highlightedAreaChanged (PlotLayer* layer) = 0;
        virtual void maskChanged (PlotLayer* layer) = 0;
    };

    /** The edge mask in pixels; the plot turns it into its shaders' mask ramps. */
    struct Mask
    {
        int fadeLeft = 0, fadeRight = 0, fadeTop = 0, fadeBottom = 0;
        int marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;

        bool operator== (const Mask& other) const noexcept;
        bool operator!= (const Mask& other) const noexcept { return ! operator== (other); }
    };

    static constexpr int maxOpenGLColumns = 1024;
    static constexpr double peakWindowColumns = 0.4;
    static constexpr double largestValue = 200000.0;
    static constexpr double largestFrequency = 1.0e7;

    PlotLayer();

    void generatePixelValues() override;

    /** Gives the layer its curve. A set is refused as a whole, and the previous curve stays, when
        a value's magnitude is 200,000 or more or not a number, or a frequency is not positive,
        not ascending or 10^7 or more. The frequency grid is taken only together with accepted
        values. */
    void setData (const double* frequencies, const double* values, int count);

    /** Sets the edge mask: fades are raised to 0, margins wider than the layer are shared out. */
    void setMask (int fadeLeft, int fadeRight, int fadeTop, int fadeBottom,
                  int marginLeft, int marginRight, int marginTop, int marginBottom);
    Mask getMask() const;

    /** Caps the columns at 1024 and, while lock is not null, generates under it. */
    void setOpenGLMode (bool shouldUseOpenGL, const juce::CriticalSection* lock);
    bool isOpenGLMode() const noexcept { return openGLMode; }

    void addListener (Listener* listener)    { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** One value per column, in the plot's pixel units. Read under the plot lock. */
    const std::vector<float>& getPixelValues() const noexcept { return pixelValues; }
    bool hasAcceptedData() const noexcept { return hasData; }
    const CurveTable& getTable() const noexcept { return table; }

    juce::Colour getLineColour() const noexcept        { return juce::Colour (lineColour.load()); }
    void setLineColour (juce::Colour colour) noexcept  { lineColour = colour.getARGB(); }
    float getLineThickness() const noexcept            { return lineThickness; }
    void setLineThickness (float thickness) noexcept   { lineThickness = thickness; }

    /** Scratch of the plot (minY, maxY, minX, maxX), rewritten on every pixelValuesChanged. */
    std::array<int, 4> dataExtents { 9999999, -9999999, 9999999, 0 };

private:
    template <typename Call>
    void callListeners (Call call);

    Mask mask;
    bool openGLMode = false;
    const juce::CriticalSection* plotLock = nullptr;
    juce::ListenerList<Listener> listeners;
    std::vector<float> pixelValues;
    bool hasData = false;
    std::atomic<juce::uint32> lineColour { 0xffff0000 };
    std::atomic<float> lineThickness { 2.0f };
    std::vector<double> sourceFrequencies;
    CurveTable table;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotLayer)
};
