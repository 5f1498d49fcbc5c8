// The base editor's context menu items: the scale section with its ticks, the instance item and
// the state items, in order.
#include "framework/editor/menu/EditorCommands.h"
#include "gui/support/GuiTest.h"

namespace
{
// One flattened popup menu entry holding only the fields the tests compare.
struct Item
{
    int id;
    juce::String text;
    bool ticked, enabled, separator, header;
};

// The iterator walks the top-level items in order, separators and section headers included, so
// every index below counts them too.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        items.push_back ({ i.itemID, i.text, i.isTicked, i.isEnabled, i.isSeparator, i.isSectionHeader });
    }
    return items;
}
} // namespace

TEST (EditorCommands, ContextMenuTicksTheExactScaleOnly)
{
    // Only an exact match to 1.0, 1.25 or 1.5 ticks an item: 1.2 and 1.0001 tick none, so
    // nearest-match rounding would fail these cases.
    const struct { float scale; bool ticks[3]; } cases[] = {
        { 1.0f, { true, false, false } },  { 1.25f, { false, true, false } }, { 1.5f, { false, false, true } },
        { 1.2f, { false, false, false } }, { 1.0001f, { false, false, false } },
    };
    for (const auto& c : cases)
    {
        juce::PopupMenu menu;
        editorCommands::addContextMenuItems (menu, true, c.scale, "VLM Kestrum (2)");
        const auto items = itemsOf (menu);
        // Header, three scale items, separator, instance item, separator, then the three state
        // items.
        ASSERT_EQ (items.size(), 10u);
        EXPECT_TRUE (items[0].header);
        EXPECT_EQ (items[0].text, "User Interface Scale");
        const char* names[] = { "100%", "125%", "150%" };
        for (int i = 0; i < 3; ++i)
        {
            // Scale item IDs run 20, 21, 22 in the same order that scaleOfCommand maps back to
            // 1.0, 1.25 and 1.5.
            EXPECT_EQ (items[(size_t) i + 1].id, 20 + i);
            EXPECT_EQ (items[(size_t) i + 1].text, names[i]);
            EXPECT_TRUE (items[(size_t) i + 1].enabled);
            EXPECT_EQ (items[(size_t) i + 1].ticked, c.ticks[i]) << c.scale << " " << names[i];
        }
        EXPECT_TRUE (items[4].separator);
        EXPECT_EQ (items[5].id, 99);
        EXPECT_EQ (items[5].text, "Instance: VLM Kestrum (2)");
        EXPECT_TRUE (items[6].separator);
        EXPECT_EQ (items[7].id, 5);
        EXPECT_EQ (items[7].text, "Copy State (Cmd+C)");
        EXPECT_EQ (items[8].id, 6);
        EXPECT_EQ (items[8].text, "Paste State (Cmd+V)");
        EXPECT_EQ (items[9].id, 7);
        EXPECT_EQ (items[9].text, "Share State...");
    }
}

TEST (EditorCommands, WithoutScaleSectionAndWithEmptyName)
{
    juce::PopupMenu menu;
    menu.addItem (10001, "Product item");
    editorCommands::addContextMenuItems (menu, false, 1.0f, {});
    const auto items = itemsOf (menu);
    // Without the scale section its separator goes too: one caller item, the instance item, a
    // separator and three state items make six.
    ASSERT_EQ (items.size(), 6u);
    EXPECT_EQ (items[0].id, 10001); // what the caller put in comes first
    // An empty name leaves the "Instance: " prefix with nothing after it.
    EXPECT_EQ (items[1].text, "Instance: ");
    EXPECT_EQ (items[1].id, 99);
    EXPECT_FALSE (items[1].ticked);
}

TEST (EditorCommands, ScaleOfCommand)
{
    EXPECT_EQ (editorCommands::scaleOfCommand (20), 1.0f);
    EXPECT_EQ (editorCommands::scaleOfCommand (21), 1.25f);
    EXPECT_EQ (editorCommands::scaleOfCommand (22), 1.5f);
    // Every ID outside 20 to 22 gives 0.0f, both the neighbours 19 and 23 and the other menu IDs 5
    // and 99.
    for (int id : { 0, -1, 19, 23, 5, 99, 10020 })
        EXPECT_EQ (editorCommands::scaleOfCommand (id), 0.0f) << id;
}
