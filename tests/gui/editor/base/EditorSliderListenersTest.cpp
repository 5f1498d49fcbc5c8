// Parameter sliders of the base editor under a real mouse: the drag behaviour from the global
// preferences, and what one drag leaves with the host and in the undo history; the presets box.
#include "gui/editor/support/EditorRig.h"

using namespace kestrum::test;

namespace
{
/** Everything the host sees of the processor, in order: "begin i", "value i", "end i",
    "display". */
struct HostLog final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.add ("value " + juce::String (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { events.add ("display"); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.add ("end " + juce::String (index));
    }

    juce::StringArray events;
};

/** An opened base editor at scale 1.0 with one knob bound to the frequency parameter, the way a
    product registers its knobs, shown in a window once the curtain is gone. */
struct KnobEditor
{
    static constexpr int index = testset::freq;

    KnobEditor()
        : editor (rig.open())
    {
        editor.setScale (1.0f);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.attachParameter (&parameter(), index);
        knob.setBounds (150, 100, 80, 80);
        editor.addAndMakeVisible (knob);
        editor.sliders.add (&knob);
        knob.addListener (&editor);
        window = std::make_unique<TestWindow> (editor);
        // The curtain takes the clicks until the fourth tick; the first tick applies the slider
        // settings of the preferences, which the tests then replace.
        EXPECT_TRUE (pumpUntil ([this] { return editor.tickCount >= 5; }));
        rig.processor->addListener (&host);
    }

    ~KnobEditor()
    {
        rig.processor->removeListener (&host);
        window.reset();
        knob.removeListener (&editor);
        editor.sliders.removeFirstMatchingValue (&knob);
        editor.removeChildComponent (&knob);
    }

    Parameter& parameter() { return rig.processor->parameter (index); }

    /** Puts the knob and its parameter at v without telling anyone. */
    void startAt (float v)
    {
        parameter().setNormalisedValue (v, true, 0);
        knob.setValue (parameter().getNormalisedValue(), juce::dontSendNotification);
    }

    int undoSteps() { return rig.processor->paramController.history.getNumUndoSteps(); }

    EditorRig rig;
    RecordingEditor& editor;
    BetterSlider knob { "knob" };
    std::unique_ptr<TestWindow> window;
    HostLog host;
};
} // namespace

TEST (EditorSliders, LinearDragDistanceFollowsTheSensitivity)
{
    KnobEditor e;
    struct Case
    {
        int sensitivity;
        int distance; // pixels for the full range
    };
    for (const auto& c : { Case { 1, 946 }, Case { 100, 550 }, Case { 200, 150 } })
    {
        SCOPED_TRACE (c.sensitivity);
        e.editor.setSliderMode (1, c.sensitivity, 0);
        EXPECT_FALSE (e.knob.getVelocityBasedMode());
        EXPECT_EQ (e.knob.getMouseDragSensitivity(), c.distance);

        e.startAt (0.2f);
        const auto start = e.knob.getValue();
        drag (e.knob, { 40, 60 }, { 40, -15 }); // 75 pixels up
        const double expected = start + 75.0 / c.distance;
        EXPECT_NEAR (e.knob.getValue(), expected, 1e-4);
        EXPECT_NEAR (e.parameter().getNormalisedValue(), expected, 1e-4) << "the parameter follows the knob";
    }
    snapshot (e.editor, "after-drags");
}

TEST (EditorSliders, VelocityDragFollowsTheSensitivity)
{
    KnobEditor e;
    double moved[2] {};
    int k = 0;
    for (int sensitivity : { 1, 200 })
    {
        SCOPED_TRACE (sensitivity);
        e.editor.setSliderMode (0, sensitivity, 0);
        EXPECT_TRUE (e.knob.getVelocityBasedMode());
        EXPECT_NEAR (e.knob.getVelocitySensitivity(), sensitivity == 1 ? 0.6075 : 2.1, 1e-6);
        EXPECT_EQ (e.knob.getVelocityThreshold(), 1);
        EXPECT_DOUBLE_EQ (e.knob.getVelocityOffset(), 0.02);
        EXPECT_FALSE (e.knob.getVelocityModeIsSwappable());

        e.startAt (0.1f);
        const auto start = e.knob.getValue();
        drag (e.knob, { 40, 70 }, { 40, 10 }, MouseButton::left, {}, 12);
        moved[k++] = e.knob.getValue() - start;
    }
    EXPECT_GT (moved[0], 0.0);
    EXPECT_GT (moved[1], moved[0] * 2.0) << "the same drag goes further at a higher sensitivity";

    // The step mode turns velocity off and makes snapping the default.
    e.editor.setSliderMode (0, 100, 1);
    EXPECT_FALSE (e.knob.getVelocityBasedMode());
    EXPECT_TRUE (e.knob.steppedMode);
    e.editor.setSliderMode (0, 100, 0);
    EXPECT_FALSE (e.knob.steppedMode);
}

TEST (EditorSliders, OneDragIsOneGestureAndOneUndoStep)
{
    KnobEditor e;
    e.editor.setSliderMode (1, 100, 0);
    e.startAt (0.3f);
    const auto before = e.parameter().getNormalisedValue();
    const int steps = e.undoSteps();

    drag (e.knob, { 40, 60 }, { 40, 0 }, MouseButton::left, {}, 10);

    ASSERT_GT (e.parameter().getNormalisedValue(), before + 0.05f);
    EXPECT_EQ (e.undoSteps(), steps + 1) << "one record, however many values the drag passed";

    const juce::String i (KnobEditor::index);
    ASSERT_GE (e.host.events.size(), 3) << e.host.events.joinIntoString (", ");
    EXPECT_EQ (e.host.events[0], "begin " + i);
    EXPECT_EQ (e.host.events[e.host.events.size() - 1], "end " + i);
    int values = 0;
    for (int n = 1; n < e.host.events.size() - 1; ++n)
    {
        EXPECT_EQ (e.host.events[n], "value " + i);
        ++values;
    }
    EXPECT_GE (values, 2);

    // Undo brings back the value from before the drag.
    ASSERT_TRUE (e.rig.processor->paramController.undo());
    EXPECT_NEAR (e.parameter().getNormalisedValue(), before, 1e-6);
}

TEST (EditorSliders, ADragBackToTheStartLeavesNoUndoStep)
{
    KnobEditor e;
    e.editor.setSliderMode (1, 100, 0);
    e.startAt (0.3f);
    const auto before = e.parameter().getNormalisedValue();
    const int steps = e.undoSteps();

    pressMouse (e.knob, { 40, 60 });
    moveMouse (e.knob, { 40, 30 });
    moveMouse (e.knob, { 40, 0 });
    EXPECT_GT (e.parameter().getNormalisedValue(), before + 0.05f);
    moveMouse (e.knob, { 40, 60 });
    releaseMouse (e.knob, { 40, 60 });

    EXPECT_NEAR (e.parameter().getNormalisedValue(), before, 1e-6);
    EXPECT_EQ (e.undoSteps(), steps);
    EXPECT_EQ (e.host.events[0], "begin 0");
    EXPECT_EQ (e.host.events[e.host.events.size() - 1], "end 0");
}

TEST (EditorSliders, UnboundSlidersAreIgnored)
{
    KnobEditor e;
    e.knob.parameterIndex = -1;
    e.startAt (0.3f);
    const int steps = e.undoSteps();
    drag (e.knob, { 40, 60 }, { 40, 0 });
    EXPECT_TRUE (e.host.events.isEmpty()) << e.host.events.joinIntoString (", ");
    EXPECT_EQ (e.undoSteps(), steps);
}

TEST (EditorPresetsBox, ASelectionAppliesTheSlotAndTellsTheHost)
{
    KnobEditor e;
    auto& controller = e.rig.processor->paramController;
    const int steps = e.undoSteps();

    e.editor.presetComboBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (controller.params->currentIndex, 2);
    EXPECT_EQ (e.undoSteps(), steps + 1);
    EXPECT_TRUE (e.host.events.contains ("display")) << e.host.events.joinIntoString (", ");

    // No selection does nothing.
    e.host.events.clear();
    e.editor.presetComboBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_EQ (controller.params->currentIndex, 2);
    EXPECT_EQ (e.undoSteps(), steps + 1);
    EXPECT_TRUE (e.host.events.isEmpty());
}

TEST (EditorSliders, TextBoxesCanBeMadeReadOnly)
{
    KnobEditor e;
    e.knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 16);
    e.knob.setBounds (150, 100, 80, 100);
    ASSERT_TRUE (e.knob.isTextBoxEditable());

    e.editor.setSliderTextBoxesReadOnly();
    EXPECT_FALSE (e.knob.isTextBoxEditable());
    EXPECT_EQ (e.knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (e.knob.getTextBoxWidth(), 60);
    EXPECT_EQ (e.knob.getTextBoxHeight(), 16);

    // A click on the text no longer opens a text field.
    pump (50);
    click (e.knob, { 40, 92 });
    pump (50);
    juce::Label* label = nullptr;
    for (auto* child : e.knob.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getCurrentTextEditor(), nullptr);
    snapshot (e.editor, "read-only-text-box");
}
