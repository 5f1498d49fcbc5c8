#pragma once
#include "framework/lookandfeel/LookAndFeelContextMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The toolbar's list of presets, with a context menu of preset and state commands on a
    right-click or Ctrl-click. The editor fills the items, listens to the selection and writes the
    flags that enable the menu's items; the chosen command goes to the box's parent through
    PresetCommandHandler. The menu is built when it opens, so it always shows the flags of the
    last editor tick.
*/
class PresetComboBox : public juce::ComboBox
{
public:
    PresetComboBox();
    ~PresetComboBox() override;

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    /** Stores the scale and lays the box out again when it differs. */
    virtual void setScale (float newScale);

    /** Where the menu's result goes: the handler among the menu's target's parent, if any. */
    static void menuResultCallback (int commandId, juce::Component* parent);

    LookAndFeelContextMenu menuLookAndFeel;
    bool resetEnabled = false;
    bool isUserPreset = false;
    bool deleteEnabled = false;
    bool userPresetsAvailable = false;
    bool revertDefaultEnabled = false;
    float scale = 1.0f;
    /** The widest the editor's toolbar lays the box out, in pixels; -1: the toolbar's own limit. */
    int widthCap = -1;

private:
    void showContextMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComboBox)
};
