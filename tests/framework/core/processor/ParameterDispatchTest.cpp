// When parameter changes reach the product: the rotation after each audio chunk, the bounded idle
// dispatch, the editor-side setter with its undo merging, and the reports to the host.
#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"
#include "framework/core/support/TestProcessor.h"

#include <gtest/gtest.h>

#include <thread>

using kestrum::test::makeFlaggedParamSet;
using kestrum::test::TestProcessor;

namespace
{
/** The product's 23 parameters as far as the dispatch sees them: five rate-dependent ones, two
    switches kept out of undo, and the bypass. */
std::vector<uint32_t> productFlags()
{
    // All 23 entries start at zero; only the indices set below carry flags, and the rest stay
    // plain.
    std::vector<uint32_t> flags (23, 0);
    for (int i : { 0, 6, 7, 10, 11 })
        flags[(size_t) i] = 0x8;
    flags[2] = flags[3] = 0x14;
    flags[8] = flags[17] = 0x800;
    // Index 22 gets 0x1410, the value with which the processor suite's flag test finds its bypass
    // parameter.
    flags[22] = 0x1410;
    return flags;
}

// Marks every parameter with dirtyValueChange so the next dispatch has all indices pending. The
// idle-limit test then finds 23 minus the dispatched count still dirtyProcessor, so this mark
// includes that bit.
void markAll (TestProcessor& p)
{
    for (int i = 0; i < p.paramController.params->getNumParameters(); ++i)
        p.parameter (i).setDirty (Parameter::dirtyValueChange);
}

// Records what the processor tells a host: value reports in arrival order, display refreshes as a
// count, and gesture begins and ends in one list.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++displayUpdates; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        // Begins are stored as index + 1000 and ends as index + 2000, so one vector keeps both
        // order and kind. A begin and end on parameter 2 read 1002, then 2002.
        gestures.push_back (index + 1000);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        gestures.push_back (index + 2000);
    }

    std::vector<std::pair<int, float>> changes;
    std::vector<int> gestures;
    int displayUpdates = 0;
};

// Every test here builds its processors while the fixture's TempHome is alive.
class ParameterDispatch : public ::testing::Test
{
protected:
    TempHome home;
};
} // namespace

// Once prepared, the expected counts follow the block size divided by 32. 32 gives 1, 512 gives
// 16, and 1024 gives 32, which is more than the 23 parameters, so all of them go. Blocks under 32
// and an unprepared processor also dispatch all 23.
TEST_F (ParameterDispatch, TheIdleLimitGrowsWithTheHostBlockSize)
{
    const struct
    {
        int blockSize;
        bool prepare;
        int dispatched;
    } cases[] = { { 16, true, 23 }, { 31, true, 23 }, { 32, true, 1 }, { 512, true, 16 },
                  { 1024, true, 23 }, { 512, false, 23 } };

    for (const auto& c : cases)
    {
        // A new processor per case keeps the dirty bits and prepared state of one case out of the
        // next.
        TestProcessor p (makeFlaggedParamSet (productFlags()));
        // The block size is set even without prepareToPlay, so the unprepared 512 case differs
        // from the prepared one only in that state.
        p.setRateAndBufferSizeDetails (48000.0, c.blockSize);
        if (c.prepare)
            p.prepareToPlay (48000.0, c.blockSize);
        markAll (p);
        // Drops whatever construction and preparation dispatched, so the count covers only the
        // idle pass.
        p.dispatched.clear();

        {
            const juce::ScopedLock sl (p.getCallbackLock());
            p.dispatchPendingParameterChangesIdle();
        }

        SCOPED_TRACE (juce::String (c.blockSize) + (c.prepare ? " prepared" : " not prepared"));
        EXPECT_EQ ((int) p.dispatched.size(), c.dispatched);
        // What the limit held back keeps its dirtyProcessor bit for a later pass; with a 512
        // block, 7 remain.
        EXPECT_EQ (p.countDirty (Parameter::dirtyProcessor), 23 - c.dispatched);
        for (size_t k = 0; k < p.dispatched.size(); ++k)
            EXPECT_EQ (p.dispatched[k], (int) k); // ascending from 0
        // Construction leaves the origin flags at 0x800, as the processor suite checks, so this
        // idle pass is what clears them.
        EXPECT_EQ (p.paramController.changeOriginFlags.load(), 0u);
    }
}

