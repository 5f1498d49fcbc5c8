// What a deleted preset leaves of the undo history: its own steps go, the rest stay in order.
#include "framework/core/undo/UndoPurging.h"

#include <gtest/gtest.h>

namespace
{
using Step = std::pair<int, int>; // (type, preset index of a selection, parameter of a value)

// Turns a (type, number) pair into a record, putting the number in presetIndex for a selection and
// in paramIndex for any other type, so each case can write its history as plain pairs.
UndoRecord record (Step step)
{
    UndoRecord r;
    r.type = step.first;
    if (step.first == UndoRecord::presetSelection)
        r.presetIndex = step.second;
    else
        r.paramIndex = step.second;
    return r;
}

std::vector<Step> undoSteps (const UndoRing& ring)
{
    // Lists only the steps from the ring's start up to its cursor, oldest first, so steps waiting
    // to be redone are left out and the purge's effect on the undo side can be compared with the
    // expected list directly.
    std::vector<Step> out;
    for (int i = ring.getStart(); i != ring.getCursor(); ++i)
    {
        const auto& r = ring.getRecord (i);
        out.push_back ({ r.type, r.type == UndoRecord::presetSelection ? r.presetIndex : r.paramIndex });
    }
    return out;
}

constexpr int selection = UndoRecord::presetSelection;
constexpr int value = UndoRecord::parameterValue;
constexpr int renaming = UndoRecord::presetRename;
// Preset indices: d is the preset every case deletes, while a and x stand for other presets.
constexpr int x = 1, a = 2, d = 11;
} // namespace

TEST (UndoPurging, TheDeletedPresetsStepsGoAndTheSlotBeforeItIsReturned)
{
    struct Case
    {
        const char* what;
        std::vector<Step> history; // oldest first; a selection returns to the slot it names
        int current;
        std::vector<Step> kept;
        int fallback;
    };

    // In the first case, x is chosen, then a, then d is edited; deleting d drops the edit made in
    // d, and the selection that would return to a is used up as the fallback a, which leaves only
    // the selection of x.
    const Case cases[] = {
        { "x, then a, then d edited: back to a, whose selection the deletion now does",
          { { selection, x }, { selection, a }, { value, 0 } }, d, { { selection, x } }, a },
        { "steps made in x before d stay",
          { { value, 3 }, { selection, x }, { value, 0 }, { renaming, 0 } }, d, { { value, 3 } }, x },
        { "d edited only: nothing before it",
          { { value, 0 }, { value, 1 } }, d, {}, -1 },
        { "a to d and back: the selections that now go from a to a go",
          { { value, 2 }, { selection, a }, { selection, d } }, a, { { value, 2 } }, a },
        { "no history", {}, d, {}, -1 },
        { "d deleted while a is current, never chosen: the step back from a to x stays",
          { { value, 1 }, { selection, x } }, a, { { value, 1 }, { selection, x } }, x },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a fresh ring, so one history never carries into the next.
        UndoRing ring (16, 4);
        for (const auto& step : c.history)
            ring.push (record (step));

        EXPECT_EQ (UndoPurging::dropDeletedPreset (ring, d, c.current), c.fallback);
        EXPECT_EQ (undoSteps (ring), c.kept);
        // Whatever the history, the purge leaves nothing to redo.
        EXPECT_EQ (ring.getNumRedoSteps(), 0);
    }
}

TEST (UndoPurging, RedoStepsGo)
{
    UndoRing ring (16, 4);
    ring.push (record ({ selection, x }));
    ring.push (record ({ value, 3 }));
    ring.push (record ({ value, 2 }));
    // Undoing the newest edit moves it to the redo side, so the purge meets one redo step, which
    // it must drop while it keeps the two undo steps.
    ring.stepBack (record ({ value, 2 }));
    ASSERT_EQ (ring.getNumRedoSteps(), 1);

    EXPECT_EQ (UndoPurging::dropDeletedPreset (ring, d, a), x);
    EXPECT_EQ (undoSteps (ring), (std::vector<Step> { { selection, x }, { value, 3 } }));
    EXPECT_EQ (ring.getNumRedoSteps(), 0);
}
