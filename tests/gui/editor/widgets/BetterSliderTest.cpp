// The parameter-bound slider as a user meets it: drags, clicks, typing and the wheel on a slider in
// a window, with a listener in the base editor's place that passes each value to a processor.
#include "support/SliderRig.h"
#include "support/WidgetInput.h"

using namespace kestrum::test;

namespace
{
const std::vector<juce::String> oneChange { "start", "value", "end" };
const std::vector<juce::String> noChange { "start", "end" };

void expectValue (SliderRig& rig, double expected, const juce::String& what)
{
    SCOPED_TRACE (what.toStdString());
    EXPECT_NEAR (rig.slider.getValue(), expected, 1e-6);
    EXPECT_NEAR (rig.parameter().getNormalisedValue(), expected, 1e-6) << "the processor's parameter";
}
} // namespace

TEST (BetterSlider, RangeIsTheNormalisedDisplayRangeAndTextGoesThroughTheParameter)
{
    {
        SliderRig rig (narrow);
        EXPECT_NEAR (rig.slider.getMinimum(), 0.4, 1e-6);
        EXPECT_NEAR (rig.slider.getMaximum(), 0.8, 1e-6);
        EXPECT_EQ (rig.slider.getTextFromValue (0.625), "62.5 %");
        snapshot (rig.slider, "bound");

        // The text box is editable for a continuous parameter: a click opens it, Return commits.
        const juce::Point<int> textBox { rig.slider.getWidth() / 2, rig.slider.getHeight() - 10 };
        click (rig.slider, textBox);
        typeText ("62.5");
        pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        expectValue (rig, 0.625, "typed 62.5");
        EXPECT_NEAR (rig.parameter().getValue(), 62.5, 1e-4);

        click (rig.slider, textBox);
        typeText ("abc");
        pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        expectValue (rig, 0.625, "text that does not parse leaves the value");
    }
    {
        // An inverted parameter's range still runs upwards.
        SliderRig rig (inverted);
        EXPECT_EQ (rig.slider.getMinimum(), 0.0);
        EXPECT_EQ (rig.slider.getMaximum(), 1.0);
        EXPECT_NEAR (rig.slider.getValue(), 0.7, 1e-6);
    }
}

TEST (BetterSlider, DragsSnapWithCtrlOrTheRightButtonAndTiesGoToTheEarlierPoint)
{
    // One pixel moves the value by 0.005; the snap points are 0, 0.25, 0.5, 0.75 and 1.
    struct Case
    {
        const char* what;
        bool steppedMode;
        MouseButton button;
        int modifiers;
        int pixelsUp;
        double expected;
    };
    const Case cases[] = {
        { "plain drag is free", false, MouseButton::left, 0, 25, 0.625 },
        { "Ctrl-drag half-way between 0.5 and 0.75 takes 0.5", false, MouseButton::left, juce::ModifierKeys::ctrlModifier, 25, 0.5 },
        { "Ctrl-drag past half-way", false, MouseButton::left, juce::ModifierKeys::ctrlModifier, 26, 0.75 },
        { "right-button drag", false, MouseButton::right, 0, 26, 0.75 },
        { "Ctrl-drag down to near 0", false, MouseButton::left, juce::ModifierKeys::ctrlModifier, -91, 0.0 },
        { "stepped mode snaps a plain drag", true, MouseButton::left, 0, 26, 0.75 },
        { "stepped mode: Ctrl frees the drag", true, MouseButton::left, juce::ModifierKeys::ctrlModifier, 26, 0.63 },
    };

    SliderRig rig (level);
    const auto centre = rig.knobCentre();
    for (const auto& c : cases)
    {
        rig.slider.steppedMode = c.steppedMode;
        rig.setNormalised (0.5f);
        dragWith (rig.slider, centre, centre.translated (0, -c.pixelsUp), c.button, juce::ModifierKeys (c.modifiers));
        expectValue (rig, c.expected, c.what);
        ASSERT_FALSE (rig.log.empty());
        EXPECT_EQ (rig.log.front(), "start") << c.what;
        EXPECT_EQ (rig.log.back(), "end") << c.what;
        EXPECT_FALSE (rig.slider.isMouseDown) << c.what;
    }

    // A value the owner sets while no button is down is never snapped.
    rig.setNormalised (0.6f);
    EXPECT_NEAR (rig.slider.getValue(), 0.6, 1e-6);
}

