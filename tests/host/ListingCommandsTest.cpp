// kestrum-host's commands that tell rather than render, run as a user runs them: describe,
// params, presets, help and the version, and the bundle they read.
#include "support/HostRun.h"
#include "support/KestrumHostFixture.h"
#include "product/processor/ProductParameters.h"

#include <fcntl.h>
#include <unistd.h>

// The bundle must hold the platform's shared library and a resource XML that actually parses,
// since parseXML returns null for malformed content as well as for a missing file.
TEST_F (KestrumHost, TheBundleIsLaidOutWithItsPageTable)
{
    const juce::File bundle (KESTRUM_BUNDLE_DIR);
    EXPECT_TRUE (bundle.getChildFile ("Contents").getChildFile (KESTRUM_BUNDLE_PLATFORM).getChildFile ("VLM Kestrum.so").existsAsFile());
    EXPECT_TRUE (bundle.getChildFile ("Contents/Resources/VLM Kestrum.xml").existsAsFile());
    EXPECT_NE (juce::parseXML (bundle.getChildFile ("Contents/Resources/VLM Kestrum.xml")), nullptr);
}

TEST_F (KestrumHost, DescribeShowsTheEffectItsComponentsMeterAndHostParameters)
{
    const auto r = run ({ "describe" });
    // ASSERT stops the test here, so a failed run never reaches the JSON indexing below; the run's
    // output is streamed to show why it failed.
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto description = juce::JSON::parse (r.output);
    ASSERT_TRUE (description.isObject()) << r.output;

    EXPECT_EQ (description["manufacturer"].toString(), "Velmora Labs");
    EXPECT_EQ ((int) description["packageVersion"], 65544);
    const auto effect = description["effects"][0];
    EXPECT_EQ (effect["names"].size(), 1);
    EXPECT_EQ (effect["names"][0].toString(), "VLM Kestrum");
    EXPECT_EQ ((int) effect["category"], 0x2001);
    EXPECT_EQ (effect["resources"][0]["file"].toString(), "VLM Kestrum.xml");

    const auto components = effect["components"];
    ASSERT_EQ (components.size(), 2);
    // Each row gives the layout expected on both input and output, then the native and AudioSuite
    // ids, in component order.
    const char* expected[][3] = { { "Mono", "jcbb", "jybb" }, { "Stereo", "jccc", "jycc" } };
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (components[i]["input"].toString(), expected[i][0]);
        EXPECT_EQ (components[i]["output"].toString(), expected[i][0]);
        EXPECT_EQ (components[i]["nativeId"].toString(), expected[i][1]);
        EXPECT_EQ (components[i]["audioSuiteId"].toString(), expected[i][2]);
        EXPECT_TRUE ((bool) components[i]["sidechain"]);
    }

    ASSERT_EQ (effect["meters"].size(), 1);
    EXPECT_EQ (effect["meters"][0]["id"].toString(), "Metr");
    EXPECT_EQ ((int) effect["meters"][0]["properties"][0]["value"], 2) << "gain reduction";

    const auto parameters = effect["parameters"];
    ASSERT_EQ (parameters.size(), ProductParams::count);
    // Every parameter before masterBypass has its index as its id, so index 3 must read "3"; this
    // relies on masterBypass coming after all the numbered ones.
    for (int i = 0; i < ProductParams::masterBypass; ++i)
        EXPECT_EQ (parameters[i]["id"].toString(), juce::String (i));
    EXPECT_EQ (parameters[ProductParams::masterBypass]["id"].toString(), "MasterBypassID");

    EXPECT_EQ (parameters[0]["name"].toString(), "Frequency");
    EXPECT_EQ ((int) parameters[0]["steps"], 2048);
    EXPECT_EQ (parameters[0]["type"].toString(), "continuous");
    // Index 9 is the discrete case: it reports 4 steps, where a continuous one such as Frequency
    // reports 2048.
    EXPECT_EQ (parameters[9]["name"].toString(), "Shape");
    EXPECT_EQ ((int) parameters[9]["steps"], 4);
    EXPECT_EQ (parameters[9]["type"].toString(), "discrete");
    EXPECT_FALSE ((bool) parameters[2]["automatable"]) << "the analyser switches are not automatable";

    EXPECT_TRUE (effect["programs"].getArray()->contains ("Smooth DeEsser"));
}

