#pragma once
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
    };

    explicit ParameterTable (std::vector<Entry> entries);

    /** The table of an initialised instance. */
    static ParameterTable of (HostedInstance& instance);

    const std::vector<Entry>& entries() const { return list; }

    /** The entry key names. Returns an error text naming the parameters, empty on success. */
    juce::String find (const juce::String& key, const Entry*& entry) const;

    /** Host id, name, state id, range or choices and default, in aligned columns. */
    juce::String toText() const;

private:
    std::vector<Entry> list;
};

/**
    Checks a value text against shown, the text of the value the plug-in read it as (empty when
    the plug-in could not read it):
    a discrete parameter takes one of its choices; a continuous one its shown text or a plain
    number, optionally with a unit (Hz, dB, %). Returns an error text, empty when the text may be
    used; warning tells when a number beyond the range was clamped.
*/
juce::String checkValueText (const ParameterTable::Entry& entry, const juce::String& text, const juce::String& shown,
                             juce::String& warning);