TEST_F (ParameterDispatch, IdlePassesPickUpChangesMadeByTheProductUpToThreePasses)
{
    TestProcessor p (makeFlaggedParamSet (std::vector<uint32_t> (23, 0)));
    // A 16-frame block puts no limit below the parameter count, so only the number of passes per
    // idle call bounds this test.
    p.setRateAndBufferSizeDetails (48000.0, 16);
    p.prepareToPlay (48000.0, 16);

    // Each recomputation marks the parameter before it: a chain that runs down from 20.
    p.onParameterChanged = [&] (int index)
    {
        // Dispatching index n marks n - 1, which an ascending pass has already gone by, so each
        // further link needs a new pass.
        if (index > 0 && index <= 20)
            p.parameter (index - 1).setDirty (Parameter::dirtyProcessor);
    };
    p.parameter (20).setDirty (Parameter::dirtyValueChange);

    // Returns a copy of the indices that one idle call dispatched, with the callback lock held as
    // in the other tests.
    const auto idle = [&]
    {
        p.dispatched.clear();
        const juce::ScopedLock sl (p.getCallbackLock());
        p.dispatchPendingParameterChangesIdle();
        return p.dispatched;
    };

    // Each call makes three passes. 20 marks 19 for the second pass and 19 marks 18 for the third,
    // while 18's mark on 17 waits for the next call.
    EXPECT_EQ (idle(), (std::vector<int> { 20, 19, 18 })); // one link per pass
    EXPECT_EQ (idle(), (std::vector<int> { 17, 16, 15 }));

    // A parameter marked by a later one in the same pass is reached by the second pass.
    p.onParameterChanged = [&] (int index)
    {
        if (index == 9)
            p.parameter (2).setDirty (Parameter::dirtyProcessor);
    };
    // The previous call's 15 marked 14; clearing that mark keeps the old chain out of the next
    // expectation.
    p.parameter (14).clearDirty (Parameter::dirtyProcessor);
    p.parameter (9).setDirty (Parameter::dirtyProcessor);
    // 9 comes first in ascending order and marks 2, which the pass has already gone by, so 2 goes
    // in the second pass. The new callback marks nothing for 2, so the call ends there.
    EXPECT_EQ (idle(), (std::vector<int> { 9, 2 }));
}

TEST_F (ParameterDispatch, AnIdleLimitAboveTheParameterCountIsNotLowered)
{
    // Unprepared with a block of 4096 frames the limit is 128: the stop state lifts a smaller
    // limit to the parameter count but never cuts a larger one, so a change that the last
    // recomputation makes still goes in the second pass.
    TestProcessor p (makeFlaggedParamSet (std::vector<uint32_t> (23, 0)));
    // Only the rate and block size are set, with no prepareToPlay, so the processor is in its stop
    // state.
    p.setRateAndBufferSizeDetails (48000.0, 4096);
    p.onParameterChanged = [&] (int index)
    {
        if (index == 22)
            p.parameter (0).setDirty (Parameter::dirtyProcessor);
    };
    markAll (p);

    {
        const juce::ScopedLock sl (p.getCallbackLock());
        p.dispatchPendingParameterChangesIdle();
    }
    // The first pass dispatches all 23 parameters and the second dispatches index 0, which 22
    // marked. That makes 24 dispatches, none of them cut by the 128 limit.
    ASSERT_EQ (p.dispatched.size(), 24u);
    EXPECT_EQ (p.dispatched.back(), 0);
    EXPECT_EQ (p.countDirty (Parameter::dirtyProcessor), 0);
}

TEST_F (ParameterDispatch, MetaParametersGoFirstAndAreNotCounted)
{
    auto flags = productFlags();
    // Indices 5 and 12 take 0x200, the flag that the processor suite shows makes a meta parameter.
    flags[5] = 0x200;
    flags[12] = 0x200;
    TestProcessor p (makeFlaggedParamSet (flags));
    p.setRateAndBufferSizeDetails (48000.0, 64);
    p.prepareToPlay (48000.0, 64);
    markAll (p);

    {
        const juce::ScopedLock sl (p.getCallbackLock());
        p.dispatchPendingParameterChangesIdle();
    }
    // A 64-frame block gives a limit of 2. The meta parameters 5 and 12 go first and outside that
    // count, then the two lowest others, 0 and 1.
    EXPECT_EQ (p.dispatched, (std::vector<int> { 5, 12, 0, 1 }));
}

