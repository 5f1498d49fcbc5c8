/*
 * Builds and drives the display. The constructor creates the four PlotLayers, registers them with
 * the MagnitudePlot and makes the rulers and the logo children of the plot. resized places
 * everything from unscaled units times the interface scale, then rebuilds the grid, the layer
 * styles and the masks. setRanges passes a new level and frequency range to the three rulers, the
 * plot and the layers, giving the response rows a compressed level scale. setAnalyserShown,
 * setDimmed and setScale each end in updateLayerStyles (setScale through resized), which asks the
 * plot for a frame only when a layer's style or alpha changed.
 */
#include "framework/display/FrequencyMagnitudeDisplay.h"

#include "framework/display/FrequencyAxis.h"
#include "framework/lookandfeel/ColourPalette.h"

#include <cmath>

namespace
{
// The response curves use a level scale a third of the spectra's, centred 6 dB higher.
constexpr float responseScale = 3.3333333f;
// With the default -180 to 10 dB, setRanges gives the response ruler -180 / 3.333 + 6 = -48 to 10
// / 3.333 + 6 = 9, and gives rows 0 and 1 the range -54 to 3 dB shifted by responseOffset.
constexpr float responseCentre = 6.0f;
constexpr float responseOffset = -9.0f;
} // namespace

FrequencyMagnitudeDisplay::FrequencyMagnitudeDisplay()
    : spectrumLineColour (colourPalette::lightBlue.withMultipliedSaturation (0.5f))
{
    for (juce::Component* part : std::initializer_list<juce::Component*> { &horizontalRuler, &verticalRuler, &responseRuler, &logo })
    {
        part->setInterceptsMouseClicks (false, false);
        part->setBufferedToImage (true);
    }

    // Rows 0 and 1 start on dbMin / 1.6666 to dbMax / 1.6666 (about -108 to 6 dB with the
    // defaults), and rows 2 and 3 start on the full range. setRanges returns early on unchanged
    // values, so these starting ranges and offsets remain until it receives a range that differs
    // from the defaults.
    for (size_t r = 0; r < layers.size(); ++r)
    {
        auto& layer = layers[r];
        layer = std::make_unique<PlotLayer>();
        if (r < 2)
        {
            layer->setRange (dbMin / 1.6666f, dbMax / 1.6666f, fMin, fMax);
            layer->setOffset (-18.0f);
        }
        else
        {
            layer->setRange (dbMin, dbMax, fMin, fMax);
            layer->setOffset (-10.0f);
        }
        layer->setCentred (false);
        layer->setInverted (true);
        // on is set after registration; updateLayerStyles later overrides it for rows 2 and 3 from
        // inOn and outOn.
        plot.addLayer (layer.get());
        layer->on = true;
    }

    // The display and the plot take no clicks themselves but let them through to their children.
    setInterceptsMouseClicks (false, true);
    plot.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (plot);
    plot.addAndMakeVisible (horizontalRuler);
    plot.addAndMakeVisible (responseRuler);
    plot.addAndMakeVisible (verticalRuler);
    plot.addAndMakeVisible (logo);
}

FrequencyMagnitudeDisplay::~FrequencyMagnitudeDisplay()
{
    plot.shutdownOpenGL();
}

float FrequencyMagnitudeDisplay::bandX (float hz) const
{
    return frequencyAxis::xForFrequency (hz, fMin, fMax, (float) getWidth());
}

void FrequencyMagnitudeDisplay::resized()
{
    const int w = getWidth(), h = getHeight();
    // The band edges are stored in Hz, so their x positions are recomputed for every new width.
    plot.setBandEdgesX (bandX (bandLowerHz), bandX (bandUpperHz));

    // Sizes are in unscaled units, and scaled multiplies by the interface scale and truncates. At
    // scale 2 the logo is 301 by 297 pixels, with its top 297 pixels above the bottom edge.
    logo.setBounds (scaled (2.5f), h - scaled (148.5f), scaled (150.5f), scaled (148.5f));
    horizontalRuler.setBounds (scaled (0.5f), h - scaled (156.5f), w, scaled (26.5f));
    // The vertical ruler starts 11.5 units left of the plot's left edge, so part of it lies off
    // the plot.
    verticalRuler.setBounds (scaled (-11.5f), 0, scaled (52.5f), h);
    responseRuler.setBounds (scaled (28.5f), 0, scaled (20.5f), h);

    // e is half a unit: 0 pixels at scale 1, because the cast truncates 0.5, and 1 pixel at scale
    // 2.
    const int e = scaled (0.5f);
    plot.setPlotArea ({ e, e, w - e, h - e });
    plot.setBounds (0, 0, w, h);

    // The grid and the layer styles are rebuilt after the new bounds are set, since both depend on
    // size and scale.
    plot.updateGrid();
    updateLayerStyles();

    // The arguments run fades left, right, top, bottom, then margins in the same order. The plot
    // is told only when this mask differs from the one it holds.
    const PlotLayer::Mask gridMask { scaled (34.5f), scaled (20.5f), scaled (30.5f), scaled (50.5f),
                                     scaled (46.5f), scaled (20.5f), scaled (10.5f), scaled (150.5f) };
    if (gridMask != plot.getGridMask())
        plot.setGridMask (gridMask.fadeLeft, gridMask.fadeRight, gridMask.fadeTop, gridMask.fadeBottom,
                          gridMask.marginLeft, gridMask.marginRight, gridMask.marginTop, gridMask.marginBottom);

    struct MaskRow { float fadeLeft, marginLeft; };
    // Left fade and left margin for each row, in row order; the other six values are shared. The
    // array needs one entry for each of the four layers.
    const MaskRow masks[] = { { 100.5f, 40.5f }, { 100.5f, 26.5f }, { 60.5f, 36.5f }, { 60.5f, 36.5f } };
    for (size_t r = 0; r < layers.size(); ++r)
        layers[r]->setMask (scaled (masks[r].fadeLeft), scaled (50.5f), scaled (0.5f), scaled (50.5f),
                            scaled (masks[r].marginLeft), scaled (0.5f), scaled (0.5f), scaled (154.5f));
}

