#pragma once
// What the commands share: files named on the command line and the loaded bundle.
#include "HostOptions.h"
#include "PluginBundle.h"
#include "RunFiles.h"

#include <vector>

/** The widest component of an effect: parameters and programs exist once an instance of it is
    initialised. Null when the effect has none. */
const aax::RecordedComponent* widestComponent (const aax::RecordedEffect& effect);

/** The plug-in a command loads: its bundle, and what the bundle's description recorded (gone
    before the bundle's code is). */
struct LoadedPlugin
{
    PluginBundle bundle;
    aax::RecordingCollection collection;
};

/** Loads the bundle's library that files judged and hold, and describes it into the plug-in's
    collection: the preamble of every command that loads it. Returns an error text, empty on
    success. */
ShownText loadAndDescribe (const RunFiles& files, LoadedPlugin& plugin);

/** A value as JSON text with LF line ends, ending in a newline. */
juce::String jsonText (const juce::var& value);

/** A package version major × 65536 + minor × 256 + patch as "major.minor.patch". */
juce::String versionText (int packageVersion);

class HostedInstance;
class ParameterTable;

/** A host write resolved to its parameter, normalised value and the frame it happens at. */
struct ResolvedWrite
{
    juce::String id;
    double value = 0.0;
    juce::int64 frame = 0;
    double seconds = 0.0; ///< the time as given
};

/** Reads a state file saved by --state-out, named typed, through held (the descriptor the run's
    files hold for it; -1 where none is held). Returns an error text, empty on success. */
ShownText readStateFile (const juce::String& typed, int held, juce::var& state);

/** Resolves writes by name, checks their values and finds their frames, in time order. */
ShownText resolveWrites (const HostedInstance& instance, const ParameterTable& table,
                         const juce::Array<ParameterWrite>& writes, double rate,
                         std::vector<ResolvedWrite>& resolved, std::vector<ShownText>& warnings);

/** A preset's name as listings and messages show it: whole where it has at most 255 characters,
    as the plug-in's program names were always shown; a longer one as the editor cuts a name, its
    start and its end around "…", so that names alike at their start stay apart. */
ShownText shownPresetName (const juce::String& name);

/** The presets a user may select: the factory ones and the user slots that hold a preset, by
    program number. Found by selecting each program in turn, so the instance's program and values
    change. */
std::vector<std::pair<int, juce::String>> selectablePresets (HostedInstance& instance);

/** The program a preset key names: a name, any case and spaces optional, or a program number.
    Returns an error text naming the presets, empty on success. */
ShownText findProgram (HostedInstance& instance, const juce::String& preset, int& number);

/** Selects a program by name or number (as findProgram). Returns an error text, empty on success. */
ShownText selectProgram (HostedInstance& instance, const juce::String& preset);

/** As a host opening a session: creates the instance, restores the saved state (when it is an
    object) and selects options.preset (when given). Returns an error text, empty on success; a
    state the plug-in refused is a warning. */
ShownText openSession (HostedInstance& instance, const juce::var& savedState, const HostOptions& options,
                       std::vector<ShownText>& warnings);