TEST_F (ParameterDispatch, TheAudioThreadPollsOneParameterPer32Frames)
{
    TestProcessor p (makeFlaggedParamSet (std::vector<uint32_t> (23, 0)));
    p.prepareToPlay (48000.0, 512);
    markAll (p);

    const juce::ScopedLock sl (p.getCallbackLock());
    for (int chunk = 0; chunk < 23; ++chunk)
        p.dispatchParameterChanges (32);

    std::vector<int> expected;
    for (int k = 1; k < 23; ++k)
        expected.push_back (k);
    expected.push_back (0);
    // The order matches polling index (counter / 32) mod 23 after each chunk advances the counter.
    // The first chunk brings it to 32 and polls 1; the 23rd brings it to 736 and polls 0.
    EXPECT_EQ (p.dispatched, expected);
    EXPECT_EQ (p.dispatchFrameCounter, 23 * 32);

    // Short chunks may poll the same index again.
    p.dispatched.clear();
    markAll (p);
    // 16 frames take the counter from 736 to 752, and 8 more take it to 760. Both still give 23
    // when divided by 32, so index 0 is polled twice but is dirty only the first time.
    p.dispatchParameterChanges (16);
    p.dispatchParameterChanges (8);
    EXPECT_EQ (p.dispatched, (std::vector<int> { 0 }));
}

TEST_F (ParameterDispatch, TheRotationCounterWrapsAboveOneBillion)
{
    TestProcessor p (makeFlaggedParamSet (std::vector<uint32_t> (23, 0)));
    p.prepareToPlay (48000.0, 512);
    markAll (p);

    const juce::ScopedLock sl (p.getCallbackLock());
    // 999999990 plus 32 frames is 1000000022, above one billion, so the counter wraps to 0 and
    // that chunk polls index 0.
    p.dispatchFrameCounter = 999999990;
    p.dispatchParameterChanges (32);
    EXPECT_EQ (p.dispatchFrameCounter, 0);
    EXPECT_EQ (p.dispatched, (std::vector<int> { 0 }));

    // 999999968 plus 32 is exactly 1000000000, which the wrap leaves in place.
    p.dispatchFrameCounter = 999999968; // exactly one billion stays
    p.dispatchParameterChanges (32);
    EXPECT_EQ (p.dispatchFrameCounter, 1000000000);
}

TEST_F (ParameterDispatch, PrepareRestartsTheRotation)
{
    TestProcessor p (makeFlaggedParamSet (std::vector<uint32_t> (23, 0)));
    p.prepareToPlay (48000.0, 512);
    {
        const juce::ScopedLock sl (p.getCallbackLock());
        // 320 frames leave the counter at 320 before the second prepare.
        p.dispatchParameterChanges (320);
    }
    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.dispatchFrameCounter, 0);
}

TEST_F (ParameterDispatch, TheSetterDispatchesAtOnceAndTellsTheHost)
{
    TestProcessor p (testset::make());
    HostListener host;
    p.addListener (&host);

    p.setParameterFromEditor (testset::range, 0.25f);
    // With the callback lock free, the change is dispatched within the call.
    EXPECT_EQ (p.dispatched, (std::vector<int> { testset::range }));
    EXPECT_FLOAT_EQ (p.parameter (testset::range).getNormalisedValue(), 0.25f);
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0], std::make_pair ((int) testset::range, 0.25f));
    // The host was told during the call, so no dirtyHost bit is left for a later notification; the
    // editor bit stays set.
    EXPECT_FALSE (p.parameter (testset::range).isDirty (Parameter::dirtyHost));
    EXPECT_TRUE (p.parameter (testset::range).isDirty (Parameter::dirtyEditor));
    // This editor change also clears abEqual and sets presetModified.
    EXPECT_FALSE (p.paramController.abEqual);
    EXPECT_TRUE (p.paramController.presetModified);

    // An index outside the list changes nothing and is not reported.
    p.setParameterFromEditor (99, 0.5f);
    EXPECT_EQ (host.changes.size(), 1u);
    p.removeListener (&host);
}

