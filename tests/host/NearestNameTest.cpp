// A mistyped command or option, or an input that is not there, is named with the one meant by one
// rule, which kestrum-host and scripts/run each keep (scripts/run answers before anything is
// built, so in its own words), and every word shown as both show it: tables of typed words, each
// run through both programs.
#include "support/HostRun.h"
#include "support/HostileNames.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/PathBytes.h"
#include "framework/text/ShownText.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include "support/TestTree.h"

namespace
{
/** The name a message proposes ("did you mean 'X'?"), or "" where it proposes none. */
juce::String proposed (const juce::String& message)
{
    const juce::String lead ("did you mean '");
    return message.contains (lead) ? message.fromFirstOccurrenceOf (lead, false, false).upToFirstOccurrenceOf ("'", false, false)
                                   : juce::String();
}

/** An empty working folder, and scripts/run over a build folder it finds ready: nothing to set up
    or build, and a cmake on the path that only says it was run, so a word refused before the
    build is seen never to reach it. */
class NearestName : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("kestrum-nearest");
        ASSERT_TRUE (folder.createDirectory());
        previous = juce::File::getCurrentWorkingDirectory();
        ASSERT_TRUE (folder.getChildFile ("work").createDirectory());
        ASSERT_TRUE (folder.getChildFile ("work").setAsCurrentWorkingDirectory());

        const auto built = folder.getChildFile ("built");
        ASSERT_TRUE (built.createDirectory());
        built.getChildFile ("build.ninja").create();
        built.getChildFile ("CMakeCache.txt").replaceWithText ("CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\nCMAKE_GENERATOR:INTERNAL=Ninja\n");
        built.getChildFile (".scripts-setup-done").create();
        const auto tools = folder.getChildFile ("tools");
        ASSERT_TRUE (tools.createDirectory());
        tools.getChildFile ("cmake").replaceWithText ("#!/bin/sh\necho \"cmake was run\" >&2\nexit 1\n", false, false, "\n");
        ASSERT_EQ (::chmod (tools.getChildFile ("cmake").getFullPathName().toRawUTF8(), 0755), 0);

        ::setenv ("BUILD_DIR", built.getFullPathName().toRawUTF8(), 1);
        searchPath = ::getenv ("PATH");
        ::setenv ("PATH", (tools.getFullPathName() + ":" + searchPath).toRawUTF8(), 1);
        ::unsetenv ("KESTRUM_HOST_COMMAND");
    }

    void TearDown() override
    {
        ::setenv ("PATH", searchPath.toRawUTF8(), 1);
        ::unsetenv ("BUILD_DIR");
        previous.setAsCurrentWorkingDirectory();
        removeTestTree (folder);
    }

    juce::File folder, previous;
    juce::String searchPath;
};
} // namespace

TEST_F (NearestName, KestrumHostAndScriptsRunProposeTheSameNameForEveryTypedWord)
{
    const struct
    {
        const char* typed;
        const char* meant; ///< "" for none
    } rows[] = {
        // A swap of two neighbouring letters is one edit.
        { "--hlep", "--help" },
        { "hlep", "help" },
        { "--verison", "--version" },
        { "edtior", "editor" },
        { "presest", "presets" },
        { "--offlien", "--offline" },
        { "--sidechian", "--sidechain" },
        // Two edits for names of six letters and more, one below six.
        { "--vresoin", "--version" },
        { "rnedre", "render" },
        { "rndr", "render" },
        { "edit", "editor" },
        { "prams", "params" },
        { "--bypas", "--bypass" },
        { "rendr", "render" },
        { "hel", "help" },
        { "--hlp", "--help" },
        { "--blok", "--block" },
        { "--sett", "--set" },
        { "hp", "" },
        { "--vers", "" },
        { "--comp", "" },
        // Fewer edits than the typed word has letters.
        { "e", "" },
        { "-x", "" },
        { "ab", "" },
        // Case and dashes are not counted.
        { "PARAMS", "params" },
        { "--Block", "--block" },
        { "--testsignal", "--test-signal" },
        { "--test--signal", "--test-signal" },
        { "--bloc-k", "--block" },
        { "-offline", "--offline" },
        { "--presets", "presets" },
        { "--prams", "params" },
        { "xyzzy", "" },
    };
    const juce::String script = juce::String (KESTRUM_SOURCE_DIR) + "/scripts/run";
    for (auto& row : rows)
    {
        const juce::String typed (row.typed), meant (row.meant);
        SCOPED_TRACE (typed);

        const auto throughScript = runProgram ({ "bash", script, typed });
        EXPECT_EQ (throughScript.exitCode, 2) << throughScript.output;
        EXPECT_FALSE (throughScript.output.contains ("cmake was run")) << throughScript.output;
        EXPECT_EQ (proposed (throughScript.output), meant) << "scripts/run: " << throughScript.output;

        // kestrum-host looks a first word up among the commands and a word after render's files
        // among render's options: the word is typed where the name meant is looked for.
        const bool anOption = meant.startsWith ("--") && meant != "--help" && meant != "--version";
        if (meant.isEmpty() || ! anOption)
        {
            const auto first = runProgram ({ KESTRUM_HOST_EXE, typed });
            EXPECT_EQ (first.exitCode, 2) << first.output;
            EXPECT_EQ (proposed (first.output), meant) << "kestrum-host: " << first.output;
        }
        if (meant.isEmpty() || anOption)
        {
            const auto option = runProgram ({ KESTRUM_HOST_EXE, "render", "--test-signal", "out.wav", typed });
            EXPECT_EQ (option.exitCode, 2) << option.output;
            EXPECT_EQ (proposed (option.output), meant) << "kestrum-host render: " << option.output;
        }
    }
    EXPECT_TRUE (folderSnapshot (folder.getChildFile ("work")).empty())
        << "nothing written";
}

