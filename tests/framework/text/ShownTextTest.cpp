// The one escaped form of a name in a message: a control character in one never breaks a line or
// reaches the terminal as itself, and a message handed a raw name does not compile.
#include "framework/text/ShownText.h"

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
template <typename A, typename B>
struct Adds<A, B, std::void_t<decltype (std::declval<A>() + std::declval<B>())>> : std::true_type
{
};
template <typename B, typename = void>
struct Appends : std::false_type
{
};
template <typename B>
struct Appends<B, std::void_t<decltype (std::declval<ShownText&>() << std::declval<B>())>> : std::true_type
{
};
using Literal = const char (&)[6];
static_assert (std::is_constructible_v<ShownText, Literal> && Adds<ShownText, Literal>::value && Adds<Literal, ShownText>::value
               && Appends<Literal>::value);
static_assert (! std::is_constructible_v<ShownText, juce::String> && ! std::is_constructible_v<ShownText, std::string>);
static_assert (! std::is_constructible_v<ShownText, const char*> && ! std::is_constructible_v<ShownText, char (&)[6]>);
static_assert (! std::is_constructible_v<ShownText, int> && ! std::is_constructible_v<ShownText, juce::juce_wchar>);
static_assert (! Adds<ShownText, juce::String>::value && ! Adds<juce::String, ShownText>::value && ! Appends<juce::String>::value);
static_assert (! Adds<ShownText, std::string>::value && ! Adds<std::string, ShownText>::value && ! Appends<std::string>::value);
static_assert (! Adds<ShownText, const char*>::value && ! Adds<const char*, ShownText>::value && ! Appends<const char*>::value);
static_assert (! Adds<ShownText, char (&)[6]>::value && ! Appends<char (&)[6]>::value, "a buffer is no literal");
static_assert (! Adds<ShownText, char>::value && ! Appends<char>::value && ! Adds<ShownText, double>::value && ! Appends<int>::value);
static_assert (! std::is_convertible_v<ShownText, juce::String>, "nor is a message taken for raw text, to be joined to more");

TEST (ShownText, ShowsControlCharactersEscapedAsLsAndGitDo)
{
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
        const auto [at, first] = textOfShown.emplace (shownText (row.text).text(), row.text);
        EXPECT_TRUE (first || at->second == row.text) << row.name << " is shown as " << at->first.quoted() << " like another text";
    }
}
} // namespace
