#include "framework/text/ShownText.h"

#include "framework/text/CharacterKinds.h"
#include "framework/text/TextOfBytes.h"

#include <algorithm>
#include <cstdint>

namespace
{
bool isControl (juce::juce_wchar c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

/** Combining marks shown on one character at most: a third, like a mark that repeats one already
    on it, would draw over those before it, and two names would look alike. */
constexpr int maxMarksShownOnOneCharacter = 2;

/** What a combining mark would be drawn on: the character shown last, with the marks on it. */
struct MarkBase
{
    bool shownAsItIs = false; // false at the start and after an escape: a mark has nothing of its own to go on
    int marks = 0;
    juce::juce_wchar on[maxMarksShownOnOneCharacter] = {};

    /** Whether the mark c shows as itself here; if so it is counted on its character. */
    bool takes (juce::juce_wchar c)
    {
        if (! shownAsItIs || marks >= maxMarksShownOnOneCharacter || std::find (on, on + marks, c) != on + marks)
            return false;
        on[marks++] = c;
        return true;
    }
    void shownCharacter()
    {
        *this = {};
        shownAsItIs = true;
    }
    void shownEscape() { *this = {}; }
};

/** Stands where a cut name leaves characters out; a name's own is escaped, so that a cut name
    never looks like a whole one. */
constexpr juce::juce_wchar cutMark = 0x2026;

/** A space, which shows as itself but at either end of a name, where nothing shows it. */
constexpr unsigned char space = 0x20;

void appendOctal (juce::String& shown, unsigned char byte)
{
    shown << '\\' << (char) ('0' + (byte >> 6)) << (char) ('0' + ((byte >> 3) & 7)) << (char) ('0' + (byte & 7));
}

void appendOctalOf (juce::String& shown, juce::juce_wchar c)
{
    char bytes[8] = {};
    juce::CharPointer_UTF8 writer (bytes);
    writer.write (c);
    for (const char* b = bytes; *b != 0; ++b)
        appendOctal (shown, (unsigned char) *b);
}

/** A run of valid UTF-8 without NUL, each character as itself or as its escape. */
void appendEscaped (juce::String& shown, const char* run, size_t size, MarkBase& base)
{
    const auto text = textOfBytes (run, size);
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const char* named = nullptr;
        switch (c)
        {
            case '\\': named = "\\\\"; break;
            case '\a': named = "\\a"; break;
            case '\b': named = "\\b"; break;
            case '\t': named = "\\t"; break;
            case '\n': named = "\\n"; break;
            case '\v': named = "\\v"; break;
            case '\f': named = "\\f"; break;
            case '\r': named = "\\r"; break;
            default: break;
        }
        if (named != nullptr)
        {
            shown << named;
            base.shownEscape();
        }
        else if (isControl (c) || isHiddenCharacter (c) || c == cutMark || (isCombiningMark (c) && ! base.takes (c)))
        {
            appendOctalOf (shown, c);
            base.shownEscape();
        }
        else
        {
            shown << juce::String::charToString (c);
            if (! isCombiningMark (c))
                base.shownCharacter();
        }
    }
}

/** Whether the bytes at s begin a character shown from a run: valid UTF-8, and not NUL, which
    no juce::String holds (it would end the text there). */
size_t characterLength (const unsigned char* s, size_t available)
{
    return *s == 0 ? 0 : (size_t) utf8SequenceLength (s, available);
}

} // namespace

ShownText shownPath (const std::string& bytes)
{
    // Each run of valid UTF-8 is shown character by character; each byte that begins no
    // character, and NUL, is its octal escape, which no character alone is shown as
    // (backslashes are doubled). The spaces at either end are escapes too.
    const auto* s = reinterpret_cast<const unsigned char*> (bytes.data());
    const auto* end = s + bytes.size();
    juce::String shown;
    MarkBase base;
    for (; s < end && *s == space; ++s)
        appendOctal (shown, space);
    size_t trailingSpaces = 0;
    for (; end > s && end[-1] == space; --end)
        ++trailingSpaces;
    while (s < end)
    {
        const auto* run = s;
        while (s < end && characterLength (s, (size_t) (end - s)) > 0)
            s += characterLength (s, (size_t) (end - s));
        if (s > run)
            appendEscaped (shown, reinterpret_cast<const char*> (run), (size_t) (s - run), base);
        if (s < end)
        {
            appendOctal (shown, *s++);
            base.shownEscape();
        }
    }
    for (; trailingSpaces > 0; --trailingSpaces)
        appendOctal (shown, space);
    return ShownText (shown);
}

