/*
 * Builds the level ring paths in a square above the text box and paints them with the knob. Paths
 * are rebuilt on resize and whenever an owner calls updateLevelPaths. paint and paintOverChildren
 * each defer to paintLevels only on their side of levelsOverChildren, so the rings are drawn once
 * per repaint.
 */
#include "framework/editor/widgets/RotaryVUSlider.h"

#include <cmath>

namespace
{
// Maps 0..1 to radians: 0 gives -132 degrees, 0.5 twelve o'clock, 1 gives 132 degrees.
float angle264 (float v) { return (v * 264.0f - 132.0f) * juce::MathConstants<float>::pi / 180.0f; }
} // namespace

RotaryVUSlider::RotaryVUSlider() : BetterSlider (juce::String())
{
    // The rings move at the editor's tick rate; re-rendering a cached image for each slice costs more.
    setBufferedToImage (false);
}

RotaryVUSlider::~RotaryVUSlider() = default;

juce::Rectangle<float> RotaryVUSlider::ringSquare() const
{
    const auto h = (float) (getHeight() - getTextBoxHeight());
    const auto width = (float) getWidth();
    const auto m = levelMargin * scale;
    const auto side = juce::jmax (0.0f, juce::jmin (width, h) - 2.0f * m);
    // Centred across the width as the ruler centres its square.
    const auto x = h < width ? m + (width + 0.5f - h) * 0.5f : m;
    return { x, m, side, side };
}

void RotaryVUSlider::updateLevelPaths()
{
    const auto square = ringSquare();
    // ringWidth 1 gives an inner radius of 0.88 of the outer; a larger ringWidth makes the ring
    // thicker.
    const auto proportion = 1.0f - 0.12f * ringWidth;
    updateFirstRing (square, proportion, angle264);

    if (secondLevelEnabled)
    {
        secondLevelPath.clear();
        if (! square.isEmpty())
            secondLevelPath.addPieSegment (square, angle264 (secondLevelStart), angle264 (secondLevelEnd), proportion);
        // The second ring repaints its whole square, not only the changed slices.
        repaint (square.getSmallestIntegerContainer());
    }
}

void RotaryVUSlider::fillLevelRings (juce::Graphics& g)
{
    if (levelStart != levelEnd)
    {
        g.setColour (levelColour);
        g.fillPath (levelPath);
    }
    if (secondLevelEnabled && secondLevelStart != secondLevelEnd)
    {
        g.setColour (secondLevelColour);
        g.fillPath (secondLevelPath);
    }
    g.setOpacity (1.0f);
}

void RotaryVUSlider::paintLevels (juce::Graphics& g)
{
    // knobOverLevels chooses whether the knob is drawn before or after the disc and rings.
    if (! knobOverLevels)
        juce::Slider::paint (g);

    paintDisc (g);
    fillLevelRings (g);

    if (showPointer)
        drawRotaryArc (g, getWidth(), getHeight() - getTextBoxHeight(), pointerPosition, scale);

    if (knobOverLevels)
        juce::Slider::paint (g);
}

void RotaryVUSlider::paint (juce::Graphics& g)
{
    if (! levelsOverChildren)
        paintLevels (g);
}

void RotaryVUSlider::paintOverChildren (juce::Graphics& g)
{
    if (levelsOverChildren)
        paintLevels (g);
}

void RotaryVUSlider::resized()
{
    BetterSlider::resized();
    // The rings depend on the size, so they are rebuilt after the base layout.
    updateLevelPaths();
    repaint();
}
