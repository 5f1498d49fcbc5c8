/*
 * Shows a plug-in state code in a read-only editor next to an optional preset-name field. Each
 * edit of the name passes codeText through stateCode::withPresetName and shows the result. Copy
 * selects the whole code and puts codeText on the clipboard through stateClipboard, while Share
 * hands it to stateMail. Every size comes from px at the current scale: setScale updates both
 * look-and-feels and then sets the size again, which lays the children out in resized.
 */
#include "framework/editor/sharing/SharePresetOverlay.h"

#include "framework/editor/overlays/NameEntryOverlay.h"
#include "framework/editor/sharing/StateClipboard.h"
#include "framework/editor/sharing/StateCode.h"
#include "framework/editor/sharing/StateMail.h"
#include "framework/lookandfeel/FontCollection.h"

SharePresetOverlay::SharePresetOverlay (const juce::String& code) : WindowOverlay ("SHARE PRESET")
{
    // Both buttons report to this overlay and use the overlay look-and-feel.
    for (auto* button : { &copyButton, &shareButton })
    {
        button->addListener (this);
        button->setLookAndFeel (&lfOverlay);
        addAndMakeVisible (*button);
    }

    codeEditor.setMultiLine (true, true);
    codeEditor.setReadOnly (true);
    codeEditor.setSelectAllWhenFocused (true);
    codeEditor.setLookAndFeel (&codeLookAndFeel);
    addAndMakeVisible (codeEditor);

    // Only characters that read the same inside the code's quotes.
    presetNameEditor.setInputRestrictions (NameEntryOverlay::maxNameLength, NameEntryOverlay::allowedCharacters);
    presetNameEditor.setWantsKeyboardFocus (true);
    presetNameEditor.addListener (this);
    presetNameEditor.setTextToShowWhenEmpty ("Preset Name (optional)", juce::Colours::grey);
    presetNameEditor.setLookAndFeel (&lfOverlay);
    addAndMakeVisible (presetNameEditor);

    setSize (px (440.0f), px (370.0f));

    codeText = code;
    // The name field is still empty here, so the code is shown with an empty name.
    codeEditor.setText (updatePresetNameInCode(), true);
    // false sends no change message, so textEditorTextChanged does not run for this reset.
    presetNameEditor.setText ({}, false);
}

SharePresetOverlay::~SharePresetOverlay()
{
    presetNameEditor.removeListener (this);
    // Clears the children's look-and-feel pointers so no child keeps a pointer to the member
    // look-and-feels as the overlay is destroyed.
    for (juce::Component* child : { (juce::Component*) &presetNameEditor, (juce::Component*) &codeEditor,
                                    (juce::Component*) &shareButton, (juce::Component*) &copyButton })
        child->setLookAndFeel (nullptr);
}

juce::String SharePresetOverlay::updatePresetNameInCode() const
{
    return stateCode::withPresetName (codeText, presetNameEditor.getText());
}

void SharePresetOverlay::textEditorTextChanged (juce::TextEditor&)
{
    // codeText keeps the code with the name applied, and Copy and Share use that text.
    codeText = updatePresetNameInCode();
    codeEditor.setText (updatePresetNameInCode(), true);
}

void SharePresetOverlay::buttonClicked (juce::Button* button)
{
    if (button == &copyButton)
    {
        // Selects the whole code so the user can see what was copied.
        codeEditor.setHighlightedRegion ({ 0, codeText.length() });
        stateClipboard::copy (codeText);
    }
    else if (button == &shareButton)
    {
        stateMail::send (codeText);
    }
}

void SharePresetOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    lfOverlay.scale = newScale;
    codeLookAndFeel.scale = newScale;
    // Setting the size again at the new scale lays out the children in resized.
    setSize (px (440.0f), px (370.0f));
}

void SharePresetOverlay::resized()
{
    WindowOverlay::resized();
    const int w = getWidth(), h = getHeight();

    codeEditor.setScrollBarThickness (px (8.0f));
    // Applies to text set from now on: the code shown so far keeps its font until the name changes.
    codeEditor.setFont (getRegularFont (13.0f * scale));

    presetNameEditor.setBounds (px (15.0f), px (75.0f), w - px (30.0f), px (20.0f));
    // Two buttons share the width left after three 15-unit gaps; at scale 1 with w 440, each is
    // (440 - 45) / 2 = 197.
    const int buttonWidth = (w - px (45.0f)) / 2;
    copyButton.setBounds (px (15.0f), h - px (41.0f), buttonWidth, px (26.0f));
    shareButton.setBounds (copyButton.getRight() + px (15.0f), h - px (41.0f), buttonWidth, px (26.0f));
    codeEditor.setBounds (px (12.0f), px (104.0f), w - px (24.0f), px (215.0f));
}

void SharePresetOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);
    // Both lines of the explanation wrap within the window, with a 15-unit margin on each side.
    const int width = getWidth() - px (30.0f);
    drawMultiLineTextWithShadow (g, "Copy & paste the following code to share or recall the current plug-in state.",
                                 px (15.0f), px (30.0f), width, juce::Colours::black);
    drawMultiLineTextWithShadow (g,
                                 "Optional: By specifying a preset name, this code will automatically try to "
                                 "create a user preset (when pasted).",
                                 px (15.0f), px (49.0f), width, juce::Colours::black);
}
