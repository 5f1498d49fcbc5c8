#pragma once
// Text as the program shows it: kestrum-host's messages, warnings, notes, hints and render
// summaries, and the plug-in editor's message boxes, banners and names on screen. Its own words
// and numbers, and every name, value or word that came from the user, a file, the system or the
// plug-in escaped by one rule. A ShownText is made only from a string
// literal, a number or the escaping functions below; no juce::String or std::string becomes one
// any other way, so a message that is handed a raw name does not compile.
#include <juce_core/juce_core.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

class ShownText
{
public:
    ShownText() = default;

    /** The program's own words: a string literal. */
    template <size_t N>
    ShownText (const char (&words)[N]) : shown (words)
    {
    }
    /** An array that is not const is a buffer filled as the program runs, never its own words. */
    template <size_t N>
    ShownText (char (&)[N]) = delete;

    /** A number as juce::String writes it; decimals > 0 fixes the places after the point. */
    template <typename Number>
    static ShownText number (Number n, int decimals = 0)
    {
        static_assert (std::is_arithmetic_v<Number> && ! std::is_same_v<Number, bool> && ! std::is_same_v<Number, char>);
        if constexpr (std::is_floating_point_v<Number>)
            return ShownText (decimals > 0 ? juce::String ((double) n, decimals) : juce::String ((double) n));
        else
            return ShownText (juce::String (n));
    }

    /** The text as it is printed or stored. */
    const juce::String& text() const { return shown; }
    bool isEmpty() const { return shown.isEmpty(); }
    bool isNotEmpty() const { return shown.isNotEmpty(); }

    ShownText& operator+= (const ShownText& more)
    {
        shown += more.shown;
        return *this;
    }
    ShownText& operator<< (const ShownText& more) { return *this += more; }
    friend ShownText operator+ (ShownText a, const ShownText& b) { return a += b; }

    /** The text with every mark (the program's own words) replaced by with: a sentence of the
        program's with a place for names that are shown. */
    ShownText replacing (const ShownText& mark, const ShownText& with) const
    {
        return ShownText (shown.replace (mark.shown, with.shown));
    }
    /** A shown name cut to at most longest characters as shownName cuts it. */
    ShownText cutTo (int longest) const;

    friend bool operator== (const ShownText& a, const ShownText& b) { return a.shown == b.shown; }
    friend bool operator!= (const ShownText& a, const ShownText& b) { return a.shown != b.shown; }
    friend std::ostream& operator<< (std::ostream& out, const ShownText& t) { return out << t.shown; }

private:
    explicit ShownText (juce::String escaped) : shown (std::move (escaped)) {}
    friend ShownText shownPath (const std::string& bytes);
    friend ShownText shownName (const juce::String& text, int longest);

    juce::String shown;
};

/** Bytes (a path, a name, a word) as every message shows them, so that they can neither drive the
    terminal nor break or turn the line they are shown in, and two different ones are never shown
    alike: a control character (C0 with NUL, DEL and C1) as its C escape (\n, \t, ...) or as the
    octal of its UTF-8 bytes (\000, \033, \302\233), as ls and git show such names; a character
    that draws nothing of its own or draws as something else (isHiddenCharacter: every format
    character, U+200B to U+200F, U+202A to U+202E, U+2060 to U+206F, U+FEFF, U+00AD, ...; every
    default-ignorable code point, U+034F, the variation selectors, the Hangul fillers, ...; every
    space but U+0020, U+00A0, U+2000 to U+200A, U+3000, ...; U+2028 and U+2029) or that is
    shownName's cut mark (U+2026) as the octal of its bytes too (\342\200\213 for U+200B); the
    spaces at either end, which nothing would show, as \040 each; a combining mark with nothing
    shown as itself before it (first, or after an escape), one that repeats a mark already on its
    character, and any past the second on one character, likewise; each byte that begins no
    UTF-8 character as its octal (caf\351); and every backslash as \\, so that an escape in the
    shown text is always one this made. These are the escapes bash reads in $'...'. */
ShownText shownPath (const std::string& bytes);

/** A shown name in quotes, as every message names a file or a chunk: 'name'. */
inline ShownText quoted (const ShownText& shown) { return "'" + shown + "'"; }

/** A text as shownPath shows its bytes. */
ShownText shownText (const juce::String& text);

/** The most characters a name takes in a line of a message. */
constexpr int longestNameInMessage = 60;

/** A name as a line with room for at most longest characters shows it: shownText whole when it
    fits, else its start and its end around the tag of the whole name between two cut marks
    ("…#3fa2c1…", six hex digits of its hash; a lone "…" where longest leaves no room for it),
    cut only between escapes and between characters with their marks, never inside one. A name's
    own U+2026 shows escaped, so a name never looks cut, and names the cut makes alike stay apart
    by their tags. The one cut for every name shown: a list, a box, a dialog, a tooltip, a
    message. */
ShownText shownName (const juce::String& text, int longest = longestNameInMessage);

/** The pieces joined, with between between each two and last before the last of them
    (", " and " and ": "a, b and c"). */
ShownText joinShown (const std::vector<ShownText>& pieces, const ShownText& between, const ShownText& last);
inline ShownText joinShown (const std::vector<ShownText>& pieces, const ShownText& between) { return joinShown (pieces, between, between); }

/** Whether a shown text is the bytes as they stand (nothing in them is escaped). */
bool showsAsItIs (const std::string& bytes);
