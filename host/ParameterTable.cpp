/*
 * Describes the instance's parameters for people who type them: each entry gets its host id, name,
 * unit, range or choices as the plug-in words them, an editor label and, where the saved state
 * reveals it, a state id. The table is built once by of from a prepared HostedInstance. find
 * resolves what a user typed, toText lays the table out for listing, and checkValueText judges a
 * typed value against the text the plug-in showed after taking it.
 */
#include "ParameterTable.h"

#include "HostOptions.h"
#include "HostedInstance.h"

#include "framework/text/SafeXml.h"
#include "framework/text/TextOfBytes.h"

namespace
{
/** A name as a person may type it: any case, spaces optional. */
juce::String folded (const juce::String& name) { return name.removeCharacters (" \t").toLowerCase(); }

/**
    The ids the instance's saved state gives its parameters. The state is the plug-in's own; the
    ids are taken from the first element of it that holds one attribute per parameter (the host's
    bypass aside, which is not saved), in host order, with every parameter's current value text.
    Anything else leaves the ids unknown.
*/
juce::StringArray stateIds (HostedInstance& instance, const std::vector<ParameterTable::Entry>& entries)
{
    // Indices into entries and the matching value texts, in the same order, so attribute k of a
    // matching element names entries[saved[k]].
    std::vector<size_t> saved;
    juce::StringArray texts;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].hostId != HostedInstance::bypassId)
        {
            saved.push_back (i);
            texts.add (instance.currentValueText (entries[i].hostId));
        }

    // Depth-first, so the first matching element in document order wins; attributes must match the
    // texts position by position, ignoring case.
    std::function<const juce::XmlElement*(const juce::XmlElement&)> search = [&] (const juce::XmlElement& e) -> const juce::XmlElement*
    {
        if (e.getNumAttributes() == (int) saved.size())
        {
            bool all = true;
            for (int a = 0; a < e.getNumAttributes() && all; ++a)
                all = e.getAttributeValue (a).equalsIgnoreCase (texts[a]);
            if (all)
                return &e;
        }
        for (auto* child : e.getChildIterator())
            if (auto* found = search (*child))
                return found;
        return nullptr;
    };

    for (auto& [id, data] : instance.chunks())
    {
        const auto* bytes = static_cast<const char*> (data.getData());
        const auto size = data.getSize();
        // Only a '<' within the first 64 bytes counts as the start of XML; a chunk without one is
        // skipped.
        size_t start = 0;
        while (start < std::min<size_t> (size, 64) && bytes[start] != '<')
            ++start;
        // The start >= size test comes first, so a chunk shorter than 64 bytes with no '<' is
        // never read past its end.
        if (start >= size || bytes[start] != '<')
            continue;
        // The XML runs to the first NUL byte or the end of the chunk, whichever comes first.
        size_t end = start;
        while (end < size && bytes[end] != 0)
            ++end;
        // The chunk carries what a state file gave the plug-in (names of any length): read in
        // time proportional to its size, as the plug-in reads it.
        const auto xml = parseXmlSafely (textOfBytes (bytes + start, end - start));
        if (xml == nullptr)
            continue;
        if (const auto* element = search (*xml))
        {
            // Every entry gets a slot, and the bypass keeps an empty one, so indices line up with
            // entries.
            juce::StringArray ids;
            for (size_t k = 0; k < entries.size(); ++k)
                ids.add ({});
            for (size_t k = 0; k < saved.size(); ++k)
                ids.set ((int) saved[k], element->getAttributeName ((int) k));
            return ids;
        }
    }
    // No chunk matched, so every entry's state id stays empty.
    return {};
}

/** A plain number at the start of text, with the rest after it. */
bool leadingNumber (const juce::String& text, double& number, juce::String& rest)
{
    // A comma is read as a decimal point, so "-3,5 dB" gives -3.5 with rest "dB".
    const auto s = text.trim().replaceCharacter (',', '.');
    int i = 0;
    if (s[i] == '+' || s[i] == '-')
        ++i;
    const int digitsFrom = i;
    while (juce::CharacterFunctions::isDigit (s[i]))
        ++i;
    if (s[i] == '.')
        ++i;
    while (juce::CharacterFunctions::isDigit (s[i]))
        ++i;
    // The digits without the point must not be empty: "+", "." and "" are no number.
    const auto mantissa = s.substring (digitsFrom, i).removeCharacters (".");
    if (mantissa.isEmpty())
        return false;
    // An exponent is taken only if a digit follows the e, or a sign and then a digit. So "2e"
    // stops before the e and leaves "e" as the rest.
    if ((s[i] == 'e' || s[i] == 'E') && (juce::CharacterFunctions::isDigit (s[i + 1])
                                         || ((s[i + 1] == '+' || s[i + 1] == '-') && juce::CharacterFunctions::isDigit (s[i + 2]))))
    {
        i += 2;
        while (juce::CharacterFunctions::isDigit (s[i]))
            ++i;
    }
    number = s.substring (0, i).getDoubleValue();
    rest = s.substring (i).trim();
    return std::isfinite (number);
}

