#pragma once
#include "framework/text/ShownText.h"

#include <juce_core/juce_core.h>

#include <vector>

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
    juce::String bundlePath; ///< empty: the bundle beside the host, or else where the build puts it

    // render
    juce::String input; ///< empty with testSignal
    /** The command as given with --test-signal in place of the input: what a message proposes
        where the input is not there. */
    juce::StringArray withTestSignal;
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
    std::vector<ShownText> warnings;
};

struct ParsedCommandLine
{
    HostOptions options;
    ShownText error; ///< empty when the command line is valid
};

/** Reads the arguments after the program name. */
ParsedCommandLine parseCommandLine (const juce::StringArray& args);

/** The usage text printed by help and after a command-line error: of one command, or with
    Command::help of every command. */
juce::String usageText (HostOptions::Command command = HostOptions::Command::help);

/** The line after a command-line error: where the usage of the command (or of all) is found. */
ShownText usageHint (HostOptions::Command command);

/** The command that runs kestrum-host as the user typed it, for messages that name a command to
    run: scripts/run gives its own in KESTRUM_HOST_COMMAND; else kestrum-host. */
ShownText hostCommand();

/** The version of the product kestrum-host is built with. */
juce::String versionText();

/** Whether a word begins with a dash or with a character that word processors and chat programs
    put in its place (en and em dashes, the minus sign and their like): such a word is an option,
    never a file. */
bool beginsWithDash (const juce::String& word);

/** Whether a word asks for help where the command stands: help, --help or -h. */
bool isHelpWord (const juce::String& word);

/** Whether a word is the name of a command as the command line takes it where the command stands
    (render, help, --help, -h, --version, ...). */
bool isCommandWord (const juce::String& word);

/** A word of the command line as a String that holds its bytes unchanged, UTF-8 or not: to the
    file system a name is bytes (caf\xe9.wav), and a name's hint keeps them. */
juce::String commandLineWord (const char* word);

/** A word as a shell reads it back unchanged: as it stands when it holds only characters no
    shell treats specially; else in single quotes, each single quote in it written '\'', as a POSIX
    shell reads it; else, where shownPath escapes any of its bytes, as bash reads it in $'...'
    with those escapes (and \' for a single quote), so that no hint shows a name raw. */
ShownText shellQuoted (const juce::String& word);

/** A command a user can paste into a shell: hostCommand() and the words, each shell-quoted. */
ShownText commandText (const juce::StringArray& words);

/** An output name beside input that names no file and none of taken: input's name with
    "-kestrum.wav" in place of its extension, numbered from 2 when that is taken
    (song.wav: song-kestrum.wav, song-kestrum-2.wav). Empty input: the test signal's. */
juce::String freshOutputName (const juce::String& input, const juce::StringArray& taken);

/** For a path that names no file: the path with the name in its folder nearest to its own, where
    one is close (the same but for case, or a letter or two apart); else empty. */
juce::String nearestExistingName (const juce::String& path);