TEST_F (NearestName, AnInputThatIsNotThereIsNamedWithTheFileNearestToItByBoth)
{
    const auto work = folder.getChildFile ("work");
    const auto place = [&work] (const std::string& name) { EXPECT_TRUE (std::ofstream (pathBytes (work) + "/" + name) << "RIFF"); };
    ASSERT_TRUE (work.getChildFile ("sub").createDirectory());
    for (auto* name : { "song.wav", "Vocal Take.wav", "sub/take 2.wav" })
        place (name);
    struct Row
    {
        std::string typed, meant; ///< meant as the message shows it, "" for none
        bool hostile = false;
    };
    std::vector<Row> rows = {
        { "Song.wav", "song.wav" },
        { "Vocal Tak.wav", "Vocal Take.wav" },
        { "sub/Take 2.wav", "sub/take 2.wav" },
        { "guitar.wav", "" },
    };
    // A name that drives the terminal is shown escaped, in the one form both programs show it in.
    for (auto& hostile : hostileNames())
    {
        place ("lead" + hostile.part + ".wav");
        rows.push_back ({ "Lead" + hostile.part + ".wav", "lead" + hostile.shown + ".wav", true });
    }
    const juce::String script = juce::String (KESTRUM_SOURCE_DIR) + "/scripts/run";
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.typed);
        const auto typed = stringOfBytes (row.typed);
        const auto throughScript = runProgramIn (pathBytes (work), { "bash", script, typed, "out.wav" });
        EXPECT_EQ (throughScript.exitCode, 1) << "a file that is not there, as kestrum-host says it: " << throughScript.bytes;
        EXPECT_FALSE (throughScript.output.contains ("cmake was run")) << throughScript.bytes;
        EXPECT_EQ (proposed (throughScript.output), stringOfBytes (row.meant)) << "scripts/run: " << throughScript.bytes;
        EXPECT_FALSE (row.hostile && showsRaw (throughScript.bytes, row.typed)) << throughScript.bytes;

        const auto host = runProgramIn (pathBytes (work), { KESTRUM_HOST_EXE, "render", typed, "out.wav" });
        EXPECT_EQ (host.exitCode, 1) << host.bytes;
        EXPECT_EQ (proposed (host.output), stringOfBytes (row.meant)) << "kestrum-host: " << host.bytes;
    }
}

TEST_F (NearestName, ScriptsRunShowsAWordAsKestrumHostShowsIt)
{
    const juce::String script = juce::String (KESTRUM_SOURCE_DIR) + "/scripts/run";
    const auto work = pathBytes (folder.getChildFile ("work"));
    for (auto& hostile : hostileNames())
    {
        SCOPED_TRACE (hostile.what);
        const struct
        {
            std::string typed, said;
            int exitCode;
        } rows[] = {
            { "c" + hostile.part + "d", "unknown command 'c" + hostile.shown + "d'", 2 },
            { "--x" + hostile.part + "y", "unknown option '--x" + hostile.shown + "y'", 2 },
            { "gone" + hostile.part + ".wav", "cannot find 'gone" + hostile.shown + ".wav'", 1 },
        };
        for (auto& row : rows)
        {
            const auto throughScript = runProgramIn (work, { "bash", script, stringOfBytes (row.typed), "out.wav" });
            EXPECT_EQ (throughScript.exitCode, row.exitCode);
            EXPECT_NE (throughScript.bytes.find ("scripts/run: " + row.said), std::string::npos) << throughScript.bytes;
            EXPECT_FALSE (showsRaw (throughScript.bytes, row.typed)) << throughScript.bytes;
        }
        const auto host = runProgramIn (work, { KESTRUM_HOST_EXE, stringOfBytes (rows[0].typed) });
        EXPECT_NE (host.bytes.find ("kestrum-host: " + rows[0].said), std::string::npos) << host.bytes;
    }
}

