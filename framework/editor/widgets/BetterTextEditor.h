#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

/**
    The name field of the preset and instance dialogs. Gaining the keyboard focus is handled as
    losing it: the dialog's listeners hear textEditorFocusLost either way, and the text is never
    selected on focus, so a click places the caret where it lands.
*/
class BetterTextEditor : public juce::TextEditor
{
public:
    explicit BetterTextEditor (const juce::String& name = {});
    ~BetterTextEditor() override;

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BetterTextEditor)
};
