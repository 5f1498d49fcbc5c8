/*
 * Decides whether a parameter change opens a new undo step or folds into the newest one, judged by
 * how long ago that step was last touched. Returns true only when a step was pushed, and each
 * merge refreshes the step's time.
 */
#include "framework/core/undo/UndoMerging.h"

bool UndoMerging::recordValueChange (UndoRing& ring, int index, float current, juce::uint32 now)
{
    const auto push = [&]
    {
        ring.pushValueRecord (index, current);
        ring.getUndoRecord()->time = now;
        return true;
    };

    if (ring.getNumUndoSteps() == 0)
        return push();

    auto& record = *ring.getUndoRecord();
    if (record.type != UndoRecord::parameterValue && record.type != UndoRecord::severalValues)
        return push();

    // Unsigned subtraction, so the age is still right after the clock wraps past zero.
    const juce::uint32 age = now - record.time;

    if (age < acrossControlsMs)
    {
        if (record.type == UndoRecord::parameterValue && record.paramIndex == index)
        {
            record.time = now;
            return false;
        }

        // Moves the single held value into the map before a second parameter joins the step.
        if (record.type == UndoRecord::parameterValue)
        {
            record.type = UndoRecord::severalValues;
            record.normValues[record.paramIndex] = record.normValue;
            record.paramIndex = 0;
            record.normValue = 0.0f;
        }

        // An entry already there keeps the older value the step returns to.
        record.normValues.emplace (index, current);
        record.time = now;
        return false;
    }

    const bool holdsParameter = record.type == UndoRecord::parameterValue
                                    ? record.paramIndex == index
                                    : record.normValues.count (index) != 0;

    // Past the window across controls, only a parameter the step already holds still merges.
    if (age < sameControlMs && holdsParameter)
    {
        record.time = now;
        return false;
    }

    return push();
}
