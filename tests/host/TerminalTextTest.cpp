// Names read from files (user presets, a state's controls) printed by kestrum-host: a control
// character in one never breaks a line or reaches the terminal as itself.
#include "TerminalText.h"

#include "support/HostRun.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The newline, carriage return, tab and bell show as \n, \r, \t and \a, and other controls as
// three-digit octal escapes: ESC (0x1b) becomes \033 and DEL \177. A backslash is doubled only in
// text that also holds a control character, so "A\B" stays as it is but "A\B" plus a newline shows
// "A\\B\n". The C1 control 0x9b is escaped byte by byte in its UTF-8 form, \302\233, which gives
// "\302\2332J" for that row.
TEST (TerminalText, ShowsControlCharactersEscapedAsLsAndGitDo)
{
    struct Row { const char* name; juce::String text, shown; };
    const Row rows[] = {
        { "plain", "Fast DeEsser", "Fast DeEsser" },
        { "non-ASCII letters", juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x9c\x93"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x9c\x93") },
        { "a backslash alone", "A\\B", "A\\B" },
        { "a newline", "Line\nFake line", "Line\\nFake line" },
        { "carriage return and tab", "a\rb\tc", "a\\rb\\tc" },
        { "escape codes", "\x1b[31mRed\x1b[0m", "\\033[31mRed\\033[0m" },
        { "bell and delete", "\a\x7f", "\\a\\177" },
        { "a backslash beside a control", "A\\B\n", "A\\\\B\\n" },
        { "C1 control (CSI)", juce::String::charToString (0x9b) + "2J", "\\302\\2332J" },
        { "other C0", juce::String::charToString (0x01), "\\001" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (terminalText (row.text), row.shown) << row.name;
}

// Each test gets its own temporary home, so the host reads the presets written here and not the
// user's.
class NamesFromFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile gives a fresh name that does not exist yet, and createDirectory then
        // makes it a folder.
        folder = juce::File::createTempFile ("kestrum-names");
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        // The settings file's folder is made up front so a test can write its presets there before
        // the host runs.
        settings().getParentDirectory().createDirectory();
    }

    // This removes the settings file and the state file with the folder, but HOME and
    // XDG_CONFIG_HOME stay pointed at the deleted path.
    void TearDown() override { folder.deleteRecursively(); }

    // This lies under XDG_CONFIG_HOME as SetUp set it, so the presets the host lists come from
    // this file.
    juce::File settings() const { return folder.getChildFile (".config/Velmora Labs/VLM Kestrum.conf"); }
    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

    HostRun run (juce::StringArray args) const { return runHost (std::move (args)); }

    juce::File folder;
};
} // namespace

TEST_F (NamesFromFiles, AreShownEscapedWhereverTheyArePrinted)
{
    // A preset whose name holds a line of its own and terminal codes, one a C1 control.
    settings().replaceWithText ("<VelmoraLabs><presets>"
                                "<preset _No_=\"1000\" _Name_=\"Mine&#10;   12  Fake\" freq=\"2000\"/>"
                                "<preset _No_=\"1001\" _Name_=\"&#27;]0;title&#7;&#155;2JLoud\" freq=\"3000\"/>"
                                "</presets></VelmoraLabs>");
    juce::var state (new juce::DynamicObject());
    state.getDynamicObject()->setProperty ("chunks", juce::Array<juce::var>());
    auto* controls = new juce::DynamicObject();
    // The host does not know this control, so it prints the name, with its newline and escape
    // code, as an unknown control.
    controls->setProperty ("Gone\n\x1b[2J", 0.5);
    state.getDynamicObject()->setProperty ("controls", controls);
    ASSERT_TRUE (folder.getChildFile ("names.state").replaceWithText (juce::JSON::toString (state)));

    struct Row { const char* name; juce::StringArray args; const char* shown; };
    const Row rows[] = {
        { "presets", { "presets" }, "  Mine\\n   12  Fake\n" },
        { "presets, escape codes", { "presets" }, "  \\033]0;title\\a\\302\\2332JLoud\n" },
        { "an unknown preset's list", { "render", "--test-signal", path ("out.wav"), "--preset", "nothing" }, "Mine\\n   12  Fake, \\033]0;title" },
        { "describe's JSON", { "describe" }, "\"\\u001b]0;title\\u0007\\u009b2JLoud\"" },
        { "a state's unknown control", { "render", "--test-signal", path ("out.wav"), "--state-in", path ("names.state") }, "Gone\\n\\033[2J" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto r = run (row.args);
        EXPECT_TRUE (r.output.contains (row.shown)) << r.output;
        // In every row, no raw ESC, BEL or CSI reaches the output.
        for (const juce::juce_wchar c : { 0x1b, 0x07, 0x9b })
            EXPECT_FALSE (r.output.containsChar (c)) << r.output;
        // Every line of the list is a preset's or the heading: none is made by a name.
        if (row.args[0] == "presets")
        {
            juce::StringArray lines;
            // trimEnd drops the final newline, so addLines adds no empty last line.
            lines.addLines (r.output.trimEnd());
            // If the first preset's newline were printed as itself, the list would come to 15
            // lines instead of 14.
            EXPECT_EQ (lines.size(), 14) << r.output;
        }
    }
}
