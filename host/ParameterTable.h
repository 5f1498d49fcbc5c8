#pragma once
#include "framework/text/ShownText.h"

#include <juce_core/juce_core.h>

#include <vector>

class HostedInstance;

/**
    The plug-in's host parameters as a person names them: by the name describe shows (any case,
    spaces optional), by the id the plug-in's saved state uses, or by the host id.
*/
class ParameterTable
{
public:
    struct Entry
    {
        juce::String hostId, name, stateId; ///< stateId empty where the state does not show it
        juce::String defaultText;
        juce::StringArray choices;         ///< a discrete parameter's value texts
        juce::String lowText, highText;    ///< a continuous parameter's texts at 0 and 1
        juce::String unit = {};            ///< of the value texts, empty for none
        juce::String editorLabel = {};     ///< what the product's editor writes on its control, if anything
    };

    explicit ParameterTable (std::vector<Entry> entries);

    /** The table of an initialised instance. */
    static ParameterTable of (HostedInstance& instance);

    const std::vector<Entry>& entries() const { return list; }

    /** The entry key names. Returns an error text naming the parameters, empty on success. */
    ShownText find (const juce::String& key, const Entry*& entry) const;

    /** Host id, name, state id, unit, range or choices, default and editor label, in aligned columns. */
    juce::String toText() const;

private:
    std::vector<Entry> list;
};

/** The text the plug-in reads for a value the user typed: trimmed, and a choice without its unit
    ("4.5 dB/Oct" is the choice "4.5"); the plug-in's own parser reads the number and unit of a
    continuous value ("5k", "5 kHz", "-6 dB"). */
juce::String parserText (const ParameterTable::Entry& entry, const juce::String& text);

/**
    Checks a value text against shown, the text of the value the plug-in read it as (empty when
    the plug-in could not read it):
    a discrete parameter takes one of its choices, optionally with its unit; a continuous one its
    shown text or a number, optionally followed by its unit (and "k" or "kHz" for one in Hz). Returns an error text, empty when the text may be
    used; warning tells when a number beyond the range was clamped.
*/
ShownText checkValueText (const ParameterTable::Entry& entry, const juce::String& text, const juce::String& shown,
                          ShownText& warning);
