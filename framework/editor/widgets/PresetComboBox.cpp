#include "framework/editor/widgets/PresetComboBox.h"

#include "framework/editor/widgets/PresetCommandHandler.h"

PresetComboBox::PresetComboBox() : juce::ComboBox (juce::String()) {}

PresetComboBox::~PresetComboBox() = default;

void PresetComboBox::mouseDown (const juce::MouseEvent& e)
{
    const bool popupClick = (e.mods.getRawFlags() & (juce::ModifierKeys::rightButtonModifier
                                                     | juce::ModifierKeys::ctrlModifier)) != 0;
    if (! popupClick)
    {
        juce::ComboBox::mouseDown (e);
        return;
    }

    // JUCE's own press handling runs as for a right-button press, which only clears the box's
    // pressed state: JUCE takes only the right button as the pop-up click on Linux and Windows
    // and would open the preset list under the context menu for a Ctrl+left press.
    const juce::MouseEvent asPopupClick (e.source, e.position, e.mods.withFlags (juce::ModifierKeys::rightButtonModifier),
                                         e.pressure, e.orientation, e.rotation, e.tiltX, e.tiltY, e.eventComponent,
                                         e.originalComponent, e.eventTime, e.mouseDownPosition, e.mouseDownTime,
                                         e.getNumberOfClicks(), e.mouseWasDraggedSinceMouseDown());
    juce::ComboBox::mouseDown (asPopupClick);

    if (isEnabled())
        showContextMenu();
}

void PresetComboBox::resized()
{
    juce::ComboBox::resized();
    menuLookAndFeel.scale = scale;
}

void PresetComboBox::setScale (float newScale)
{
    if (newScale == scale)
        return;
    scale = newScale;
    resized();
}

void PresetComboBox::showContextMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.addItem (1, "Reset to Original State", resetEnabled);

    if (userPresetsAvailable)
    {
        menu.addSeparator();
        menu.addItem (2, "Save As New Global User Preset...", false);
        menu.addItem (3, "Overwrite/Rename Selected User Preset...", false);
        menu.addItem (4, "Delete Selected User Preset", deleteEnabled);
        menu.addSeparator();
        menu.addItem (8, "Save As Default State", false);
        menu.addItem (9, "Revert Default State To Factory Setting", revertDefaultEnabled);
        menu.addSeparator();
        menu.addItem (5, "Copy State (Cmd+C)", true);
        menu.addItem (6, "Paste State (Cmd+V)", false);
        menu.addItem (7, "Share State...", true);
    }

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        juce::ModalCallbackFunction::forComponent (menuResultCallback, getParentComponent()));
}

void PresetComboBox::menuResultCallback (int commandId, juce::Component* parent)
{
    if (auto* handler = dynamic_cast<PresetCommandHandler*> (parent))
        handler->handlePresetCommand (commandId, parent);
}
