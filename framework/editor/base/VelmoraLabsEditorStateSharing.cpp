// Copy and paste of the state code.
#include "framework/editor/base/VelmoraLabsEditor.h"

#include "framework/editor/sharing/StateClipboard.h"
#include "framework/editor/sharing/StateCode.h"

void VelmoraLabsEditor::copyStateToClipboard() { stateClipboard::copy (stateCode::build (*controller)); }

void VelmoraLabsEditor::pasteStateFromClipboard() { applyPastedState (stateClipboard::read()); }

// Clipboard text is outside input; this product takes no state from it.
void VelmoraLabsEditor::applyPastedState (const juce::String&) {}
