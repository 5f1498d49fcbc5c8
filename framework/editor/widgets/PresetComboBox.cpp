#include "framework/editor/widgets/PresetComboBox.h"

#include "framework/editor/widgets/PresetCommandHandler.h"

#include <cmath>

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
    fitNamesInBox();
}

void PresetComboBox::setScale (float newScale)
{
    if (newScale == scale)
        return;
    scale = newScale;
    resized();
}

ShownText PresetComboBox::fitted (const ShownText& name, int widest, const std::function<int (const juce::String&)>& widthOf)
{
    if (widthOf (name.text()) <= widest)
        return name;
    // The most characters that fit, cut as every name is (ShownText::cutTo): the width grows
    // with every character.
    int fits = 1, tooMany = name.text().length();
    while (tooMany - fits > 1)
    {
        const auto middle = fits + (tooMany - fits) / 2;
        (widthOf (name.cutTo (middle).text()) <= widest ? fits : tooMany) = middle;
    }
    return name.cutTo (fits);
}

ShownText PresetComboBox::fittedInBox (const ShownText& name)
{
    juce::Label* label = nullptr;
    for (auto* child : getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;
    if (label == nullptr || label->getWidth() <= 0)
        return name;
    const auto font = getLookAndFeel().getComboBoxFont (*this);
    const auto widest = label->getBorderSize().subtractedFrom (label->getLocalBounds()).getWidth();
    return fitted (name, widest, [&font] (const juce::String& text) { return (int) std::ceil (font.getStringWidthFloat (text)); });
}

void PresetComboBox::addPreset (const ShownText& name, int itemId)
{
    names[itemId] = name;
    juce::ComboBox::addItem (fittedInBox (name).text(), itemId);
}

void PresetComboBox::renamePreset (int itemId, const ShownText& name)
{
    names[itemId] = name;
    juce::ComboBox::changeItemText (itemId, fittedInBox (name).text());
}

void PresetComboBox::showName (const ShownText& name)
{
    shownName = name;
    juce::ComboBox::setText (fittedInBox (name).text(), juce::dontSendNotification);
}

void PresetComboBox::fitNamesInBox()
{
    // The box's own label draws a name too wide for it cut wherever it likes, inside an escape
    // too: every name is cut here first, to the box's width of now.
    for (auto it = names.begin(); it != names.end();)
    {
        // An item the box no longer holds (cleared) is forgotten.
        if (indexOfItemId (it->first) < 0)
        {
            it = names.erase (it);
            continue;
        }
        juce::ComboBox::changeItemText (it->first, fittedInBox (it->second).text());
        ++it;
    }
    if (getSelectedId() == 0 && shownName.isNotEmpty())
        juce::ComboBox::setText (fittedInBox (shownName).text(), juce::dontSendNotification);
}

int PresetComboBox::widestMenu() const
{
    const auto* parent = getParentComponent();
    return juce::jmax (getWidth(), parent != nullptr ? parent->getWidth() : 0);
}

juce::String PresetComboBox::menuText (juce::LookAndFeel& lookAndFeel, const ShownText& text, int itemHeight, int widest)
{
    return fitted (text, widest,
                   [&lookAndFeel, itemHeight] (const juce::String& shown)
                   {
                       int width = 0, height = 0;
                       lookAndFeel.getIdealPopupMenuItemSize (shown, false, itemHeight, width, height);
                       return width;
                   })
        .text();
}

void PresetComboBox::showPopup()
{
    if (onListOpening)
        onListOpening();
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
            if (const auto named = names.find (item.itemID); named != names.end())
                item.text = menuText (lookAndFeel, named->second, itemHeight, widest);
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
