// The preset controller over a small parameter set: presets, A/B states, undo and redo of every
// record type, drag gestures and the undo descriptions.
#include "framework/core/presets/ParamController.h"

#include "framework/core/support/TempHome.h"
#include "framework/core/support/TestParamSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace testset;

namespace
{
/** What a user can see of the state: live values and attributes, the current preset and its
    name, the A/B side and link, and the state a switch would bring back when they are apart. */
struct Visible
{
    // Indexed by parameter index, in the order getParameter returns them.
    std::vector<double> live;
    std::map<juce::String, juce::String> attributes;
    int current = 0;
    juce::String currentName;
    bool activeIsB = false, abLinked = true;
    // The values of the inactive A/B state; observe fills this only while the states are apart,
    // and it stays empty while they are linked.
    std::vector<double> other;

    // EXPECT_EQ on two Visible objects uses this operator. Values compare within a tolerance, and
    // all other fields compare exactly.
    bool operator== (const Visible& o) const
    {
        // Values that went through a normalised float come back within float precision.
        auto near = [] (const std::vector<double>& x, const std::vector<double>& y) {
            if (x.size() != y.size())
                return false;
            for (size_t i = 0; i < x.size(); ++i)
                if (std::abs (x[i] - y[i]) > 1e-5 * std::max (1.0, std::abs (x[i])))
                    return false;
            return true;
        };
        return near (live, o.live) && attributes == o.attributes && current == o.current && currentName == o.currentName
               && activeIsB == o.activeIsB && abLinked == o.abLinked && near (other, o.other);
    }
};

// gtest finds this overload by argument-dependent lookup and uses it in failure messages. The
// other state is printed only when the states are apart.
void PrintTo (const Visible& v, std::ostream* os)
{
    *os << "live {";
    for (auto x : v.live)
        *os << x << " ";
    *os << "} attributes " << v.attributes.size() << " slot " << v.current << " \"" << v.currentName << "\" "
        << (v.activeIsB ? "B" : "A") << (v.abLinked ? " linked" : " apart {");
    for (auto x : v.other)
        *os << x << " ";
    *os << (v.abLinked ? "" : "}");
}

// Reads the manager's fields directly and calls no controller action, so observing never changes
// the history or the change flags.
Visible observe (const ParamController& c)
{
    const auto& p = *c.params;
    Visible v;
    for (int i = 0; i < p.getNumParameters(); ++i)
        v.live.push_back (p.getParameter (i).getValue());
    v.attributes = p.attributes;
    v.current = p.currentIndex;
    // currentIndex must be a valid slot index here; it is used without a check.
    v.currentName = p.slots[(size_t) p.currentIndex].name;
    v.activeIsB = p.activeIsB;
    v.abLinked = p.abLinked;
    // The inactive side is stateA while B is active, and stateB otherwise.
    if (! p.abLinked)
        v.other = (p.activeIsB ? p.stateA : p.stateB).values;
    return v;
}

/** A controller over the test set whose factory slots differ from each other. */
std::unique_ptr<ParamController> makeController()
{
    auto controller = std::make_unique<ParamController> (make());
    auto& p = *controller->params;
    // Slot 0 is left as built. Each factory slot s from 1 gets freq 100*s and range -s, so slot 3
    // has freq 300 and range -3. Both slots and storedSlots are written, so restores and modified
    // checks see the same values. The tests rely on slot 2 at 200 Hz and slot 3 at 300 Hz.
    for (int s = 1; s < p.numFactory; ++s)
    {
        for (auto* slots : { &p.slots, &p.storedSlots })
        {
            (*slots)[(size_t) s].setValue (freq, 100.0 * s);
            (*slots)[(size_t) s].setValue (range, -1.0 * s);
        }
    }
    return controller;
}

class ParamControllerTest : public ::testing::Test
{
protected:
    ParamController& c() { return *controller; }
    ParamManager& p() { return *controller->params; }
    Parameter& param (int i) { return p().getParameter (i); }
    void set (int i, double v) { param (i).setValue (v, true); }
    double value (int i) { return param (i).getValue(); }

    // Declared before controller, so the temporary home exists before the controller is built and
    // is removed after it. The tests find the controller's settings file in this home.
    TempHome home;
    // Tests that loop over cases reassign this, so each case starts from the same state.
    std::unique_ptr<ParamController> controller = makeController();
};
} // namespace

