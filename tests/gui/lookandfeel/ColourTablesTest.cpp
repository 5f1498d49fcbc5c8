// The palette and the colour tables: values, the shared id list, short tables and how a table
// applied after a parent's changes only its own ids.
#include "framework/lookandfeel/ColourPalette.h"
#include "framework/lookandfeel/ColourTables.h"
#include "framework/lookandfeel/ScalableLookAndFeel.h"
#include "gui/support/GuiTest.h"

#include <set>

using namespace kestrum::test;

TEST (ColourPalette, EntriesHoldTheirValuesBeforeAnyEditorExists)
{
    // Each palette entry is paired with its expected ARGB value; whiteMuted is expected to equal
    // white here.
    const std::pair<juce::Colour, juce::uint32> cases[] = {
        { colourPalette::white, 0xffffffff },     { colourPalette::grey, 0xff848484 },
        { colourPalette::nearBlack, 0xff141414 }, { colourPalette::lightBlue, 0xff99ccff },
        { colourPalette::lightOrange, 0xffffcc99 }, { colourPalette::lightGrey, 0xffb0b0b0 },
        { colourPalette::whiteMuted, 0xffffffff },
    };
    for (const auto& [colour, argb] : cases)
        EXPECT_EQ (colour.getARGB(), argb) << colour.toDisplayString (true).toStdString();

    // The seven entries are painted as 20-pixel swatches side by side, so a rendered pixel is
    // checked as well as the stored value.
    const auto swatches = renderCall (140, 20, [&] (juce::Graphics& g)
                                      {
                                          for (int i = 0; i < 7; ++i)
                                          {
                                              g.setColour (cases[i].first);
                                              g.fillRect (i * 20, 0, 20, 20);
                                          }
                                      },
                                      "palette");
    // x 90 lies in swatch 90 / 20 = 4, the fifth entry (lightOrange), and a tolerance of 0
    // requires an exact pixel.
    EXPECT_COLOUR_NEAR (swatches.getPixelAt (90, 10), juce::Colour (0xffffcc99), 0);
}

TEST (ColourTables, StandardTablesShareOneIdListAndShortTablesItsHeadAndTail)
{
    // Every standard table must list the same ids in the same rows as contextMenu, so row i of any
    // of them means the same colour id.
    const ColourTable standard[] = { colourTables::contextMenu(), colourTables::overlay(), colourTables::lfTextEditor(),
                                     colourTables::overlayButton(), colourTables::toolbar() };
    const auto ids = colourTables::contextMenu();
    ASSERT_EQ (ids.size, 98u);
    std::set<int> distinct;
    for (const auto& e : ids)
        distinct.insert (e.colourId);
    // 98 distinct ids out of 98 rows means no id repeats, so applying a table sets each colour
    // once.
    EXPECT_EQ (distinct.size(), 98u) << "an id is stored twice";

    for (const auto& table : standard)
    {
        ASSERT_EQ (table.size, 98u);
        for (size_t i = 0; i < 98; ++i)
            EXPECT_EQ (table.entries[i].colourId, ids.entries[i].colourId) << "row " << i + 1;
    }

    // The two short tables hold 79 rows: their first 77 ids follow the standard list, and two
    // fixed ids close the table.
    for (const auto& table : { colourTables::bubbleTextEditor(), colourTables::overlayCheckbox() })
    {
        ASSERT_EQ (table.size, 79u);
        for (size_t i = 0; i < 77; ++i)
            EXPECT_EQ (table.entries[i].colourId, ids.entries[i].colourId) << "row " << i + 1;
        EXPECT_EQ (table.entries[77].colourId, juce::FileSearchPathListComponent::backgroundColourId);
        EXPECT_EQ (table.entries[78].colourId, juce::FileChooserDialogBox::titleTextColourId);
    }
}

