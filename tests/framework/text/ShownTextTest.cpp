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
        { "their neighbours, shown as they are", u (0x2027) + u (0x2030) + u (0x2070), u (0x2027) + u (0x2030) + u (0x2070) },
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

// What draws nothing, or draws over what is already there, shows as an escape: two names that
// differ only in it never look alike, in the list, a dialog or a tooltip.
TEST (ShownText, ShowsWhatDrawsNothingOrDrawsOverEscaped)
{
    const auto u = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    const auto acute = u (0x301), grave = u (0x300), dotBelow = u (0x323);
    struct Row { const char* name; juce::String text, shown; };
    const Row rows[] = {
        { "zero-width space", "zero" + u (0x200b) + "width", "zero\\342\\200\\213width" },
        { "zero-width non-joiner and joiner", u (0x200c) + u (0x200d), "\\342\\200\\214\\342\\200\\215" },
        { "word joiner", "a" + u (0x2060), "a\\342\\201\\240" },
        { "byte-order mark", u (0xfeff) + "x", "\\357\\273\\277x" },
        { "soft hyphen", "a" + u (0xad) + "b", "a\\302\\255b" },
        { "a deprecated format character", u (0x206a), "\\342\\201\\252" },
        { "a tag character", u (0xe0041), "\\363\\240\\201\\201" },
        { "the cut mark of a cut name", "a" + u (0x2026), "a\\342\\200\\246" },
        { "one acute on its letter", "e" + acute, "e" + acute },
        { "two marks on a letter, as Vietnamese has", "e" + dotBelow + u (0x302), "e" + dotBelow + u (0x302) },
        { "an acute again on its letter", "e" + acute + acute, "e" + acute + "\\314\\201" },
        { "three acutes", "e" + acute + acute + acute, "e" + acute + "\\314\\201\\314\\201" },
        { "a third mark", "e" + acute + grave + dotBelow, "e" + acute + grave + "\\314\\243" },
        { "a mark standing first", acute + "e", "\\314\\201e" },
        { "a mark after an escape", "\n" + acute, "\\n\\314\\201" },
        { "a mark after a format character", u (0x200b) + acute, "\\342\\200\\213\\314\\201" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (shownText (row.text).text(), row.shown) << row.name;

    // No two shown alike, and none like a name without what hides.
    std::map<juce::String, juce::String> textOfShown;
    for (const auto& text : { juce::String ("zerowidth"), rows[0].text, juce::String ("e") + acute, rows[10].text, rows[11].text })
    {
        const auto [at, first] = textOfShown.emplace (shownText (text).text(), text);
        EXPECT_TRUE (first) << text.quoted() << " is shown as " << at->first.quoted() << " like another text";
    }
}

// What draws nothing, or draws as a plain space, shows as an escape wherever it stands, and so do
// the spaces at either end of a name, which nothing shows: "a\u034fb" is not shown as "ab",
// "nb\u00a0sp" not as "nb sp", "trail " not as "trail".
TEST (ShownText, ShowsDefaultIgnorablesOtherSpacesAndEndSpacesEscaped)
{
    const auto u = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    struct Row { const char* name; juce::String text, shown; };
    const Row rows[] = {
        { "combining grapheme joiner", "a" + u (0x34f) + "b", "a\\315\\217b" },
        { "a variation selector", "a" + u (0xfe00) + "b", "a\\357\\270\\200b" },
        { "the emoji variation selector on its emoji", u (0x2764) + u (0xfe0f), u (0x2764) + "\\357\\270\\217" },
        { "a supplementary variation selector", "a" + u (0xe0100), "a\\363\\240\\204\\200" },
        { "Mongolian free variation selectors", "a" + u (0x180b) + u (0x180d) + u (0x180f), "a\\341\\240\\213\\341\\240\\215\\341\\240\\217" },
        { "Khmer inherent vowels", "a" + u (0x17b4) + u (0x17b5), "a\\341\\236\\264\\341\\236\\265" },
        { "Hangul fillers", u (0x115f) + u (0x1160) + u (0x3164) + u (0xffa0),
          "\\341\\205\\237\\341\\205\\240\\343\\205\\244\\357\\276\\240" },
        { "default-ignorables not yet assigned", u (0x2065) + u (0xfff0) + u (0xe0fff), "\\342\\201\\245\\357\\277\\260\\363\\240\\277\\277" },
        { "no-break space", "nb" + u (0xa0) + "sp", "nb\\302\\240sp" },
        { "the U+2000 block", u (0x2000) + u (0x2003) + u (0x200a), "\\342\\200\\200\\342\\200\\203\\342\\200\\212" },
        { "other spaces", u (0x1680) + u (0x202f) + u (0x205f) + u (0x3000), "\\341\\232\\200\\342\\200\\257\\342\\201\\237\\343\\200\\200" },
        { "a space at the end", "trail ", "trail\\040" },
        { "a space at the start", " lead", "\\040lead" },
        { "spaces at both ends", "  two  ", "\\040\\040two\\040\\040" },
        { "spaces inside, shown as they are", "a b  c", "a b  c" },
        { "spaces alone", "  ", "\\040\\040" },
        { "a space after an escape at the end", "a\n ", "a\\n\\040" },
        { "a mark after a space at the start", " " + u (0x301), "\\040\\314\\201" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (shownText (row.text).text(), row.shown) << row.name;

    // Every default-ignorable code point and every space but U+0020, as Unicode lists them
    // (DerivedCoreProperties.txt, and general category Zs), is an escape.
    const struct { juce::juce_wchar first, last; } hidden[] = {
        { 0xad, 0xad }, { 0x34f, 0x34f }, { 0x61c, 0x61c }, { 0x115f, 0x1160 }, { 0x17b4, 0x17b5 }, { 0x180b, 0x180f },
        { 0x200b, 0x200f }, { 0x202a, 0x202e }, { 0x2060, 0x206f }, { 0x3164, 0x3164 }, { 0xfe00, 0xfe0f }, { 0xfeff, 0xfeff },
        { 0xffa0, 0xffa0 }, { 0xfff0, 0xfff8 }, { 0x1bca0, 0x1bca3 }, { 0x1d173, 0x1d17a }, { 0xe0000, 0xe0fff },
        { 0xa0, 0xa0 }, { 0x1680, 0x1680 }, { 0x2000, 0x200a }, { 0x202f, 0x202f }, { 0x205f, 0x205f }, { 0x3000, 0x3000 },
    };
    for (const auto& range : hidden)
        for (auto c = range.first; c <= range.last; ++c)
            EXPECT_FALSE (shownText ("a" + u (c) + "b").text().containsChar (c)) << "U+" << juce::String::toHexString ((int) c);

    // None shown like the name without it.
    std::map<juce::String, juce::String> textOfShown;
    for (const auto& text : { juce::String ("ab"), rows[0].text, juce::String ("nb sp"), rows[8].text, juce::String ("trail"), rows[11].text,
                              juce::String ("trail  "), juce::String ("trail") + u (0x2000) })
    {
        const auto [at, first] = textOfShown.emplace (shownText (text).text(), text);
        EXPECT_TRUE (first) << text.quoted() << " is shown as " << at->first.quoted() << " like another text";
    }
}

// A byte string with NUL in it is shown whole: a chunk id "ab\0c" is not "ab", nor "ab\0d".
TEST (ShownText, ShowsNulEscapedAndWhatFollowsIt)
{
    EXPECT_EQ (shownPath (std::string ("ab\0c", 4)).text(), "ab\\000c");
    EXPECT_EQ (shownPath (std::string ("a\0b", 3)).text(), "a\\000b");
    EXPECT_EQ (shownPath (std::string ("\0", 1)).text(), "\\000");
    EXPECT_NE (shownPath (std::string ("ab\0c", 4)), shownPath (std::string ("ab\0d", 4)));
    EXPECT_NE (shownPath (std::string ("ab\0c", 4)), shownPath ("ab"));
    EXPECT_EQ (shownPath (std::string ("\xff\0", 2)).text(), "\\377\\000");
}

// A cut name with the hex digits of its tag put as "hhhhhh", so that a row can say where it stands.
juce::String withTagHidden (const juce::String& shown)
{
    const auto at = shown.indexOf (juce::String::charToString (0x2026) + "#");
    return at < 0 ? shown : shown.substring (0, at + 2) + "hhhhhh" + shown.substring (at + 8);
}

// The one cut of a shown name: never inside an escape, its start and its end kept, so that names
// that differ only near their end stay apart, and the tag of the whole name between two cut marks
// where there is room for it; whole when it fits.
TEST (ShownText, CutsANameBetweenEscapesKeepingItsEnd)
{
    const auto u = [] (juce::juce_wchar c) { return juce::String::charToString (c); };
    const auto cut = u (0x2026);
    const auto tag = cut + "#hhhhhh" + cut;
    struct Row { const char* name; juce::String text; int longest; juce::String shown; };
    const Row rows[] = {
        { "short enough", "Mine", 10, "Mine" },
        { "just fits", "0123456789", 10, "0123456789" },
        { "start and end, too short for a tag", "0123456789AB", 10, "01234" + cut + "89AB" },
        { "start, tag and end", "0123456789ABCDEFGHIJ", 15, "012" + tag + "HIJ" },
        { "an escape at the cut stays whole", "abc" + u (0x200b) + "defghijklmnop", 20, "abc" + tag + "lmnop" },
        { "octal escapes of one character together", u (0x200b) + u (0x200b) + u (0x200b) + "xyz", 34, "\\342\\200\\213" + tag + "xyz" },
        { "a letter with its mark together", "ab" + u (0x301) + "cdefghij", 6, "ab" + u (0x301) + cut + "ij" },
        { "a named escape whole", "a\nbcdefghij", 6, "a\\n" + cut + "ij" },
        { "a space at the end whole", juce::String::repeatedString ("s", 30) + " ", 17, "ssss" + tag + "\\040" },
    };
    for (const auto& row : rows)
    {
        const auto shown = shownName (row.text, row.longest).text();
        EXPECT_EQ (withTagHidden (shown), row.shown) << row.name;
        EXPECT_LE (shown.length(), row.longest) << row.name;
    }

    // Numbered copies of a long name stay apart, and apart from a short name that holds the
    // cut mark itself.
    const juce::String stem = juce::String::repeatedString ("Long preset name ", 300);
    EXPECT_NE (shownName (stem + "1", 40), shownName (stem + "2", 40));
    EXPECT_NE (shownName (stem.substring (0, 10) + cut + "1", 40), shownName (stem + "1", 40));
}

// Names the cut would make alike stay apart, at every length a list, a dialog, a tooltip or a
// message gives them: they differ only where the cut leaves out, or one holds a "…" of its own
// there. A name that ends in "..." is never taken for a cut one.
TEST (ShownText, NamesTheCutMakesAlikeStayApart)
{
    const auto many = [] (const char* piece, int count) { return juce::String::repeatedString (piece, count); };
    const auto ellipsis = juce::String::charToString (0x2026);
    struct Row { const char* name; juce::String a, b; };
    const Row rows[] = {
        { "a difference in the middle", "M" + many ("y", 2000) + "1" + many ("y", 2000), "M" + many ("y", 2000) + "2" + many ("y", 2000) },
        { "a name's own ellipsis in the middle", many ("x", 300) + ellipsis + many ("y", 300), many ("x", 300) + many ("y", 300) },
        { "a difference past a message's cut", many ("a", 70) + "X" + many ("a", 70), many ("a", 70) + "Y" + many ("a", 70) },
        { "a long name and its own cut form", many ("x", 300) + many ("y", 300), shownName (many ("x", 300) + many ("y", 300), 40).text() },
    };
    for (const auto& row : rows)
        for (const int longest : { 11, 20, 40, longestNameInMessage, 120, 255 })
            EXPECT_NE (shownName (row.a, longest), shownName (row.b, longest)) << row.name << " at " << longest;

    // The tag is the whole name's, the same at every length: a dialog names the row of the list.
    const auto tagOf = [] (const ShownText& shown) { return shown.text().fromFirstOccurrenceOf ("#", false, false).substring (0, 6); };
    EXPECT_EQ (tagOf (shownName (rows[0].a, 40)), tagOf (shownName (rows[0].a, 255)));
    EXPECT_EQ (tagOf (shownName (rows[0].a, 40)).length(), 6);

    // Only a cut shows a cut mark: a name's own dots show as they are, its own ellipsis escaped.
    EXPECT_EQ (shownName ("Mine...").text(), "Mine...");
    EXPECT_EQ (shownName ("Mine" + ellipsis).text(), "Mine\\342\\200\\246");
    EXPECT_TRUE (shownName (many ("Mine", 100)).text().contains (ellipsis + "#"));
}
} // namespace
