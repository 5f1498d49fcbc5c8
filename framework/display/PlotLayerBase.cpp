/*
 * Keeps a layer's ranges and the logs of its frequency ends in step, and regenerates pixel values
 * after each range change or update.
 */
#include "framework/display/PlotLayerBase.h"

#include <cmath>

// fMin and fMax are declared before the logs, so their defaults are already set when the logs are
// taken here.
PlotLayerBase::PlotLayerBase()
    : logFMin (std::log (fMin)), logFMax (std::log (fMax))
{
}

void PlotLayerBase::setRange (float newYMin, float newYMax, float newFMin, float newFMax)
{
    yMin = newYMin;
    yMax = newYMax;
    fMin = newFMin;
    fMax = newFMax;
    logFMin = std::log (fMin);
    logFMax = std::log (fMax);
    generatePixelValues();
}

void PlotLayerBase::update (bool repaintComponent)
{
    generatePixelValues();
    if (repaintComponent)
        repaint();
}

float PlotLayerBase::getAlpha() const
{
    if (! on)
        return 0.0f;
    return dimmed ? 0.4f : 1.0f;
}
