// kestrum-host: a small stand-in for an AAX host. It loads the plug-in bundle through its entry
// points, prints its description and parameters, and renders audio files through an instance.
#include "CommandSupport.h"
#include "HostCommands.h"
#include "OutputFile.h"
#include "RunFiles.h"
#include "SettingsLockWait.h"
#include "StandardStreams.h"

#include "framework/files/StreamDescriptors.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace
{
int fail (const ShownText& error, std::ostream& to = std::cerr)
{
    to << "kestrum-host: " << error << "\n";
    return 1;
}

void warn (const std::vector<ShownText>& warnings, std::ostream& to = std::cerr)
{
    for (auto& warning : warnings)
        to << "kestrum-host: warning: " << warning << "\n";
}

/** What a command that tells makes: its text, and the warnings said before it. */
using Telling = ShownText (*) (const RunFiles&, juce::String&, std::vector<ShownText>&);

/** describe, params and presets: the warnings first, then the text once all of it is made. */
int tell (const HostOptions& options, const RunFiles& files, Telling make)
{
    juce::String text;
    auto warnings = options.warnings;
    const auto error = make (files, text, warnings);
    warn (warnings);
    if (error.isNotEmpty())
        return fail (error);
    if (auto lockError = settingsLockWait::error(); lockError.isNotEmpty())
        return fail (lockError);
    std::cout << text;
    return 0;
}

ShownText describeAsJson (const RunFiles& files, juce::String& text, std::vector<ShownText>& warnings)
{
    juce::var description;
    const auto error = describePlugin (files, description, warnings);
    text = jsonText (description);
    return error;
}

int render (const HostOptions& options, RunFiles& files)
{
    // A report or state written into a standard stream is whole JSON and nothing else: what is
    // said goes to the other one. Where both take one, a terminal shows everything; else only an
    // error is said, and the report holds the rest.
    const bool intoOut = files.writesInto (STDOUT_FILENO), intoErr = files.writesInto (STDERR_FILENO);
    const bool sayNothing = intoOut && intoErr && ! isTerminal (STDERR_FILENO);
    std::ostream nowhere (nullptr);
    auto& said = sayNothing ? nowhere : intoErr && ! intoOut ? std::cout : std::cerr;
    auto& summary = sayNothing ? nowhere : intoOut || intoErr ? said : std::cout;

    settingsLockWait::sayOn (said);
    RenderReport report;
    // Progress is for a person watching a terminal, never for a log or a pipe.
    const auto error = renderAudio (options, files, report, isTerminal (STDERR_FILENO) && ! intoErr ? &std::cerr : nullptr);
    settingsLockWait::sayOn (std::cerr); // said may be a stream of this function's
    for (auto& note : report.notes)
        said << "kestrum-host: note: " << note << "\n";
    warn (report.warnings, said);
    if (error.isNotEmpty())
        return fail (error, sayNothing ? std::cerr : said);
    summary << report.toPlainWords();
    return 0;
}

int editor (const HostOptions& options, RunFiles& files)
{
    auto warn = [] (const ShownText& warning) { std::cerr << "kestrum-host: warning: " << warning << std::endl; };
    if (auto error = showEditor (options, files, warn); error.isNotEmpty())
        return fail (error);
    return 0;
}

int runCommand (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (commandLineWord (argv[i]));

    auto parsed = parseCommandLine (args);
    // Every file any command reads or writes, as the system opens its name, is judged and held
    // before the command reads or writes anything, and before the first word is said: what the
    // program prints goes into none of them. A command that reads no file still guards what
    // every command reads.
    RunFiles files (args);
    if (parsed.error.isNotEmpty())
    {
        files.openGuards (parsed.options);
        files.errorStream() << "kestrum-host: " << parsed.error << "\n" << usageHint (parsed.options.command);
        return 2;
    }
    if (const auto command = parsed.options.command; command == HostOptions::Command::help || command == HostOptions::Command::version)
    {
        if (auto error = files.openGuards (parsed.options); error.isNotEmpty())
            return fail (error, files.errorStream());
    }
    else
    {
        if (auto error = files.open (parsed.options); error.isNotEmpty())
        {
            warn (parsed.options.warnings, files.errorStream());
            return fail (error, files.errorStream());
        }
        stopForTestAfterChecks();
    }

    switch (parsed.options.command)
    {
        case HostOptions::Command::help:
            std::cout << usageText (parsed.options.helpFor);
            return 0;
        case HostOptions::Command::version:
            std::cout << versionText();
            return 0;
        case HostOptions::Command::describe: return tell (parsed.options, files, describeAsJson);
        case HostOptions::Command::params: return tell (parsed.options, files, listParameters);
        case HostOptions::Command::presets: return tell (parsed.options, files, listPresets);
        case HostOptions::Command::render: return render (parsed.options, files);
        case HostOptions::Command::editor: return editor (parsed.options, files);
    }
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Before anything is opened: a closed standard stream's number would go to the next file.
    StandardStreams streams;
    if (const auto closed = streams.closedStream(); closed.isNotEmpty())
        return streams.finish (fail (closed, streams.outputClosed() ? std::cerr : std::cout));
    OutputFile::removeTemporariesOnSignals();
    // JUCE asks gsettings for the desktop's scale and theme as the editor opens; its dconf
    // writes a cache file under HOME through whatever links stand there, which as root may be
    // another user's. Settings come from nowhere then: --scale gives the editor's.
    ::setenv ("GSETTINGS_BACKEND", "memory", 1);
    return streams.finish (runCommand (argc, argv));
}
