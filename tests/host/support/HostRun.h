#pragma once
// A program the host tests start and follow to its end.
#include <juce_core/juce_core.h>

struct HostRun
{
    int exitCode = -1;
    juce::String output; ///< stdout and stderr together
};

/** Runs args[0] with the rest as its words until it ends: its exit code and all it wrote. */
HostRun runProgram (const juce::StringArray& args);

/** runProgram for kestrum-host with args. */
HostRun runHost (juce::StringArray args);
