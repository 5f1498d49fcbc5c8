#pragma once
// What the commands share: files named on the command line and the loaded bundle.
#include "HostOptions.h"
#include "PluginBundle.h"

/** A path from the command line, relative to the working folder. */
juce::File fileArgument (const juce::String& path);

/** The bundle the options name, or the one built beside the host. */
juce::File bundleLocation (const HostOptions& options);

/** The widest component of an effect: parameters and programs exist once an instance of it is
    initialised. Null when the effect has none. */
const aax::RecordedComponent* widestComponent (const aax::RecordedEffect& effect);

/** Loads the bundle and describes it into collection; result is the description's result.
    Returns an error text, empty on success. */
juce::String loadAndDescribe (const HostOptions& options, PluginBundle& bundle, aax::RecordingCollection& collection,
                              AAX_Result& result);