namespace
{
bool isOctalDigit (juce::juce_wchar c) { return c >= '0' && c <= '7'; }

/** The byte an octal escape at text[at] ("\\ooo") stands for; -1 where none begins there. */
int octalEscapeAt (const std::vector<juce::juce_wchar>& text, size_t at)
{
    if (at + 4 > text.size())
        return -1;
    if (text[at] != '\\' || ! isOctalDigit (text[at + 1]) || ! isOctalDigit (text[at + 2]) || ! isOctalDigit (text[at + 3]))
        return -1;
    return (int) (((text[at + 1] - '0') << 6) | ((text[at + 2] - '0') << 3) | (text[at + 3] - '0'));
}

/** Where the piece of shown text that begins at text[at] ends: an escape whole (a character's
    octals all together), or a character with the marks drawn on it. No cut falls inside one. */
size_t pieceEnd (const std::vector<juce::juce_wchar>& text, size_t at)
{
    if (text[at] == '\\')
    {
        const auto lead = octalEscapeAt (text, at);
        if (lead < 0)
            return juce::jmin (text.size(), at + 2); // \\, \n and their kin
        const int length = lead >= 0xf0 && lead <= 0xf4 ? 4 : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xc2 && lead <= 0xdf ? 2 : 1;
        at += 4;
        for (int i = 1; i < length; ++i)
        {
            const auto next = octalEscapeAt (text, at);
            if (next < 0x80 || next > 0xbf)
                break;
            at += 4;
        }
        return at;
    }
    ++at;
    while (at < text.size() && isCombiningMark (text[at]))
        ++at;
    return at;
}

/** What stands for the part a cut leaves out: six hex digits of a hash (64-bit FNV-1a) of the
    whole shown name between two cut marks, "…#3fa2c1…". Only a cut makes a cut mark that is not
    escaped, so no name's own characters read as one. */
juce::String cutTag (const juce::String& shown)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const auto* b = shown.toRawUTF8(); *b != 0; ++b)
        hash = (hash ^ (unsigned char) *b) * 0x100000001b3ull;
    const auto mark = juce::String::charToString (cutMark);
    return mark + "#" + juce::String::toHexString ((juce::int64) ((hash ^ (hash >> 32)) & 0xffffff)).paddedLeft ('0', 6) + mark;
}
} // namespace

ShownText ShownText::cutTo (int longest) const
{
    if (shown.length() <= longest)
        return *this;
    std::vector<juce::juce_wchar> text;
    for (auto p = shown.getCharPointer(); ! p.isEmpty(); ++p)
        text.push_back (*p);

    // Its start and its end, each in whole pieces: names that differ only near their end, as
    // numbered copies do, stay apart. Names that differ only in what the cut leaves out stay
    // apart by the tag of the whole name between two cut marks, where there is room for it and
    // a character on either side: the same name bears the same tag in the list, the box, a
    // dialog, a tooltip and kestrum-host's messages.
    const auto tag = cutTag (shown);
    const bool tagged = longest >= tag.length() + 2;
    const auto budget = (size_t) juce::jmax (0, longest - (tagged ? tag.length() : 1));
    const auto headRoom = (budget + 1) / 2, tailRoom = budget - headRoom;
    size_t head = 0;
    for (size_t next; head < text.size() && (next = pieceEnd (text, head)) <= headRoom; head = next)
    {
    }
    std::vector<size_t> starts;
    for (size_t at = head; at < text.size(); at = pieceEnd (text, at))
        starts.push_back (at);
    size_t tail = text.size();
    for (auto i = starts.size(); i > 0 && text.size() - starts[i - 1] <= tailRoom; --i)
        tail = starts[i - 1];
    return ShownText (shown.substring (0, (int) head) + (tagged ? tag : juce::String::charToString (cutMark)) + shown.substring ((int) tail));
}

ShownText shownName (const juce::String& text, int longest) { return shownText (text).cutTo (longest); }

ShownText shownText (const juce::String& text) { return shownPath (text.toStdString()); }

ShownText joinShown (const std::vector<ShownText>& pieces, const ShownText& between, const ShownText& last)
{
    ShownText all;
    for (size_t i = 0; i < pieces.size(); ++i)
        all << (i == 0 ? ShownText() : i + 1 == pieces.size() ? last : between) << pieces[i];
    return all;
}

bool showsAsItIs (const std::string& bytes) { return shownPath (bytes).text().toStdString() == bytes; }
