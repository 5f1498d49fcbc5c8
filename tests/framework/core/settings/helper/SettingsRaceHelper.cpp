// One process of the tests that run several processes on one settings folder (the folder of
// $XDG_CONFIG_HOME). Each command does its part and reports on stdout; a command that waits for
// the test reads a line from stdin, so the processes meet by pipes, never by time.
//
//   replace <stop-file>       replaces both settings files atomically, again and again, with one
//                             of two valid versions; "ready" after the first round; ends once
//                             <stop-file> exists
//   read <rounds>             reads both files afresh each round; "ok", or what went wrong
//   presets <owner> <rounds>  saves, renames and deletes presets of its own; "kept <name> <freq>"
//                             for every preset it kept, then "done"
//   save <name> <freq>        a new user preset; "slot <n>"
//   delete <slot>             deletes the preset in the slot as the user would; "deleted"
//   confirm <slot> <action>   the dialog of a delete or an overwrite opens ("confirmed"); after a
//                             line on stdin the user confirms: "written" or "changed"
#include "framework/core/presets/ParamController.h"
#include "framework/core/settings/GlobalParamList.h"
#include "framework/core/support/TestParamSet.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

namespace
{
const juce::String confName ("VLM Kestrum.conf");

void say (const juce::String& line)
{
    std::cout << line << std::endl; // flushed: the test waits for it
}

juce::String versionOf (int v)
{
    // Valid documents of clearly different sizes, as real edits make them.
    juce::String presets;
    for (int i = 0; i < 5 + v * 7; ++i)
        presets << "<preset _No_=\"" << (1000 + i) << "\" _Name_=\"Kept " << i << "\" freq=\"" << (1000 + i)
                << "\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VelmoraLabs><rendering always_highest_quality=\"no\"/>"
           "<presets>" + presets + "</presets></VelmoraLabs>";
}

juce::String globalVersionOf (int v)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VelmoraLabs><sliderMode>linear</sliderMode>"
           "<mouseSensitivity>" + juce::String (150 + v) + "</mouseSensitivity><id>12345</id></VelmoraLabs>";
}

int replaceLoop (const juce::File& stopFile)
{
    juce::File (getMakerDataFolder ({})).createDirectory();
    std::unique_ptr<juce::XmlElement> conf[2] = { juce::parseXML (versionOf (0)), juce::parseXML (versionOf (1)) };
    std::unique_ptr<juce::XmlElement> global[2] = { juce::parseXML (globalVersionOf (0)), juce::parseXML (globalVersionOf (1)) };
    // The way every instance writes (a temporary file renamed over the old one), without the
    // settings lock: readers must cope with a replacement at any moment.
    for (int round = 0;; ++round)
    {
        if (! writeXmlFile (*conf[round & 1], getMakerDataFile (confName))
            || ! writeXmlFile (*global[round & 1], getMakerDataFile ("global.conf")))
            return 1;
        if (round == 0)
            say ("ready");
        if (stopFile.exists())
            return 0;
    }
}

int readLoop (int rounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        SettingsFile::releaseDocument();
        SettingsFile settings (confName);
        settings.reloadIfChanged();
        juce::String value;
        if (! settings.getValue ("rendering", "always_highest_quality", {}, value) || value != "no")
        {
            say ("settings file not read in round " + juce::String (round));
            return 1;
        }
        GlobalParamList preferences;
        const auto sensitivity = preferences.getParameter (GlobalParamList::mouseSensitivity).getIntValue();
        if (sensitivity != 150 && sensitivity != 151)
        {
            say ("global.conf not read in round " + juce::String (round) + ": " + juce::String (sensitivity));
            return 1;
        }
    }
    say ("ok");
    return 0;
}

/** The way the editor deletes a preset it confirmed: only while the file still holds it. */
bool deleteConfirmed (ParamController& c, int slot, const juce::String& confirmed)
{
    return c.deleteUserPreset (slot, confirmed) == ParamController::PresetWrite::written;
}

void setFrequency (ParamController& c, double hz)
{
    c.params->getParameter (testset::freq).setValue (hz, true);
}

