#pragma once
#include "framework/editor/overlays/WindowOverlay.h"
#include "framework/editor/widgets/BetterTextEditor.h"
#include "framework/lookandfeel/LfTextEditor.h"

/**
    The "SHARE PRESET" dialog: shows the state code taken when the dialog was built, lets the user
    put an optional preset name into it, and copies it to the clipboard or hands it to the mail
    program. The code does not follow later parameter changes. Both buttons leave the dialog
    open; it closes through its window.
*/
class SharePresetOverlay : public WindowOverlay,
                           public juce::TextEditor::Listener
{
public:
    /** Shows code, as the state code of this moment, with no preset name. */
    explicit SharePresetOverlay (const juce::String& code);
    ~SharePresetOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    /** Lays out again when the scale changed; in every case hands the scale to the look-and-feels
        and sizes the dialog to S(440) x S(370). */
    void setScale (float newScale) override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}

    /** The code with the name field's text put in as its preset name (none while it is empty). */
    juce::String updatePresetNameInCode() const;

    LfTextEditor codeLookAndFeel;
    juce::TextButton copyButton { "Copy to Clipboard" };
    juce::TextButton shareButton { "Share via e-mail" };
    juce::TextEditor codeEditor;
    BetterTextEditor presetNameEditor;
    /** What is copied and mailed: the code as last brought up to date with the name. */
    juce::String codeText;

private:
    /** S(v): an unscaled length in pixels, trunc((v + 0.5) x scale). */
    int px (float v) const { return (int) ((v + 0.5f) * scale); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharePresetOverlay)
};
