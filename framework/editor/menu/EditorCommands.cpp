/*
 * Maps the scale commands back to their factor and appends the base editor's part of the context
 * menu, so each item reports an id that scaleOfCommand or the editor's handleCommand understands.
 */
#include "framework/editor/menu/EditorCommands.h"

namespace editorCommands
{
float scaleOfCommand (int id)
{
    switch (id)
    {
        case scale100: return 1.0f;
        case scale125: return 1.25f;
        case scale150: return 1.5f;
        // Zero is no scale, so a caller can tell any other id from a scale command by the result.
        default: return 0.0f;
    }
}

void addContextMenuItems (juce::PopupMenu& menu, bool showScaleMenu, float currentScale,
                          const ShownText& instanceName)
{
    if (showScaleMenu)
    {
        menu.addSectionHeader ("User Interface Scale");
        // The tick compares floats exactly: a current scale of 1.2 ticks none of the three items.
        menu.addItem (scale100, "100%", true, currentScale == 1.0f);
        menu.addItem (scale125, "125%", true, currentScale == 1.25f);
        menu.addItem (scale150, "150%", true, currentScale == 1.5f);
        menu.addSeparator();
    }

    menu.addItem (renameInstance, ("Instance: " + instanceName).text(), true, false);
    menu.addSeparator();

    menu.addItem (copyState, "Copy State (Cmd+C)", true, false);
    menu.addItem (pasteState, "Paste State (Cmd+V)", true, false);
    menu.addItem (shareState, "Share State...", true, false);
}
} // namespace editorCommands
