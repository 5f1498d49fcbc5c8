// The tick: a thread of the editor's own posts it to the message thread at the frame rate and
// waits for it; the editor registry decides whether a posted tick may still reach its editor;
// the curtain hides the first frames.
#include "gui/editor/support/EditorRig.h"
#include "gui/editor/support/ManualTickClock.h"

using namespace kestrum::test;

namespace
{
/** Waits for a condition another thread makes true, keeping the message thread busy meanwhile:
    no message is handled until it returns. */
template <typename Condition>
bool untilWithoutPumping (Condition condition, int timeoutMs = 20000)
{
    juce::WaitableEvent never;
    for (int waited = 0; ! condition(); ++waited)
    {
        if (waited >= timeoutMs)
            return false;
        never.wait (1);
    }
    return true;
}

int transparencyOf (const juce::Component& c) { return juce::roundToInt ((1.0f - c.getAlpha()) * 255.0f); }

/** The sum of every channel of every pixel in area: how much light an area shows. */
double lightIn (const juce::Image& image, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            sum += c.getRed() + c.getGreen() + c.getBlue();
        }
    return sum;
}
} // namespace

TEST (EditorTick, TicksRunOnTheMessageThreadAndCountTo50)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setFrameRate (100);

    ASSERT_TRUE (pumpUntil ([&] { return editor.ticks >= 60; }, 10000));
    EXPECT_EQ (editor.ticksOffMessageThread, 0);
    EXPECT_EQ (editor.tickCount, 50) << "the count stops at 50";
    EXPECT_EQ (editor.notificationTickCount, editor.ticks % 200);
    EXPECT_EQ (editor.busyCount.load(), 0);
}

TEST (EditorTick, TicksComeOnTheMarksOfTheIntervalAndSkipTheMarksMissed)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setFrameRate (100);
    auto clock = std::make_shared<ManualTickClock> (1000.0);
    editor.setTickClock (clock);
    const auto waitingFor = [&] (double deadline)
    { return pumpUntil ([&] { return editor.timerThread.pendingDeadlineMs.load() == deadline; }); };
    ASSERT_TRUE (waitingFor (1010.0));

    // A message thread that keeps up gets a tick on every mark: 100 ticks a second.
    const int start = editor.ticks;
    for (int k = 1; k <= 100; ++k)
    {
        clock->now = 1000.0 + 10.0 * k;
        ASSERT_TRUE (waitingFor (1000.0 + 10.0 * (k + 1))) << k;
        ASSERT_EQ (editor.ticks, start + k);
    }

    // The mark at 2010 handled at 2035 (a busy message thread): the marks it covered are skipped,
    // and the next tick is on the grid again, not an interval after the late one.
    clock->now = 2035.0;
    ASSERT_TRUE (waitingFor (2040.0));
    EXPECT_EQ (editor.ticks, start + 101);
    clock->now = 2040.0;
    ASSERT_TRUE (waitingFor (2050.0));
    EXPECT_EQ (editor.ticks, start + 102);
}

TEST (EditorTick, ABusyMessageThreadGetsOneTickNotAFlood)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setFrameRate (20);
    auto clock = std::make_shared<ManualTickClock> (1000.0);
    editor.setTickClock (clock);
    auto& thread = editor.timerThread;
    ASSERT_TRUE (pumpUntil ([&] { return thread.pendingDeadlineMs.load() == 1050.0; }));
    const int before = editor.ticks;
    const int posted = thread.postedTicks.load();

    // The mark comes while the message thread is busy (it is not pumped): the thread posts its
    // tick and waits for it...
    clock->now = 1050.0;
    ASSERT_TRUE (untilWithoutPumping ([&] { return thread.postedTicks.load() == posted + 1; }));
    // ...while seven more marks go by, within its patience.
    clock->now = 1440.0;

    // Once the message thread is free it gets that one tick, and the next is on the grid.
    ASSERT_TRUE (pumpUntil ([&] { return thread.pendingDeadlineMs.load() == 1450.0; }));
    EXPECT_EQ (editor.ticks - before, 1);
    EXPECT_EQ (thread.postedTicks.load(), posted + 1);
}

TEST (EditorTick, ATickForAnEditorThatIsGoneOnlySignals)
{
    EditorRig rig;
    auto& editor = rig.open();
    const auto serial = EditorRegistry::serialOf (&editor);
    int ticksAfterClose = 0;
    editor.onTick = [&] { ++ticksAfterClose; };

    juce::ReferenceCountedObjectPtr<EditorTickMessage> late (new EditorTickMessage (&editor, serial));
    ASSERT_TRUE (late->post());
    rig.editor.reset();

    // The queue still holds the message for the destroyed editor.
    ASSERT_TRUE (pumpUntil ([&] { return late->getReferenceCount() == 1; }));
    EXPECT_TRUE (late->handled.wait (0));
    EXPECT_EQ (ticksAfterClose, 0);
}

