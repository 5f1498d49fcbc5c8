#include "framework/core/undo/UndoPurging.h"

int UndoPurging::dropDeletedPreset (UndoRing& ring, int deleted, int current)
{
    std::vector<UndoRecord> steps; // newest first
    for (int i = 1, n = ring.getNumUndoSteps(); i <= n; ++i)
        steps.push_back (ring.getRecord (ring.getCursor() - i));

    int fallback = -1;
    int p = current; // the slot that was current after the step looked at
    for (auto& step : steps)
    {
        switch (step.type)
        {
            case UndoRecord::parameterValue:
            case UndoRecord::presetRestore:
            case UndoRecord::presetRename:
            case UndoRecord::severalValues:
                if (p == deleted)
                    step.type = UndoRecord::empty;
                break;
            case UndoRecord::presetSelection:
                p = step.presetIndex;
                if (fallback < 0 && p != deleted)
                    fallback = p;
                if (p == deleted)
                    step.type = UndoRecord::empty;
                break;
            default:
                break;
        }
    }

    // A selection that would now leave a slot for the same slot does nothing: drop it.
    int q = current;
    for (auto& step : steps)
    {
        if (step.type != UndoRecord::presetSelection)
            continue;
        if (step.presetIndex != q)
            q = step.presetIndex;
        else
            step.type = UndoRecord::empty;
    }

    std::vector<UndoRecord> kept;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (it->type != UndoRecord::empty)
            kept.push_back (*it);

    // With the deleted preset current, the newest step returning to the fallback is what the
    // deletion itself now does. A preset deleted while another is current changes no slot.
    if (deleted == current && ! kept.empty() && kept.back().type == UndoRecord::presetSelection
        && kept.back().presetIndex == fallback)
        kept.pop_back();

    ring.replaceHistory (kept);
    return fallback;
}
