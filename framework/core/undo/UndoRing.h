#pragma once
#include "framework/core/undo/UndoRecord.h"

/**
    The undo history: a ring of records with a cursor between the steps that can be undone
    (start up to cursor, newest at cursor - 1) and those that can be redone (cursor up to end).
    One slot always stays free, so a ring of capacity n holds at most n - 1 records; a push into a
    full ring drops the oldest. Indices wrap at the capacity.
*/
class UndoRing
{
public:
    explicit UndoRing (juce::int32 capacity, juce::int32 paramCount = 0);

    /** Stores the record as the newest undo step and discards every redo step. */
    void push (const UndoRecord& record);
    /** Removes the newest record again, right after a push; an empty ring is left unchanged. */
    void popLast();
    /** Pushes a parameter-value record made now. */
    void pushValueRecord (juce::int32 paramIndex, float normValue);

    juce::int32 getNumUndoSteps() const noexcept { return wrap (cursor - start); }
    juce::int32 getNumRedoSteps() const noexcept { return wrap (end - cursor); }

    /** The step the next undo applies, or null. Writable: quick successive edits merge into it. */
    UndoRecord* getUndoRecord() noexcept;
    const UndoRecord* getUndoRecord() const noexcept;
    /** The step the next redo applies, or null. */
    const UndoRecord* getRedoRecord() const noexcept;

    /** Moves the cursor back over the newest undo step, leaving in its place the inverse record
        that redoes it. */
    void stepBack (const UndoRecord& inverse);
    /** Moves the cursor forward over the next redo step, leaving in its place the inverse record
        that undoes it again. */
    void stepForward (const UndoRecord& inverse);

    juce::int32 getCapacity() const noexcept { return capacity; }
    juce::int32 getParamCount() const noexcept { return paramCount; }
    void setParamCount (juce::int32 count) noexcept { paramCount = count; }
    juce::int32 getStart() const noexcept { return start; }
    juce::int32 getCursor() const noexcept { return cursor; }
    juce::int32 getEnd() const noexcept { return end; }
    const UndoRecord& getRecord (juce::int32 index) const { return records[(size_t) wrap (index)]; }
    /** Replaces the whole history by these records, oldest first, all of them undo steps (at
        most capacity - 1 are kept, the newest). */
    void replaceHistory (const std::vector<UndoRecord>& undoSteps);

private:
    juce::int32 wrap (juce::int32 i) const noexcept { return ((i % capacity) + capacity) % capacity; }

    std::vector<UndoRecord> records;
    juce::int32 capacity;
    juce::int32 paramCount;
    juce::int32 end = 0;
    juce::int32 cursor = 0;
    juce::int32 start = 0;
};
