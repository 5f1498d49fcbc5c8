#pragma once
// The base editor's command ids and the items of its context menu. Every menu of an editor (the
// context menu, the presets box's menu, a product's additions) reports the chosen item as one of
// these ids to the editor's handleCommand. A product's own ids lie at 10000 and above; 0 is a
// dismissed menu. Any id not listed here does nothing.
#include "framework/text/ShownText.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editorCommands
{
enum : int
{
    resetPreset = 1,
    saveUserPreset = 2,
    overwriteUserPreset = 3,
    deleteUserPreset = 4,
    copyState = 5,
    pasteState = 6,
    shareState = 7,
    saveDefaultState = 8,
    revertDefaultState = 9,
    scale100 = 20,
    scale125 = 21,
    scale150 = 22,
    renameInstance = 99
};

/** The interface scale a scale command sets; 0 for any other id. */
float scaleOfCommand (int id);

/** Appends the base editor's items: the scale section when showScaleMenu (each scale ticked when
    currentScale is exactly it), the instance item, then copy, paste and share. The instance's
    name, which a host's session may have brought, only as shown (escaped). */
void addContextMenuItems (juce::PopupMenu& menu, bool showScaleMenu, float currentScale,
                          const ShownText& instanceName);
} // namespace editorCommands
