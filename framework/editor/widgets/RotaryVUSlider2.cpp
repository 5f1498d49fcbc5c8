/*
 * Gives the rings a 280 degree sweep in the square of the full width at the top. Everything is
 * painted in paint, and paintOverChildren draws nothing.
 */
#include "framework/editor/widgets/RotaryVUSlider2.h"

#include <cmath>

namespace
{
// 0 gives -140 degrees and 1 gives 140 degrees, in radians.
float angle280 (float v) { return (v * 280.0f - 140.0f) * juce::MathConstants<float>::pi / 180.0f; }
// Rounds a scaled length to whole pixels: 4 at scale 1.5 gives 6.
float roundScaled (float v, float s) { return std::trunc (v * s + 0.5f); }
} // namespace

RotaryVUSlider2::RotaryVUSlider2() = default;
RotaryVUSlider2::~RotaryVUSlider2() = default;

void RotaryVUSlider2::updateLevelPaths()
{
    const auto w = (float) getWidth();
    const juce::Rectangle<float> square (0.0f, 0.0f, w, w);
    updateFirstRing (square, 1.0f - 0.06f * roundScaled (ringWidth, scale), angle280);

    if (secondLevelEnabled)
    {
        const auto a = roundScaled (4.0f, scale);
        const auto b = roundScaled (8.0f, scale);
        secondLevelPath.clear();
        // Width 100 at scale 1: square at 4,4 of side 92, inner proportion 1 - 0.13 * 100 / 92 ≈
        // 0.859.
        if (w - b > 0.0f)
            secondLevelPath.addPieSegment (a, a, w - b, w - b, angle280 (secondLevelStart),
                                           angle280 (secondLevelEnd), 1.0f - 0.13f * w / (w - b));
        repaint (0, 0, (int) w, (int) w);
    }
}

void RotaryVUSlider2::paint (juce::Graphics& g)
{
    if (! knobOverLevels)
        juce::Slider::paint (g);

    fillLevelRings (g);

    if (showPointer)
        drawRotaryArc (g, getWidth(), getHeight(), pointerPosition, scale);

    if (knobOverLevels)
        juce::Slider::paint (g);
}

void RotaryVUSlider2::paintOverChildren (juce::Graphics&) {}

void RotaryVUSlider2::resized()
{
    juce::Slider::resized();
    // The ruler first takes the height above the text box, then the full height. The rings use
    // only the width, so both builds give the same square.
    ruler.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - getTextBoxHeight()));
    updateLevelPaths();
    repaint();
    ruler.setBounds (0, 0, getWidth(), getHeight());
    updateLevelPaths();
}
