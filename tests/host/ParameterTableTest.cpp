#include "ParameterTable.h"

#include <gtest/gtest.h>

namespace
{
ParameterTable table()
{
    ParameterTable::Entry frequency { "0", "Frequency", "freq", "4000", {}, "20", "20000" };
    ParameterTable::Entry stereoMode { "13", "Stereo Mode", "stereoMode", "Stereo", { "Mono", "Stereo", "Sum/Diff" }, {}, {} };
    ParameterTable::Entry range { "8", "Range", "range", "0.0", {}, "-18.0", "0.0" };
    ParameterTable::Entry bypass { "MasterBypassID", "MasterBypass", "", "Off", { "Off", "On" }, {}, {} };
    // Two parameters a key can mix up: one's name is the other's state id.
    ParameterTable::Entry gain { "17", "Output Gain", "gain", "0.0", {}, "-12.0", "12.0" };
    ParameterTable::Entry trim { "30", "Gain", "trim", "0.0", {}, "-6.0", "6.0" };
    return ParameterTable ({ frequency, stereoMode, range, bypass, gain, trim });
}
} // namespace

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
        EXPECT_EQ (t.find (c.key, entry), "") << c.key;
        ASSERT_NE (entry, nullptr) << c.key;
        EXPECT_EQ (entry->hostId, c.hostId) << c.key;
    }
}

TEST (ParameterTable, AnUnknownOrAmbiguousKeyNamesTheParameters)
{
    const auto t = table();
    const ParameterTable::Entry* entry = nullptr;

    auto error = t.find ("Freqency", entry);
    EXPECT_EQ (entry, nullptr);
    EXPECT_TRUE (error.startsWith ("unknown parameter 'Freqency'")) << error;
    for (auto* name : { "Frequency", "Stereo Mode", "Range", "MasterBypass" })
        EXPECT_TRUE (error.contains (name)) << error;

    error = t.find ("gain", entry);
    EXPECT_EQ (entry, nullptr);
    EXPECT_TRUE (error.contains ("ambiguous parameter 'gain'") && error.contains ("Output Gain (17)") && error.contains ("Gain (30)"))
        << error;

    error = t.find (juce::String::repeatedString ("y", 100000), entry);
    EXPECT_LT (error.length(), 400) << "the key is shortened";
}

TEST (ParameterTable, ValueTextsAreReadStrictlyAndAClampIsTold)
{
    const auto t = table();
    const auto& frequency = t.entries()[0];
    const auto& stereoMode = t.entries()[1];
    const auto& range = t.entries()[2];

    const struct
    {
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
        { frequency, "5 kHz", "20", "cannot take the value '5 kHz'", "" },
        { frequency, "loud", "", "cannot take the value 'loud'; it takes a number from 20 to 20000", "" },
        { range, "0x10", "0.0", "Range cannot take the value '0x10'", "" },
        { range, "-6dB", "-6.0", "", "" },
        { range, "-6,5", "-6.5", "", "" },
        { range, "-6 dB!", "-6.0", "cannot take", "" },
        { stereoMode, "sum/diff", "Sum/Diff", "", "" },
        { stereoMode, "2", "Sum/Diff", "it takes one of Mono, Stereo, Sum/Diff", "" },
        { stereoMode, "Sum", "", "cannot take the value 'Sum'", "" },
    };
    for (auto& c : cases)
    {
        juce::String warning;
        const auto error = checkValueText (c.entry, c.text, c.shown, warning);
        SCOPED_TRACE (c.entry.name + "=" + c.text);
        if (juce::String (c.error).isEmpty())
            EXPECT_EQ (error, "");
        else
            EXPECT_TRUE (error.contains (c.error)) << error;
        if (juce::String (c.warning).isEmpty())
            EXPECT_EQ (warning, "");
        else
            EXPECT_TRUE (warning.contains (c.warning)) << warning;
    }
}

TEST (ParameterTable, TheTableShowsIdsNamesRangesChoicesAndDefaults)
{
    const auto text = table().toText();
    juce::StringArray lines;
    lines.addLines (text.trimEnd());
    ASSERT_EQ (lines.size(), 7) << text;
    EXPECT_TRUE (lines[0].startsWith ("Id")) << lines[0];
    for (auto* heading : { "Name", "State id", "Range or choices", "Default" })
        EXPECT_TRUE (lines[0].contains (heading)) << heading;

    // Columns line up: each row's name starts where the heading's does.
    const int nameColumn = lines[0].indexOf ("Name");
    EXPECT_EQ (lines[1].indexOf ("Frequency"), nameColumn);
    EXPECT_TRUE (lines[4].substring (nameColumn).startsWith ("MasterBypass ")) << lines[4];
    EXPECT_TRUE (lines[1].contains ("freq") && lines[1].contains ("20 .. 20000") && lines[1].endsWith ("4000")) << lines[1];
    EXPECT_TRUE (lines[2].contains ("Mono, Stereo, Sum/Diff") && lines[2].endsWith ("Stereo")) << lines[2];
    EXPECT_TRUE (lines[4].contains (" - ")) << "no state id: " << lines[4];
}