TEST_F (ParamControllerTest, ConstructionState)
{
    EXPECT_EQ (c().changeOriginFlags.load(), 0x800u);
    EXPECT_TRUE (c().undoRecording);
    EXPECT_FALSE (c().abEqual);
    EXPECT_FALSE (c().presetModified);
    EXPECT_FALSE (c().undoChanged);
    // The history holds up to 256 steps, with one entry per parameter of the test set.
    EXPECT_EQ (c().history.getCapacity(), 256);
    EXPECT_EQ (c().history.getParamCount(), (int) numParameters);
    EXPECT_EQ (c().getSettingsFileName(), "VLM Kestrum.conf");
}

TEST_F (ParamControllerTest, UndoThenRedoReturnsEachRecordTypesState)
{
    // prepare runs first and is not part of what gets undone. act must push exactly one undo step.
    // The number in each name is the UndoRecord type the case exercises, matching the types used
    // in DescriptionTexts.
    struct Case
    {
        const char* what;
        std::function<void()> prepare, act;
    };

    const Case cases[] = {
        { "1 parameter drag", [] {},
          [&] {
              c().beginParameterGesture (freq);
              param (freq).setNormalisedValue (0.3f, true, Parameter::dirtyValueChange);
              c().endParameterGesture (freq);
          } },
        { "2 preset selection", [] {}, [&] { c().selectPreset (3); } },
        { "2 next preset", [&] { c().selectPreset (5); }, [&] { c().selectAdjacentPreset (true); } },
        { "3 preset values restored", [&] { c().selectPreset (3); set (freq, 777.0); },
          [&] { c().restorePresetValues(); } },
        { "4 A/B switch with the states apart", [&] { c().copyAToB(); set (freq, 900.0); }, [&] { c().switchAB(); } },
        { "5 copy A to B while linked", [&] { set (freq, 900.0); }, [&] { c().copyAToB(); } },
        { "5 copy A to B with A active", [&] { c().copyAToB(); c().switchAB(); set (range, -3.0); c().switchAB(); set (freq, 50.0); },
          [&] { c().copyAToB(); } },
        { "5 copy A to B with B active", [&] { c().copyAToB(); c().switchAB(); set (freq, 321.0); },
          [&] { c().copyAToB(); } },
        { "6 copy B to A with A active", [&] { c().copyAToB(); c().switchAB(); set (freq, 321.0); c().switchAB(); },
          [&] { c().copyBToA(); } },
        { "6 copy B to A with B active", [&] { c().copyBToA(); c().switchAB(); set (freq, 321.0); },
          [&] { c().copyBToA(); } },
        { "7 rename of the current preset", [&] { c().selectPreset (3); }, [&] { c().renamePreset (3, "Mine"); } },
        { "8 several values",
          [] {},
          [&] {
              // Types 8 and 9 have no controller action in these cases, so the case pushes a
              // record holding the old values and then makes the change. The push must come first
              // so the record captures the state before the change.
              UndoRecord r;
              r.type = UndoRecord::severalValues;
              r.normValues = { { freq, param (freq).getNormalisedValue() }, { range, param (range).getNormalisedValue() } };
              c().history.push (r);
              set (freq, 123.0);
              set (range, -12.0);
          } },
        { "9 extra attributes",
          [&] { p().attributes["colour"] = "red"; },
          [&] {
              UndoRecord r;
              r.type = UndoRecord::extraAttributes;
              r.attributes = { { "colour", "red" } };
              c().history.push (r);
              p().attributes["colour"] = "blue";
          } },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        // A fresh controller per case, so no history or A/B state carries over from the previous
        // case.
        controller = makeController();

        tc.prepare();
        const auto before = observe (c());
        // Counted after prepare, so any steps prepare pushes are excluded.
        const auto steps = c().history.getNumUndoSteps();
        tc.act();
        ASSERT_EQ (c().history.getNumUndoSteps(), steps + 1);
        const auto after = observe (c());
        // A case that changed nothing visible would pass the undo/redo round trip without testing
        // anything.
        ASSERT_FALSE (before == after) << "the case changes nothing visible";

        // Cleared so the test sees only what undo and redo set. Flags are not cleared between the
        // two calls, so the value after redo includes the bits left by undo.
        c().changeOriginFlags = 0;
        ASSERT_TRUE (c().undo());
        EXPECT_EQ (observe (c()), before);
        EXPECT_EQ (c().changeOriginFlags.load(), 0x200u);
        ASSERT_TRUE (c().redo());
        EXPECT_EQ (observe (c()), after);
        EXPECT_EQ (c().changeOriginFlags.load(), 0x600u);
        // A second undo checks that redo left a step that can be undone again, and that the count
        // returns to its value before act.
        ASSERT_TRUE (c().undo());
        EXPECT_EQ (observe (c()), before);
        EXPECT_EQ (c().history.getNumUndoSteps(), steps);
    }
}

