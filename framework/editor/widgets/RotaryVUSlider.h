#pragma once
#include "framework/editor/widgets/BetterSlider.h"

/**
    A rotary BetterSlider with a level ring: besides the knob its look-and-feel draws, it fills a
    ring between two positions of its 264 degree sweep, on the same normalised scale as its value,
    and optionally a second ring for a second level. Owners write the ranges and then call
    updateLevelPaths, which repaints only the slices of the ring that changed.
*/
class RotaryVUSlider : public BetterSlider
{
public:
    RotaryVUSlider();
    ~RotaryVUSlider() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    virtual void updateLevelPaths();

    /** Paint the rings over the text box (in paintOverChildren) rather than under it. */
    bool levelsOverChildren = true;
    float ringWidth = 1.0f;
    /** Inset of the rings in unscaled pixels. */
    float levelMargin = 0.0f;
    bool secondLevelEnabled = false;
    bool knobOverLevels = false;
    juce::Colour levelColour { 0xffff0000 };
    juce::Colour secondLevelColour { 0x00000000 };
    float levelStart = 1.0f;
    float levelEnd = 1.0f;
    float secondLevelStart = 0.0f;
    float secondLevelEnd = 0.0f;
    /** The first range when its path was last built. */
    float lastLevelStart = 0.0f;
    float lastLevelEnd = 0.0f;
    juce::Path levelPath;
    juce::Path secondLevelPath;

protected:
    /** The two level rings where their ranges are not empty, in their colours. */
    void fillLevelRings (juce::Graphics&);

    /** Rebuilds levelPath for the square and repaints the slices between the old and the new
        ends of the first range; angleOf maps a position 0..1 to radians. */
    template <typename AngleOf>
    void updateFirstRing (juce::Rectangle<float> square, float innerProportion, AngleOf angleOf);

private:
    void paintLevels (juce::Graphics& g);
    juce::Rectangle<float> ringSquare() const;
};

template <typename AngleOf>
void RotaryVUSlider::updateFirstRing (juce::Rectangle<float> square, float innerProportion, AngleOf angleOf)
{
    levelPath.clear();
    if (! square.isEmpty())
        levelPath.addPieSegment (square, angleOf (levelStart), angleOf (levelEnd), innerProportion);

    const auto repaintSlice = [&] (float from, float to) {
        if (angleOf (from) == angleOf (to) || square.isEmpty())
            return;
        juce::Path slice;
        slice.addPieSegment (square, angleOf (from), angleOf (to), innerProportion);
        repaint (slice.getBounds().getSmallestIntegerContainer());
    };

    repaintSlice (levelStart, lastLevelStart);
    lastLevelStart = levelStart;
    repaintSlice (levelEnd, lastLevelEnd);
    lastLevelEnd = levelEnd;
}