TEST (BetterSlider, DoubleClickAndAltClickGoToTheResetDefaultInsideTheShownRangeOnly)
{
    {
        SliderRig rig (level);
        const auto centre = rig.knobCentre();
        rig.setNormalised (0.8f);
        click (rig.slider, centre);
        click (rig.slider, centre);
        expectValue (rig, 0.3, "double-click");
        EXPECT_EQ (rig.values, std::vector<float> { 0.3f });

        pump (600); // so that the next click is not taken as the third of the last ones
        rig.setNormalised (0.8f);
        clickWith (rig.slider, centre, MouseButton::left, juce::ModifierKeys::altModifier);
        expectValue (rig, 0.3, "Alt-click");
        EXPECT_EQ (rig.log, oneChange);
    }
    {
        // Reset default 10 lies outside the shown 40..80: nothing happens.
        SliderRig rig (narrow);
        const auto centre = rig.knobCentre();
        rig.setNormalised (0.6f);
        click (rig.slider, centre);
        click (rig.slider, centre);
        clickWith (rig.slider, centre, MouseButton::left, juce::ModifierKeys::altModifier);
        expectValue (rig, 0.6, "default outside the sub-range");
        EXPECT_EQ (std::count (rig.log.begin(), rig.log.end(), "value"), 0);

        // The editor binds again when the default changes: range, reset value and wheel step follow.
        rig.parameter().setDisplayRange (1, 0.0, 50.0, 20.0);
        ASSERT_TRUE (rig.parameter().testAndClearDirty (Parameter::dirtyDefault | Parameter::dirtyDisplayRange));
        rig.slider.attachParameter (&rig.parameter(), rig.index);
        EXPECT_NEAR (rig.slider.getMaximum(), 0.5, 1e-6);
        EXPECT_NEAR (rig.slider.wheelStep, rig.parameter().getNiceStep (true), 1e-9);
        rig.setNormalised (0.45f);
        click (rig.slider, centre);
        click (rig.slider, centre);
        expectValue (rig, 0.2, "new default after re-binding");
    }
}

TEST (BetterSlider, EachWheelNotchWritesExactlyOneValueInOneGesture)
{
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    struct Case
    {
        const char* what;
        RigParameter parameter;
        bool steppedMode;
        int modifiers;
        int notches;
        float start;
        double expected; // < 0: start + notches x (the nice step), scaled by `scaled`
        double scaled;
    };
    const Case cases[] = {
        { "plain notch up", level, false, 0, 1, 0.5f, -1, 1.0 },
        { "plain notch down", level, false, 0, -1, 0.5f, -1, 1.0 },
        { "Shift: a tenth of the step", level, false, shift, 1, 0.5f, -1, 0.1 },
        { "stepped parameter: one interval", choice, false, 0, 1, 0.5f, 0.75, 0 },
        { "Ctrl between snap points, up", level, false, ctrl, 1, 0.6f, 0.75, 0 },
        { "Ctrl between snap points, down", level, false, ctrl, -1, 0.6f, 0.5, 0 },
        { "Ctrl on a snap point: the next one", level, false, ctrl, 1, 0.5f, 0.75, 0 },
        { "Ctrl at the last snap point stays", level, false, ctrl, 1, 1.0f, 1.0, 0 },
        { "stepped mode steps without Ctrl", level, true, 0, 1, 0.6f, 0.75, 0 },
        { "stepped mode: Ctrl turns continuous", level, true, ctrl, 1, 0.6f, -1, 1.0 },
        { "inverted: no flip outside stepped mode", inverted, false, 0, 1, 0.5f, -1, 1.0 },
        { "inverted, stepped mode, Ctrl: the continuous step flips", inverted, true, ctrl, 1, 0.5f, -1, -1.0 },
        { "inverted, stepped mode, up: the next point up", inverted, true, 0, 1, 0.6f, 0.75, 0 },
        { "inverted, stepped mode, down: the next point down", inverted, true, 0, -1, 0.6f, 0.5, 0 },
        { "inverted, Ctrl, up: the neighbour in the list", inverted, false, ctrl, 1, 0.6f, 0.5, 0 },
        { "inverted, Ctrl, down: never skips a point", inverted, false, ctrl, -1, 0.6f, 0.75, 0 },
    };

    for (const auto& c : cases)
    {
        SliderRig rig (c.parameter);
        rig.slider.steppedMode = c.steppedMode;
        rig.setNormalised (c.start);
        const auto step = (double) rig.parameter().getNiceStep (true);
        auto expected = c.expected >= 0 ? c.expected : c.start + c.notches * step * c.scaled;

        scrollWheelWith (rig.slider, rig.knobCentre(), c.notches, juce::ModifierKeys (c.modifiers));

        expectValue (rig, expected, c.what);
        EXPECT_EQ (rig.log, std::abs (expected - c.start) > 1e-6 ? oneChange : noChange) << c.what;
    }
}

