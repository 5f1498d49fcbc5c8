// The undo ring alone: capacity, wrap-around, redo truncation and the removal of the last push.
#include "framework/core/undo/UndoRing.h"

#include <gtest/gtest.h>

namespace
{
UndoRecord valueRecord (int index)
{
    UndoRecord r;
    r.type = UndoRecord::parameterValue;
    r.paramIndex = index;
    // The value follows the index (index 4 gives 0.004), so a record can be recognised from its
    // paramIndex alone.
    r.normValue = (float) index / 1000.0f;
    return r;
}

/** Undoes every step, returning the parameter indices met, newest first. */
std::vector<int> undoAll (UndoRing& ring)
{
    std::vector<int> seen;
    while (const auto* r = ring.getUndoRecord())
    {
        seen.push_back (r->paramIndex);
        // Each record is handed back as its own inverse, and the loop ends when getUndoRecord
        // returns null.
        ring.stepBack (*r);
    }
    return seen;
}
} // namespace

TEST (UndoRing, FullRingKeepsTheNewest255AcrossTheWrap)
{
    // A ring of 256 slots keeps at most 255 steps. After 300 pushes the start is 45 and the cursor
    // is 300 % 256 = 44, so pushes 45 to 299 remain.
    UndoRing ring (256, 23);
    for (int i = 0; i < 300; ++i)
        ring.push (valueRecord (i));

    EXPECT_EQ (ring.getNumUndoSteps(), 255);
    EXPECT_EQ (ring.getNumRedoSteps(), 0);
    EXPECT_EQ (ring.getStart(), (300 - 255) % 256);
    EXPECT_EQ (ring.getCursor(), 300 % 256);

    const auto seen = undoAll (ring);
    ASSERT_EQ (seen.size(), 255u);
    EXPECT_EQ (seen.front(), 299);
    EXPECT_EQ (seen.back(), 45);

    const auto start = ring.getStart(), cursor = ring.getCursor();
    EXPECT_EQ (ring.getUndoRecord(), nullptr) << "the 256th press does nothing";
    // With nothing left to undo, stepBack moves neither the start nor the cursor, and all 255
    // steps stay redoable.
    ring.stepBack (valueRecord (7));
    EXPECT_EQ (ring.getCursor(), cursor);
    EXPECT_EQ (ring.getStart(), start);
    EXPECT_EQ (ring.getNumRedoSteps(), 255);
}

TEST (UndoRing, PushAfterUndosDropsTheRedoSteps)
{
    UndoRing ring (256);
    for (int i = 0; i < 5; ++i)
        ring.push (valueRecord (i));

    // The inverses 104 and 103 take the places of records 4 and 3, so the next redo offers 103.
    ring.stepBack (valueRecord (104));
    ring.stepBack (valueRecord (103));
    ASSERT_EQ (ring.getNumRedoSteps(), 2);
    EXPECT_EQ (ring.getRedoRecord()->paramIndex, 103) << "the inverse took the undone record's place";

    // A new push after undos cuts off the redo side: the end falls back to the cursor.
    ring.push (valueRecord (50));
    EXPECT_EQ (ring.getNumRedoSteps(), 0);
    EXPECT_EQ (ring.getRedoRecord(), nullptr);
    EXPECT_EQ (ring.getEnd(), ring.getCursor());
    EXPECT_EQ (undoAll (ring), (std::vector<int> { 50, 2, 1, 0 }));
}

TEST (UndoRing, StepForwardReplacesTheRedoneRecordWithItsInverse)
{
    UndoRing ring (4);
    ring.push (valueRecord (1));
    ring.stepBack (valueRecord (11));
    ring.stepForward (valueRecord (21));
    EXPECT_EQ (ring.getUndoRecord()->paramIndex, 21);
    EXPECT_EQ (ring.getNumRedoSteps(), 0);

    // With nothing to redo, stepForward changes nothing.
    ring.stepForward (valueRecord (99)); // nothing to redo
    EXPECT_EQ (ring.getUndoRecord()->paramIndex, 21);
    EXPECT_EQ (ring.getNumUndoSteps(), 1);
}

TEST (UndoRing, PopLastRemovesTheNewestOrNothing)
{
    UndoRing ring (4);
    // On an empty ring popLast leaves the cursor and the end at 0.
    ring.popLast();
    EXPECT_EQ (ring.getCursor(), 0);
    EXPECT_EQ (ring.getEnd(), 0);

    // Across the wrap: slots 3 and 0 hold the newest records.
    for (int i = 0; i < 4; ++i)
        ring.push (valueRecord (i));
    // A ring of 4 keeps 3 steps, so pushes 1, 2 and 3 remain and the cursor has wrapped to 0.
    // popLast steps back across the wrap to 3 and removes push 3, leaving 2 and 1.
    ASSERT_EQ (ring.getCursor(), 0);
    ring.popLast();
    EXPECT_EQ (ring.getCursor(), 3);
    EXPECT_EQ (ring.getEnd(), 3);
    EXPECT_EQ (undoAll (ring), (std::vector<int> { 2, 1 }));
}

TEST (UndoRing, ValueRecordsCarryTheirTime)
{
    UndoRing ring (8);
    const auto before = juce::Time::getMillisecondCounter();
    // The record's time comes from the millisecond counter, so it must lie between the readings
    // taken before and after the push.
    ring.pushValueRecord (4, 0.25f);
    const auto* r = ring.getUndoRecord();
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->type, UndoRecord::parameterValue);
    EXPECT_EQ (r->paramIndex, 4);
    EXPECT_EQ (r->normValue, 0.25f);
    EXPECT_GE (r->time, before);
    EXPECT_LE (r->time, juce::Time::getMillisecondCounter());

    UndoRecord cleared = *r;
    // Clearing a record resets its type and paramIndex but gives it a time no earlier than before.
    cleared.clear();
    EXPECT_EQ (cleared.type, UndoRecord::empty);
    EXPECT_EQ (cleared.paramIndex, 0);
    EXPECT_GE (cleared.time, r->time);
}
