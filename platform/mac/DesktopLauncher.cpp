#include "platform/mac/DesktopLauncher.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace desktop
{
namespace
{
Launcher& currentLauncher()
{
    static Launcher launcher;
    return launcher;
}

int waitForChild (pid_t child)
{
    int status = 0;
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

int runProgram (const juce::StringArray& args, bool wait)
{
    if (args.isEmpty() || args[0].isEmpty())
        return -1;

    // Everything the child needs is made before fork: between fork and exec only async-signal-safe
    // calls are allowed in a threaded process.
    std::vector<std::string> storage;
    for (const auto& a : args)
        storage.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    const auto child = ::fork();
    if (child < 0)
        return -1;

    if (child == 0)
    {
        if (wait)
        {
            ::execvp (argv[0], argv.data());
            ::_exit (127);
        }
        // Detached: the grandchild runs the program and is adopted by init, so nothing here has to
        // reap it later. The middle child reports whether exec succeeded through a pipe closed on exec.
        int pipeEnds[2];
        if (::pipe (pipeEnds) != 0)
            ::_exit (1);
        const auto grandchild = ::fork();
        if (grandchild < 0)
            ::_exit (1);
        if (grandchild == 0)
        {
            ::close (pipeEnds[0]);
            ::fcntl (pipeEnds[1], F_SETFD, FD_CLOEXEC);
            ::setsid();
            ::execvp (argv[0], argv.data());
            const char failed = 1;
            [[maybe_unused]] auto ignored = ::write (pipeEnds[1], &failed, 1);
            ::_exit (127);
        }
        ::close (pipeEnds[1]);
        char byte = 0;
        ssize_t got;
        do
            got = ::read (pipeEnds[0], &byte, 1);
        while (got < 0 && errno == EINTR);
        ::_exit (got == 1 ? 1 : 0);
    }

    const auto status = waitForChild (child);
    return wait ? status : (status == 0 ? 0 : -1);
}

bool openWithSystem (const juce::String& target)
{
    if (target.isEmpty())
        return false;
    return runProgram ({ "xdg-open", target }, false) == 0;
}

bool open (const juce::String& target)
{
    if (auto& launcher = currentLauncher())
        return launcher (target);
    return openWithSystem (target);
}

bool revealInFileManager (const juce::File& fileOrFolder)
{
    const auto folder = fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory();
    return open (folder.getFullPathName());
}

ScopedLauncher::ScopedLauncher (Launcher replacement) : previous (std::move (currentLauncher()))
{
    currentLauncher() = std::move (replacement);
}

ScopedLauncher::~ScopedLauncher() { currentLauncher() = std::move (previous); }
} // namespace desktop
