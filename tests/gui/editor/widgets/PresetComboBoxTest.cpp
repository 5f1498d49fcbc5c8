// The presets box: which list a click opens, and the context menu's items, each clicked as a user
// would, with the flags the editor writes.
#include "framework/editor/widgets/PresetComboBox.h"
#include "framework/editor/widgets/PresetCommandHandler.h"
#include "gui/support/GuiTest.h"
#include "support/WidgetInput.h"

using namespace kestrum::test;

namespace
{
// A preset's name reaches the box only escaped: a raw text as an item or the box's text does not
// compile.
template <typename Text, typename = void>
struct TakesAsItem : std::false_type
{
};
// Detection idiom: when `addItem` with a `Text` compiles, `void_t` yields `void` and this
// specialisation (true) is chosen; otherwise substitution fails and the false primary is used. The
// two templates below do the same for `addPreset` and `setText`.
template <typename Text>
struct TakesAsItem<Text, std::void_t<decltype (std::declval<PresetComboBox&>().addItem (std::declval<Text>(), 1))>> : std::true_type
{
};
template <typename Text, typename = void>
struct TakesAsPreset : std::false_type
{
};
template <typename Text>
struct TakesAsPreset<Text, std::void_t<decltype (std::declval<PresetComboBox&>().addPreset (std::declval<Text>(), 1))>>
    : std::true_type
{
};
template <typename Text, typename = void>
struct TakesAsShown : std::false_type
{
};
template <typename Text>
struct TakesAsShown<Text, std::void_t<decltype (std::declval<PresetComboBox&>().setText (std::declval<Text>()))>> : std::true_type
{
};
// Compile-time checks: `addPreset` accepts `ShownText` and a three-character literal (`const char
// (&)[4]`), while a `juce::String` is rejected by `addPreset`, `addItem` and `setText`.
static_assert (TakesAsPreset<ShownText>::value && TakesAsPreset<const char (&)[4]>::value);
static_assert (! TakesAsPreset<juce::String>::value && ! TakesAsItem<juce::String>::value && ! TakesAsShown<juce::String>::value);

/** Stands in for the editor: holds the box and records the commands that reach it. */
struct EditorStandIn : juce::Component, PresetCommandHandler
{
    // Four presets with ids 1 to 4, passed through `shownText`; preset 1 is selected without a
    // notification.
    EditorStandIn()
    {
        for (int id = 1; id <= 4; ++id)
            box.addPreset (shownText ("Preset " + juce::String (id)), id);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setBounds (0, 0, 220, 26);
        addAndMakeVisible (box);
        setSize (220, 26);
    }

    void handlePresetCommand (int commandId, juce::Component* component) override
    {
        EXPECT_EQ (component, this);
        if (commandId != 0)
            commands.push_back (commandId);
    }

    PresetComboBox box;
    std::vector<int> commands;
};

// Each test sets this to its window before it opens a menu, because `openMenuItems` looks for rows
// through it.
juce::Component* testWindow = nullptr;

/** The rows of the pop-up menu on the screen (separators left out), top to bottom. */
std::vector<juce::Component*> openMenuItems() { return menuRows (testWindow); }

bool isEnabledRow (juce::Component* row) { return isEnabledMenuRow (*row); }

// Row titles top to bottom, compared with `fullMenu` or with the preset names.
juce::StringArray titles (const std::vector<juce::Component*>& items)
{
    juce::StringArray result;
    for (auto* item : items)
        result.add (menuRowTitle (*item));
    return result;
}

// Dismisses every menu, waits up to 2000 ms for the rows to go, then pumps 50 ms more so the next
// test step starts with no menu.
void closeMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return openMenuItems().empty(); }, 2000);
    pump (50);
}

// Clicks at (40, 13) with the right button by default and returns the rows once they appear
// (within 2000 ms) and have settled.
std::vector<juce::Component*> openContextMenu (PresetComboBox& box, juce::ModifierKeys modifiers = {},
                                               MouseButton button = MouseButton::right)
{
    clickWith (box, { 40, 13 }, button, modifiers);
    pumpUntil ([] { return ! openMenuItems().empty(); }, 2000);
    pump (350); // a menu ignores clicks in its first moments
    return openMenuItems();
}

const juce::StringArray fullMenu { "Reset to Original State",
                                   "Save As New Global User Preset...",
                                   "Overwrite/Rename Selected User Preset...",
                                   "Delete Selected User Preset",
                                   "Save As Default State",
                                   "Revert Default State To Factory Setting",
                                   "Copy State (Cmd+C)",
                                   "Paste State (Cmd+V)",
                                   "Share State..." };
// Command id for each row of `fullMenu`, by index. The ids are not in row order: the fifth row,
// "Save As Default State", sends 8, and the sixth sends 9.
const int fullMenuIds[] = { 1, 2, 3, 4, 8, 9, 5, 6, 7 };
} // namespace

