/*
 * Checks a parameter table of seven entries: finding an entry by a key, the strict check of a
 * typed value against what the plug-in's own parser read from it, the text handed to that parser,
 * and the aligned listing. Each test builds the table anew through table(), so nothing passes from
 * one test to the next. find returns an error text that is empty on success and fills its entry
 * pointer only then. checkValueText returns an error and fills a separate warning when a value was
 * moved into range.
 */
#include "ParameterTable.h"

#include <gtest/gtest.h>

namespace
{
// As the lookups and the listing bear out, an Entry holds host id, name, state id, default,
// choices, minimum, maximum, unit and editor label in that order. Entries that stop early have no
// unit or no editor label.
ParameterTable table()
{
    ParameterTable::Entry frequency { "0", "Frequency", "freq", "4000", {}, "20", "20000", "Hz", "Freq" };
    ParameterTable::Entry stereoMode { "13", "Stereo Mode", "stereoMode", "Stereo", { "Mono", "Stereo", "Sum/Diff" }, {}, {} };
    ParameterTable::Entry range { "8", "Range", "range", "0.0", {}, "-18.0", "0.0", "dB" };
    // An empty state id, which the listing shows as '-'; the key 'masterbypass' still finds it by
    // its name.
    ParameterTable::Entry bypass { "MasterBypassID", "MasterBypass", "", "Off", { "Off", "On" }, {}, {} };
    // Two parameters a key can mix up: one's name is the other's state id.
    ParameterTable::Entry gain { "17", "Output Gain", "gain", "0.0", {}, "-12.0", "12.0", "dB" };
    // 'gain' is Output Gain's state id and also, read without case, this entry's whole name, so
    // find must refuse it as ambiguous.
    ParameterTable::Entry trim { "30", "Gain", "trim", "0.0", {}, "-6.0", "6.0", "dB" };
    // Choices with a unit.
    ParameterTable::Entry slope { "11", "Target Slope", "targetSlope", "4.5", { "3.0", "3.5", "4.0", "4.5" }, {}, {}, "dB/Oct" };
    return ParameterTable ({ frequency, stereoMode, range, bypass, gain, trim, slope });
}
} // namespace

// Names match without regard to case or spaces ('stereomode' for 'Stereo Mode'), state ids without
// regard to case ('FREQ'), and host ids as given. Each key must resolve with an empty error.
TEST (ParameterTable, AParameterIsFoundByNameStateIdOrHostId)
{
    const auto t = table();
    const struct
    {
        const char* key;
        const char* hostId;
    } cases[] = {
        { "Frequency", "0" }, { "frequency", "0" }, { "FREQ", "0" },  { "0", "0" },
        { "stereo mode", "13" }, { "StereoMode", "13" }, { "stereomode", "13" }, { "13", "13" },
        { "MasterBypassID", "MasterBypassID" }, { "masterbypass", "MasterBypassID" }, { "outputgain", "17" },
    };
    for (auto& c : cases)
    {
        const ParameterTable::Entry* entry = nullptr;
        // find takes the pointer by reference and sets it, so the entry can be checked after the
        // call.
        EXPECT_EQ (t.find (c.key, entry), "") << c.key;
        ASSERT_NE (entry, nullptr) << c.key;
        EXPECT_EQ (entry->hostId, c.hostId) << c.key;
    }
}

TEST (ParameterTable, AnUnknownOrAmbiguousKeyNamesTheParameters)
{
    const auto t = table();
    const ParameterTable::Entry* entry = nullptr;

    // A near miss of 'Frequency' gets no guess here: the error quotes the key and lists every
    // parameter name, and entry stays null.
    auto error = t.find ("Freqency", entry).text();
    EXPECT_EQ (entry, nullptr);
    EXPECT_TRUE (error.startsWith ("unknown parameter 'Freqency'")) << error;
    for (auto* name : { "Frequency", "Stereo Mode", "Range", "MasterBypass" })
        EXPECT_TRUE (error.contains (name)) << error;

    error = t.find ("gain", entry).text();
    EXPECT_EQ (entry, nullptr);
    // An ambiguous key is answered with each candidate, written as its name and then its host id
    // in parentheses.
    EXPECT_TRUE (error.contains ("ambiguous parameter 'gain'") && error.contains ("Output Gain (17)") && error.contains ("Gain (30)"))
        << error;

    // A key of 100000 characters is not echoed whole: the message must stay under 400 characters.
    error = t.find (juce::String::repeatedString ("y", 100000), entry).text();
    EXPECT_LT (error.length(), 400) << "the key is shortened";
}

