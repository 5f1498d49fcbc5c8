#pragma once
// The constant colour tables of the look-and-feels. A look-and-feel installs its colours when it
// is built by applying a table's (JUCE colour id, ARGB) pairs in order with setColour; ids the
// table leaves out keep what an earlier table (the parent's, else JUCE's V4 dark scheme) gave
// them. Every table comes from one list of 98 ids that holds the values of the four standard
// columns; the rest are written as differences from a column.
#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <vector>

struct ColourTableEntry
{
    int colourId;
    juce::uint32 argb;
};

/** A view of a table: pairs in table order. */
struct ColourTable
{
    const ColourTableEntry* entries = nullptr;
    size_t size = 0;

    const ColourTableEntry* begin() const noexcept { return entries; }
    const ColourTableEntry* end() const noexcept { return entries + size; }
};

namespace colourTables
{
constexpr size_t standardSize = 98; // every id of the list
constexpr size_t shortSize = 79;    // the first 77 ids, then the file-search-path and file-chooser ones

ColourTable contextMenu();
ColourTable overlay();
ColourTable lfTextEditor();
ColourTable overlayButton();
ColourTable bubbleTextEditor(); // short
ColourTable overlayCheckbox();  // short
ColourTable toolbar();

/** A copy of base with the colours of the given ids replaced. */
std::vector<ColourTableEntry> withChanges (ColourTable base, std::initializer_list<ColourTableEntry> changes);

/** Sets every pair of the table on the look-and-feel, in table order. */
void apply (juce::LookAndFeel& lookAndFeel, ColourTable table);
} // namespace colourTables
