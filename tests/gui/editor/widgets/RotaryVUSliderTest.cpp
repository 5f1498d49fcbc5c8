// The level rings of the rotary knobs: where they are drawn and which part of the knob a level
// change repaints, read back from the window.
#include "framework/editor/widgets/RotaryVUSlider2.h"
#include "gui/support/GuiTest.h"

#include <cmath>

using namespace kestrum::test;

namespace
{
const juce::Colour red (0xffff0000);
const juce::Colour blue (0xff0000ff);

/** Records the area of each paint, so a test sees what a change repainted. */
template <typename Knob>
struct RecordingKnob : Knob
{
    RecordingKnob()
    {
        // Only the rings are under test: the look-and-feel's knob is drawn invisible.
        for (auto id : { juce::Slider::rotarySliderFillColourId, juce::Slider::rotarySliderOutlineColourId,
                         juce::Slider::thumbColourId })
            this->setColour (id, juce::Colours::transparentBlack);
        this->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        this->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    }

    void paint (juce::Graphics& g) override
    {
        painted = painted.getUnion (g.getClipBounds());
        Knob::paint (g);
    }

    juce::Rectangle<int> painted;
};

/** The point at a sweep angle (degrees, 0 at twelve o'clock, clockwise) and radius from centre. */
juce::Point<int> at (juce::Point<float> centre, float degrees, float radius)
{
    const auto a = juce::degreesToRadians (degrees);
    return juce::Point<float> (centre.x + radius * std::sin (a), centre.y - radius * std::cos (a)).roundToInt();
}

bool isRed (const juce::Image& image, juce::Point<int> p) { return coloursNear (image.getPixelAt (p.x, p.y), red, 40); }
} // namespace

TEST (RotaryVUSlider2, TheRingFollowsTheLevelAndAChangeRepaintsOnlyItsSlice)
{
    RecordingKnob<RotaryVUSlider2> knob;
    knob.ringWidth = 0.55f; // trunc(0.55 + 0.5) = 1: the ring is 6 % of the radius wide
    knob.levelColour = red;
    knob.setSize (100, 100);
    TestWindow window (knob);

    // Both ends start at 1.0: nothing is drawn.
    auto image = snapshot (knob, "no-level");
    EXPECT_EQ (countWhere (image, near (red, 40)), 0);

    knob.levelStart = 0.0f;
    knob.levelEnd = 0.5f;
    knob.updateLevelPaths();
    pump (50);
    image = snapshot (knob, "half");

    // From -140 degrees to twelve o'clock, between 94 % and 100 % of the 50 px radius.
    const juce::Point<float> centre (50.0f, 50.0f);
    for (auto degrees : { -135.0f, -90.0f, -45.0f, -5.0f })
        EXPECT_TRUE (isRed (image, at (centre, degrees, 48.5f))) << degrees << " degrees is on the ring";
    for (auto degrees : { 5.0f, 90.0f, 135.0f })
        EXPECT_FALSE (isRed (image, at (centre, degrees, 48.5f))) << degrees << " degrees is past the level";
    EXPECT_FALSE (isRed (image, at (centre, -90.0f, 44.0f))) << "inside the ring";
    const auto ring = boundsWhere (image, near (red, 40));
    EXPECT_LE (ring.getRight(), 51) << "nothing right of twelve o'clock";

    // Moving the end from 0.5 to 0.6 repaints the box of the slice between 0 and 28 degrees only.
    pump (100);
    knob.painted = {};
    knob.levelEnd = 0.6f;
    knob.updateLevelPaths();
    pumpUntil ([&] { return ! knob.painted.isEmpty(); }, 2000);
    EXPECT_FALSE (knob.painted.isEmpty());
    EXPECT_GE (knob.painted.getX(), 49);
    EXPECT_LE (knob.painted.getRight(), 75);
    EXPECT_LE (knob.painted.getBottom(), 10);
    snapshot (knob, "six-tenths");
}

TEST (RotaryVUSlider2, RingsFitTheTopSquareAndTheUnsetSecondRangeDrawsNothing)
{
    RecordingKnob<RotaryVUSlider2> knob;
    knob.levelColour = red;
    knob.secondLevelEnabled = true; // its range has not been set: it starts empty
    knob.secondLevelColour = blue;
    knob.levelStart = 0.0f;
    knob.levelEnd = 1.0f;
    knob.setSize (80, 140); // taller than wide
    TestWindow window (knob);
    auto image = snapshot (knob, "tall");

    const auto ring = boundsWhere (image, near (red, 40));
    EXPECT_LE (ring.getBottom(), 81) << "the ring sits in the top square of side 80";
    EXPECT_GE (ring.getY(), 0);
    EXPECT_EQ (countWhere (image, near (blue, 40)), 0);

    // A set second range is drawn inside the first ring (inset by 4 px) and repaints the square.
    knob.secondLevelStart = 0.0f;
    knob.secondLevelEnd = 0.5f;
    pump (100);
    knob.painted = {};
    knob.updateLevelPaths();
    pumpUntil ([&] { return ! knob.painted.isEmpty(); }, 2000);
    EXPECT_EQ (knob.painted, juce::Rectangle<int> (0, 0, 80, 80));
    image = snapshot (knob, "second-ring");
    const auto second = boundsWhere (image, near (blue, 40));
    EXPECT_GE (second.getX(), 4);
    EXPECT_GE (second.getY(), 4);
}

TEST (RotaryVUSlider, RingSweeps264DegreesInsideItsMarginOverTheTextBox)
{
    RecordingKnob<RotaryVUSlider> knob;
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
    knob.levelColour = red;
    knob.levelMargin = 5.0f;
    knob.levelStart = 0.0f;
    knob.levelEnd = 1.0f;
    knob.setSize (100, 120);
    TestWindow window (knob);
    const auto image = snapshot (knob, "full-sweep");

    // Square: 100 x 100 above the text box, inset by 5 px: radius 45, centre (50, 50); the ring
    // is 12 % of the radius wide.
    const juce::Point<float> centre (50.0f, 50.0f);
    EXPECT_TRUE (isRed (image, at (centre, -128.0f, 42.0f)));
    EXPECT_TRUE (isRed (image, at (centre, 128.0f, 42.0f)));
    EXPECT_FALSE (isRed (image, at (centre, 180.0f, 42.0f))) << "the gap at the bottom";
    EXPECT_FALSE (isRed (image, at (centre, -90.0f, 48.0f))) << "the margin";
    const auto ring = boundsWhere (image, near (red, 40));
    EXPECT_GE (ring.getX(), 4);
    EXPECT_LE (ring.getRight(), 96);
}
