#pragma once
// What a deleted user preset leaves of the undo history.
#include "framework/core/undo/UndoRing.h"

namespace UndoPurging
{
/**
    Drops every undo step that belongs to the deleted preset (one made while it was current, or
    that returns to it) and every redo step; a selection that would then return to the slot it
    leaves goes too. current is the slot current now. Returns the slot the newest selection that
    does not return to the deleted preset returns to (with the deleted preset current: the slot
    current before it was chosen), or -1 when there is none. With the deleted preset current,
    that selection goes as well when it is the newest step left: the deletion itself now makes
    that slot current.
*/
int dropDeletedPreset (UndoRing& ring, int deleted, int current);
} // namespace UndoPurging
