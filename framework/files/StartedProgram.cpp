#include "framework/files/StartedProgram.h"

#include "framework/files/HeldDescriptor.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int waitForChild (pid_t child)
{
    int status = 0;
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

int startProgram (const std::vector<std::string>& args, bool wait)
{
    if (args.empty() || args[0].empty())
        return -1;

    // A bare name is found in PATH's absolute folders only: an empty or relative entry there
    // (":/usr/bin", ".") would run whatever the working folder holds under that name. A path is
    // taken only whole, from "/".
    std::vector<std::string> storage (args);
    if (storage[0].find ('/') == std::string::npos)
        storage[0] = programInPath (storage[0]);
    if (storage[0].empty() || storage[0][0] != '/')
        return -1;

    // Everything the child needs is made before fork: between fork and exec only async-signal-safe
    // calls are allowed in a threaded process.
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
            ::execv (argv[0], argv.data());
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
            ::execv (argv[0], argv.data());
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

std::string programInPath (const std::string& program)
{
    const auto* variable = std::getenv ("PATH");
    const std::string path = variable != nullptr ? variable : "/usr/bin:/bin";
    for (size_t start = 0; start <= path.size();)
    {
        auto end = path.find (':', start);
        if (end == std::string::npos)
            end = path.size();
        const auto folder = path.substr (start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue;
        const auto candidate = folder + (folder.back() == '/' ? "" : "/") + program;
        struct stat info {};
        if (lookOnPath (candidate, info) && S_ISREG (info.st_mode) && ::access (candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}