TEST_F (ParamControllerTest, UndoAndRedoNeedRecordingAndASteps)
{
    EXPECT_FALSE (c().undo());
    EXPECT_FALSE (c().redo());

    c().selectPreset (3);
    c().undoRecording = false;
    // With recording off, undo refuses even though a step exists, and the selection of slot 4
    // pushes nothing.
    EXPECT_FALSE (c().undo());
    EXPECT_EQ (p().currentIndex, 3);
    c().selectPreset (4);
    EXPECT_EQ (c().history.getNumUndoSteps(), 1) << "nothing is recorded while recording is off";

    c().undoRecording = true;
    c().undoChanged = false;
    // The only step is the selection of slot 3, so undoing it returns to slot 0 and skips slot 4.
    EXPECT_TRUE (c().undo());
    EXPECT_EQ (p().currentIndex, 0);
    EXPECT_TRUE (c().undoChanged);

    // A new step after an undo drops the redo step.
    c().selectPreset (5);
    EXPECT_FALSE (c().redo());
    EXPECT_EQ (p().currentIndex, 5);
}

TEST_F (ParamControllerTest, GesturesRecordOneStepUnlessTheyEndWhereTheyStarted)
{
    struct Case
    {
        const char* what;
        int index;
        bool recording;
        bool move;
        int steps;
    };

    // masterBypass is a parameter that undo does not record. numParameters is one past the last
    // index, so no gesture opens for it.
    const Case cases[] = {
        { "a drag that moves", freq, true, true, 1 },
        { "a drag back to its start", freq, true, false, 0 },
        { "a parameter not recorded by undo", masterBypass, true, true, 0 },
        { "recording off", range, false, true, 0 },
        { "an index outside the list", numParameters, true, false, 0 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        controller = makeController();
        c().undoRecording = tc.recording;

        c().beginParameterGesture (tc.index);
        EXPECT_EQ (c().isGestureOpen (tc.index), tc.index < numParameters);
        if (tc.move)
            param (tc.index).setNormalisedValue (0.25f, true, Parameter::dirtyValueChange);
        c().endParameterGesture (tc.index);

        EXPECT_FALSE (c().isGestureOpen (tc.index));
        EXPECT_EQ (c().history.getNumUndoSteps(), tc.steps);
        // undoChanged is set for both freq drags with recording on, including the drag back to its
        // start, which leaves no step.
        EXPECT_EQ (c().undoChanged, tc.recording && tc.index == freq);
    }

    // The push of a drag that ends where it started still discards the redo steps.
    controller = makeController();
    c().selectPreset (2);
    // The undone selection becomes the single redo step.
    c().undo();
    ASSERT_EQ (c().history.getNumRedoSteps(), 1);
    c().beginParameterGesture (freq);
    c().endParameterGesture (freq);
    EXPECT_EQ (c().history.getNumRedoSteps(), 0);
    EXPECT_EQ (c().history.getNumUndoSteps(), 0);
}

TEST_F (ParamControllerTest, DescriptionTexts)
{
    auto record = [] (int type) {
        UndoRecord r;
        r.type = type;
        return r;
    };

    std::vector<std::pair<UndoRecord, juce::String>> cases;
    auto add = [&] (UndoRecord r, const juce::String& text) { cases.emplace_back (std::move (r), text); };

    // Type 1 describes the saved normalised value with the parameter's display text. For example,
    // 1.0 on shape gives its last text, "Flat Top".
    auto r = record (1);
    r.paramIndex = freq;
    r.normValue = param (freq).convertTo0to1 (4000.0);
    add (r, "Change \"Frequency\" parameter value back to 4000 Hz");
    r.paramIndex = shape;
    r.normValue = 1.0f;
    add (r, "Change \"Shape\" parameter value back to Flat Top");

    r = record (2);
    // The description uses the name of slot 3, "PRST003".
    r.presetIndex = 3;
    add (r, "Change the current preset back to \"PRST003\"");
    r = record (3);
    r.text = "Mine";
    add (r, "Restore \"Mine\" preset values");
    // Type 4 names the side, A or B, from wasB.
    r = record (4);
    add (r, "Restore A/B back to A");
    r.wasB = true;
    add (r, "Restore A/B back to B");
    // For types 5 and 6, wasLinked selects the revert text instead of the restore text.
    r = record (5);
    add (r, "Restore overwritten values by copy A>B operation");
    r.wasLinked = true;
    add (r, "Revert A>B to initial state");
    r = record (6);
    add (r, "Restore overwritten values by copy B>A operation");
    r.wasLinked = true;
    add (r, "Revert B>A to initial state");
    r = record (7);
    r.text = "Old";
    add (r, "Restore the preset name back to \"Old\"");

    r = record (8);
    // The entries are listed by parameter index, so freq comes before range although range was
    // added first.
    r.normValues = { { range, param (range).convertTo0to1 (-6.0) }, { freq, param (freq).convertTo0to1 (250.0) } };
    add (r, "Change \"Frequency\" to 250 Hz and \"Range\" to -6.0 dB");
    // Every listed parameter takes its display text for normalised 0. Six entries already end in
    // "<...>", and eight give the same text, so at most six are named.
    const juce::String sixNames = "Change \"Frequency\" to 20 Hz and \"Shape\" to Bell and \"Range\" to -18.0 dB"
                                  " and \"Bypass\" to Off and \"Keep\" to Off and \"MasterBypass\" to Off <...>";
    r.normValues.clear();
    for (int i = 0; i < 6; ++i)
        r.normValues[i] = 0.0f;
    add (r, sixNames);
    r.normValues[6] = 0.0f;
    r.normValues[7] = 0.0f;
    add (r, sixNames);

    r = record (9);
    // An empty value reads as a removal, and keys are listed in sorted order, "a" before "b".
    r.attributes = { { "b", "x" }, { "a", "" } };
    add (r, "Remove \"a\" parameter value and set \"b\" parameter value back to \"x\"");
    const juce::String long32 = "0123456789abcdef0123456789ABCDEF";
    // Values of 32 characters or more show their first 32 characters followed by "..."; a value of
    // 31 characters is shown whole.
    r.attributes = { { "k", long32 + "tail" } };
    add (r, "Set \"k\" parameter value back to \"" + long32 + "...\"");
    r.attributes = { { "k", long32 } };
    add (r, "Set \"k\" parameter value back to \"" + long32 + "...\"");
    r.attributes = { { "k", long32.dropLastCharacters (1) } };
    add (r, "Set \"k\" parameter value back to \"" + long32.dropLastCharacters (1) + "\"");
    r.attributes.clear();
    // Eight attributes: seven are named and the rest are cut to "<...>".
    for (char key = 'a'; key <= 'h'; ++key)
        r.attributes[juce::String::charToString (key)] = key == 'b' ? "" : "v";
    add (r, "Set \"a\" parameter value back to \"v\" and remove \"b\" parameter value"
            " and set \"c\" parameter value back to \"v\" and set \"d\" parameter value back to \"v\""
            " and set \"e\" parameter value back to \"v\" and set \"f\" parameter value back to \"v\""
            " and set \"g\" parameter value back to \"v\" <...>");

    // Types 0 and 10 fall outside 1..9 and describe as an empty string.
    add (record (0), "");
    add (record (10), "");

    for (const auto& [rec, text] : cases)
        EXPECT_EQ (c().describeUndoRecord (rec), text) << "type " << rec.type;
}

// The redo button goes forward: where its step leads is never said to be "back to".
TEST_F (ParamControllerTest, RedoTextsSayWhereTheStepGoes)
{
    // Slot 4 is named explicitly so that the preset redo text has a known name to show.
    p().slots[4].name = "PRST004";
    auto record = [] (int type) {
        UndoRecord r;
        r.type = type;
        return r;
    };
    std::vector<std::pair<UndoRecord, juce::String>> cases;
    auto r = record (1);
    r.paramIndex = freq;
    r.normValue = param (freq).convertTo0to1 (4000.0);
    // Redo texts say "to" where the undo texts say "back to".
    cases.push_back ({ r, "Change \"Frequency\" parameter value to 4000 Hz" });
    r = record (2);
    r.presetIndex = 4;
    cases.push_back ({ r, "Change the current preset to \"PRST004\"" });
    r = record (4);
    r.wasB = true;
    cases.push_back ({ r, "Change A/B to B" });
    r = record (7);
    r.text = "New";
    cases.push_back ({ r, "Change the preset name to \"New\"" });
    r = record (9);
    r.attributes = { { "b", "x" }, { "a", "" } };
    cases.push_back ({ r, "Remove \"a\" parameter value and set \"b\" parameter value to \"x\"" });
    for (const auto& [rec, text] : cases)
        EXPECT_EQ (c().describeRedoRecord (rec), text) << "type " << rec.type;
}

TEST_F (ParamControllerTest, ButtonTooltipsDescribeTheNextSteps)
{
    // An empty history describes as an empty string.
    EXPECT_EQ (c().describeUndoStep(), "");
    c().selectPreset (3);
    c().selectPreset (4);
    c().undo();
    // After the undo, the remaining undo step is the selection of slot 3, which goes back to slot
    // 0's name. The redo step leads to slot 4.
    EXPECT_EQ (c().describeUndoStep(), "Change the current preset back to \"Default\"");
    EXPECT_EQ (c().describeRedoStep(), "Change the current preset to \"PRST004\"");
}

TEST_F (ParamControllerTest, CopiesSeparateTheLinkedStatesAndTheirUndoLinksThemAgain)
{
    // Linked: the switch changes nothing audible.
    set (freq, 900.0);
    // While linked, the switch changes the active side but no value.
    c().switchAB();
    EXPECT_TRUE (p().activeIsB);
    EXPECT_DOUBLE_EQ (value (freq), 900.0);
    EXPECT_EQ (c().changeOriginFlags.load() & 0x40u, 0x40u);
    c().switchAB();

    c().copyAToB();
    EXPECT_FALSE (p().abLinked);
    // After the copy, the states are apart but equal.
    EXPECT_TRUE (c().abEqual);
    EXPECT_EQ (c().describeUndoStep(), "Revert A>B to initial state");

    // Apart: an edit of A leaves B where the copy put it.
    set (freq, 200.0);
    c().switchAB();
    EXPECT_DOUBLE_EQ (value (freq), 900.0);
    c().switchAB();
    EXPECT_DOUBLE_EQ (value (freq), 200.0);

    // Undo the two switches, then the copy: only the link comes back.
    c().undo();
    c().undo();
    ASSERT_TRUE (c().undo());
    EXPECT_TRUE (p().abLinked);
    EXPECT_DOUBLE_EQ (value (freq), 200.0);

    // A copy from B to A while B is active makes the copy live.
    c().copyAToB();
    c().switchAB();
    set (freq, 50.0);
    c().switchAB();
    c().switchAB();
    // B was active with freq 50, and copyBToA puts that into stateA; the following switch to A
    // makes it live.
    c().copyBToA();
    EXPECT_DOUBLE_EQ (p().stateA.getValue (freq), 50.0);
    c().switchAB();
    EXPECT_DOUBLE_EQ (value (freq), 50.0);
}

TEST_F (ParamControllerTest, StepsOverEmptyUserSlots)
{
    // Slot 0 has no predecessor, so the move fails and its pushed record is taken off the history
    // again.
    EXPECT_FALSE (c().selectAdjacentPreset (false)) << "nothing before slot 0";
    EXPECT_EQ (c().history.getNumUndoSteps(), 0) << "the record is removed again";
    EXPECT_EQ (c().changeOriginFlags.load() & 0x2u, 0x2u);

    c().selectPreset (10);
    // Slot 10 is followed only by user slots, all of them unfilled, so the move fails and the
    // current slot stays at 10.
    EXPECT_FALSE (c().selectAdjacentPreset (true)) << "all user slots empty";
    EXPECT_EQ (p().currentIndex, 10);

    p().slots[14].filled = true;
    p().slots[14].setValue (freq, 1400.0);
    p().slots[12].filled = true;
    const auto steps = c().history.getNumUndoSteps();
    // Forward moves skip unfilled user slots: from 10 past 11 to 12, then to 14. Loading slot 14
    // brings its freq of 1400.
    EXPECT_TRUE (c().selectAdjacentPreset (true));
    EXPECT_EQ (p().currentIndex, 12);
    EXPECT_TRUE (c().selectAdjacentPreset (true));
    EXPECT_EQ (p().currentIndex, 14);
    EXPECT_DOUBLE_EQ (value (freq), 1400.0);
    EXPECT_FALSE (c().selectAdjacentPreset (true));
    EXPECT_TRUE (c().selectAdjacentPreset (false));
    EXPECT_EQ (p().currentIndex, 12);
    p().slots[12].filled = false;
    // With slot 12 now unfilled, the backward move from 12 skips 11 and lands on factory slot 10.
    // The five successful moves add five steps, and the failed one adds none.
    EXPECT_TRUE (c().selectAdjacentPreset (false));
    EXPECT_EQ (p().currentIndex, 10);
    EXPECT_TRUE (c().selectAdjacentPreset (false));
    EXPECT_EQ (p().currentIndex, 9);
    EXPECT_EQ (c().history.getNumUndoSteps(), steps + 5);
}

TEST_F (ParamControllerTest, SelectingAPresetCapturesTheSlotLeft)
{
    p().currentPresetChanged = false;
    set (freq, 555.0);
    // The edit of slot 0 is captured into slot 0 before slot 2's values load.
    c().selectPreset (2);
    EXPECT_TRUE (p().currentPresetChanged);
    EXPECT_TRUE (p().presetChosen);
    EXPECT_DOUBLE_EQ (value (freq), 200.0);
    EXPECT_DOUBLE_EQ (p().slots[0].getValue (freq), 555.0) << "the slot left keeps its edit";
    EXPECT_FALSE (c().presetModified);

    // The current slot again: captured, re-applied, and one more step.
    set (freq, 250.0);
    p().currentPresetChanged = false;
    c().selectPreset (2);
    EXPECT_FALSE (p().currentPresetChanged);
    EXPECT_DOUBLE_EQ (value (freq), 250.0);
    EXPECT_TRUE (c().presetModified);

    // Outside the slots: nothing changes, but the step is there and re-selects slot 2.
    c().selectPreset (41);
    c().selectPreset (-1);
    EXPECT_EQ (p().currentIndex, 2);
    EXPECT_EQ (c().history.getNumUndoSteps(), 4);
    EXPECT_EQ (c().describeUndoStep(), "Change the current preset back to \"PRST002\"");
}

TEST_F (ParamControllerTest, RenameProtectsSlotZeroUntilAPresetIsChosen)
{
    struct Case
    {
        const char* what;
        int select; // -1: none
        int slot;
        juce::String name;
        juce::String expectedName;
        int steps;
        bool modified;
    };

    // Slot 0 cannot be renamed until a preset is chosen, and renaming to the current name pushes
    // nothing. Renaming a slot that is not current changes its name and marks the list modified
    // without pushing a step.
    const Case cases[] = {
        { "slot 0 of a new instance", -1, 0, "Mine", "Default", 0, false },
        { "slot 0 once chosen", 0, 0, "Mine", "Mine", 1, true },
        { "the current name again", 3, 3, "PRST003", "PRST003", 0, false },
        { "another slot", 3, 5, "Other", "Other", 0, true },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        controller = makeController();
        if (tc.select >= 0)
            c().selectPreset (tc.select);
        // Reset after any selection, so only the rename's effects are measured.
        c().presetModified = false;
        p().presetListChanged = false;
        const auto steps = c().history.getNumUndoSteps();

        c().renamePreset (tc.slot, tc.name);
        EXPECT_EQ (p().slots[(size_t) tc.slot].name, tc.expectedName);
        EXPECT_EQ (c().history.getNumUndoSteps() - steps, tc.steps);
        EXPECT_EQ (c().presetModified, tc.modified);
        EXPECT_EQ (p().presetListChanged, tc.modified);
    }
}

TEST_F (ParamControllerTest, PresetNames)
{
    p().slots[7].name = "";
    // An empty name and an index past the slots both read "N/A". User slot 11 has the default name
    // "USER001".
    EXPECT_EQ (c().getPresetName (7), "N/A");
    EXPECT_EQ (c().getPresetName (11), "USER001");
    EXPECT_EQ (c().getPresetName (41), "N/A");
    // The name search ignores case but not a trailing space.
    EXPECT_TRUE (c().presetNameExists ("default"));
    EXPECT_TRUE (c().presetNameExists ("User030"));
    EXPECT_FALSE (c().presetNameExists ("Default "));
}

TEST_F (ParamControllerTest, SavedUserPresetDoesNotShowModified)
{
    c().selectPreset (11);
    c().renamePreset (11, "Mine");
    set (freq, 500.0);
    // Saving a user slot writes the settings file in the temporary home and clears the modified
    // flag.
    c().saveCurrentPreset();
    EXPECT_FALSE (c().presetModified);
    EXPECT_TRUE (home.file ("VLM Kestrum.conf").existsAsFile());

    c().selectPreset (11);
    // The saved values become the stored copy that later selections compare against.
    EXPECT_FALSE (c().presetModified) << "the stored copy is what was saved";
    set (freq, 600.0);
    c().selectPreset (11);
    EXPECT_TRUE (c().presetModified);

    // A factory slot keeps the factory preset as what it reverts to.
    c().selectPreset (3);
    set (freq, 333.0);
    c().saveCurrentPreset();
    // Saving a factory slot leaves its stored copy at the factory value of 300.
    EXPECT_DOUBLE_EQ (p().storedSlots[3].getValue (freq), 300.0);
}

TEST_F (ParamControllerTest, AFailedSaveKeepsThePresetModified)
{
    home.write ("VLM Kestrum.conf", "<VelmoraLabs/>");
    // A read-only settings file makes the save fail.
    home.file ("VLM Kestrum.conf").setReadOnly (true);
    c().selectPreset (11);
    set (freq, 500.0);
    c().presetModified = true;

    EXPECT_FALSE (c().saveCurrentPreset());
    EXPECT_TRUE (c().presetModified) << "nothing was written, so the edit is still unsaved";
    // After the failed save, slot 11 remains unfilled.
    EXPECT_FALSE (p().slots[11].filled);

    home.file ("VLM Kestrum.conf").setReadOnly (false);
    EXPECT_TRUE (c().saveCurrentPreset());
    EXPECT_FALSE (c().presetModified);
}

TEST_F (ParamControllerTest, RestoreReturnsToTheSavedState)
{
    // A factory slot returns to its stored copy.
    c().selectPreset (3);
    set (freq, 777.0);
    c().changeOriginFlags = 0;
    c().restorePresetValues();
    // The restore brings back the stored copy of 300 and clears modified; the expected flags are
    // exactly 0x20.
    EXPECT_DOUBLE_EQ (value (freq), 300.0);
    EXPECT_FALSE (c().presetModified);
    EXPECT_EQ (c().changeOriginFlags.load(), 0x20u);
    EXPECT_EQ (c().describeUndoStep(), "Restore \"PRST003\" preset values");

    // Slot 0 without a saved default state returns to the factory values...
    c().selectPreset (0);
    set (freq, 777.0);
    c().restorePresetValues();
    // Slot 0 is unfilled here, so restore brings back the parameter default of 4000.
    EXPECT_DOUBLE_EQ (value (freq), 4000.0);

    // ...and to the saved default state when the settings file holds one.
    home.write ("VLM Kestrum.conf",
                "<VelmoraLabs><presets><preset _No_=\"1\" _Name_=\"Default\" freq=\"2500\"/></presets></VelmoraLabs>");
    // Once slot 0 is marked filled, restore reads the default preset from the settings file,
    // giving 2500.
    p().slots[0].filled = true;
    set (freq, 777.0);
    c().restorePresetValues();
    EXPECT_DOUBLE_EQ (value (freq), 2500.0);

    // A user slot saved in this instance comes back from the file.
    c().selectPreset (12);
    set (freq, 1234.0);
    c().saveCurrentPreset();
    set (freq, 99.0);
    c().restorePresetValues();
    EXPECT_NEAR (value (freq), 1234.0, 50.0) << "the file holds the value text";
}

TEST_F (ParamControllerTest, StateAsXmlHoldsEverySavedParameter)
{
    juce::XmlElement element ("State");
    // One attribute per saved parameter, each holding its display text. MasterBypass is not saved,
    // so five attributes remain, with no child elements.
    c().getStateAsXml (element);
    EXPECT_EQ (element.getNumAttributes(), 5);
    EXPECT_EQ (element.getStringAttribute ("freq"), "4000");
    EXPECT_EQ (element.getStringAttribute ("shape"), "Bell");
    EXPECT_EQ (element.getStringAttribute ("range"), "0.0");
    EXPECT_EQ (element.getStringAttribute ("keep"), "On");
    EXPECT_FALSE (element.hasAttribute ("MasterBypass"));
    EXPECT_EQ (element.getNumChildElements(), 0);
}
