#include "HostOptions.h"

#include <algorithm>
#include <map>

namespace
{
bool parseWholeInt (const juce::String& text, int& value)
{
    auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 9)
        return false;
    value = t.getIntValue();
    return true;
}

bool parseSeconds (const juce::String& text, double& value)
{
    auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.')
        || t == ".")
        return false;
    value = t.getDoubleValue();
    return true;
}

/** "NAME=TEXT": the name must not be empty, the text may be. */
bool splitWrite (const juce::String& arg, ParameterWrite& write)
{
    auto eq = arg.indexOfChar ('=');
    if (eq <= 0)
        return false;
    write.parameter = arg.substring (0, eq).trim();
    write.text = arg.substring (eq + 1);
    return write.parameter.isNotEmpty();
}

juce::String shown (const juce::String& text) { return "'" + shortText (text) + "'"; }

/** The commands, and the options each takes besides --bundle. */
struct CommandInfo
{
    const char* name;
    HostOptions::Command command;
    bool takesRenderOptions;
};

constexpr CommandInfo commands[] = {
    { "describe", HostOptions::Command::describe, false },
    { "params", HostOptions::Command::params, false },
    { "presets", HostOptions::Command::presets, false },
    { "render", HostOptions::Command::render, true },
    { "editor", HostOptions::Command::editor, false },
};

/** The options of editor besides --bundle. */
const juce::StringArray editorOptions { "--preset", "--state-in", "--set", "--input", "--test-signal", "--scale",
                                        "--size", "--screenshot", "--after" };

const juce::StringArray flags { "--bypass", "--offline", "--compensate", "--test-signal" };
const juce::StringArray valued { "--bundle", "--sidechain", "--set", "--automate", "--preset", "--block", "--state-in",
                                 "--state-out", "--report", "--input", "--scale", "--size", "--screenshot", "--after" };

bool isRenderOption (const juce::String& option)
{
    return ! editorOptions.contains (option) || option == "--preset" || option == "--state-in" || option == "--set"
        || option == "--test-signal";
}

/** The options a command takes. */
juce::StringArray optionsOf (const CommandInfo& command)
{
    juce::StringArray options { "--help", "--bundle" };
    for (const auto& list : { flags, valued })
        for (auto& option : list)
            if ((command.takesRenderOptions && isRenderOption (option))
                || (command.command == HostOptions::Command::editor && editorOptions.contains (option)))
                options.addIfNotAlreadyThere (option);
    return options;
}

