/*
 * Implements the shared name dialog. The constructor wires the field and both buttons to this
 * overlay as listener and to its look-and-feel. setScale sizes the dialog, and resized places the
 * children from that size. Each text change or Return re-runs the subclass's isNameAccepted
 * through updateConfirmButton, so the confirm button follows the text, while what confirming does
 * is left to the subclass.
 */
#include "framework/editor/overlays/NameEntryOverlay.h"

#include "framework/lookandfeel/FontCollection.h"

// The field's input restriction and acceptedPart both use this set, so a name put in by startWith
// matches what typing could produce.
const char* const NameEntryOverlay::allowedCharacters =
    "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ ()-+,";

NameEntryOverlay::NameEntryOverlay (const juce::String& titleToUse, const juce::String& editorName,
                                    const juce::String& messageText, const juce::String& labelText,
                                    const juce::String& confirmText)
    : WindowOverlay (titleToUse), nameEditor (editorName), confirmButton (confirmText), cancelButton ("Cancel"),
      message (messageText), label (labelText)
{
    // maxNameLength caps the count and allowedCharacters drops every other character as it is
    // typed or pasted.
    nameEditor.setInputRestrictions (maxNameLength, allowedCharacters);
    nameEditor.setWantsKeyboardFocus (true);
    nameEditor.addListener (this);
    nameEditor.setLookAndFeel (&lfOverlay);

    for (auto* button : { &confirmButton, &cancelButton })
    {
        button->addListener (this);
        button->setLookAndFeel (&lfOverlay);
    }
    // The button starts disabled because nothing has checked the field's text yet.
    confirmButton.setEnabled (false);
}

NameEntryOverlay::~NameEntryOverlay()
{
    // Detaches the listener and the look-and-feel from each child before the dialog's members go.
    nameEditor.removeListener (this);
    nameEditor.setLookAndFeel (nullptr);
    confirmButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

juce::String NameEntryOverlay::acceptedPart (const juce::String& name)
{
    // Keeps only the allowed characters, then the first 32 of them; for example "My\nPreset"
    // becomes "MyPreset".
    return name.retainCharacters (allowedCharacters).substring (0, maxNameLength);
}

void NameEntryOverlay::startWith (const juce::String& name, juce::NotificationType notification)
{
    nameEditor.setText (acceptedPart (name), notification);
}

void NameEntryOverlay::addChildren()
{
    addAndMakeVisible (nameEditor);
    addAndMakeVisible (confirmButton);
    addAndMakeVisible (cancelButton);
}

void NameEntryOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    // At scale 1.5 this is trunc(540.75) x trunc(210.75) = 540 x 210.
    setSize ((int) (360.5f * scale), (int) (140.5f * scale));
}

void NameEntryOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);
    const auto s = scale;
    drawMultiLineTextWithShadow (g, message, corner, (int) (30.5f * s), getWidth() - (int) (30.5f * s),
                                 juce::Colours::black);
    drawTextWithShadow (g, label, corner, (int) (67.5f * s), (int) (110.5f * s), (int) (21.5f * s), false,
                        juce::Justification::centredLeft, true, juce::Colours::black, 14.0f * s);
}

void NameEntryOverlay::resized()
{
    // Called first so that corner holds the margin for the current scale before the layout below
    // uses it.
    WindowOverlay::resized();
    const auto s = scale;
    const int w = getWidth(), h = getHeight();

    // At scale 1 on the 360 x 140 dialog: the field lies at x 360-14-232 = 114, y 66, 230 x 20;
    // confirm at x 226, y 102; cancel at x 144.
    nameEditor.setBounds (w - corner - (int) (232.5f * s), (int) (66.5f * s), (int) (230.5f * s), (int) (20.5f * s));
    const int confirmX = w - corner - (int) (120.5f * s);
    const int buttonY = h - (int) (13.5f * s) - (int) (25.5f * s);
    confirmButton.setBounds (confirmX, buttonY, (int) (120.5f * s), (int) (26.5f * s));
    cancelButton.setBounds (confirmX - (int) (2.5f * s) - (int) (80.5f * s), buttonY, (int) (80.5f * s),
                            (int) (26.5f * s));

    // The look-and-feel shared by the field and the buttons draws at the same scale as the layout.
    lfOverlay.scale = s;
    // The name already in the field takes the font too: a line in a smaller font than the field's
    // current one is drawn cut off at the top.
    nameEditor.applyFontToAllText (getRegularFont (14.0f * s), true);
}

void NameEntryOverlay::buttonClicked (juce::Button* button)
{
    // Cancel only sends the change message; confirm goes through the subclass, and any other
    // button is ignored.
    if (button == &cancelButton)
        sendChangeMessage();
    else if (button == &confirmButton)
        confirm();
}

void NameEntryOverlay::textEditorTextChanged (juce::TextEditor&) { updateConfirmButton(); }

void NameEntryOverlay::textEditorReturnKeyPressed (juce::TextEditor&)
{
    updateConfirmButton();
    // The button's state is refreshed first, so Return acts on the field's current text and not on
    // a stale enabled state.
    if (confirmButton.isEnabled())
        confirm();
}

void NameEntryOverlay::updateConfirmButton()
{
    confirmButton.setEnabled (isNameAccepted (nameEditor.getText()));
}