int presetLoop (int owner, int rounds)
{
    ParamController c (testset::make(), confName);
    juce::Random random (owner * 7919 + 1);
    std::map<int, std::pair<juce::String, int>> mine; // slot: name, frequency
    // Slot: the frequency its copy in memory holds and the file does not. A new preset that finds
    // no free slot (the others took the last ones) leaves its values live as edits of the current
    // slot, and a slot keeps its edits in memory until they are saved or reverted: an overwrite
    // of that slot then writes them, as it would for a user.
    std::map<int, int> edited;
    int made = 0;

    for (int round = 0; round < rounds; ++round)
    {
        const int action = mine.empty() ? 0 : random.nextInt (3);
        if (action == 0 || mine.size() < 2)
        {
            // Frequencies below 2500 Hz are written exactly; eight owners stay apart below it.
            const int hz = 100 + owner * 250 + (made % 200);
            const auto name = "o" + juce::String (owner) + "-" + juce::String (made++);
            const int left = c.params->currentIndex;
            setFrequency (c, hz);
            const auto result = c.createUserPreset (name);
            if (result == ParamController::PresetWrite::noFreeSlot)
            {
                edited[left] = hz;
                continue;
            }
            if (result != ParamController::PresetWrite::written)
            {
                say ("new preset refused: " + name);
                return 1;
            }
            edited.erase (left); // the slot left went back to what it had stored
            mine[c.params->currentIndex] = { name, hz };
            continue;
        }

        auto it = std::next (mine.begin(), random.nextInt ((int) mine.size()));
        const int slot = it->first;
        if (action == 1)
        {
            c.selectPreset (slot);
            const auto confirmed = c.getPresetTextForConfirmation (slot);
            const auto name = it->second.first + "r";
            if (c.overwriteUserPreset (slot, confirmed, name) != ParamController::PresetWrite::written)
            {
                say ("rename refused: " + it->second.first);
                return 1;
            }
            it->second.first = name;
            if (const auto e = edited.find (slot); e != edited.end())
            {
                it->second.second = e->second;
                edited.erase (e);
            }
        }
        else
        {
            if (! deleteConfirmed (c, slot, c.getPresetTextForConfirmation (slot)))
            {
                say ("delete refused: " + it->second.first);
                return 1;
            }
            mine.erase (it);
            edited.erase (slot);
        }
    }

    for (const auto& [slot, preset] : mine)
        say ("kept " + preset.first + " " + juce::String (preset.second));
    say ("done");
    return 0;
}

int confirmThenAct (int slot, const juce::String& action)
{
    ParamController c (testset::make(), confName);
    c.refreshUserPresets();
    c.selectPreset (slot);
    const auto confirmed = c.getPresetTextForConfirmation (slot);
    say ("confirmed");

    std::string line;
    std::getline (std::cin, line); // the user takes their time

    bool acted;
    if (action == "delete")
        acted = deleteConfirmed (c, slot, confirmed);
    else
        acted = c.overwriteUserPreset (slot, confirmed, "Overwritten") == ParamController::PresetWrite::written;
    say (acted ? "written" : "changed");
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String command = argc > 1 ? argv[1] : "";
    const auto arg = [&] (int i) { return i < argc ? juce::String (argv[i]) : juce::String(); };

    if (command == "replace")
        return replaceLoop (juce::File (arg (2)));
    if (command == "read")
        return readLoop (arg (2).getIntValue());
    if (command == "presets")
        return presetLoop (arg (2).getIntValue(), arg (3).getIntValue());
    if (command == "save")
    {
        ParamController c (testset::make(), confName);
        setFrequency (c, arg (3).getDoubleValue());
        if (c.createUserPreset (arg (2)) != ParamController::PresetWrite::written)
            return 1;
        say ("slot " + juce::String (c.params->currentIndex));
        return 0;
    }
    if (command == "delete")
    {
        ParamController c (testset::make(), confName);
        const int slot = arg (2).getIntValue();
        if (! deleteConfirmed (c, slot, c.getPresetTextForConfirmation (slot)))
            return 1;
        say ("deleted");
        return 0;
    }
    if (command == "confirm")
        return confirmThenAct (arg (2).getIntValue(), arg (3));
    std::fprintf (stderr, "unknown command\n");
    return 2;
}
