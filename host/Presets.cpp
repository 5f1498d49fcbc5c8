// Presets as a user names them: the numbers kestrum-host presets shows, or names in any case with
// spaces optional, as parameters are named.
#include "CommandSupport.h"
#include "HostedInstance.h"
#include "HostOptions.h"

#include <charconv>

namespace
{
// "Big Room" and "bigroom" both fold to "bigroom".
juce::String folded (const juce::String& name) { return name.removeCharacters (" \t").toLowerCase(); }

ShownText presetNames (HostedInstance& instance)
{
    std::vector<ShownText> names;
    for (auto& [number, name] : selectablePresets (instance))
        names.push_back (shownPresetName (name));
    return joinShown (names, ", ");
}

// No sign or space is allowed, so "-1" and " 3" are names, not numbers.
bool isNumber (const juce::String& key) { return key.isNotEmpty() && key.containsOnly ("0123456789"); }

/** The numbers of the presets, runs written as ranges: "0 to 10, 12 and 15". */
ShownText presetNumbers (HostedInstance& instance)
{
    std::vector<ShownText> runs;
    const auto presets = selectablePresets (instance);
    // presets is in ascending number order, so consecutive numbers form a run; a run of three or
    // more becomes a range, and one of two is listed as two numbers: 0–10, 12, 13 gives "0 to 10,
    // 12 and 13".
    for (size_t i = 0; i < presets.size();)
    {
        size_t end = i + 1;
        while (end < presets.size() && presets[end].first == presets[end - 1].first + 1)
            ++end;
        const int first = presets[i].first, last = presets[end - 1].first;
        if (last - first >= 2)
            runs.push_back (ShownText::number (first) + " to " + ShownText::number (last));
        else
            for (int n = first; n <= last; ++n)
                runs.push_back (ShownText::number (n));
        i = end;
    }
    return joinShown (runs, ", ", " and ");
}

ShownText noSuchNumber (HostedInstance& instance, const juce::String& key)
{
    return "there is no preset number " + shownName (key) + "; the presets are numbered " + presetNumbers (instance)
         + " (" + hostCommand() + " presets lists them)";
}
} // namespace

ShownText shownPresetName (const juce::String& name) { return shownName (name, 255); }

// Each program is actually selected to test it, so the instance is left on whichever was selected
// last.
std::vector<std::pair<int, juce::String>> selectablePresets (HostedInstance& instance)
{
    // The plug-in keeps its program when asked for a user slot that holds no preset.
    std::vector<std::pair<int, juce::String>> presets;
    const auto names = instance.programNames();
    for (int i = 0; i < names.size(); ++i)
        if (instance.setProgram (i) == AAX_SUCCESS && instance.currentProgram() == i)
            presets.emplace_back (i, names[i]);
    return presets;
}

ShownText findProgram (HostedInstance& instance, const juce::String& preset, int& number)
{
    number = -1;
    const auto names = instance.programNames();
    const auto key = preset.trim();

    // An exact, case-sensitive name comes first and takes the first slot bearing it, so duplicates
    // of that exact name are never called ambiguous.
    number = names.indexOf (key);
    if (number >= 0)
        return {};

    juce::Array<int> matches;
    for (int i = 0; i < names.size(); ++i)
        if (folded (names[i]) == folded (key))
            matches.add (i);
    if (matches.size() == 1)
    {
        number = matches[0];
        return {};
    }
    if (matches.size() > 1)
    {
        std::vector<ShownText> named;
        for (auto i : matches)
            named.push_back (ShownText::number (i) + " \"" + shownPresetName (names[i]) + "\"");
        return "ambiguous preset '" + shownName (preset) + "': it names " + joinShown (named, " and ") + "; use its number";
    }

    // Numbers are tried only after names, so a preset named "3" is chosen by name before slot 3.
    if (isNumber (key))
    {
        // Four digits at most: read exactly, as every int holds them.
        int typed = 0;
        // The bound is the count of all names, not of selectable presets; a slot that holds no
        // preset passes here and is caught by selectProgram.
        if (key.length() > 4 || std::from_chars (key.toRawUTF8(), key.toRawUTF8() + key.getNumBytesAsUTF8(), typed).ec != std::errc()
            || typed >= names.size())
            return noSuchNumber (instance, key);
        number = typed;
        return {};
    }
    return "unknown preset '" + shownName (preset) + "'; the presets are " + presetNames (instance)
         + " (" + hostCommand() + " presets lists them with their numbers)";
}

ShownText selectProgram (HostedInstance& instance, const juce::String& preset)
{
    int index = -1;
    if (auto error = findProgram (instance, preset, index); error.isNotEmpty())
        return error;
    if (instance.setProgram (index) != AAX_SUCCESS)
        return "the plug-in refused preset '" + shownName (preset) + "'";
    // The plug-in keeps its program when a user preset's slot holds nothing it could read.
    if (instance.currentProgram() != index)
        return isNumber (preset.trim())
                 ? noSuchNumber (instance, preset.trim())
                 : "preset '" + shownName (preset) + "' could not be read: the plug-in's settings file holds no readable preset for it";
    return {};
}