TEST (BetterSlider, AWheelNotchNeverMovesTheValueToThePointerFirst)
{
    // On a linear slider a mouse press moves the value to the pointer, and Alt resets it: a wheel
    // turned far right of the thumb, with Alt held, must still write only the stepped value.
    SliderRig rig (level, juce::Slider::LinearHorizontal);
    rig.setNormalised (0.5f);
    const auto step = (double) rig.parameter().getNiceStep (true);
    scrollWheelWith (rig.slider, { rig.slider.getWidth() - 15, 60 }, 1, juce::ModifierKeys::altModifier);
    EXPECT_EQ (rig.log, oneChange);
    ASSERT_EQ (rig.values.size(), 1u);
    EXPECT_NEAR (rig.values[0], 0.5 + step, 1e-6);
    expectValue (rig, 0.5 + step, "Alt-wheel on a linear slider");
}

TEST (BetterSlider, SmoothHorizontalAndDisabledWheels)
{
    juce::MouseWheelDetails smooth {};
    smooth.deltaY = 0.1f;
    smooth.isSmooth = true;
    {
        SliderRig rig (level);
        rig.setNormalised (0.5f);
        sendWheel (rig.slider, rig.knobCentre(), smooth);
        expectValue (rig, 0.5 + 0.1 * 25.6 * rig.parameter().getNiceStep (true), "smooth wheel");
        EXPECT_EQ (rig.log, oneChange);

        juce::MouseWheelDetails sideways {};
        sideways.deltaX = 0.2f;
        rig.clearLog();
        sendWheel (rig.slider, rig.knobCentre(), sideways);
        EXPECT_TRUE (rig.log.empty()) << "a horizontal-only wheel sends nothing";

        rig.slider.setEnabled (false);
        scrollWheel (rig.slider, rig.knobCentre(), 1);
        EXPECT_TRUE (rig.log.empty()) << "a disabled slider ignores the wheel";
        expectValue (rig, 0.5 + 0.1 * 25.6 * rig.parameter().getNiceStep (true), "after the ignored wheels");
    }
    {
        // A stepped parameter does not move on a trackpad, though the gesture is still reported.
        SliderRig rig (choice);
        rig.setNormalised (0.5f);
        sendWheel (rig.slider, rig.knobCentre(), smooth);
        expectValue (rig, 0.5, "smooth wheel on a stepped parameter");
        EXPECT_EQ (rig.log, noChange);
    }
}

TEST (BetterSlider, PointerAndDiscAreDrawnOverTheKnob)
{
    SliderRig rig (level);
    rig.slider.showPointer = true;
    rig.slider.pointerPosition = 0.5f;
    rig.slider.showDisc = true;
    rig.slider.discColour = juce::Colour (0xff2040c0);
    rig.slider.discArea = { 50.0f, 50.0f, 20.0f, 20.0f };
    rig.slider.repaint();
    const auto image = snapshot (rig.slider, "pointer-and-disc");

    // The pointer at the middle of the sweep is a white wedge at twelve o'clock, from 86.6 % of the
    // radius (60 px) to the rim.
    EXPECT_COLOUR_NEAR (image.getPixelAt (60, 4), juce::Colours::white, 8);
    EXPECT_COLOUR_NEAR (image.getPixelAt (60, 60), juce::Colour (0xff2040c0), 8);
    EXPECT_EQ (countWhere (image, near (juce::Colour (0xff2040c0), 8), { 0, 0, 45, 140 }), 0)
        << "the disc stays in its area";

    const auto pointer = boundsWhere (image, near (juce::Colours::white, 8), { 0, 0, 120, 20 });
    EXPECT_LE (pointer.getBottom(), 10);
    EXPECT_NEAR (pointer.getCentreX(), 60, 2);
}

TEST (BetterSlider, TheRulerIsLaidOutAboveTheTextBoxAndCarriesTheShownRange)
{
    SliderRig rig (narrow);
    auto& ruler = rig.slider.ruler;
    EXPECT_EQ (ruler.getBounds(), juce::Rectangle<int> (0, 0, 120, 120));
    EXPECT_NEAR (ruler.rangeStart, 0.4f, 1e-6f);
    EXPECT_NEAR (ruler.rangeEnd, 0.8f, 1e-6f);

    // A size limit centres the square at the top; the margin is scaled.
    ruler.maxSize = 80.0f;
    ruler.rulerMargin = 4.0f;
    ruler.scale = 1.5f;
    ruler.resized();
    EXPECT_EQ (ruler.drawArea, juce::Rectangle<float> (26.0f, 6.0f, 68.0f, 68.0f));

    // An owner that wants the scale shown adds the ruler itself.
    ruler.markerValue = 0.6f;
    rig.slider.addAndMakeVisible (ruler);
    const auto image = snapshot (rig.slider, "with-ruler");
    EXPECT_GT (countWhere (image, near (juce::Colour (0xffffffff), 60), ruler.drawArea.toNearestInt()), 20);
    rig.slider.removeChildComponent (&ruler);
}
