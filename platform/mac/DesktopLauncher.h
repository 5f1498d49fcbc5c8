#pragma once
// Hands links, mail addresses and folders to the user's desktop: the browser, the mail program,
// the file manager. On Linux that is `xdg-open` with the target as its one argument, started
// without a shell, so no character of a link or path can change what runs, and as every program
// is started (StartedProgram.h: what it finds in PATH itself, and what it inherits, are judged).
#include <juce_core/juce_core.h>

#include <functional>

namespace desktop
{
/** Opens target with the desktop's handler; returns whether the handler could be started. */
using Launcher = std::function<bool (const juce::String& target)>;

/** The system's launcher: runs `xdg-open target` (found through PATH) in a process of its own,
    detached, and does not wait for it. False when no process could be started. */
bool openWithSystem (const juce::String& target);

/** Opens target with the current launcher: openWithSystem unless a ScopedLauncher replaces it.
    Message thread. */
bool open (const juce::String& target);

/** Shows a folder in the file manager (a file: the folder it lies in). */
bool revealInFileManager (const juce::File& fileOrFolder);

/** Replaces the launcher for its lifetime (tests record what would be opened). */
class ScopedLauncher
{
public:
    explicit ScopedLauncher (Launcher replacement);
    ~ScopedLauncher();

private:
    Launcher previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedLauncher)
};

/** Starts program with args (argv[0] is program), looked up through PATH, without a shell, as
    startProgram starts every program (framework/files/StartedProgram.h): detached, 0 once it
    runs (no zombie is left behind), -1 where it may not run or could not be started. */
int runProgram (const juce::StringArray& args);
} // namespace desktop
