#pragma once
#include "framework/editor/overlays/WindowOverlay.h"
#include "framework/editor/widgets/BetterTextEditor.h"

/**
    The shared form of the dialogs that ask for a name (user presets, the instance name): a
    message, a label beside a one-line name field, and a confirm button beside "Cancel" in the
    bottom right corner.

    The field takes at most 32 characters, letters, digits, blank and "()-+,"; typed or pasted
    characters outside that set are dropped. A subclass decides which names it accepts: the
    confirm button is enabled exactly for those, and Return confirms only what the enabled button
    would (a Return that reached the dialog before the button caught up with the text is checked
    again here). "Cancel" only asks to close; Escape does nothing.
*/
class NameEntryOverlay : public WindowOverlay,
                         public juce::ChangeListener,
                         public juce::TextEditor::Listener
{
public:
    static constexpr int maxNameLength = 32;
    static const char* const allowedCharacters;

    ~NameEntryOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    /** As WindowOverlay's, then the dialog's size at the scale: trunc(360.5 s) x trunc(140.5 s). */
    void setScale (float newScale) override;

    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    BetterTextEditor nameEditor;
    juce::TextButton confirmButton;
    juce::TextButton cancelButton;

protected:
    /** Builds the field, the buttons and the texts; a subclass then fills the field, adds the
        children (addChildren) and takes its first layout (setSize at scale 1). */
    NameEntryOverlay (const juce::String& title, const juce::String& editorName, const juce::String& messageText,
                      const juce::String& labelText, const juce::String& confirmText);

    void addChildren();
    /** Fills the field with name as the field would take it typed: only its allowed characters,
        at most maxNameLength of them. A name from elsewhere (a host, a file) may hold controls or
        line breaks the one-line field must neither show nor keep. */
    void startWith (const juce::String& name, juce::NotificationType notification);
    /** name as the field takes it (startWith). */
    static juce::String acceptedPart (const juce::String& name);
    /** Whether the confirm button may act on this text of the field. */
    virtual bool isNameAccepted (const juce::String& text) const = 0;
    /** What confirming does; it ends by asking to close. */
    virtual void confirm() = 0;
    /** Enables the confirm button exactly when the field's text is accepted. */
    void updateConfirmButton();

    const juce::String message;
    const juce::String label;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameEntryOverlay)
};
