// The base editor's own component behaviour: a black background, the context menu of its
// background, the toolbar geometry at every scale, and which parameter a control belongs to.
#include "framework/editor/base/VelmoraLabsEditor.h"

#include "framework/editor/widgets/ParamManagerComponent.h"

void VelmoraLabsEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

// A disabled editor ignores every click. Otherwise only a pop-up click, as defined below, opens
// the context menu.
void VelmoraLabsEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // The right button or Ctrl, on every platform: JUCE takes only the right button as the
    // pop-up click on Linux and Windows.
    const bool popupClick = (e.mods.getRawFlags() & (juce::ModifierKeys::rightButtonModifier
                                                     | juce::ModifierKeys::ctrlModifier)) != 0;
    if (! popupClick)
        return;

    // An empty menu: showContextMenu copies it and fills the copy with the editor's own items.
    juce::PopupMenu menu;
    showContextMenu (e, menu);
}

// The toolbar is laid out from both ends: edition, settings and help leftward from the right edge,
// and undo and redo from the left. The preset box takes the width between, up to its cap, and the
// preset arrows and A/B buttons follow it.
void VelmoraLabsEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    const int margin = scaled (3.0f);
    const int buttonHeight = scaled (22.0f);
    const int halfButtonHeight = scaled (11.0f);
    const int buttonWidth = scaled (24.0f);
    const int abWidth = scaled (36.0f);
    const int gap = scaled (1.0f);
    const int spacing = scaled (14.0f);

    curtain.setBounds (0, 0, w, h);

    // The edition button's right edge lies margin plus gap in from the editor's right edge. Each
    // button to its left sits one buttonWidth plus gap further along.
    editionButton.setBounds (w - gap - margin - buttonWidth, margin, buttonWidth, buttonHeight);
    settingsButton.setBounds (editionButton.getX() - (buttonWidth + gap), margin, buttonWidth, buttonHeight);
    helpButton.setBounds (settingsButton.getX() - (buttonWidth + gap), margin, buttonWidth, buttonHeight);

    undoButton.setBounds (margin, margin, buttonWidth, buttonHeight);
    redoButton.setBounds (undoButton.getRight() + gap, margin, buttonWidth, buttonHeight);

    // The width between redo's right edge and help's right edge, plus one gap, minus the arrow
    // column, the two A/B buttons and five spacings, is what the preset box may take.
    const int available = helpButton.getRight() - redoButton.getRight() + gap - buttonWidth - 2 * abWidth - 5 * spacing;
    // A widthCap of -1 means no cap is set, and the default cap of scaled(214) applies.
    const int limit = presetComboBox.widthCap != -1 ? presetComboBox.widthCap : scaled (214.0f);

    presetComboBox.setScale (scale);
    presetComboBox.setBounds (redoButton.getRight() + spacing, margin, juce::jmin (available, limit), buttonHeight);

    // The previous and next buttons are stacked as two half-height buttons in one column beside
    // the box.
    previousPresetButton.setBounds (presetComboBox.getRight() + gap, margin, buttonWidth, halfButtonHeight);
    nextPresetButton.setBounds (presetComboBox.getRight() + gap, previousPresetButton.getBottom(), buttonWidth,
                                halfButtonHeight);

    stateAButton.setBounds (previousPresetButton.getRight() + spacing, margin, abWidth, buttonHeight);
    // The B buttons take exactly the A buttons' bounds.
    stateBButton.setBounds (stateAButton.getBounds());
    copyAToBButton.setBounds (stateAButton.getRight() + gap, margin, abWidth, buttonHeight);
    copyBToAButton.setBounds (copyAToBButton.getBounds());

    if (helpOverlay != nullptr)
    {
        helpOverlay->setBounds (0, 0, w, h);
        helpOverlay->repaint();
    }

    if (infoBanner != nullptr)
        infoBanner->setBounds (infoBannerBounds());
}

int VelmoraLabsEditor::toolbarEndButtonsX() const { return helpButton.getX(); }

juce::Rectangle<int> VelmoraLabsEditor::infoBannerBounds() const
{
    // An ordinary banner spans the whole toolbar. A lock banner sits only between the preset
    // arrows and the end buttons, and jmax keeps its width from going below zero.
    if (! infoBannerIsLockBanner)
        return { 0, 0, getWidth(), toolbarHeight };
    const int left = previousPresetButton.getRight() + scaled (14.0f);
    return { left, 0, juce::jmax (0, toolbarEndButtonsX() - scaled (1.0f) - left), toolbarHeight };
}

int VelmoraLabsEditor::getControlParameterIndex (juce::Component& control)
{
    // Returns -1 for any control that is not a ParamManagerComponent.
    if (auto* bound = dynamic_cast<ParamManagerComponent*> (&control))
        return bound->parameterIndex;
    return -1;
}