TEST (ColourTables, ColumnsHoldTheirOwnValues)
{
    // A case carries a table label for the failure message and reaches its table through a
    // function pointer.
    struct Case
    {
        const char* table;
        ColourTable (*get)();
        int colourId;
        juce::uint32 argb;
    };
    const Case cases[] = {
        { "contextMenu", colourTables::contextMenu, juce::PopupMenu::backgroundColourId, 0xffffffff },
        { "contextMenu", colourTables::contextMenu, juce::PopupMenu::highlightedBackgroundColourId, 0xffe0e0e0 },
        { "contextMenu", colourTables::contextMenu, juce::Label::textColourId, 0xffffffff },
        { "overlay", colourTables::overlay, juce::PopupMenu::backgroundColourId, 0xff383838 },
        { "overlay", colourTables::overlay, juce::TextEditor::backgroundColourId, 0xfff2f2f2 },
        { "overlay", colourTables::overlay, juce::AlertWindow::outlineColourId, 0xffffffff },
        { "lfTextEditor", colourTables::lfTextEditor, juce::TextEditor::shadowColourId, 0x50000000 },
        { "lfTextEditor", colourTables::lfTextEditor, juce::Slider::thumbColourId, 0xffffffff },
        { "overlayButton", colourTables::overlayButton, juce::TextEditor::focusedOutlineColourId, 0xffffffff },
        { "overlayButton", colourTables::overlayButton, juce::ComboBox::outlineColourId, 0x99808080 },
        { "bubble", colourTables::bubbleTextEditor, juce::TextEditor::textColourId, 0xff000000 },
        { "bubble", colourTables::bubbleTextEditor, juce::Label::textColourId, 0xff000000 },
        { "checkbox", colourTables::overlayCheckbox, juce::TextEditor::textColourId, 0xff111111 },
        { "checkbox", colourTables::overlayCheckbox, juce::AlertWindow::outlineColourId, 0xff666666 },
        { "toolbar", colourTables::toolbar, juce::TextButton::buttonColourId, 0xff666666 },
        { "toolbar", colourTables::toolbar, juce::PopupMenu::backgroundColourId, 0xff323232 },
        { "toolbar", colourTables::toolbar, juce::Toolbar::separatorColourId, 0x20000000 },
        { "toolbar", colourTables::toolbar, juce::ComboBox::outlineColourId, 0x99808080 },
        { "toolbar", colourTables::toolbar, juce::TextEditor::shadowColourId, 0x38000000 },
    };
    for (const auto& c : cases)
    {
        bool found = false;
        // The whole table is searched for the id; a missing id fails the test, and every row with
        // that id has its value checked.
        for (const auto& e : c.get())
            if (e.colourId == c.colourId)
            {
                found = true;
                EXPECT_EQ (e.argb, c.argb) << c.table << " id 0x" << std::hex << c.colourId;
            }
        EXPECT_TRUE (found) << c.table << " id 0x" << std::hex << c.colourId;
    }
}

TEST (ColourTables, AChildTableReplacesItsIdsAndKeepsTheParentsOthers)
{
    juce::ScalableLookAndFeel lookAndFeel;
    // A new look-and-feel starts at scale 1.
    EXPECT_FLOAT_EQ (lookAndFeel.scale, 1.0f);
    // The colour before any table is applied, kept so the next check can show that overlay took
    // effect.
    const auto darkScheme = lookAndFeel.findColour (juce::TextEditor::backgroundColourId);

    colourTables::apply (lookAndFeel, colourTables::overlay());
    EXPECT_NE (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), darkScheme);
    // The second table is applied over the first: ids it lists take its values, and ids it lacks
    // keep what overlay set.
    colourTables::apply (lookAndFeel, colourTables::bubbleTextEditor());

    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId).getARGB(), 0xffe3e3e3u);
    EXPECT_EQ (lookAndFeel.findColour (juce::LassoComponent<int>::lassoFillColourId).getARGB(), 0x66ddddddu);
    // PopupMenu's background still reads overlay's 0xff383838, because the bubble table does not
    // replace it.
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff383838u);

    // withChanges returns a copy of the table with the listed id's value replaced;
    // Label::textColourId sits at index 14, and its neighbour at index 13 must keep the original
    // value.
    const auto changed = colourTables::withChanges (colourTables::contextMenu(), { { juce::Label::textColourId, 0xff123456 } });
    ASSERT_EQ (changed.size(), 98u);
    EXPECT_EQ (changed[14].argb, 0xff123456u);
    EXPECT_EQ (changed[13].argb, colourTables::contextMenu().entries[13].argb);
}
