#pragma once
#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/**
    One step of the undo history: what is needed to go back. Undoing a record stores in its place
    the record that goes forward again, so one ring serves undo and redo. Each type uses only the
    fields it names; the others stay empty.
*/
struct UndoRecord
{
    enum Type : juce::int32
    {
        empty = 0,
        parameterValue = 1, // paramIndex, normValue
        presetSelection = 2, // presetIndex
        presetRestore = 3, // text, values, attributes
        abSwitch = 4, // wasB
        copyAToB = 5, // wasLinked; values and attributes when it was false
        copyBToA = 6, // as copyAToB, for A
        presetRename = 7, // text
        severalValues = 8, // normValues
        extraAttributes = 9 // attributes
    };

    juce::String text;
    juce::int32 paramIndex = 0;
    float normValue = 0.0f;
    std::vector<double> values;
    juce::int32 presetIndex = 0;
    bool wasB = false;
    bool wasLinked = false;
    std::map<juce::int32, float> normValues;
    std::map<juce::String, juce::String> attributes;
    juce::int32 type = empty;
    juce::uint32 time = 0;

    /** Empties every field; the time becomes now. */
    void clear()
    {
        *this = UndoRecord();
        time = juce::Time::getMillisecondCounter();
    }
};