// scripts/run shows a word before anything is built as kestrum-host shows it: every kind of
// character the program escapes, from the same table, escaped alike.
TEST_F (NearestName, ScriptsRunEscapesEveryKindOfCharacterAsTheProgramDoes)
{
    const juce::String script = juce::String (KESTRUM_SOURCE_DIR) + "/scripts/run";
    const auto work = pathBytes (folder.getChildFile ("work"));
    const auto u = [] (juce::juce_wchar c) { return juce::String::charToString (c).toStdString(); };
    const struct
    {
        const char* what;
        std::string word;
    } rows[] = {
        { "zero-width space", "c" + u (0x200b) + "d" },
        { "zero-width non-joiner and joiner", "c" + u (0x200c) + u (0x200d) + "d" },
        { "word joiner", "c" + u (0x2060) + "d" },
        { "byte-order mark", "c" + u (0xfeff) + "d" },
        { "soft hyphen", "c" + u (0xad) + "d" },
        { "line separator", "c" + u (0x2028) + "d" },
        { "a tag character", "c" + u (0xe0041) + "d" },
        { "combining grapheme joiner", "c" + u (0x34f) + "d" },
        { "variation selectors", "c" + u (0xfe0f) + u (0xe0100) + "d" },
        { "Mongolian and Khmer default-ignorables", "c" + u (0x180b) + u (0x17b4) + "d" },
        { "Hangul fillers", "c" + u (0x115f) + u (0x3164) + u (0xffa0) + "d" },
        { "spaces other than U+0020", "c" + u (0xa0) + u (0x2003) + u (0x202f) + u (0x3000) + "d" },
        { "spaces at either end", "  cd " },
        { "the cut mark", "c" + u (0x2026) + "d" },
        { "marks on their letter, one repeated and a third", "e" + u (0x301) + "e" + u (0x301) + u (0x301) + "e" + u (0x323) + u (0x302) + u (0x300) },
        { "a mark standing first", u (0x301) + "cd" },
        { "a mark after an escape", "c\n" + u (0x301) },
        { "letters shown as they are", "caf" + u (0xe9) + u (0x2764) },
        { "bytes that are not UTF-8", "c\xff\xe0\x80\x80" "d" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto throughScript = runProgramIn (work, { "bash", script, stringOfBytes (row.word) });
        EXPECT_EQ (throughScript.exitCode, 2);
        EXPECT_NE (throughScript.bytes.find ("scripts/run: unknown command '" + shownPath (row.word).text().toStdString() + "'"), std::string::npos)
            << throughScript.bytes << "\nnot " << shownPath (row.word);
    }
}

// The hint looks at a name as the command would read it: a link another user planted in a shared
// folder, which no command follows, is proposed by none.
TEST_F (NearestName, AHintNeverProposesALinkTheCommandWouldRefuse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant a link as another user";
    const auto work = folder.getChildFile ("work");
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (work.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_TRUE (work.getChildFile ("shared").createDirectory());
    ASSERT_EQ (::chmod (work.getChildFile ("shared").getFullPathName().toRawUTF8(), 01777), 0);
    ASSERT_TRUE (work.getChildFile ("private").createDirectory());
    ASSERT_EQ (::chmod (work.getChildFile ("private").getFullPathName().toRawUTF8(), 0700), 0);
    ASSERT_TRUE (std::ofstream (pathBytes (work) + "/private/song.wav") << "RIFF");
    ASSERT_EQ (runProgramIn (pathBytes (work), { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "ln", "-s", "../private/song.wav",
                                                 "shared/Song.wav" })
                   .exitCode,
               0);
    const auto host = runProgramIn (pathBytes (work), { KESTRUM_HOST_EXE, "render", "shared/song.wav", "out.wav" });
    EXPECT_EQ (host.exitCode, 1) << host.output;
    EXPECT_EQ (proposed (host.output), "") << host.output;
}