TEST_F (KestrumHost, ParamsPrintsATableAPersonReads)
{
    const auto r = run ({ "params" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::StringArray lines;
    lines.addLines (r.output.trimEnd());
    ASSERT_EQ (lines.size(), 24) << r.output;

    // Columns are apart by two spaces or more; a cell holds single ones.
    auto columns = [] (const juce::String& line)
    {
        juce::StringArray cells;
        // Each double space becomes a tab, so a wide gap splits into cells while a single space
        // stays inside one; e.g. "Name   State id" becomes "Name\t State id", giving "Name" and
        // "State id" after trimming.
        for (auto& cell : juce::StringArray::fromTokens (line.replace ("  ", "\t"), "\t", ""))
            if (cell.trim().isNotEmpty())
                cells.add (cell.trim());
        return cells;
    };
    EXPECT_EQ (columns (lines[0]), juce::StringArray ({ "Id", "Name", "State id", "Unit", "Range or choices", "Default", "Editor label" }));
    EXPECT_EQ (columns (lines[1]), juce::StringArray ({ "0", "Frequency", "freq", "Hz", "20 .. 20000", "4000", "Freq" }));
    EXPECT_EQ (columns (lines[13]), juce::StringArray ({ "12", "Precision", "precision", "-", "Eco, Precise, Insane", "Precise", "-" }));
    EXPECT_EQ (columns (lines[23]), juce::StringArray ({ "MasterBypassID", "MasterBypass", "-", "-", "Off, On", "Off", "-" }));
    // The editor's labels that differ from the names, as its controls show them.
    const struct
    {
        int line;
        const char* name;
        const char* unit;
        const char* label;
    } labelled[] = {
        { 5, "Even", "-", "x\xc2\xb2" }, { 6, "Odd", "-", "x\xc2\xb3" }, { 7, "BW", "-", "ERB" }, { 8, "Shelf Q", "-", "Q" },
        { 9, "Range", "dB", "Range" }, { 11, "Timing", "-", "Speed" }, { 12, "Target Slope", "dB/Oct", "-" },
        { 15, "Sidechain Source", "-", "Int SC / Ext SC" }, { 18, "Output Gain", "dB", "Out Gain" },
        { 19, "Modulation Target", "-", "Wb / Wideband" }, { 21, "Filtered Energy Factor", "%", "-" },
    };
    // Each entry names its line, which holds the parameter whose id is one less, and checks its
    // name, unit and editor label.
    for (auto& l : labelled)
    {
        const auto cells = columns (lines[l.line]);
        // Guards the indexing of cells[6] below, so a row with missing columns fails cleanly
        // instead of reading out of range.
        ASSERT_EQ (cells.size(), 7) << lines[l.line];
        EXPECT_EQ (cells[1], l.name);
        EXPECT_EQ (cells[3], l.unit) << l.name;
        // The labels are written as UTF-8 byte sequences, so they are converted with fromUTF8
        // before being compared with the parsed cell.
        EXPECT_EQ (cells[6], juce::String::fromUTF8 (l.label)) << l.name;
    }
}

TEST_F (KestrumHost, PresetsAreListedWithNumbersAndNamedInAnyCase)
{
    const auto r = run ({ "presets" });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    juce::StringArray lines;
    lines.addLines (r.output.trimEnd());
    ASSERT_EQ (lines.size(), 12) << "a heading and the 11 factory presets; no empty user slot\n" << r.output;
    EXPECT_EQ (lines[0], "No  Preset");
    // Numbers are right-aligned to two characters, so " 0" lines up under "10".
    EXPECT_EQ (lines[1], " 0  Default");
    EXPECT_EQ (lines[2], " 1  Smooth DeEsser");
    EXPECT_EQ (lines[11], "10  Smooth HF");

    const auto in = writeInput ("in.wav", 1, false, 48000.0, 0.1);
    // These keys differ in case, spacing, leading blank and form (one is the number), yet each
    // must resolve to the same factory preset.
    for (auto* key : { "smoothdeesser", "SMOOTH DEESSER", "1", " Smooth DeEsser" })
    {
        SCOPED_TRACE (key);
        const auto named = run ({ "render", in, path ("out.wav"), "--preset", key, "--report", path ("report.json") });
        ASSERT_EQ (named.exitCode, 0) << named.output;
        // report.json is overwritten by each render, so this reads the report of the current key
        // only.
        EXPECT_EQ (juce::JSON::parse (folder.getChildFile ("report.json"))["preset"].toString(), "Smooth DeEsser");
    }

    // "Smooth" is only the start of several preset names, and a partial name is refused with exit
    // code 1.
    const auto unknown = run ({ "render", in, path ("out.wav"), "--preset", "Smooth" });
    EXPECT_EQ (unknown.exitCode, 1);
    // The refusal lists every preset name, from Default through Smooth HF, and points to the
    // presets command.
    EXPECT_TRUE (unknown.output.contains ("unknown preset 'Smooth'; the presets are Default, Smooth DeEsser, Fast DeEsser,"))
        << unknown.output;
    EXPECT_TRUE (unknown.output.contains ("Smooth HF (kestrum-host presets lists them with their numbers)")) << unknown.output;
    EXPECT_FALSE (unknown.output.contains ("USER0")) << "empty user slots are no presets";
}

TEST_F (KestrumHost, HelpOfEachCommandAndTheVersion)
{
    const struct
    {
        juce::StringArray args;
        const char* first;
        const char* absent;
    } cases[] = {
        { { "render", "--help" }, "usage: kestrum-host render IN.wav OUT.wav [options]", "--screenshot" },
        { { "editor", "--help" }, "usage: kestrum-host editor [options]", "--automate" },
        { { "presets", "--help" }, "usage: kestrum-host presets", "--automate" },
        { { "--help" }, "usage:", "" },
        { { "--version" }, "VLM Kestrum 1.0.8 (kestrum-host)", "usage" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto r = run (c.args);
        EXPECT_EQ (r.exitCode, 0) << r.output;
        EXPECT_TRUE (r.output.startsWith (c.first)) << r.output;
        // An empty absent string means there is nothing to check for, as with the plain --help
        // case.
        if (juce::String (c.absent).isNotEmpty())
        {
            EXPECT_FALSE (r.output.contains (c.absent)) << r.output;
        }
    }

    const auto describe = run ({ "describe" });
    ASSERT_EQ (describe.exitCode, 0);
    // describe is also checked for carriage returns, so its JSON has LF line ends only.
    EXPECT_FALSE (describe.output.containsChar ('\r')) << "LF line ends";
}

TEST_F (KestrumHost, WhatACommandPrintsAndCannotWriteIsNoSuccess)
{
    const auto in = writeInput ("in.wav", 1, false, 48000.0, 0.1);
    const auto shell = [this] (const juce::String& command)
    {
        // The command goes through sh so each case's redirection is applied by the shell; cd makes
        // in.wav resolve in the test folder, and exec lets the host's own exit code reach the
        // test.
        return runCommand ({ "sh", "-c", "cd '" + folder.getFullPathName() + "' && exec '" KESTRUM_HOST_EXE "' " + command },
                           std::chrono::seconds (120));
    };
    // Any write to /dev/full fails with ENOSPC, which the host must report with this exact
    // message.
    const juce::String full = "kestrum-host: cannot write to standard output: No space left on device";
    const struct
    {
        const char* command;
        juce::String said;  ///< in what the run printed where it could
        const char* absent; ///< not in it
    } cases[] = {
        { "describe > /dev/full", full, "" },
        { "params > /dev/full", full, "" },
        { "presets > /dev/full", full, "" },
        { "--help > /dev/full", full, "" },
        { "render --help > /dev/full", full, "" },
        { "--version > /dev/full", full, "" },
        { "render in.wav out.wav > /dev/full", full, "" },
        // A closed stream's number would be the next file's: refused before anything is opened.
        { "describe >&-", "kestrum-host: standard output is closed", "\"manufacturer\"" },
        { "render in.wav closed.wav 2>&-", "kestrum-host: standard error is closed", "Output:" },
        // The warning is lost, so the render is no success, though its summary is printed.
        { "render in.wav out.wav --set Range=-30 2> /dev/full", "Output: ", "warning" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.command);
        const auto r = shell (c.command);
        // Every case, including a render whose files were written, must end with exit code 1.
        EXPECT_EQ (r.exitCode, 1) << r.output;
        EXPECT_TRUE (r.output.contains (c.said)) << r.output;
        if (juce::String (c.absent).isNotEmpty())
        {
            EXPECT_FALSE (r.output.contains (c.absent)) << r.output;
        }
    }
    // With standard error closed, the host stops before opening anything, so no output file is
    // created.
    EXPECT_FALSE (folder.getChildFile ("closed.wav").exists()) << "nothing done with a closed standard error";

    // A summary into a pipe whose reader is gone (render ... | true): the render's files are in
    // place, and the run is no success whether SIGPIPE ends it or the write fails.
    for (const bool ignored : { false, true })
    {
        SCOPED_TRACE (ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
        // Created with O_CLOEXEC and the read end closed at once, so a write to the other end
        // finds no reader and gets SIGPIPE or EPIPE.
        int closedPipe[2];
        ASSERT_EQ (::pipe2 (closedPipe, O_CLOEXEC), 0);
        ::close (closedPipe[0]);
        int readFrom = -1;
        // "$0" takes the host's path, which is passed after the script; trap '' PIPE leaves
        // SIGPIPE ignored across the exec, which makes the failing write return EPIPE instead of
        // killing the process.
        const auto pid = startProgram (folder.getFullPathName().toStdString(),
                                       { "sh", "-c", juce::String (ignored ? "trap '' PIPE; " : "") + "exec \"$0\" render in.wav piped.wav", KESTRUM_HOST_EXE },
                                       readFrom, (uid_t) -1, closedPipe[1]);
        ::close (closedPipe[1]);
        ASSERT_GT (pid, 0);
        // finishProgram collects what the child printed through readFrom, together with its exit
        // code.
        const auto r = finishProgram (pid, readFrom);
        EXPECT_EQ (r.exitCode, 1) << r.output;
        // The rendered file is already complete when the summary write fails, so it must exist
        // even though the run counts as failed.
        EXPECT_TRUE (folder.getChildFile ("piped.wav").existsAsFile()) << r.output;
    }
}
