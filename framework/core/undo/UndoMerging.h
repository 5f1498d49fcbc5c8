#pragma once
// How an editor's quick successive edits fold into one undo step.
#include "framework/core/undo/UndoRing.h"

namespace UndoMerging
{
/** Edits of different controls this close together join one step. */
constexpr juce::uint32 acrossControlsMs = 50;
/** Repeated edits of a control the newest step holds join it while they come this close. */
constexpr juce::uint32 sameControlMs = 1000;

/** Parameter `index` is about to leave `current` at `nowMs`: merges that into the newest value
    step when it is recent enough, otherwise pushes a new step. Returns true when a step was
    pushed. */
bool recordValueChange (UndoRing& ring, int index, float current, juce::uint32 nowMs);
} // namespace UndoMerging
