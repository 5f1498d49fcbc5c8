#pragma once

#include "framework/display/HorizontalRuler.h"
#include "framework/display/Logo.h"
#include "framework/display/MagnitudePlot.h"
#include "framework/display/PlotLayer.h"
#include "framework/display/ScalableComponent.h"
#include "framework/display/VerticalRuler.h"
#include "framework/display/VerticalRuler2.h"

#include <array>
#include <memory>

/**
    The product's display area: the OpenGL magnitude plot filling the component with its four
    curve layers (row 0 the filter's response, row 1 the band curve, rows 2 and 3 the "In" and
    "Out" spectra), the frequency, level and response scales, and the logo. It lays them out for
    the interface scale, carries its ranges into all of them and styles the layers; its owner feeds
    the layers with data. Message thread only.

    The scales and the logo are children of the plot: JUCE paints a GL component's children into
    its frames, while siblings painted beside it would stay hidden under the GL surface.
*/
class FrequencyMagnitudeDisplay : public ScalableComponent,
                                  public juce::ChangeBroadcaster
{
public:
    enum Row { responseRow = 0, bandRow = 1, inRow = 2, outRow = 3 };

    FrequencyMagnitudeDisplay();
    /** Detaches the GL context first, so that the plot shuts down while it is whole. */
    ~FrequencyMagnitudeDisplay() override;

    void resized() override;

    /** Level range in dB and frequency range in Hz; nothing happens when all four are unchanged. */
    void setRanges (float newDbMin, float newDbMax, float newFMin, float newFMax);
    void updateLayerStyles();
    /** Shows or hides the "In" (row 2) or "Out" (row 3) spectrum. */
    void setAnalyserShown (int row, bool shown);
    /** Dims the scales to 30 % and the layers to 40 %; the logo stays. */
    void setDimmed (bool shouldBeDimmed);
    /** Edges of the highlighted band in Hz. */
    void setBandEdges (float lowerHz, float upperHz);
    void setScale (float newScale);

    PlotLayer& getLayer (int row) noexcept         { return *layers[(size_t) row]; }
    MagnitudePlot& getPlot() noexcept              { return plot; }
    HorizontalRuler& getHorizontalRuler() noexcept { return horizontalRuler; }
    VerticalRuler& getVerticalRuler() noexcept     { return verticalRuler; }
    VerticalRuler2& getResponseRuler() noexcept    { return responseRuler; }
    Logo& getLogo() noexcept                       { return logo; }

    float getFMin() const noexcept  { return fMin; }
    float getFMax() const noexcept  { return fMax; }
    float getDbMin() const noexcept { return dbMin; }
    float getDbMax() const noexcept { return dbMax; }
    bool isDimmed() const noexcept  { return dimmed; }

    /** Working storage the owner builds the "Out" values in. */
    juce::Array<float> outputScratch;

private:
    float bandX (float hz) const;
    int scaled (float v) const noexcept { return (int) (scale * v); }

    // Declared first so that they outlive the plot that points to them.
    std::array<std::unique_ptr<PlotLayer>, 4> layers;
    MagnitudePlot plot;
    float bandLowerHz = 1000.0f, bandUpperHz = 5000.0f;
    bool inOn = true, outOn = false;
    float fMin = 4.0f, fMax = 22000.0f, dbMin = -180.0f, dbMax = 10.0f;
    bool dimmed = false;
    juce::Colour spectrumLineColour;
    HorizontalRuler horizontalRuler;
    VerticalRuler verticalRuler;
    VerticalRuler2 responseRuler;
    Logo logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyMagnitudeDisplay)
};
