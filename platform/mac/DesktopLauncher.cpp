/*
 * Routes every open request through one process-wide launcher slot. open calls the installed
 * Launcher if there is one, and otherwise calls openWithSystem, which runs xdg-open through
 * runProgram; runProgram only converts the arguments for startProgram. revealInFileManager turns a
 * file into its folder before opening it. ScopedLauncher swaps the slot's function and restores
 * the previous one when destroyed, so nested scopes must end in the reverse order of their
 * creation.
 */
#include "platform/mac/DesktopLauncher.h"

#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/files/StartedProgram.h"

#include <string>
#include <vector>

namespace desktop
{
namespace
{
// A function-local static, built on first use and shared by open and every ScopedLauncher; it
// starts empty, which means the system launcher.
Launcher& currentLauncher()
{
    static Launcher launcher;
    return launcher;
}
} // namespace

int runProgram (const juce::StringArray& args)
{
    std::vector<std::string> arguments;
    for (const auto& a : args)
        arguments.push_back (a.toStdString());
    return startProgram (arguments);
}

bool openWithSystem (const juce::String& target)
{
    // An empty target starts nothing and counts as a failure.
    if (target.isEmpty())
        return false;
    // True only when startProgram returned 0, that is, when the process started; xdg-open's own
    // exit status is never seen here.
    return runProgram ({ "xdg-open", target }) == 0;
}

bool open (const juce::String& target)
{
    // An empty std::function converts to false, so the system path is taken unless a replacement
    // is installed.
    if (auto& launcher = currentLauncher())
        return launcher (target);
    return openWithSystem (target);
}

bool revealInFileManager (const juce::File& fileOrFolder)
{
    struct stat info {};
    // When the status cannot be read, for example because the path is missing, the entry is
    // treated as a file and its parent folder is opened.
    const bool isFolder = lookOnPath (pathBytes (fileOrFolder), info) && S_ISDIR (info.st_mode);
    const auto folder = isFolder ? fileOrFolder : fileOrFolder.getParentDirectory();
    return open (folder.getFullPathName());
}

// Moving out leaves the slot valid but unspecified; the constructor body assigns over it at once.
ScopedLauncher::ScopedLauncher (Launcher replacement) : previous (std::move (currentLauncher()))
{
    currentLauncher() = std::move (replacement);
}

ScopedLauncher::~ScopedLauncher() { currentLauncher() = std::move (previous); }
} // namespace desktop
