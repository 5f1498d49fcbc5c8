/*
 * Keeps the history in a fixed vector with three wrapping indices. Push writes at the cursor and
 * moves cursor and end past it. stepBack and stepForward overwrite the slot they cross with its
 * inverse, so undo and redo share slots. replaceHistory rebuilds the vector from a list.
 */
#include "framework/core/undo/UndoRing.h"

// At least 2 slots, so one record fits beside the slot that stays free.
UndoRing::UndoRing (juce::int32 ringCapacity, juce::int32 count)
    : records ((size_t) juce::jmax (2, ringCapacity)), capacity (juce::jmax (2, ringCapacity)), paramCount (count)
{
}

void UndoRing::push (const UndoRecord& record)
{
    end = cursor;
    records[(size_t) cursor] = record;
    cursor = end = wrap (cursor + 1);

    // Capacity 3: pushes into slots 0, 1 and 2 bring the cursor back to 0, onto start, so start
    // moves to 1 and two records remain.
    if (cursor == start)
        start = wrap (start + 1);
}

void UndoRing::popLast()
{
    if (end == start)
        return;

    end = wrap (end - 1);
    cursor = end;
}

void UndoRing::pushValueRecord (juce::int32 paramIndex, float normValue)
{
    UndoRecord record;
    record.type = UndoRecord::parameterValue;
    record.paramIndex = paramIndex;
    record.normValue = normValue;
    record.time = juce::Time::getMillisecondCounter();
    push (record);
}

UndoRecord* UndoRing::getUndoRecord() noexcept
{
    return cursor == start ? nullptr : &records[(size_t) wrap (cursor - 1)];
}

const UndoRecord* UndoRing::getUndoRecord() const noexcept
{
    return cursor == start ? nullptr : &records[(size_t) wrap (cursor - 1)];
}

const UndoRecord* UndoRing::getRedoRecord() const noexcept
{
    // The redo record sits at the cursor itself, the undo record just before it.
    return cursor == end ? nullptr : &records[(size_t) cursor];
}

void UndoRing::stepBack (const UndoRecord& inverse)
{
    if (cursor == start)
        return;

    cursor = wrap (cursor - 1);
    records[(size_t) cursor] = inverse;
}

void UndoRing::stepForward (const UndoRecord& inverse)
{
    if (cursor == end)
        return;

    records[(size_t) cursor] = inverse;
    cursor = wrap (cursor + 1);
}

void UndoRing::replaceHistory (const std::vector<UndoRecord>& undoSteps)
{
    // Capacity 4 with five steps: count is 3 and first is 2, so steps 2 to 4 are kept.
    const auto count = juce::jmin ((juce::int32) undoSteps.size(), capacity - 1);
    const auto first = undoSteps.size() - (size_t) count;

    std::vector<UndoRecord> fresh ((size_t) capacity);
    for (juce::int32 i = 0; i < count; ++i)
        fresh[(size_t) i] = undoSteps[first + (size_t) i];

    records = std::move (fresh);
    start = 0;
    // With cursor equal to end, no redo steps remain.
    cursor = end = count;
}
