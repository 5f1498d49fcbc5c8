// Help mode: a transparent overlay over the whole editor that shows, in a bubble, what the
// control under the mouse does. The controls stay usable; the ordinary tooltips are off meanwhile.
#include "framework/editor/base/VelmoraLabsEditor.h"

#include "framework/editor/help/DynamicHelpOverlay.h"

juce::Rectangle<int> VelmoraLabsEditor::unionOfBounds (std::initializer_list<const juce::Component*> components)
{
    // An empty rectangle takes no part: a component laid out to nothing must not stretch the
    // region to the editor's corner.
    juce::Rectangle<int> area;
    for (const auto* c : components)
    {
        const auto b = c->getBounds();
        if (b.getWidth() < 1 || b.getHeight() < 1)
            continue;
        area = area.isEmpty() ? b : area.getUnion (b);
    }
    return area;
}

void VelmoraLabsEditor::startHelpMode()
{
    // Built afresh each time, so an edited help file shows at once.
    auto overlay = std::make_unique<DynamicHelpOverlay>();
    addHelpRegions (*overlay);
    overlay->setScale (scale);

    endHelpMode();

    overlay->addChangeListener (this);
    overlay->addActionListener (this);
    overlay->setScale (scale);
    overlay->setBounds (0, 0, getWidth(), getHeight());
    addAndMakeVisible (*overlay);
    overlay->toFront (false);
    helpOverlay = std::move (overlay);
    tooltipWindow.setEnabled (false);
}

void VelmoraLabsEditor::endHelpMode()
{
    if (helpOverlay == nullptr)
        return;
    removeChildComponent (helpOverlay.get());
    helpOverlay.reset();
    tooltipWindow.setEnabled (true);
}

void VelmoraLabsEditor::addHelpRegions (DynamicHelpOverlay& overlay)
{
    constexpr int below = DynamicHelpTip::below;
    overlay.clearHelpRegions();
    overlay.addHelpRegion (unionOfBounds ({ &undoButton, &redoButton }), "undoRedo", below);
    overlay.addHelpRegion (unionOfBounds ({ &nextPresetButton, &previousPresetButton, &presetComboBox }),
                           "presetManagement", below);
    // The B buttons take the places of these, so the region serves both states.
    overlay.addHelpRegion (unionOfBounds ({ &copyAToBButton, &stateAButton }), "abStates", below);
    overlay.addHelpRegion (settingsButton.getBounds(), "settings", below);
    overlay.addHelpRegion (editionButton.getBounds(), "seEdition", below);
    overlay.addHelpRegion (helpButton.getBounds(), "help", below);
}