TEST (EditorTick, ATickReachesOnlyTheEditorItWasMadeFor)
{
    // A destroyed editor's address can come back with a new editor: the message's serial tells
    // them apart.
    EditorRig rig;
    auto& editor = rig.open();
    editor.timerThread.stopThread (1000);
    const auto serial = EditorRegistry::serialOf (&editor);

    for (const auto& [messageSerial, ticks] : { std::pair { serial + 1000, 0 }, std::pair { serial, 1 } })
    {
        const int before = editor.ticks;
        juce::ReferenceCountedObjectPtr<EditorTickMessage> message (new EditorTickMessage (&editor, messageSerial));
        ASSERT_TRUE (message->post());
        ASSERT_TRUE (pumpUntil ([&] { return message->getReferenceCount() == 1; }));
        EXPECT_TRUE (message->handled.wait (0)) << "signalled in any case";
        EXPECT_EQ (editor.ticks - before, ticks);
    }
}

TEST (EditorTick, ClosingWhileTheThreadWaitsForItsTickIsPrompt)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setFrameRate (100);
    auto clock = std::make_shared<ManualTickClock> (1000.0);
    editor.setTickClock (clock);
    auto& thread = editor.timerThread;
    ASSERT_TRUE (pumpUntil ([&] { return thread.pendingDeadlineMs.load() == 1010.0; }));
    const int posted = thread.postedTicks.load();

    // Not pumping: the thread posts its tick and waits for it. Its clock stands still, so only
    // the stop can end that wait: a thread that missed it would be killed when the editor
    // closes, which fails the test with the stop's assertion.
    clock->now = 1010.0;
    ASSERT_TRUE (untilWithoutPumping ([&] { return thread.postedTicks.load() == posted + 1; }));
    rig.editor.reset();
    pump (20); // the orphaned tick is acknowledged without an editor
}

TEST (EditorTick, CurtainCoversTheFirstTicksFadesAtTheThirdAndGoesAtTheFourth)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setSize (500, 200);
    editor.setFrameRate (5); // slow enough that the window is up before the first tick
    editor.copyAToBButton.setToggleState (true, juce::dontSendNotification); // a bright face to see through

    struct Seen
    {
        int transparency;
        bool attached;
        double light;
    };
    std::vector<Seen> seen;
    const auto toolbar = juce::Rectangle<int> (0, 0, 500, 28);
    editor.onTick = [&] {
        if (seen.size() >= 5)
            return;
        const auto label = "tick" + juce::String ((int) seen.size() + 1);
        seen.push_back ({ transparencyOf (editor.curtain), editor.curtain.getParentComponent() == &editor,
                          lightIn (snapshot (editor, label), toolbar) });
    };

    TestWindow window (editor);
    ASSERT_TRUE (pumpUntil ([&] { return seen.size() >= 5; }, 10000));

    EXPECT_EQ (seen[0].transparency, 0);
    EXPECT_EQ (seen[1].transparency, 0);
    EXPECT_EQ (seen[2].transparency, 127);
    EXPECT_TRUE (seen[2].attached);
    EXPECT_FALSE (seen[3].attached);
    EXPECT_FALSE (seen[4].attached);

    // Black while covered, half the light at the third tick, all of it from the fourth.
    EXPECT_EQ (seen[0].light, 0.0);
    EXPECT_EQ (seen[1].light, 0.0);
    ASSERT_GT (seen[3].light, 0.0);
    EXPECT_NEAR (seen[2].light / seen[3].light, 0.5, 0.03);
    EXPECT_EQ (seen[4].light, seen[3].light);
    EXPECT_EQ (editor.getIndexOfChildComponent (&editor.curtain), -1);
}

TEST (EditorTick, TheCurtainStaysUntilTheToolbarIsFilled)
{
    EditorRig rig;
    auto& editor = rig.open();
    editor.setSize (500, 200);
    // A presets box that is not filled yet, as a loaded machine may have it at the fourth tick.
    editor.presetComboBox.clear (juce::dontSendNotification);
    editor.copyAToBButton.setToggleState (true, juce::dontSendNotification); // a bright face to see
    TestWindow window (editor);
    const auto toolbar = [&] (const juce::String& label)
    { return lightIn (captureScreen (editor.getScreenBounds().withHeight (28), label), { 0, 0, 500, 28 }); };

    ASSERT_TRUE (pumpUntil ([&] { return editor.tickCount >= 10; }));
    EXPECT_EQ (editor.curtain.getParentComponent(), &editor);
    const auto covered = toolbar ("covered");

    editor.presetComboBox.addPreset ("Default", 1);
    editor.presetComboBox.setSelectedId (1, juce::dontSendNotification);
    ASSERT_TRUE (pumpUntil ([&] { return editor.curtain.getParentComponent() == nullptr; }));
    ASSERT_TRUE (pumpUntil ([&] { return toolbar ("lifted") > 1.8 * covered; }));
}