void FrequencyMagnitudeDisplay::setRanges (float newDbMin, float newDbMax, float newFMin, float newFMax)
{
    // An unchanged call does nothing, not even a repaint.
    if (newDbMin == dbMin && newDbMax == dbMax && newFMin == fMin && newFMax == fMax)
        return;

    dbMin = newDbMin;
    dbMax = newDbMax;
    fMin = newFMin;
    fMax = newFMax;

    // The response ruler shows the compressed scale; with -180 and 10 dB it runs from -48 to 9.
    responseRuler.setRanges (fMin, fMax, dbMin / responseScale + responseCentre, dbMax / responseScale + responseCentre);
    verticalRuler.setRanges (fMin, fMax, dbMin, dbMax);
    horizontalRuler.setRanges (fMin, fMax, dbMin, dbMax);

    plot.setRanges (fMin, fMax, dbMin, dbMax);
    // Grid lines depend on both ranges, so they are rebuilt before the repaint.
    plot.updateGrid();
    plot.repaint();

    // Rows 2 and 3 keep the -10 offset set in the constructor. Rows 0 and 1 get a third of the
    // level range (-54 to 3 dB for the defaults) and the -9 offset.
    for (int r : { inRow, outRow })
        layers[(size_t) r]->setRange (dbMin, dbMax, fMin, fMax);
    for (int r : { responseRow, bandRow })
    {
        layers[(size_t) r]->setRange (dbMin / responseScale, dbMax / responseScale, fMin, fMax);
        layers[(size_t) r]->setOffset (responseOffset);
    }
}

void FrequencyMagnitudeDisplay::updateLayerStyles()
{
    // Styles are in row order: the response line, the thinner band line, then the two spectra.
    // Thicknesses follow the scale, so 1.25 becomes 2.5 pixels at scale 2.
    const float s = scale;
    struct Style { float thickness; juce::Colour colour; };
    const Style styles[] = { { 1.25f * s, colourPalette::lightOrange }, { 0.5f * s, colourPalette::lightOrange },
                             { 0.9f * s, spectrumLineColour }, { 0.9f * s, spectrumLineColour } };

    bool changed = false;
    // Alphas from before the changes below; comparing them afterwards shows whether dimming or
    // visibility moved any layer's alpha.
    std::array<float, 4> alphas {};
    for (size_t r = 0; r < layers.size(); ++r)
    {
        auto& layer = *layers[r];
        alphas[r] = layer.getAlpha();
        // A layer is restyled and updated only when its thickness or colour differs, so repeated
        // resized calls cost nothing here.
        if (layer.getLineThickness() != styles[r].thickness || layer.getLineColour() != styles[r].colour)
        {
            layer.setLineThickness (styles[r].thickness);
            layer.setLineColour (styles[r].colour);
            layer.update (false);
            changed = true;
        }
    }

    // Every row follows the dimmed flag, but only rows 2 and 3 follow their shown flags; rows 0
    // and 1 keep the on value the constructor set.
    for (auto& layer : layers)
        layer->setDimmed (dimmed);
    layers[inRow]->on = inOn;
    layers[outRow]->on = outOn;
    for (size_t r = 0; r < layers.size(); ++r)
        changed = changed || layers[r]->getAlpha() != alphas[r];

    // The plot fades every change of visibility or dimming in over its next frames; a call that
    // changed nothing asks for no frame.
    if (changed)
        plot.requestFrame();
}

void FrequencyMagnitudeDisplay::setAnalyserShown (int row, bool shown)
{
    // Any other row only restyles; the flags of rows 0 and 1 cannot be changed here.
    if (row == inRow)
        inOn = shown;
    else if (row == outRow)
        outOn = shown;
    updateLayerStyles();
}

void FrequencyMagnitudeDisplay::setDimmed (bool shouldBeDimmed)
{
    if (shouldBeDimmed == dimmed)
        return;

    dimmed = shouldBeDimmed;
    // 77 / 255 is about 0.30, the opacity of the three scales; the layers dim through
    // updateLayerStyles.
    const float alpha = dimmed ? 77.0f / 255.0f : 1.0f;
    for (juce::Component* ruler : std::initializer_list<juce::Component*> { &horizontalRuler, &verticalRuler, &responseRuler })
        ruler->setAlpha (alpha);
    updateLayerStyles();
}

void FrequencyMagnitudeDisplay::setBandEdges (float lowerHz, float upperHz)
{
    // Stores Hz rather than x, so that resized can reposition the band for a new width.
    if (lowerHz == bandLowerHz && upperHz == bandUpperHz)
        return;

    bandLowerHz = lowerHz;
    bandUpperHz = upperHz;
    plot.setBandEdgesX (bandX (lowerHz), bandX (upperHz));
}

void FrequencyMagnitudeDisplay::setScale (float newScale)
{
    // There is no equality check. Each call repaints the display, the plot and all four children,
    // then lays everything out again, which also restyles the layers for the new thickness.
    scale = newScale;
    repaint();
    plot.setScale (newScale);
    plot.repaint();
    for (ScalableComponent* part : std::initializer_list<ScalableComponent*> { &horizontalRuler, &verticalRuler, &responseRuler, &logo })
    {
        part->scale = newScale;
        part->repaint();
    }
    resized();
}