TEST (ParameterTable, ValueTextsAreReadStrictlyAndAClampIsTold)
{
    const auto t = table();
    const auto& frequency = t.entries()[0];
    const auto& stereoMode = t.entries()[1];
    const auto& range = t.entries()[2];
    const auto& slope = t.entries()[6];

    const struct
    {
        // shown is handed to the check so it can compare the text with the plug-in's reading.
        // error and warning are substrings the results must hold, and empty means none.
        const ParameterTable::Entry& entry;
        const char* text;
        const char* shown; // the text of what the plug-in read, empty when it could not
        const char* error;
        const char* warning;
    } cases[] = {
        { frequency, "5000", "5000", "", "" },
        { frequency, " 5000.5 ", "5001", "", "" },
        { frequency, "5000 Hz", "5000", "", "" },
        { frequency, "5e3", "5000", "", "" },
        { frequency, "50000", "20000", "", "beyond its range 20 .. 20000; it was set to 20000" },
        { frequency, "5", "20", "", "it was set to 20" },
        // Kilohertz as the frequency's own parser reads them (the shown text is what it read).
        { frequency, "5k", "5000", "", "" },
        { frequency, "5 kHz", "5000", "", "" },
        { frequency, "6,5KHZ", "6500", "", "" },
        { frequency, "50k", "20000", "", "Frequency 50k is beyond its range 20 .. 20000; it was set to 20000" },
        { frequency, "5 dB", "20", "Frequency cannot take the value '5 dB'", "" },
        { frequency, "loud", "", "cannot take the value 'loud'; it takes a number from 20 Hz to 20000 Hz (\"5k\"", "" },
        { range, "0x10", "0.0", "Range cannot take the value '0x10'", "" },
        { range, "-6dB", "-6.0", "", "" },
        { range, "-6 dB", "-6.0", "", "" },
        { range, "-6,5", "-6.5", "", "" },
        { range, "-6 dB!", "-6.0", "cannot take", "" },
        { range, "-6k", "-6.0", "it takes a number from -18.0 dB to 0.0 dB", "" },
        { range, "-6 Hz", "-6.0", "Range cannot take the value '-6 Hz'", "" },
        { stereoMode, "sum/diff", "Sum/Diff", "", "" },
        { stereoMode, "2", "Sum/Diff", "it takes one of Mono, Stereo, Sum/Diff", "" },
        { stereoMode, "Sum", "", "cannot take the value 'Sum'", "" },
        { slope, "4.5 dB/Oct", "4.5", "", "" },
        { slope, "4.5dB/oct", "4.5", "", "" },
        { slope, "4.5 dB", "", "it takes one of 3.0, 3.5, 4.0, 4.5 (dB/Oct)", "" },
    };
    // Rounding, as 5000.5 read as 5001, is no clamp and warns nothing. A value beyond the range,
    // as 50000 read as 20000, passes with a warning. A text the plug-in did read but whose unit or
    // form the entry does not take, as '5 dB' for Hz, '0x10' or '2' for a choice, is an error even
    // though shown is not empty.
    for (auto& c : cases)
    {
        ShownText warning;
        const auto error = checkValueText (c.entry, c.text, c.shown, warning).text();
        SCOPED_TRACE (c.entry.name + "=" + c.text);
        if (juce::String (c.error).isEmpty())
            EXPECT_EQ (error, "");
        else
            EXPECT_TRUE (error.contains (c.error)) << error;
        if (juce::String (c.warning).isEmpty())
            EXPECT_EQ (warning, "");
        else
            EXPECT_TRUE (warning.text().contains (c.warning)) << warning;
    }
}

// A choice with a unit reaches the parser trimmed and without its unit ('4.5 dB/Oct' gives '4.5').
// A number keeps its unit as typed, since the frequency's parser reads 'kHz' itself.
TEST (ParameterTable, TheParserGetsAChoiceWithoutItsUnitAndANumberAsTyped)
{
    const auto t = table();
    EXPECT_EQ (parserText (t.entries()[6], " 4.5 dB/Oct "), "4.5");
    EXPECT_EQ (parserText (t.entries()[6], "4.5"), "4.5");
    EXPECT_EQ (parserText (t.entries()[0], " 5 kHz "), "5 kHz");
    EXPECT_EQ (parserText (t.entries()[1], " Sum/Diff "), "Sum/Diff");
}

TEST (ParameterTable, TheTableShowsIdsNamesRangesChoicesAndDefaults)
{
    const auto text = table().toText();
    juce::StringArray lines;
    lines.addLines (text.trimEnd());
    // One heading line and one line per entry: 1 + 7 = 8.
    ASSERT_EQ (lines.size(), 8) << text;
    EXPECT_TRUE (lines[0].startsWith ("Id")) << lines[0];
    for (auto* heading : { "Name", "State id", "Unit", "Range or choices", "Default", "Editor label" })
        EXPECT_TRUE (lines[0].contains (heading)) << heading;

    // Columns line up: each row's name starts where the heading's does.
    const int nameColumn = lines[0].indexOf ("Name");
    EXPECT_EQ (lines[1].indexOf ("Frequency"), nameColumn);
    EXPECT_TRUE (lines[4].substring (nameColumn).startsWith ("MasterBypass ")) << lines[4];
    // The first row's unit column holds 'Hz' up to the next space.
    EXPECT_EQ (lines[1].substring (lines[0].indexOf ("Unit")).upToFirstOccurrenceOf (" ", false, false), "Hz") << lines[1];
    const int defaultColumn = lines[0].indexOf ("Default"), labelColumn = lines[0].indexOf ("Editor label");
    EXPECT_TRUE (lines[1].contains ("freq") && lines[1].contains ("20 .. 20000")) << lines[1];
    EXPECT_TRUE (lines[1].substring (defaultColumn).startsWith ("4000 ") && lines[1].substring (labelColumn) == "Freq") << lines[1];
    EXPECT_TRUE (lines[2].contains ("Mono, Stereo, Sum/Diff") && lines[2].substring (defaultColumn).startsWith ("Stereo ")) << lines[2];
    // A missing editor label is written as '-', the last text of the row.
    EXPECT_EQ (lines[2].substring (labelColumn), "-") << "no editor label: " << lines[2];
    EXPECT_TRUE (lines[4].contains (" - ")) << "no state id: " << lines[4];
}
