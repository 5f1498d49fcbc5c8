#pragma once
#include "framework/lookandfeel/LookAndFeelContextMenu.h"
#include "framework/text/ShownText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

/**
    The toolbar's list of presets, with a context menu of preset and state commands on a
    right-click or Ctrl-click. The editor fills the items, listens to the selection and writes the
    flags that enable the menu's items; the chosen command goes to the box's parent through
    PresetCommandHandler. The menu is built when it opens, so it always shows the flags of the
    last editor tick.

    A preset's name is the user's own (or a settings file's): the box takes it only as a
    ShownText, escaped, so a line break or a control in it shows as an escape on one line. The
    list a click opens cuts a name wider than the editor, and the box a name wider than itself,
    as every name is cut (ShownText::cutTo: never inside an escape, its end kept): the list never
    stretches past the editor.
*/
class PresetComboBox : public juce::ComboBox
{
public:
    PresetComboBox();
    ~PresetComboBox() override;

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;
    /** As JUCE's box shows its list, each name cut to fit (menuText). */
    void showPopup() override;

    /** A preset's item, named as shown. */
    void addPreset (const ShownText& name, int itemId);
    /** A preset's item named anew. */
    void renamePreset (int itemId, const ShownText& name);
    /** The name the box shows when no item, or another than the selected one, names it. */
    void showName (const ShownText& name);

    // A raw name never becomes an item's or the box's text.
    void addItem (const juce::String&, int) = delete;
    void addItemList (const juce::StringArray&, int) = delete;
    void changeItemText (int, const juce::String&) = delete;
    void setText (const juce::String&, juce::NotificationType) = delete;

    /** An item's name as the list shows it: whole where the list's row for it is no wider than
        widest pixels, else cut as every name is (ShownText::cutTo) so that it is. */
    static juce::String menuText (juce::LookAndFeel&, const ShownText& name, int itemHeight, int widest);
    /** name whole when widthOf it is at most widest, else cut (ShownText::cutTo) to the most
        characters whose width is. */
    static ShownText fitted (const ShownText& name, int widest, const std::function<int (const juce::String&)>& widthOf);

    /** The widest the list may be: the editor's width (the box's parent), at least the box's. */
    int widestMenu() const;

    /** Stores the scale and lays the box out again when it differs. */
    virtual void setScale (float newScale);

    /** Where the menu's result goes: the handler among the menu's target's parent, if any. */
    static void menuResultCallback (int commandId, juce::Component* parent);

    /** Called as the list opens, before it is built: the owner brings the names up to date
        (another instance, in this process or another, may have changed them). */
    std::function<void()> onListOpening;

    LookAndFeelContextMenu menuLookAndFeel;
    bool resetEnabled = false;
    bool isUserPreset = false;
    bool deleteEnabled = false;
    bool userPresetsAvailable = false;
    bool revertDefaultEnabled = false;
    float scale = 1.0f;
    /** The widest the editor's toolbar lays the box out, in pixels; -1: the toolbar's own limit. */
    int widthCap = -1;

private:
    void showContextMenu();
    /** name cut to the width of the box's own label. */
    ShownText fittedInBox (const ShownText& name);
    void fitNamesInBox();

    /** Every item's name whole, and the one the box shows without an item: cut anew for the
        box's width and the list's. */
    std::map<int, ShownText> names;
    ShownText shownName;
    static void listResultCallback (int itemId, PresetComboBox* box);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComboBox)
};
