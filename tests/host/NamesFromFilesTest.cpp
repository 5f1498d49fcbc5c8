// Names read from files (user presets, a state's controls) printed by kestrum-host: a control
// character in one never breaks a line or reaches the terminal as itself.
#include "support/HostRun.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
class NamesFromFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (home.settings().getParentDirectory().createDirectory()); }

    juce::File settings() const { return home.settings(); }
    juce::String path (const char* name) const { return home.path (name); }
    HostRun run (juce::StringArray args) const { return runHost (std::move (args)); }

    TestHome home { "kestrum-names" };
    const juce::File& folder = home.folder;
};
} // namespace

TEST_F (NamesFromFiles, AreShownEscapedWhereverTheyArePrinted)
{
    // A preset whose name holds a line of its own and terminal codes, one a C1 control.
    settings().replaceWithText ("<VelmoraLabs><presets>"
                                "<preset _No_=\"1000\" _Name_=\"Mine&#10;   12  Fake\" freq=\"2000\"/>"
                                "<preset _No_=\"1001\" _Name_=\"&#27;]0;title&#7;&#155;2JLoud\" freq=\"3000\"/>"
                                "<preset _No_=\"1002\" _Name_=\"a\\001\" freq=\"4000\"/>"
                                "<preset _No_=\"1003\" _Name_=\"a&#1;\" freq=\"4000\"/>"
                                "<preset _No_=\"1004\" _Name_=\"Line&#8232;Turn&#8238;\" freq=\"4000\"/>"
                                "</presets></VelmoraLabs>");
    juce::var state (new juce::DynamicObject());
    state.getDynamicObject()->setProperty ("chunks", juce::Array<juce::var>());
    auto* controls = new juce::DynamicObject();
    controls->setProperty ("Gone\n\x1b[2J", 0.5);
    state.getDynamicObject()->setProperty ("controls", controls);
    ASSERT_TRUE (folder.getChildFile ("names.state").replaceWithText (juce::JSON::toString (state)));

    struct Row { const char* name; juce::StringArray args; const char* shown; };
    const Row rows[] = {
        { "presets", { "presets" }, "  Mine\\n   12  Fake\n" },
        { "presets, escape codes", { "presets" }, "  \\033]0;title\\a\\302\\2332JLoud\n" },
        { "presets, a name written as another is shown", { "presets" }, "  a\\\\001\n" },
        { "presets, the name it is written like", { "presets" }, "  a\\001\n" },
        { "presets, a line broken and turned", { "presets" }, "  Line\\342\\200\\250Turn\\342\\200\\256\n" },
        { "an unknown preset's list", { "render", "--test-signal", path ("out.wav"), "--preset", "nothing" }, "Mine\\n   12  Fake, \\033]0;title" },
        { "describe's JSON", { "describe" }, "\"\\u001b]0;title\\u0007\\u009b2JLoud\"" },
        { "a state's unknown control", { "render", "--test-signal", path ("out.wav"), "--state-in", path ("names.state") }, "Gone\\n\\033[2J" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto r = run (row.args);
        EXPECT_TRUE (r.output.contains (row.shown)) << r.output;
        for (const juce::juce_wchar c : { 0x1b, 0x07, 0x9b, 0x2028, 0x202e })
            EXPECT_FALSE (r.output.containsChar (c)) << r.output;
        // Every line of the list is a preset's or the heading: none is made by a name.
        if (row.args[0] == "presets")
        {
            juce::StringArray lines;
            lines.addLines (r.output.trimEnd());
            EXPECT_EQ (lines.size(), 17) << r.output;
        }
    }
}