int editDistance (const juce::String& a, const juce::String& b)
{
    std::vector<int> row ((size_t) b.length() + 1);
    for (int j = 0; j <= b.length(); ++j)
        row[(size_t) j] = j;
    for (int i = 1; i <= a.length(); ++i)
    {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.length(); ++j)
        {
            const int above = row[(size_t) j];
            row[(size_t) j] = std::min ({ above + 1, row[(size_t) j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[(size_t) b.length()];
}

/** A word that begins with a dash but is no option of the command: named with the option it is
    close to, if any; else with how a file of such a name is given. */
juce::String unknownOption (const juce::String& word, const CommandInfo& command)
{
    const auto typed = word.trimCharactersAtStart ("-").toLowerCase();
    juce::String nearest;
    int best = 0;
    if (typed.length() <= 64)
        for (auto& option : optionsOf (command))
        {
            const auto name = option.substring (2);
            const int distance = editDistance (typed, name);
            if (distance <= (name.length() >= 6 ? 2 : 1) && distance < typed.length() && (nearest.isEmpty() || distance < best))
            {
                nearest = option;
                best = distance;
            }
        }
    if (nearest.isNotEmpty())
        return "unknown option " + shown (word) + "; did you mean '" + nearest + "'?";
    return "unknown option " + shown (word) + " (a file whose name begins with '-' is given as " + shown ("./" + word) + ")";
}
} // namespace

juce::String shortText (const juce::String& text)
{
    constexpr int longest = 60;
    return text.length() <= longest ? text : text.substring (0, longest - 3) + "...";
}

namespace
{
const char* const commandLines =
    "usage:\n"
    "  kestrum-host render IN.wav OUT.wav [options]       render a WAV file through the plug-in\n"
    "  kestrum-host render --test-signal OUT.wav [options]  render the built-in test signal\n"
    "  kestrum-host editor [options]                      the plug-in's editor in a window\n"
    "  kestrum-host params                                its parameters: ids, names, units, ranges or\n"
    "                                                     choices, defaults and the editor's labels\n"
    "  kestrum-host presets                               its factory and saved user presets, numbered\n"
    "  kestrum-host describe                              its description as JSON\n"
    "  kestrum-host --version                             the version of VLM Kestrum\n"
    "  kestrum-host COMMAND --help                        the options of one command\n"
    "Every command takes --bundle PATH: the plug-in bundle (default: the one built beside kestrum-host).\n";

const char* const renderUsage =
    "usage: kestrum-host render IN.wav OUT.wav [options]\n"
    "       kestrum-host render --test-signal OUT.wav [options]\n"
    "Renders a mono or stereo WAV file block by block through the plug-in into a 32-bit float WAV file;\n"
    "with --test-signal, the built-in 10 s test signal at 48 kHz (pink noise with sibilant bursts).\n"
    "An output that exists is replaced only when the render succeeds.\n"
    "options of render:\n"
    "  --test-signal              render the built-in test signal instead of an input file\n"
    "  --sidechain KEY.wav        key input for the sidechain (sets Sidechain Source to Ext unless\n"
    "                             --set or --automate names it)\n"
    "  --set NAME=VALUE           set a parameter before the first block: by name, any case and\n"
    "                             spaces optional (\"Precision=Eco\", \"stereo mode=Sum/Diff\"),\n"
    "                             by state id (\"freq=6500\") or by host id (\"0=6500\"); values as the\n"
    "                             editor's text boxes take them (\"5k\", \"5 kHz\", \"-6 dB\")\n"
    "  --automate NAME=VALUE@SEC  set a parameter at a time in seconds (\"Range=-6@1.5\")\n"
    "  --preset NAME|NUMBER       select a preset: by name, any case and spaces optional, or by the\n"
    "                             number kestrum-host presets shows\n"
    "  --block N | random:N       block size, or random sizes from 1 to N (default 512)\n"
    "  --bypass                   host bypass\n"
    "  --offline                  render as an offline bounce\n"
    "  --compensate               drop the reported latency and render the tail\n"
    "  --state-in FILE            restore a saved plug-in state before rendering\n"
    "  --state-out FILE           save the plug-in state after rendering\n"
    "  --report FILE              write the render report as JSON\n"
    "  --bundle PATH              the plug-in bundle\n";

const char* const editorUsage =
    "usage: kestrum-host editor [options]\n"
    "Opens the plug-in's editor in a window. Nothing is heard: no audio device is opened.\n"
    "options of editor:\n"
    "  --input IN.wav             play the file in a loop through the plug-in in real time\n"
    "  --test-signal              play the built-in test signal in a loop\n"
    "  --preset NAME|NUMBER, --state-in FILE, --set NAME=VALUE, --bundle PATH   as for render\n"
    "  --scale 1|1.25|1.5         interface scale\n"
    "  --size WxH                 window size in pixels (kept within the editor's limits)\n"
    "  --screenshot OUT.png       save a picture of the window, then exit\n"
    "  --after SECONDS            when to take the picture (default 1)\n";
} // namespace

juce::String usageText (HostOptions::Command command)
{
    using C = HostOptions::Command;
    switch (command)
    {
        case C::render: return renderUsage;
        case C::editor: return editorUsage;
        case C::describe: return "usage: kestrum-host describe [--bundle PATH]\nPrints the plug-in's description as JSON.\n";
        case C::params:
            return "usage: kestrum-host params [--bundle PATH]\nPrints the parameters: ids, names, state ids, units, "
                   "ranges or choices, defaults and the editor's labels.\n";
        case C::presets:
            return "usage: kestrum-host presets [--bundle PATH]\nPrints the factory presets and the user presets saved in "
                   "the settings folder, with the numbers --preset takes.\n";
        case C::help:
        case C::version:
            break;
    }
    return juce::String (commandLines) + "\n" + renderUsage + "\n" + editorUsage;
}

juce::String usageHint (HostOptions::Command command)
{
    for (auto& c : commands)
        if (c.command == command)
            return "Try '" + hostCommand() + " " + juce::String (c.name) + " --help' for its usage.\n";
    return "Try '" + hostCommand() + " --help' for the commands and their usage.\n";
}

juce::String hostCommand()
{
    const auto given = juce::SystemStats::getEnvironmentVariable ("KESTRUM_HOST_COMMAND", {}).trim();
    return given.isNotEmpty() ? given : juce::String ("kestrum-host");
}

juce::String versionText() { return "VLM Kestrum " KESTRUM_VERSION " (kestrum-host)\n"; }

ParsedCommandLine parseCommandLine (const juce::StringArray& args)
{
    ParsedCommandLine result;
    auto& o = result.options;

    auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    auto isHelp = [] (const juce::String& arg) { return arg == "help" || arg == "--help" || arg == "-h"; };
    if (args.isEmpty() || isHelp (args[0]))
        return result;
    if (args[0] == "--version" || args[0] == "version")
    {
        o.command = HostOptions::Command::version;
        return result;
    }

    const CommandInfo* command = nullptr;
    for (auto& c : commands)
        if (args[0] == c.name)
            command = &c;
    if (command == nullptr)
    {
        juce::StringArray names;
        for (auto& c : commands)
            names.add (c.name);
        return fail ("unknown command " + shown (args[0]) + "; the commands are " + names.joinIntoString (", "));
    }

    o.command = command->command;
    // "render --help" anywhere on the line: the command's usage, whatever else is there.
    for (int i = 1; i < args.size(); ++i)
        if (args[i] == "--help" || args[i] == "-h")
        {
            o.helpFor = o.command;
            o.command = HostOptions::Command::help;
            return result;
        }

    const bool render = command->takesRenderOptions;
    juce::StringArray positional;
    // "--set Frequency=5 kHz" or "--preset Smooth DeEsser" unquoted leaves a word behind as a file
    // name: the errors about too many files then say how to quote it.
    juce::String quoteHint;
    // The value each option took, but those that may be given many times.
    std::map<juce::String, juce::String> given;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // A file whose name begins with a dash is given as ./-name: every such word is an option.
        if (! arg.startsWith ("-"))
        {
            static const juce::StringArray spaced { "--set", "--automate", "--preset" };
            if (quoteHint.isEmpty() && i >= 3 && spaced.contains (args[i - 2]) && ! valued.contains (args[i - 3]))
                quoteHint = "; a value with a space needs quotes: " + args[i - 2] + " \"" + shortText (args[i - 1] + " " + arg) + "\"";
            positional.add (arg);
            continue;
        }

        if (! flags.contains (arg) && ! valued.contains (arg))
            return fail (unknownOption (arg, *command));
        const bool editor = o.command == HostOptions::Command::editor;
        const bool editorOption = editorOptions.contains (arg);
        const bool renderOption = isRenderOption (arg);
        if (arg != "--bundle" && ! (render && renderOption) && ! (editor && editorOption))
            return fail ("option " + shown (arg) + " belongs to " + (editorOption && ! renderOption ? "editor" : "render"));

        if (arg == "--test-signal")
        {
            o.testSignal = true;
            o.playInput = editor;
            continue;
        }

        if (flags.contains (arg))
        {
            (arg == "--bypass" ? o.bypass : arg == "--offline" ? o.offline : o.compensate) = true;
            continue;
        }

        if (i + 1 >= args.size())
            return fail ("option " + shown (arg) + " needs a value");
        const auto value = args[++i];
        if (arg != "--set" && arg != "--automate")
            if (auto [earlier, first] = given.try_emplace (arg, value); ! first)
            {
                o.warnings.add (arg + " is given two values (" + shown (earlier->second) + ", then " + shown (value)
                                + "): the last one, " + shown (value) + ", is used");
                earlier->second = value;
            }
        // "--set Stereo Mode=Sum/Diff" unquoted: the name's first word alone is the value.
        const auto nameHint = [&]
        {
            if (value.containsChar ('=') || i + 1 >= args.size() || args[i + 1].startsWith ("-") || ! args[i + 1].containsChar ('='))
                return juce::String();
            return "; a name with a space needs quotes: " + arg + " \"" + shortText (value + " " + args[i + 1]) + "\"";
        };

        if (arg == "--bundle")
            o.bundlePath = value;
        else if (arg == "--sidechain")
            o.sidechain = value;
        else if (arg == "--preset")
            o.preset = value;
        else if (arg == "--state-in")
            o.stateIn = value;
        else if (arg == "--state-out")
            o.stateOut = value;
        else if (arg == "--report")
            o.report = value;
        else if (arg == "--input")
        {
            o.input = value;
            o.playInput = true;
        }
        else if (arg == "--screenshot")
            o.screenshot = value;
        else if (arg == "--scale")
        {
            const auto t = value.trim();
            if (t != "1" && t != "1.0" && t != "1.00" && t != "1.25" && t != "1.5" && t != "1.50")
                return fail ("--scale wants 1, 1.25 or 1.5, got " + shown (value));
            o.scale = t.getFloatValue();
        }
        else if (arg == "--size")
        {
            const auto t = value.trim().toLowerCase();
            if (! parseWholeInt (t.upToFirstOccurrenceOf ("x", false, false), o.width)
                || ! parseWholeInt (t.fromFirstOccurrenceOf ("x", false, false), o.height) || o.width < 1
                || o.height < 1 || o.width > 8192 || o.height > 8192)
                return fail ("--size wants WIDTHxHEIGHT from 1x1 to 8192x8192, got " + shown (value));
        }
        else if (arg == "--after")
        {
            if (! parseSeconds (value, o.afterSeconds) || o.afterSeconds > 3600.0)
                return fail ("--after wants seconds from 0 to 3600, got " + shown (value));
        }
        else if (arg == "--set")
        {
            ParameterWrite w;
            if (! splitWrite (value, w))
                return fail ("--set wants NAME=VALUE, got " + shown (value) + nameHint());
            o.sets.add (w);
        }
        else if (arg == "--automate")
        {
            ParameterWrite w;
            auto at = value.lastIndexOfChar ('@');
            if (at < 0 || ! splitWrite (value.substring (0, at), w) || ! parseSeconds (value.substring (at + 1), w.seconds))
                return fail ("--automate wants NAME=VALUE@SECONDS, got " + shown (value) + nameHint());
            o.automation.add (w);
        }
        else if (arg == "--block")
        {
            auto text = value;
            o.randomBlocks = text.startsWith ("random:");
            if (o.randomBlocks)
                text = text.fromFirstOccurrenceOf ("random:", false, false);
            if (! parseWholeInt (text, o.blockSize) || o.blockSize < 1 || o.blockSize > 65536)
                return fail ("--block wants a size from 1 to 65536 or random:N, got " + shown (value));
        }
    }

    if (o.command == HostOptions::Command::editor)
    {
        if (! positional.isEmpty())
            return fail ("editor takes no file but with --input, got " + shown (positional[0]) + quoteHint);
        if (o.input.isNotEmpty() && args.contains ("--test-signal"))
            return fail ("editor plays either --input or --test-signal, not both");
        if (args.contains ("--after") && o.screenshot.isEmpty())
            return fail ("--after belongs to --screenshot");
        return result;
    }

    if (! render)
    {
        if (! positional.isEmpty())
            return fail (juce::String (command->name) + " takes no file, got " + shown (positional[0]));
        return result;
    }

    // One file name is never taken for the output alone: it is as likely the user's recording. A
    // hint never proposes writing over a file that exists.
    if (o.testSignal)
    {
        if (positional.size() != 1)
            return fail (positional.isEmpty() ? juce::String ("render --test-signal needs an output file")
                                              : "render --test-signal takes only an output file, got " + shown (positional[0])
                                                    + " and " + shown (positional[1]) + quoteHint);
        o.output = positional[0];
        return result;
    }
    if (positional.size() == 1)
    {
        const auto& only = positional[0];
        if (juce::File::getCurrentWorkingDirectory().getChildFile (only).exists())
            return fail ("render needs an input and an output file, got only " + shown (only)
                         + ", which exists; nothing was written. Name an output file: " + hostCommand() + " render "
                         + (only.containsAnyOf (" \t'\"") ? "\"" + shortText (only) + "\"" : shortText (only)) + " OUT.wav");
        return fail ("render needs an input and an output file, got only " + shown (only)
                     + "; nothing was written. To render the built-in test signal into it, add --test-signal");
    }
    if (positional.size() != 2)
        return fail (positional.isEmpty() ? juce::String ("render needs an input and an output file")
                                          : "render takes an input and an output file, got " + shown (positional[2]) + " as well"
                                                + quoteHint);
    o.input = positional[0];
    o.output = positional[1];

    return result;
}