TEST (PresetComboBox, EachMenuItemIsEnabledAsItsFlagSays)
{
    struct Flags
    {
        const char* what;
        bool userPresetsAvailable, resetEnabled, deleteEnabled, revertDefaultEnabled;
        // Ids are listed in row order because the test collects enabled rows from top to bottom;
        // e.g. "every flag on" enables rows 1, 4, 5, 6, 7 and 9, giving ids 1, 4, 9, 5, 7.
        std::vector<int> enabledIds;
        // When false, only the titles and the shown enabled state are checked; no row is clicked.
        bool clickEachRow;
    };
    const Flags cases[] = {
        { "no user presets, unchanged preset", false, false, false, false, {}, true },
        { "no user presets, changed preset", false, true, false, false, { 1 }, false },
        { "every flag on", true, true, true, true, { 1, 4, 9, 5, 7 }, true },
        { "factory preset, stored default untouched", true, false, false, false, { 5, 7 }, false },
    };

    EditorStandIn editor;
    TestWindow window (editor);
    testWindow = &window.window();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor.box.userPresetsAvailable = c.userPresetsAvailable;
        editor.box.resetEnabled = c.resetEnabled;
        editor.box.deleteEnabled = c.deleteEnabled;
        editor.box.revertDefaultEnabled = c.revertDefaultEnabled;

        // Without user presets only "Reset to Original State" is shown, so index 0 still maps to
        // id 1.
        const auto expectedTitles = c.userPresetsAvailable ? fullMenu : juce::StringArray { fullMenu[0] };
        const auto rows = openContextMenu (editor.box);
        EXPECT_EQ (titles (rows), expectedTitles);
        std::vector<int> enabledRows;
        for (size_t i = 0; i < rows.size(); ++i)
            if (isEnabledRow (rows[i]))
                enabledRows.push_back (fullMenuIds[i]);
        EXPECT_EQ (enabledRows, c.enabledIds) << "as shown";
        // The screenshot name is the case description with commas and spaces removed.
        captureScreen (editor.box.getScreenBounds().withHeight (320).withWidth (360).expanded (4),
                       juce::String (c.what).replaceCharacter (',', ' ').removeCharacters (" "));
        closeMenus();

        if (! c.clickEachRow)
            continue;

        // Clicking an enabled item sends its id; a disabled one sends nothing.
        std::vector<int> sent;
        // The menu is opened again for each row because every click closes it or leaves it in an
        // unknown state.
        for (int i = 0; i < expectedTitles.size(); ++i)
        {
            const auto items = openContextMenu (editor.box);
            // Guards the indexing below; the test stops here if the row count changed.
            ASSERT_EQ ((int) items.size(), expectedTitles.size());
            editor.commands.clear();
            click (*items[(size_t) i], { 20, items[(size_t) i]->getHeight() / 2 });
            // A disabled row sends nothing, so this short 300 ms wait simply times out and
            // `commands` stays empty.
            pumpUntil ([&] { return ! editor.commands.empty(); }, 300);
            for (auto id : editor.commands)
            {
                EXPECT_EQ (id, fullMenuIds[i]) << expectedTitles[i];
                sent.push_back (id);
            }
            closeMenus();
        }
        // Shows that each enabled row sent exactly its own id once and that disabled rows sent
        // none.
        EXPECT_EQ (sent, c.enabledIds);
    }
}

TEST (PresetComboBox, ALeftClickOpensThePresetsAndAPopupClickOnlyTheContextMenu)
{
    EditorStandIn editor;
    editor.box.userPresetsAvailable = true;
    TestWindow window (editor);
    testWindow = &window.window();

    // A plain left click opens the preset list, whose rows are the four preset names.
    click (editor.box, { 40, 13 });
    pumpUntil ([] { return ! openMenuItems().empty(); }, 2000);
    EXPECT_EQ (titles (openMenuItems()), (juce::StringArray { "Preset 1", "Preset 2", "Preset 3", "Preset 4" }));
    closeMenus();

    // The right button and Ctrl with the left button must both open only the context menu.
    for (auto [button, modifiers] : { std::pair { MouseButton::right, juce::ModifierKeys() },
                                      std::pair { MouseButton::left, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) } })
    {
        SCOPED_TRACE (button == MouseButton::right ? "right button" : "Ctrl and the left button");
        const auto shown = titles (openContextMenu (editor.box, modifiers, button));
        EXPECT_EQ (shown, fullMenu) << "only the context menu is open";
        EXPECT_FALSE (editor.box.isPopupActive()) << "the preset list stays closed";
        closeMenus();
    }

    // Nothing opens on a box inside a disabled editor.
    editor.setEnabled (false);
    // Only 200 ms are pumped because the check is that nothing appears.
    click (editor.box, { 40, 13 }, MouseButton::right);
    pump (200);
    EXPECT_TRUE (openMenuItems().empty());
}

TEST (PresetComboBox, TheScaleReachesTheMenuLookAndFeel)
{
    EditorStandIn editor;
    TestWindow window (editor);
    testWindow = &window.window();

    // Opens the context menu, reads the first row's height and closes the menu again; returns 0 if
    // no row appeared.
    const auto itemHeight = [&] {
        const auto items = openContextMenu (editor.box);
        const auto height = items.empty() ? 0 : items.front()->getHeight();
        closeMenus();
        return height;
    };

    const auto atOne = itemHeight();
    editor.box.setScale (1.5f);
    EXPECT_EQ (editor.box.menuLookAndFeel.scale, 1.5f);
    const auto atOneAndAHalf = itemHeight();
    EXPECT_GT (atOneAndAHalf, atOne);
    // The tolerance of 0.2 allows for row heights rounded to whole pixels.
    EXPECT_NEAR ((double) atOneAndAHalf / atOne, 1.5, 0.2);
    openContextMenu (editor.box);
    captureScreen (editor.box.getScreenBounds().withHeight (80).withWidth (360).expanded (4), "scale-1.5");
    closeMenus();

    // The same scale again does not lay the box out (which would copy the scale once more).
    editor.box.menuLookAndFeel.scale = 1.0f;
    // The field was set to 1.0 directly, not through `setScale`, so it would read 1.5 again if the
    // box were laid out once more.
    editor.box.setScale (1.5f);
    EXPECT_EQ (editor.box.menuLookAndFeel.scale, 1.0f);
}
