#include "framework/files/StartedProgram.h"

#include "framework/files/HeldDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
/** args with its program found as startProgram finds it; empty where it is not. */
std::vector<std::string> withProgramFound (const std::vector<std::string>& args)
{
    if (args.empty() || args[0].empty())
        return {};
    // A bare name is found in PATH's absolute folders only: an empty or relative entry there
    // (":/usr/bin", ".") would run whatever the working folder holds under that name. A path is
    // taken only whole, from "/".
    std::vector<std::string> storage (args);
    if (storage[0].find ('/') == std::string::npos)
        storage[0] = programInPath (storage[0]);
    if (storage[0].empty() || storage[0][0] != '/')
        return {};
    return storage;
}

std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back (s.data());
    pointers.push_back (nullptr);
    return pointers;
}
} // namespace

int startProgram (const std::vector<std::string>& args, bool wait)
{
    auto storage = withProgramFound (args);
    if (storage.empty())
        return -1;

    // Everything the child needs is made before fork: between fork and exec only async-signal-safe
    // calls are allowed in a threaded process.
    auto argv = pointersTo (storage);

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

ProgramAnswer runProgramForAnswer (const std::vector<std::string>& args, const std::vector<std::string>& environment, size_t maxBytes,
                                   const std::function<bool()>& stop)
{
    ProgramAnswer answer;
    auto storage = withProgramFound (args);
    if (storage.empty())
        return answer;
    auto argv = pointersTo (storage);
    // This process's environment, an entry given in place of one of the same name.
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto name = text.substr (0, text.find ('=') + 1);
        bool replaced = false;
        for (const auto& given : environment)
            replaced = replaced || given.compare (0, name.size(), name) == 0;
        if (! replaced)
            entries.push_back (text);
    }
    entries.insert (entries.end(), environment.begin(), environment.end());
    auto envp = pointersTo (entries);

    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return answer;
    const auto child = ::fork();
    if (child < 0)
    {
        ::close (ends[0]);
        ::close (ends[1]);
        return answer;
    }
    if (child == 0)
    {
        // The pipe becomes its standard output (dup2 leaves the copy open across exec); every
        // other descriptor of ours closes on exec.
        if (::dup2 (ends[1], STDOUT_FILENO) < 0)
            ::_exit (127);
        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }
    ::close (ends[1]);

    using Clock = std::chrono::steady_clock;
    bool stopped = false, ended = false, pipeOpen = true;
    int status = 0;
    Clock::time_point stoppedAt;
    for (;;)
    {
        if (! ended && ::waitpid (child, &status, WNOHANG) == child)
            ended = true;
        if (pipeOpen)
        {
            // Once the program has ended, only what it left in the pipe is read, without waiting:
            // something it started may hold the pipe open.
            struct pollfd ready { ends[0], POLLIN, 0 };
            const int got = ::poll (&ready, 1, ended ? 0 : 50);
            if (got > 0)
            {
                char buffer[4096];
                const auto read = ::read (ends[0], buffer, sizeof (buffer));
                if (read > 0)
                    answer.output.append (buffer, std::min ((size_t) read, maxBytes - std::min (maxBytes, answer.output.size())));
                else if (read == 0 || errno != EINTR)
                    pipeOpen = false;
                continue;
            }
            if (got < 0 && errno != EINTR)
                pipeOpen = false;
        }
        else if (! ended)
        {
            ::poll (nullptr, 0, 50);
        }
        if (ended)
            break;
        if (! stopped && stop && stop())
        {
            stopped = true;
            stoppedAt = Clock::now();
            ::kill (child, SIGTERM);
        }
        else if (stopped && Clock::now() - stoppedAt > std::chrono::seconds (1))
        {
            ::kill (child, SIGKILL);
        }
    }
    ::close (ends[0]);
    answer.status = ! stopped && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return answer;
}
