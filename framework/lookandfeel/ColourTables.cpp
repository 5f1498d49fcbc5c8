/*
 * Builds every named colour table at compile time from one list of rows, each pairing a colour id
 * with four ARGB values, one per Column. column picks one value from each row to make a full table
 * in row order, changed overrides entries by id in a copy, and shortened keeps a fixed subset of
 * rows for the short tables. The accessors hand out ColourTables built over these namespace-scope
 * arrays. withChanges makes a runtime copy with overrides, and apply writes any table's entries
 * into a LookAndFeel.
 */
#include "framework/lookandfeel/ColourTables.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <array>

namespace
{
// The keyboard component lives in juce_audio_utils, which the system does not build; these are
// its JUCE 7 colour ids.
namespace midiKeyboard
{
// apply passes these to setColour as plain numbers, so they take effect only where they equal the
// ids the keyboard component itself looks its colours up by.
constexpr int whiteNoteColourId = 0x1005000;
constexpr int blackNoteColourId = 0x1005001;
constexpr int keySeparatorLineColourId = 0x1005002;
constexpr int mouseOverKeyOverlayColourId = 0x1005003;
constexpr int keyDownOverlayColourId = 0x1005004;
constexpr int textLabelColourId = 0x1005005;
// The up/down button ids sit in a different range from the key ids above, yet both groups go into
// the same tables side by side.
constexpr int upDownButtonBackgroundColourId = 0x1004000;
constexpr int upDownButtonArrowColourId = 0x1004001;
} // namespace midiKeyboard

// The enumerators index Row::columns, so their order must stay the order of the four values
// written in every row: contextMenuColumn reads columns[0] and overlayButtonColumn reads
// columns[3].
enum Column
{
    contextMenuColumn,
    overlayColumn,
    lfTextEditorColumn,
    overlayButtonColumn
};

// One colour id with its ARGB value for each of the four base tables.
struct Row
{
    int colourId;
    // Sized by hand to four, so adding a Column means widening this and writing a fifth value in
    // every row.
    juce::uint32 columns[4];
};

// The one source list: every standard table holds these ids in this order.
constexpr Row rows[] = {
    { juce::TextButton::buttonColourId, { 0xffffffff, 0xff111111, 0xffffffff, 0xffffffff } }, // 1
    { juce::TextButton::buttonOnColourId, { 0xffffffff, 0xff111111, 0xffffffff, 0xffffffff } }, // 2
    { juce::TextButton::textColourOnId, { 0xffffffff, 0xff111111, 0xff111111, 0xffffffff } }, // 3
    { juce::TextButton::textColourOffId, { 0xffffffff, 0xff111111, 0xff111111, 0xffffffff } }, // 4
    { juce::ToggleButton::textColourId, { 0xffffffff, 0xff000000, 0xff000000, 0xff000000 } }, // 5
    { juce::TextEditor::backgroundColourId, { 0xffe0e0e0, 0xfff2f2f2, 0xffe3e3e3, 0xffffffff } }, // 6
    { juce::TextEditor::textColourId, { 0xff000000, 0xff222222, 0xff111111, 0xff000000 } }, // 7
    { juce::TextEditor::highlightColourId, { 0xffaaaaaa, 0x20000000, 0x20000000, 0xff000000 } }, // 8
    { juce::TextEditor::highlightedTextColourId, { 0xff000000, 0xff000000, 0xff111111, 0xffffffff } }, // 9
    { juce::TextEditor::outlineColourId, { 0x00000000, 0x00000000, 0x00000000, 0x00000000 } }, // 10
    { juce::TextEditor::focusedOutlineColourId, { 0x00000000, 0x00000000, 0x00000000, 0xffffffff } }, // 11
    { juce::TextEditor::shadowColourId, { 0x38000000, 0x30000000, 0x50000000, 0x38000000 } }, // 12
    { juce::CaretComponent::caretColourId, { 0xff000000, 0xff000000, 0xff111111, 0xff000000 } }, // 13
    { juce::Label::backgroundColourId, { 0x00000000, 0x00000000, 0x00000000, 0x00000000 } }, // 14
    { juce::Label::textColourId, { 0xffffffff, 0xff000000, 0xff111111, 0xff000000 } }, // 15
    { juce::Label::outlineColourId, { 0x00000000, 0x00000000, 0x00000000, 0x00000000 } }, // 16
    { juce::ScrollBar::backgroundColourId, { 0x00000000, 0x00000000, 0x00000000, 0x00000000 } }, // 17
    { juce::ScrollBar::thumbColourId, { 0xffffffff, 0xaa222222, 0xaa222222, 0xffffffff } }, // 18
    { juce::TreeView::linesColourId, { 0x4c000000, 0x4c000000, 0x4c000000, 0x4c000000 } }, // 19
    { juce::TreeView::backgroundColourId, { 0x00000000, 0x00000000, 0x00000000, 0x00000000 } }, // 20
    { juce::TreeView::dragAndDropIndicatorColourId, { 0x80ff0000, 0x80ff0000, 0x80ff0000, 0x80ff0000 } }, // 21
    { juce::PopupMenu::backgroundColourId, { 0xffffffff, 0xff383838, 0xff383838, 0xff383838 } }, // 22
    { juce::PopupMenu::textColourId, { 0xff000000, 0xffffffff, 0xffffffff, 0xffffffff } }, // 23
    { juce::PopupMenu::headerTextColourId, { 0xff000000, 0x66ffffff, 0x66ffffff, 0x66ffffff } }, // 24
    { juce::PopupMenu::highlightedTextColourId, { 0xff000000, 0xffffffff, 0xffffffff, 0xffffffff } }, // 25
    { juce::PopupMenu::highlightedBackgroundColourId, { 0xffe0e0e0, 0x99222222, 0x99222222, 0x99222222 } }, // 26
    { juce::ComboBox::buttonColourId, { 0xffbbbbff, 0xffbbbbff, 0xffbbbbff, 0xffbbbbff } }, // 27
    { juce::ComboBox::outlineColourId, { 0xb2808080, 0x00000000, 0x00000000, 0x99808080 } }, // 28
    { juce::ComboBox::textColourId, { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff } }, // 29
    { juce::ComboBox::backgroundColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 30
    { juce::ComboBox::arrowColourId, { 0x99000000, 0x99000000, 0x99000000, 0x99000000 } }, // 31
    { juce::TextPropertyComponent::backgroundColourId, { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff } }, // 32
    { juce::TextPropertyComponent::textColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 33
    { juce::TextPropertyComponent::outlineColourId, { 0xb2808080, 0x00000000, 0x00000000, 0x99808080 } }, // 34
    { juce::ListBox::backgroundColourId, { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff } }, // 35
    { juce::ListBox::outlineColourId, { 0xb2808080, 0x00000000, 0x00000000, 0x99808080 } }, // 36
    { juce::ListBox::textColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 37
    { juce::Slider::backgroundColourId, { 0x00000000, 0x00000000, 0x00000000, 0x00000000 } }, // 38
    { juce::Slider::thumbColourId, { 0xffffffff, 0x00000000, 0xffffffff, 0xffffffff } }, // 39
    { juce::Slider::trackColourId, { 0x7fffffff, 0x00ffffff, 0x7fffffff, 0x7fffffff } }, // 40
    { juce::Slider::rotarySliderFillColourId, { 0x7f0000ff, 0x7f0000ff, 0x7f0000ff, 0x7f0000ff } }, // 41
    { juce::Slider::rotarySliderOutlineColourId, { 0x66000000, 0x00000000, 0x66000000, 0x66000000 } }, // 42
    { juce::Slider::textBoxTextColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 43
    { juce::Slider::textBoxBackgroundColourId, { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff } }, // 44
    { juce::Slider::textBoxHighlightColourId, { 0xffaaaaaa, 0x00000000, 0x20000000, 0xff000000 } }, // 45
    { juce::Slider::textBoxOutlineColourId, { 0xb2808080, 0x00000000, 0x00000000, 0x99808080 } }, // 46
    { juce::ResizableWindow::backgroundColourId, { 0xff777777, 0xff777777, 0xff777777, 0xff777777 } }, // 47
    { juce::AlertWindow::backgroundColourId, { 0xffededed, 0xffededed, 0xffededed, 0xffededed } }, // 48
    { juce::AlertWindow::textColourId, { 0xff000000, 0xff111111, 0xff000000, 0xff000000 } }, // 49
    { juce::AlertWindow::outlineColourId, { 0xff666666, 0xffffffff, 0xff666666, 0xff666666 } }, // 50
    { juce::ProgressBar::backgroundColourId, { 0xffeeeeee, 0xffeeeeee, 0xffeeeeee, 0xffeeeeee } }, // 51
    { juce::ProgressBar::foregroundColourId, { 0xffaaaaee, 0xffaaaaee, 0xffaaaaee, 0xffaaaaee } }, // 52
    { juce::TooltipWindow::backgroundColourId, { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff } }, // 53
    { juce::TooltipWindow::textColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 54
    { juce::TooltipWindow::outlineColourId, { 0x4c000000, 0x4c000000, 0x4c000000, 0x4c000000 } }, // 55
    { juce::TabbedComponent::backgroundColourId, { 0x00000000, 0x00000000, 0x00000000, 0x00000000 } }, // 56
    { juce::TabbedComponent::outlineColourId, { 0xff777777, 0xff777777, 0xff777777, 0xff777777 } }, // 57
    { juce::TabbedButtonBar::tabOutlineColourId, { 0x80000000, 0x80000000, 0x80000000, 0x80000000 } }, // 58
    { juce::TabbedButtonBar::frontOutlineColourId, { 0x90000000, 0x90000000, 0x90000000, 0x90000000 } }, // 59
    { juce::Toolbar::backgroundColourId, { 0xfff6f8f9, 0xfff6f8f9, 0xfff6f8f9, 0xfff6f8f9 } }, // 60
    { juce::Toolbar::separatorColourId, { 0x4c000000, 0x4c000000, 0x4c000000, 0x4c000000 } }, // 61
    { juce::Toolbar::buttonMouseOverBackgroundColourId, { 0x4c0000ff, 0x4c0000ff, 0x4c0000ff, 0x4c0000ff } }, // 62
    { juce::Toolbar::buttonMouseDownBackgroundColourId, { 0x800000ff, 0x800000ff, 0x800000ff, 0x800000ff } }, // 63
    { juce::Toolbar::labelTextColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 64
    { juce::Toolbar::editingModeOutlineColourId, { 0xffff0000, 0xffff0000, 0xffff0000, 0xffff0000 } }, // 65
    { juce::DrawableButton::textColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 66
    { juce::DrawableButton::textColourOnId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 67
    { juce::DrawableButton::backgroundColourId, { 0x00000000, 0x00000000, 0x00000000, 0x00000000 } }, // 68
    { juce::DrawableButton::backgroundOnColourId, { 0xaabbbbff, 0xaabbbbff, 0xaabbbbff, 0xaabbbbff } }, // 69
    { juce::HyperlinkButton::textColourId, { 0xcc1111ee, 0xcc1111ee, 0xcc1111ee, 0xcc1111ee } }, // 70
    { juce::GroupComponent::outlineColourId, { 0x66000000, 0x66000000, 0x66000000, 0x66000000 } }, // 71
    { juce::GroupComponent::textColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 72
    { juce::BubbleComponent::backgroundColourId, { 0xeeeeeebb, 0xeeeeeebb, 0xeeeeeebb, 0xeeeeeebb } }, // 73
    { juce::BubbleComponent::outlineColourId, { 0x77000000, 0x77000000, 0x77000000, 0x77000000 } }, // 74
    { juce::DirectoryContentsDisplayComponent::highlightColourId, { 0xffaaaaaa, 0x20000000, 0x20000000, 0xff000000 } }, // 75
    { juce::DirectoryContentsDisplayComponent::textColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 76
    { juce::Label::textWhenEditingColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 77
    { juce::LassoComponent<int>::lassoFillColourId, { 0x66dddddd, 0x66dddddd, 0x66dddddd, 0x66dddddd } }, // 78
    { juce::LassoComponent<int>::lassoOutlineColourId, { 0x99111111, 0x99111111, 0x99111111, 0x99111111 } }, // 79
    { midiKeyboard::whiteNoteColourId, { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff } }, // 80
    { midiKeyboard::blackNoteColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 81
    { midiKeyboard::keySeparatorLineColourId, { 0x66000000, 0x66000000, 0x66000000, 0x66000000 } }, // 82
    { midiKeyboard::mouseOverKeyOverlayColourId, { 0x80ffff00, 0x80ffff00, 0x80ffff00, 0x80ffff00 } }, // 83
    { midiKeyboard::keyDownOverlayColourId, { 0xffb6b600, 0xffb6b600, 0xffb6b600, 0xffb6b600 } }, // 84
    { midiKeyboard::textLabelColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 85
    { midiKeyboard::upDownButtonBackgroundColourId, { 0xffd3d3d3, 0xffd3d3d3, 0xffd3d3d3, 0xffd3d3d3 } }, // 86
    { midiKeyboard::upDownButtonArrowColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 87
    { juce::CodeEditorComponent::backgroundColourId, { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff } }, // 88
    { juce::CodeEditorComponent::highlightColourId, { 0xffaaaaaa, 0x20000000, 0x20000000, 0xff000000 } }, // 89
    { juce::CodeEditorComponent::defaultTextColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 90
    { juce::CodeEditorComponent::lineNumberBackgroundId, { 0x44999999, 0x44999999, 0x44999999, 0x44999999 } }, // 91
    { juce::CodeEditorComponent::lineNumberTextId, { 0x44000000, 0x44000000, 0x44000000, 0x44000000 } }, // 92
    { juce::ColourSelector::backgroundColourId, { 0xffe5e5e5, 0xffe5e5e5, 0xffe5e5e5, 0xffe5e5e5 } }, // 93
    { juce::ColourSelector::labelTextColourId, { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff } }, // 94
    { juce::KeyMappingEditorComponent::backgroundColourId, { 0x00000000, 0x00000000, 0x00000000, 0x00000000 } }, // 95
    { juce::KeyMappingEditorComponent::textColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 96
    { juce::FileSearchPathListComponent::backgroundColourId, { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff } }, // 97
    { juce::FileChooserDialogBox::titleTextColourId, { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } }, // 98
};
// Ties the list to the size callers are told. Adding or removing a row without changing
// standardSize stops the build, and because every table is built by index, the row order fixes the
// order of every table.
static_assert (std::size (rows) == colourTables::standardSize);

using StandardTable = std::array<ColourTableEntry, colourTables::standardSize>;
using ShortTable = std::array<ColourTableEntry, colourTables::shortSize>;

// Copies each row's value from column c, so the table keeps the rows' ids in the rows' order. For
// example, column (overlayColumn) gives TextEditor::backgroundColourId the value 0xfff2f2f2.
constexpr StandardTable column (Column c)
{
    // Value-initialized so the constexpr function starts from defined entries before every index
    // is written.
    StandardTable table {};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = { rows[i].colourId, rows[i].columns[c] };
    return table;
}

// Takes the table by value and returns the changed copy, so the table it came from stays as it was
// and the result can still be constexpr. Each change sets every entry with its id. An id the table
// lacks is passed over without notice, and where two changes name one id, the later one stands.
template <size_t N>
constexpr std::array<ColourTableEntry, N> changed (std::array<ColourTableEntry, N> table,
                                                   std::initializer_list<ColourTableEntry> changes)
{
    // Each change scans the whole table, at most 14 changes over 98 entries here, and the compiler
    // does this once.
    for (const auto& change : changes)
        for (auto& entry : table)
            if (entry.colourId == change.colourId)
                entry.argb = change.argb;
    return table;
}

// Keeps rows 1 to 77 in place and appends rows 97 and 98 (FileSearchPathListComponent's background
// and FileChooserDialogBox's title text). This drops the lasso, keyboard, code editor, colour
// selector and key-mapping rows between them.
constexpr ShortTable shortened (const StandardTable& table)
{
    ShortTable result {};
    // The indices are fixed numbers, not ids: a row inserted or removed above row 98 changes which
    // entries the short tables hold.
    for (size_t i = 0; i < 77; ++i)
        result[i] = table[i];
    // Row 97 becomes the short table's 78th entry, and row 98 its 79th.
    result[77] = table[96];
    result[78] = table[97];
    return result;
}

// The help bubble's and the check box's tables differ from the Overlay column in the same rows.
constexpr ShortTable bubbleTable = shortened (changed (column (overlayColumn), {
    { juce::TextButton::buttonColourId, 0xffffffff },
    { juce::TextButton::buttonOnColourId, 0xffffffff },
    { juce::TextEditor::backgroundColourId, 0xffe3e3e3 },
    { juce::TextEditor::textColourId, 0xff000000 },
    { juce::TextEditor::highlightedTextColourId, 0xff111111 },
    { juce::TextEditor::shadowColourId, 0x50000000 },
    { juce::CaretComponent::caretColourId, 0xff111111 },
    { juce::Label::textColourId, 0xff000000 },
    { juce::Slider::thumbColourId, 0xffffffff },
    { juce::Slider::trackColourId, 0x7fffffff },
    { juce::Slider::rotarySliderOutlineColourId, 0x66000000 },
    { juce::Slider::textBoxHighlightColourId, 0x20000000 },
    { juce::AlertWindow::textColourId, 0xff000000 },
    { juce::AlertWindow::outlineColourId, 0xff666666 },
}));

// Built from bubbleTable rather than from a column, so it inherits the bubble's changes and its
// shortened rows. Its TextEditor text colour goes from the bubble's 0xff000000 to 0xff111111.
constexpr ShortTable checkboxTable = changed (bubbleTable, {
    { juce::TextEditor::textColourId, 0xff111111 },
    { juce::Label::textColourId, 0xff111111 },
});

// Each base table is one Column read straight from the rows, with no changes.
constexpr StandardTable contextMenuTable = column (contextMenuColumn);
constexpr StandardTable overlayTable = column (overlayColumn);
constexpr StandardTable lfTextEditorTable = column (lfTextEditorColumn);
constexpr StandardTable overlayButtonTable = column (overlayButtonColumn);

// Starts from the overlay-button column and overrides seven ids. Label::textColourId, for example,
// goes from that column's 0xff000000 to 0xffffffff.
constexpr StandardTable toolbarTable = changed (overlayButtonTable, {
    { juce::TextButton::buttonColourId, 0xff666666 },
    { juce::ToggleButton::textColourId, 0xffffffff },
    { juce::TextEditor::focusedOutlineColourId, 0xff666666 },
    { juce::Label::textColourId, 0xffffffff },
    { juce::PopupMenu::backgroundColourId, 0xff323232 },
    { juce::Slider::thumbColourId, 0xff666666 },
    { juce::Toolbar::separatorColourId, 0x20000000 },
});

// Builds a ColourTable from the array's data pointer and entry count. The arrays given to it here
// are namespace-scope constants, which exist for the whole run.
template <size_t N>
ColourTable view (const std::array<ColourTableEntry, N>& table)
{
    return { table.data(), table.size() };
}
} // namespace

namespace colourTables
{
// Each accessor returns a table built over the matching array above, so every call hands out the
// same entries.
ColourTable contextMenu() { return view (contextMenuTable); }
ColourTable overlay() { return view (overlayTable); }
ColourTable lfTextEditor() { return view (lfTextEditorTable); }
ColourTable overlayButton() { return view (overlayButtonTable); }
ColourTable bubbleTextEditor() { return view (bubbleTable); }
ColourTable overlayCheckbox() { return view (checkboxTable); }
ColourTable toolbar() { return view (toolbarTable); }

// The runtime counterpart of changed: it copies base into a vector the caller owns and overrides
// entries by id the same way, so the shared tables are never written. Ids absent from base are not
// added.
std::vector<ColourTableEntry> withChanges (ColourTable base, std::initializer_list<ColourTableEntry> changes)
{
    // The vector keeps base's entries in base's order and count.
    std::vector<ColourTableEntry> table (base.begin(), base.end());
    for (const auto& change : changes)
        for (auto& entry : table)
            if (entry.colourId == change.colourId)
                entry.argb = change.argb;
    return table;
}

// Sets one colour per entry in table order, so a later entry with a repeated id would win. Colour
// ids the table does not name keep whatever the look and feel held before, so a short table leaves
// the dropped rows' colours as they were.
void apply (juce::LookAndFeel& lookAndFeel, ColourTable table)
{
    for (const auto& entry : table)
        lookAndFeel.setColour (entry.colourId, juce::Colour (entry.argb));
}
} // namespace colourTables
