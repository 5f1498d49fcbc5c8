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

void PresetComboBox::addPreset (const ShownText& name, int itemId) { juce::ComboBox::addItem (name.text(), itemId); }

void PresetComboBox::renamePreset (int itemId, const ShownText& name) { juce::ComboBox::changeItemText (itemId, name.text()); }

void PresetComboBox::showName (const ShownText& name) { juce::ComboBox::setText (name.text(), juce::dontSendNotification); }

int PresetComboBox::widestMenu() const
{
    const auto* parent = getParentComponent();
    return juce::jmax (getWidth(), parent != nullptr ? parent->getWidth() : 0);
}

juce::String PresetComboBox::menuText (juce::LookAndFeel& lookAndFeel, const juce::String& text, int itemHeight, int widest)
{
    const auto widthOf = [&lookAndFeel, itemHeight] (const juce::String& shown) {
        int width = 0, height = 0;
        lookAndFeel.getIdealPopupMenuItemSize (shown, false, itemHeight, width, height);
        return width;
    };
    if (widthOf (text) <= widest)
        return text;
    // The most characters that fit with the ellipsis: the width grows with every character.
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    int fits = 0, tooMany = text.length();
    while (tooMany - fits > 1)
    {
        const auto middle = fits + (tooMany - fits) / 2;
        (widthOf (text.substring (0, middle) + ellipsis) <= widest ? fits : tooMany) = middle;
    }
    return text.substring (0, fits) + ellipsis;
}

void PresetComboBox::showPopup()
{
    // JUCE's own list, as it builds it, but with each name cut to fit: a name thousands of
    // characters long would otherwise stretch the list across the screen.
    auto& lookAndFeel = getLookAndFeel();
    // The box's own label: the look-and-feel sizes the list's rows by it.
    juce::Label* label = nullptr;
    for (auto* child : getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;
    if (label == nullptr)
        return;
    const auto itemHeight = label->getHeight();
    const auto widest = widestMenu();
    const auto selectedId = getSelectedId();
    juce::PopupMenu menu;
    for (juce::PopupMenu::MenuItemIterator it (*getRootMenu()); it.next();)
    {
        auto item = it.getItem();
        if (item.itemID != 0)
        {
            item.isTicked = item.itemID == selectedId;
            item.text = menuText (lookAndFeel, item.text, itemHeight, widest);
        }
        menu.addItem (std::move (item));
    }
    if (menu.getNumItems() == 0)
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);

    menu.setLookAndFeel (&lookAndFeel);
    menu.showMenuAsync (lookAndFeel.getOptionsForComboBoxPopupMenu (*this, *label),
                        juce::ModalCallbackFunction::forComponent (listResultCallback, this));
}

void PresetComboBox::listResultCallback (int itemId, PresetComboBox* box)
{
    if (box == nullptr)
        return;
    box->hidePopup();
    if (itemId != 0)
        box->setSelectedId (itemId);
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
