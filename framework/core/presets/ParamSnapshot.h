#pragma once
// One preset slot or A/B state: a plain value and a default per parameter index, which values are
// present, a name and extra string attributes.
#include <juce_core/juce_core.h>

#include <map>
#include <vector>

struct ParamSnapshot
{
    explicit ParamSnapshot (int32_t n = 0);

    /** values[i], or 0.0 for an index the snapshot does not hold. */
    double getValue (int i) const;
    /** defaults[i], or 0.0 for an index the snapshot does not hold. */
    double getDefault (int i) const;
    bool isPresent (int i) const;
    /** Stores v at i and marks it present; ignored for an index the snapshot does not hold. */
    void setValue (int i, double v);

    std::map<juce::String, juce::String> attributes; // ordered by code point
    juce::String name;
    std::vector<double> values;
    std::vector<bool> present;
    std::vector<double> defaults;
    int32_t count = 0;
    bool filled = false;  // the slot holds a preset
    bool partial = false; // only the present values apply
};
