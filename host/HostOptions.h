#pragma once
#include <juce_core/juce_core.h>

/** A host write of a parameter by name or id and value text, optionally at a time in the render. */
struct ParameterWrite
{
    juce::String parameter; ///< a name, a state id or a host id, as the user typed it
    juce::String text;
    double seconds = 0.0;
};

/** The kestrum-host command line. */
struct HostOptions
{
    enum class Command
    {
        help,
        version,
        describe,
        params,
        presets,
        render,
        editor
    };

    Command command = Command::help;
    /** With help: the command whose usage is asked for (render --help); help for all of them. */
    Command helpFor = Command::help;
    juce::String bundlePath; ///< empty: the bundle built beside the host

    // render
    juce::String input; ///< empty with testSignal
    juce::String output;
    bool testSignal = false; ///< --test-signal: render (or play) the built-in test signal
    juce::String sidechain;
    juce::Array<ParameterWrite> sets;
    juce::Array<ParameterWrite> automation; ///< in the order given
    juce::String preset;                    ///< a program name or index; empty: none
    int blockSize = 512;
    bool randomBlocks = false;              ///< blocks of 1 to blockSize frames
    bool bypass = false;
    bool offline = false;
    bool compensate = false;
    juce::String stateIn;
    juce::String stateOut;
    juce::String report;

    // editor
    bool playInput = false;     ///< --input or --test-signal: play it in a loop
    float scale = 0.0f;         ///< 0: the editor's own
    int width = 0, height = 0;  ///< 0: the editor's own
    juce::String screenshot;
    double afterSeconds = 1.0;

    /** What the user should know of how the command line was read (an option given twice). */
    juce::StringArray warnings;
};

struct ParsedCommandLine
{
    HostOptions options;
    juce::String error; ///< empty when the command line is valid
};

/** Reads the arguments after the program name. */
ParsedCommandLine parseCommandLine (const juce::StringArray& args);

/** A user's text as an error shows it: whole when short, else its start. */
juce::String shortText (const juce::String& text);

/** The usage text printed by help and after a command-line error: of one command, or with
    Command::help of every command. */
juce::String usageText (HostOptions::Command command = HostOptions::Command::help);

/** The line after a command-line error: where the usage of the command (or of all) is found. */
juce::String usageHint (HostOptions::Command command);

/** The command that runs kestrum-host as the user typed it, for messages that name a command to
    run: scripts/run gives its own in KESTRUM_HOST_COMMAND; else kestrum-host. */
juce::String hostCommand();

/** The version of the product kestrum-host is built with. */
juce::String versionText();
