#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/**
    Carries out the commands of the presets box's context menu. The editor that holds the box
    implements it; the menu's result goes to the box's parent when the parent is one.

    Ids: 1 reset the current preset, 2 save as a new user preset, 3 overwrite or rename the user
    preset, 4 delete it, 5 copy the state, 6 paste it, 7 share it, 8 save as the default state,
    9 revert the default state to the factory setting. 0 is a dismissed menu and does nothing.
*/
class PresetCommandHandler
{
public:
    virtual ~PresetCommandHandler() = default;
    virtual void handlePresetCommand (int commandId, juce::Component* component) = 0;
};