/** A number, then nothing, the unit or, for hertz, "k" or "kHz" (as the frequency's own parser
    reads them); number is in the unit. */
bool numberWithUnit (const juce::String& text, const juce::String& unit, double& number)
{
    juce::String rest;
    if (! leadingNumber (text, number, rest))
        return false;
    // With an empty unit, only a bare number passes; "5k" is taken only when unit is "Hz", and
    // gives 5000.
    if (rest.isEmpty() || (unit.isNotEmpty() && rest.equalsIgnoreCase (unit)))
        return true;
    if (unit == "Hz" && (rest.equalsIgnoreCase ("k") || rest.equalsIgnoreCase ("kHz")))
    {
        number *= 1000.0;
        return true;
    }
    return false;
}

/** A choice as typed, without its unit. */
juce::String withoutUnit (const juce::String& text, const juce::String& unit)
{
    const auto t = text.trim();
    // The unit is dropped only as a suffix, case ignored: "On dB" with unit "dB" gives "On".
    if (unit.isNotEmpty() && t.endsWithIgnoreCase (unit))
        return t.dropLastCharacters (unit.length()).trim();
    return t;
}

/** What the product's editor writes on the control of each parameter, where it has one. */
juce::String editorLabelOf (const juce::String& name)
{
    static const std::pair<const char*, const char*> labels[] = {
        { "Frequency", "Freq" },
        { "Bypass", "Bypass" },
        { "Analyser In", "In" },
        { "Analyser Out", "Out" },
        { "Even", "x\xc2\xb2" },
        { "Odd", "x\xc2\xb3" },
        { "BW", "ERB" },
        { "Shelf Q", "Q" },
        { "Range", "Range" },
        { "Timing", "Speed" },
        { "Sidechain Source", "Int SC / Ext SC" },
        { "Solo", "Solo" },
        { "Delta", "Delta" },
        { "Output Gain", "Out Gain" },
        { "Modulation Target", "Wb / Wideband" },
    };
    // Only an exact, case-sensitive match of the name yields a label; any other parameter gets
    // none.
    for (auto& [parameter, label] : labels)
        if (name == parameter)
            return textOfBytes (label);
    return {};
}
} // namespace

ParameterTable::ParameterTable (std::vector<Entry> entries) : list (std::move (entries)) {}

ParameterTable ParameterTable::of (HostedInstance& instance)
{
    std::vector<Entry> entries;
    for (auto& p : instance.parameters())
    {
        Entry e;
        e.hostId = p.id;
        e.name = p.name;
        e.defaultText = instance.valueText (p.id, p.defaultValue);
        e.unit = p.unit;
        e.editorLabel = editorLabelOf (p.name);
        // For a discrete parameter with 3 steps, the choices are the texts at 0, 0.5 and 1. One
        // step or none is treated as a range from the text at 0 to the text at 1.
        if (p.type == aax::ParameterType::discrete && p.numberOfSteps > 1)
            for (int i = 0; i < p.numberOfSteps; ++i)
                e.choices.add (instance.valueText (p.id, i / (double) (p.numberOfSteps - 1)));
        else
        {
            e.lowText = instance.valueText (p.id, 0.0);
            e.highText = instance.valueText (p.id, 1.0);
        }
        entries.push_back (e);
    }

    // Runs after every entry is built, because stateIds needs the full host order and skips only
    // the bypass.
    const auto ids = stateIds (instance, entries);
    for (size_t i = 0; i < entries.size() && (int) i < ids.size(); ++i)
        entries[i].stateId = ids[(int) i];
    return ParameterTable (std::move (entries));
}

