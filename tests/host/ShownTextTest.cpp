// Names read from files (user presets, a state's controls) printed by kestrum-host: a control
// character in one never breaks a line or reaches the terminal as itself.
#include "ShownText.h"

#include "support/HostRun.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// A message is made of ShownText alone: a string literal, a number or what an escaping function
// made. A raw name handed to one does not compile.
template <typename A, typename B, typename = void>
struct Adds : std::false_type
{
};
// Chosen when A + B is well-formed, through std::void_t. Otherwise the false_type above remains.
template <typename A, typename B>
struct Adds<A, B, std::void_t<decltype (std::declval<A>() + std::declval<B>())>> : std::true_type
{
};
template <typename B, typename = void>
struct Appends : std::false_type
{
};
// The same detection applies to appending B to a ShownText with <<.
template <typename B>
struct Appends<B, std::void_t<decltype (std::declval<ShownText&>() << std::declval<B>())>> : std::true_type
{
};
using Literal = const char (&)[6];
// A six-byte literal (five characters and the terminator) builds a ShownText, joins it on either
// side and appends to it.
static_assert (std::is_constructible_v<ShownText, Literal> && Adds<ShownText, Literal>::value && Adds<Literal, ShownText>::value
               && Appends<Literal>::value);
// Neither string type converts, so text made at run time must pass through an escaping function
// such as shownText.
static_assert (! std::is_constructible_v<ShownText, juce::String> && ! std::is_constructible_v<ShownText, std::string>);
// A pointer or a non-const array of the literal's size is refused. Only a const array, as a
// literal is, passes.
static_assert (! std::is_constructible_v<ShownText, const char*> && ! std::is_constructible_v<ShownText, char (&)[6]>);
static_assert (! std::is_constructible_v<ShownText, int> && ! std::is_constructible_v<ShownText, juce::juce_wchar>);
static_assert (! Adds<ShownText, juce::String>::value && ! Adds<juce::String, ShownText>::value && ! Appends<juce::String>::value);
static_assert (! Adds<ShownText, std::string>::value && ! Adds<std::string, ShownText>::value && ! Appends<std::string>::value);
static_assert (! Adds<ShownText, const char*>::value && ! Adds<const char*, ShownText>::value && ! Appends<const char*>::value);
static_assert (! Adds<ShownText, char (&)[6]>::value && ! Appends<char (&)[6]>::value, "a buffer is no literal");
// Single characters and numbers are refused by + and << alike.
static_assert (! Adds<ShownText, char>::value && ! Appends<char>::value && ! Adds<ShownText, double>::value && ! Appends<int>::value);
static_assert (! std::is_convertible_v<ShownText, juce::String>, "nor is a message taken for raw text, to be joined to more");

// Backslashes are doubled and common controls get letter escapes. Other controls become octal
// escapes of their UTF-8 bytes, while ordinary non-ASCII letters pass unchanged. The named
// direction and line characters are escaped, and their neighbouring code points are not.
TEST (ShownText, ShowsControlCharactersEscapedAsLsAndGitDo)
{
    // u makes a one-character string from a code point, so a row can hold characters that a
    // literal cannot.
    const auto u = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    struct Row { const char* name; juce::String text, shown; };
    const Row rows[] = {
        { "plain", "Fast DeEsser", "Fast DeEsser" },
        { "non-ASCII letters", juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x9c\x93"), juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x9c\x93") },
        { "a backslash alone", "A\\B", "A\\\\B" },
        { "a newline", "Line\nFake line", "Line\\nFake line" },
        { "carriage return and tab", "a\rb\tc", "a\\rb\\tc" },
        { "escape codes", "\x1b[31mRed\x1b[0m", "\\033[31mRed\\033[0m" },
        { "bell and delete", "\a\x7f", "\\a\\177" },
        { "a backslash beside a control", "A\\B\n", "A\\\\B\\n" },
        { "C1 control (CSI)", u (0x9b) + "2J", "\\302\\2332J" },
        { "other C0", "a" + u (0x01), "a\\001" },
        { "what other C0 is shown as, typed", "a\\001", "a\\\\001" },
        // A line ends, or what follows turns round, where a terminal or an editor shows these.
        { "right-to-left override", "evil" + u (0x202e) + "vaw.exe", "evil\\342\\200\\256vaw.exe" },
        { "line separator", "a" + u (0x2028) + "b", "a\\342\\200\\250b" },
        { "paragraph separator", u (0x2029), "\\342\\200\\251" },
        { "right-to-left mark", u (0x200f), "\\342\\200\\217" },
        { "Arabic letter mark", u (0x061c), "\\330\\234" },
        { "first isolate", u (0x2068), "\\342\\201\\250" },
        { "next line (C1)", u (0x85), "\\302\\205" },
        { "their neighbours, shown as they are", u (0x2027) + u (0x202f) + u (0x2065) + u (0x206a), u (0x2027) + u (0x202f) + u (0x2065) + u (0x206a) },
    };
    for (const auto& row : rows)
        EXPECT_EQ (shownText (row.text).text(), row.shown) << row.name;

    // Different texts are never shown alike: an escape in the shown text is always one made here.
    std::map<juce::String, juce::String> textOfShown;
    for (const auto& row : rows)
    {
        // emplace reports whether the shown text was new. If it was not, the raw text stored first
        // must be this very row's. The "other C0" row and its typed twin show the need: one
        // control byte and a typed backslash sequence must come out different.
        const auto [at, first] = textOfShown.emplace (shownText (row.text).text(), row.text);
        EXPECT_TRUE (first || at->second == row.text) << row.name << " is shown as " << at->first.quoted() << " like another text";
    }
}

// Each test gets its own TestHome with the settings folder already created. run starts the host
// program with the given arguments.
class NamesFromFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (home.settings().getParentDirectory().createDirectory()); }

    juce::File settings() const { return home.settings(); }
    juce::String path (const char* name) const { return home.path (name); }
    HostRun run (juce::StringArray args) const { return runHost (std::move (args)); }

    TestHome home { "kestrum-names" };
    // home is declared before this reference, so it is built first and the reference binds to a
    // live member.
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
    // The state has no chunks and one control whose name holds a newline and an escape sequence.
    // Rendering with --state-in reports that control as unknown, so its name is printed.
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
        // None of these raw characters may reach the output of any command.
        for (const juce::juce_wchar c : { 0x1b, 0x07, 0x9b, 0x2028, 0x202e })
            EXPECT_FALSE (r.output.containsChar (c)) << r.output;
        // Every line of the list is a preset's or the heading: none is made by a name.
        if (row.args[0] == "presets")
        {
            // trimEnd drops the final newline, so no empty last line is counted. A name that broke
            // its line would raise the count above 17.
            juce::StringArray lines;
            lines.addLines (r.output.trimEnd());
            EXPECT_EQ (lines.size(), 17) << r.output;
        }
    }
}
