#include "framework/editor/widgets/BetterTextEditor.h"

BetterTextEditor::BetterTextEditor (const juce::String& name) : juce::TextEditor (name, 0)
{
    setRepaintsOnMouseActivity (false);
    // JUCE 7 selects everything on focus unless told not to; a click must place the caret.
    setSelectAllWhenFocused (false);
}

BetterTextEditor::~BetterTextEditor() = default;

void BetterTextEditor::focusGained (FocusChangeType cause) { juce::TextEditor::focusLost (cause); }

void BetterTextEditor::focusLost (FocusChangeType cause) { juce::TextEditor::focusLost (cause); }