TEST_F (ParameterDispatch, TheSetterNeverWaitsForABusyCallbackLock)
{
    TestProcessor p (testset::make());
    // The lock is held until the calls are back: a call that waited for it would only return
    // once the holder gave up (the bound only turns that hang into a failure).
    std::atomic<bool> holding { false }, release { false }, gaveUp { false };
    // Plays the audio thread: it holds the callback lock until release is set or 60 s have passed.
    std::thread audio ([&]
    {
        const juce::ScopedLock sl (p.getCallbackLock());
        holding = true;
        const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
        while (! release && juce::Time::getMillisecondCounter() < giveUp)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        // gaveUp is true only when the 60 s ran out before release was set, that is, when a call
        // below blocked on the lock.
        gaveUp = ! release;
    });
    // The calls must start only once the lock is held; otherwise they could find it free and the
    // test would prove nothing.
    while (! holding)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // Each of these three calls has to return while the other thread still holds the lock.
    p.setParameterFromEditor (testset::range, 0.5f);
    p.updateHostDisplayIfIdle();
    p.setCurrentProgram (3);
    release = true;
    audio.join();

    EXPECT_FALSE (gaveUp) << "a call waited for the callback lock";
    // Nothing was dispatched while the lock was busy.
    EXPECT_TRUE (p.dispatched.empty());
    EXPECT_TRUE (p.parameter (testset::range).isDirty (Parameter::dirtyProcessor)); // waits for the next dispatch
}

TEST_F (ParameterDispatch, QuickChangesMergeIntoOneUndoStep)
{
    TestProcessor p (makeFlaggedParamSet (std::vector<uint32_t> (10, 0)));
    auto& ring = p.paramController.history;
    const auto position = [&] (int i) { return p.parameter (i).getNormalisedValue(); };
    const float old1 = position (1), old2 = position (2), old3 = position (3);

    // Changes land at 5000, 5020, 5050 and 5090 ms. Each comes 20 to 40 ms after the last, close
    // enough to join one step.
    p.clock = 5000;
    p.setParameterFromEditor (1, 0.9f);
    p.clock += 20;
    p.setParameterFromEditor (2, 0.9f);
    p.clock += 30;
    p.setParameterFromEditor (3, 0.9f);
    p.clock += 40;
    p.setParameterFromEditor (1, 0.1f); // already held: keeps its older value

    ASSERT_EQ (ring.getNumUndoSteps(), 1);
    const auto* record = ring.getUndoRecord();
    EXPECT_EQ (record->type, UndoRecord::severalValues);
    // The record holds each parameter's value from before its first change in the step.
    EXPECT_EQ (record->normValues, (std::map<juce::int32, float> { { 1, old1 }, { 2, old2 }, { 3, old3 } }));
    EXPECT_EQ (record->paramIndex, 0);
    // The record's time is that of the latest merged change, 5090, not the first.
    EXPECT_EQ (record->time, 5090u);

    // Undo returns all three at once.
    p.paramController.undo();
    EXPECT_EQ (position (1), old1);
    EXPECT_EQ (position (3), old3);
}

TEST_F (ParameterDispatch, OneControlMovedSteadilyStaysOneStepUntilAPause)
{
    TestProcessor p (makeFlaggedParamSet (std::vector<uint32_t> (10, 0)));
    auto& ring = p.paramController.history;
    const float start = p.parameter (4).getNormalisedValue();

    p.clock = 7000;
    // Sixteen changes to parameter 4, 200 ms apart, run from 7000 to 10000 ms, and the loop leaves
    // the clock at 10200.
    for (int step = 0; step <= 15; ++step, p.clock += 200)
        p.setParameterFromEditor (4, 0.1f + 0.05f * (float) step);
    ASSERT_EQ (ring.getNumUndoSteps(), 1);
    EXPECT_EQ (ring.getUndoRecord()->type, UndoRecord::parameterValue);
    // The single record keeps the value from before the first move.
    EXPECT_EQ (ring.getUndoRecord()->normValue, start);

    // Another control 200 ms later is too late to join, and starts its own step.
    p.setParameterFromEditor (5, 0.5f);
    EXPECT_EQ (ring.getNumUndoSteps(), 2);

    // After 1500 ms of quiet, the next change to the same control 5 starts a third step instead of
    // joining the second.
    p.clock += 1500;
    const float before = p.parameter (5).getNormalisedValue();
    p.setParameterFromEditor (5, 0.6f);
    EXPECT_EQ (ring.getNumUndoSteps(), 3);
    EXPECT_EQ (ring.getUndoRecord()->normValue, before);
    // The test expects undoChanged to be set once a new step has been added.
    EXPECT_TRUE (p.paramController.undoChanged);
}

