// kestrum-host: a small stand-in for an AAX host. It loads the plug-in bundle through its entry
// points, prints its description, and renders audio files through an instance.
#include "HostCommands.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseCommandLine (args);
    if (parsed.error.isNotEmpty())
    {
        std::cerr << "kestrum-host: " << parsed.error << "\n\n" << usageText();
        return 2;
    }

    const auto& options = parsed.options;
    switch (options.command)
    {
        case HostOptions::Command::help:
            std::cout << usageText();
            return 0;

        case HostOptions::Command::describe:
        {
            juce::var description;
            if (auto error = describePlugin (options, description); error.isNotEmpty())
            {
                std::cerr << "kestrum-host: " << error << "\n";
                return 1;
            }
            std::cout << juce::JSON::toString (description) << "\n";
            return 0;
        }

        case HostOptions::Command::render:
        {
            RenderReport report;
            if (auto error = renderAudio (options, report); error.isNotEmpty())
            {
                std::cerr << "kestrum-host: " << error << "\n";
                return 1;
            }
            std::cout << report.toPlainWords();
            return 0;
        }
    }
    return 1;
}