ShownText ParameterTable::find (const juce::String& key, const Entry*& entry) const
{
    entry = nullptr;
    const auto wanted = folded (key);
    std::vector<const Entry*> matches;
    for (auto& e : list)
        if (e.hostId == key.trim() || folded (e.name) == wanted || (e.stateId.isNotEmpty() && folded (e.stateId) == wanted))
            matches.push_back (&e);

    if (matches.size() == 1)
    {
        entry = matches.front();
        return {};
    }

    // In the ambiguous case, names lists only the matches; in the unknown case it is still empty
    // here, so it gets every parameter's name.
    std::vector<ShownText> names;
    for (auto* e : matches)
        names.push_back (shownText (e->name) + " (" + shownText (e->hostId) + ")");
    if (! matches.empty())
        return "ambiguous parameter '" + shownName (key) + "': it names " + joinShown (names, " and ") + "; use the host id";

    for (auto& e : list)
        names.push_back (shownText (e.name));
    return "unknown parameter '" + shownName (key) + "'; the parameters are " + joinShown (names, ", ") + " (" + hostCommand()
         + " params lists their ids and values)";
}

juce::String ParameterTable::toText() const
{
    const juce::StringArray headings { "Id", "Name", "State id", "Unit", "Range or choices", "Default", "Editor label" };
    std::vector<juce::StringArray> rows;
    auto orDash = [] (const juce::String& s) { return s.isNotEmpty() ? s : juce::String ("-"); };
    for (auto& e : list)
    {
        juce::StringArray row { e.hostId, e.name, orDash (e.stateId), orDash (e.unit),
                                e.choices.isEmpty() ? e.lowText + " .. " + e.highText : e.choices.joinIntoString (", "),
                                e.defaultText, orDash (e.editorLabel) };
        for (auto& cell : row)
            cell = shownText (cell).text();
        rows.push_back (row);
    }

    // Each column is as wide as its widest cell or heading. Every column but the last is padded by
    // two more spaces, and trailing space is trimmed from each line.
    std::vector<int> widths;
    for (auto& h : headings)
        widths.push_back (h.length());
    for (auto& row : rows)
        for (int c = 0; c < row.size(); ++c)
            widths[(size_t) c] = std::max (widths[(size_t) c], row[c].length());

    juce::String text;
    auto addRow = [&] (const juce::StringArray& row)
    {
        juce::String line;
        for (int c = 0; c < row.size(); ++c)
            line << (c + 1 < row.size() ? row[c].paddedRight (' ', widths[(size_t) c] + 2) : row[c]);
        text << line.trimEnd() << "\n";
    };
    addRow (headings);
    for (auto& row : rows)
        addRow (row);
    return text;
}

juce::String parserText (const ParameterTable::Entry& entry, const juce::String& text)
{
    // Choices drop the unit suffix so a choice typed with its unit still matches; numbers keep the
    // unit, for the plug-in's parser to read.
    return entry.choices.isEmpty() ? text.trim() : withoutUnit (text, entry.unit);
}

ShownText checkValueText (const ParameterTable::Entry& entry, const juce::String& text, const juce::String& shown,
                          ShownText& warning)
{
    warning = {};
    const auto trimmed = text.trim();
    // shown is compared with the typed text; if they agree, ignoring case, the value is taken with
    // no warning.
    if (shown.isNotEmpty() && trimmed.equalsIgnoreCase (shown))
        return {};

    const auto inUnit = [&entry] (const juce::String& value) { return shownText (entry.unit.isEmpty() ? value : value + " " + entry.unit); };
    const auto refused = shownText (entry.name) + " cannot take the value '" + shownName (text) + "'";
    if (! entry.choices.isEmpty())
    {
        if (shown.isNotEmpty() && withoutUnit (trimmed, entry.unit).equalsIgnoreCase (shown))
            return {};
        return refused + "; it takes one of " + shownText (entry.choices.joinIntoString (", "))
             + (entry.unit.isNotEmpty() ? " (" + shownText (entry.unit) + ")" : ShownText());
    }

    double number = 0.0;
    // An empty shown text is refused even when the typed number parses.
    if (shown.isEmpty() || ! numberWithUnit (trimmed, entry.unit, number))
        return refused + "; it takes a number from " + inUnit (entry.lowText) + " to " + inUnit (entry.highText)
             + (entry.unit == "Hz" ? ShownText (" (\"5k\" and \"5 kHz\" are 5000 Hz)") : ShownText());

    // The bounds parse only when lowText and highText are bare numbers, since the unit passed here
    // is empty; otherwise no range warning is given. min and max let a range run high to low.
    double low = 0.0, high = 0.0;
    if (numberWithUnit (entry.lowText, {}, low) && numberWithUnit (entry.highText, {}, high)
        && (number < std::min (low, high) || number > std::max (low, high)))
        warning = shownText (entry.name) + " " + shownName (trimmed) + " is beyond its range " + shownText (entry.lowText) + " .. "
                + shownText (entry.highText) + "; it was set to " + shownText (shown);
    // Out of range is only a warning: the value still counts as taken.
    return {};
}