TEST_F (ParameterDispatch, SomeChangesLeaveNoUndoStep)
{
    auto flags = std::vector<uint32_t> (6, 0);
    flags[2] = Parameter::flagNoUndo;
    TestProcessor p (makeFlaggedParamSet (flags));
    auto& ring = p.paramController.history;
    HostListener host;
    p.addListener (&host);

    // The present value: no record, but the value is set again and reported.
    p.setParameterFromEditor (1, p.parameter (1).getNormalisedValue());
    EXPECT_EQ (ring.getNumUndoSteps(), 0);
    EXPECT_TRUE (p.paramController.presetModified);
    EXPECT_EQ (host.changes.size(), 1u);

    p.setParameterFromEditor (2, 0.3f); // flagged 0x10
    EXPECT_EQ (ring.getNumUndoSteps(), 0);

    // Changes made during a gesture, even 5 s apart, leave only one record between them.
    p.paramController.beginParameterGesture (3); // the drag's own record
    p.clock += 5000;
    p.setParameterFromEditor (3, 0.7f);
    p.clock += 5000;
    p.setParameterFromEditor (3, 0.8f);
    EXPECT_EQ (ring.getNumUndoSteps(), 1);
    p.paramController.endParameterGesture (3);

    // With undoRecording off, a plain change records nothing.
    p.paramController.undoRecording = false;
    p.setParameterFromEditor (4, 0.1f);
    EXPECT_EQ (ring.getNumUndoSteps(), 1);
    p.removeListener (&host);
}

TEST_F (ParameterDispatch, NotifyingTheHostReportsOnlyWhatItHasNotBeenTold)
{
    auto flags = std::vector<uint32_t> (5, 0);
    flags[3] = 0x200;
    TestProcessor p (makeFlaggedParamSet (flags));
    HostListener host;
    p.addListener (&host);

    // Both values are set with dirtyValueChange, the same mark markAll uses, so each is pending
    // for both the host and the processor.
    p.parameter (1).setNormalisedValue (0.2f, true, Parameter::dirtyValueChange);
    p.parameter (3).setNormalisedValue (0.4f, true, Parameter::dirtyValueChange);
    p.notifyHostOfParameterChanges();

    EXPECT_EQ (p.dispatched, (std::vector<int> { 3 })); // only the meta parameter
    EXPECT_EQ (host.changes, (std::vector<std::pair<int, float>> { { 1, 0.2f }, { 3, 0.4f } }));
    // Parameter 1 keeps its dirtyProcessor bit until a dispatch picks it up.
    EXPECT_TRUE (p.parameter (1).isDirty (Parameter::dirtyProcessor));

    host.changes.clear();
    // The first notification cleared what the host was told, so a second one reports nothing.
    p.notifyHostOfParameterChanges();
    EXPECT_TRUE (host.changes.empty());

    // With the callback lock free, the display update also clears parameter 1's dirtyProcessor
    // bit.
    p.updateHostDisplayIfIdle();
    EXPECT_EQ (host.displayUpdates, 1);
    EXPECT_FALSE (p.parameter (1).isDirty (Parameter::dirtyProcessor));

    p.beginParameterChangeGesture (2);
    p.endParameterChangeGesture (2);
    // The gesture calls reach the listener as a begin, then an end, for index 2.
    EXPECT_EQ (host.gestures, (std::vector<int> { 1002, 2002 }));
    p.removeListener (&host);
}
