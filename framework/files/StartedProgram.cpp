#include "framework/files/StartedProgram.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/EntryWriters.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/files/PathWalk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
// glibc 2.36's header declares these without C linkage.
extern "C"
{
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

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
/** In a child between fork and exec: every descriptor above the standard three is to close on
    exec, whatever opened it (a library's own, a host's), so that the program gets none of ours. */
void closeAboveStandardOnExec()
{
    if (::close_range (STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // A kernel without it: each one in turn, up to the most a process may have open.
    for (int fd = STDERR_FILENO + 1; fd < 65536; ++fd)
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);
}

/** Whether only root and the runner may change the entry open at fd (O_PATH will do), whose fstat
    is info: its owner is one of them, and nobody else may write it, but in a sticky folder of
    theirs (where others may remove or rename only what is their own). */
bool onlyOursMayChange (int fd, const struct stat& info)
{
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return false;
    return (S_ISDIR (info.st_mode) && (info.st_mode & S_ISVTX) != 0) || ! otherWriters (fd, info).any();
}

/** Whether the folder open at fd and every folder above it up to "/", reached by "..", which
    leaves no folder on the way out, only root and the runner may change. */
bool onlyOursMayChangeUpToRoot (int fd)
{
    Descriptor folder (duplicateDescriptor (fd));
    for (int depth = 0; folder.fd >= 0 && depth < 4096; ++depth)
    {
        struct stat info {}, aboveInfo {};
        if (! lookAt (folder.fd, info) || ! onlyOursMayChange (folder.fd, info))
            return false;
        Descriptor above (openFolder (folder.fd, ".."));
        if (above.fd < 0 || ! lookAt (above.fd, aboveInfo))
            return false;
        if (isSameEntry (aboveInfo, info))
            return true;
        ::close (folder.fd);
        folder.fd = std::exchange (above.fd, -1);
    }
    return false;
}

/** The program at path (a whole path from "/"), held, where it may run: a regular file the runner
    may execute, which only root and the runner may change, in a folder only they may change, as
    may every folder above it (whoever may change any of them may run code as the runner). A link
    is followed by the rule, and the folders judged are those of the file it leads to. It runs
    from this descriptor, never by its name again, so nothing put at the name after the look runs
    in its place. -1 where it may not. */
int heldProgram (const std::string& path)
{
    mode_t kind = 0;
    Descriptor program (openRegularFile (path, O_RDONLY, kind, LastName::linkFollowed));
    struct stat info {};
    if (program.fd < 0 || ! lookAt (program.fd, info) || ! S_ISREG (info.st_mode) || ! onlyOursMayChange (program.fd, info))
        return -1;
    // Where the file is, as the system names it now: its folder must hold this very file.
    const auto [folderPath, name] = splitAtLastSlash (heldPath (program.fd));
    if (folderPath.empty() || folderPath[0] != '/' || name.empty())
        return -1;
    Descriptor folder (openFolder (folderPath, FolderUse::workIn, LinkRule::read));
    struct stat there {};
    if (folder.fd < 0 || ! lookAtEntry (folder.fd, name, there) || ! isSameEntry (there, info) || ::faccessat (folder.fd, name.c_str(), X_OK, 0) != 0
        || ! onlyOursMayChangeUpToRoot (folder.fd))
        return -1;
    return std::exchange (program.fd, -1);
}

/** A program to run: its arguments, args[0] as found, and the descriptor it runs from. */
struct FoundProgram
{
    std::vector<std::string> args;
    Descriptor program { -1 };
    bool script = false; ///< "#!": its interpreter reads it through the descriptor, kept open for it
};

/** args with its program found as startProgram finds it; no arguments where it is not. */
void findProgram (const std::vector<std::string>& args, FoundProgram& found)
{
    if (args.empty() || args[0].empty())
        return;
    // A bare name is found in PATH's absolute folders only: an empty or relative entry there
    // (":/usr/bin", ".") would run whatever the working folder holds under that name. A path is
    // taken only whole, from "/".
    auto storage = args;
    if (storage[0].find ('/') == std::string::npos)
        found.program.fd = heldProgramInPath (storage[0], storage[0]);
    else if (storage[0][0] == '/')
        found.program.fd = heldProgram (storage[0]);
    if (found.program.fd < 0)
        return;
    found.args = std::move (storage);
    char start[2] = {};
    found.script = ::pread (found.program.fd, start, sizeof (start), 0) == 2 && start[0] == '#' && start[1] == '!';
}

/** In a child between fork and exec: runs the program found, from its descriptor; a script's is kept
    open across the exec, as its interpreter reads the script through it, any other's closes. */
void execHeld (const FoundProgram& found, char* const argv[], char* const envp[])
{
    if (found.script)
        ::fcntl (found.program.fd, F_SETFD, 0);
    ::execveat (found.program.fd, "", argv, envp, AT_EMPTY_PATH);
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
    FoundProgram found;
    findProgram (args, found);
    auto& storage = found.args;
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
        closeAboveStandardOnExec();
        if (wait)
        {
            execHeld (found, argv.data(), environ);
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
            execHeld (found, argv.data(), environ);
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

int heldProgramInPath (const std::string& program, std::string& path)
{
    if (program.empty() || program.find ('/') != std::string::npos)
        return -1;
    const auto* variable = std::getenv ("PATH");
    const std::string folders = variable != nullptr ? variable : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();)
    {
        auto end = folders.find (':', start);
        if (end == std::string::npos)
            end = folders.size();
        const auto folder = folders.substr (start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue;
        const auto candidate = folder + (folder.back() == '/' ? "" : "/") + program;
        // Its path as the system names the file held, through the folders judged and no link: a
        // caller that hands it on (to the privilege helper) names that very file.
        if (const int fd = heldProgram (candidate); fd >= 0)
        {
            path = heldPath (fd);
            return fd;
        }
    }
    return -1;
}

std::string programInPath (const std::string& program)
{
    std::string path;
    const Descriptor held (heldProgramInPath (program, path));
    return held.fd >= 0 ? path : std::string();
}

ProgramAnswer runProgramForAnswer (const std::vector<std::string>& args, const std::vector<std::string>& environment, size_t maxBytes,
                                   const std::function<bool()>& stop)
{
    ProgramAnswer answer;
    FoundProgram found;
    findProgram (args, found);
    auto& storage = found.args;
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

    // Above the standard three, so that the copy made its standard output is always a new one
    // (a process started with its standard output closed would get the pipe there).
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return answer;
    for (auto& end : ends)
    {
        if (end > STDERR_FILENO)
            continue;
        const int moved = ::fcntl (end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close (end);
        end = moved;
    }
    if (ends[0] < 0 || ends[1] < 0)
    {
        for (const auto end : ends)
            if (end >= 0)
                ::close (end);
        return answer;
    }
    const auto child = ::fork();
    if (child < 0)
    {
        ::close (ends[0]);
        ::close (ends[1]);
        return answer;
    }
    if (child == 0)
    {
        // A group of its own, so that a stop reaches what it starts too; the signals this process
        // holds back or ignores are the program's own to decide again.
        ::setpgid (0, 0);
        sigset_t none;
        ::sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (int which = 1; which < NSIG; ++which)
            if (which != SIGKILL && which != SIGSTOP)
                ::sigaction (which, &standard, nullptr);
        // The pipe becomes its standard output (dup2 leaves the copy open across exec).
        if (::dup2 (ends[1], STDOUT_FILENO) < 0)
            ::_exit (127);
        closeAboveStandardOnExec();
        execHeld (found, argv.data(), envp.data());
        ::_exit (127);
    }
    ::close (ends[1]);
    // Signalled through a descriptor of the process itself, never by a number another process
    // may have once this one is reaped (by a host that reaps every child, or ignores SIGCHLD);
    // it tells the program's end too.
    const Descriptor process (::pidfd_open (child, 0));

    using Clock = std::chrono::steady_clock;
    bool stopped = false, killed = false, ended = false, pipeOpen = true;
    int status = 0;
    Clock::time_point stoppedAt;
    // The program, and what it started in its group while it is not yet reaped (its number, and
    // so its group's, is not another's before then).
    const auto signal = [&] (int which) {
        if (process.fd >= 0)
            ::pidfd_send_signal (process.fd, which, nullptr, 0);
        else if (! ended)
            ::kill (child, which);
        if (! ended)
            ::kill (-child, which);
    };
    for (;;)
    {
        // Once the program has ended, only what is in the pipe then is read, without waiting:
        // something it started may hold the pipe open, and write on.
        // Its end is looked at before the pipe: what it wrote before it ended is in the pipe by then.
        if (! ended)
        {
            const auto reaped = ::waitpid (child, &status, WNOHANG);
            // Reaped elsewhere (ECHILD): it has ended, and how is not known.
            if (reaped == child || (reaped < 0 && errno == ECHILD))
                ended = true;
            if (reaped < 0 && errno == ECHILD)
                answer.reapedElsewhere = true;
        }
        struct pollfd ready[2] = { { pipeOpen ? ends[0] : -1, POLLIN, 0 }, { ended ? -1 : process.fd, POLLIN, 0 } };
        const int got = ::poll (ready, 2, ended ? 0 : 50);
        if (got < 0 && errno != EINTR)
            break;
        bool read = false;
        if (pipeOpen && (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            char buffer[4096];
            const auto count = ::read (ends[0], buffer, sizeof (buffer));
            if (count > 0)
            {
                read = true;
                // An answer past the bound is none: the program is ended as a stop ends it.
                if ((size_t) count > maxBytes - answer.output.size())
                {
                    answer.cut = true;
                    pipeOpen = false;
                }
                else
                {
                    answer.output.append (buffer, (size_t) count);
                }
            }
            else if (count == 0 || errno != EINTR)
            {
                pipeOpen = false;
            }
        }
        if (ended && (! read || ! pipeOpen))
            break;
        if (ended)
            continue;
        if (! stopped && ((stop && stop()) || answer.cut))
        {
            stopped = true;
            stoppedAt = Clock::now();
            signal (SIGTERM);
        }
        else if (stopped && ! killed && Clock::now() - stoppedAt > std::chrono::seconds (1))
        {
            killed = true;
            signal (SIGKILL);
        }
    }
    ::close (ends[0]);
    // Only where poll failed: ended here, and waited for.
    if (! ended)
    {
        stopped = true;
        signal (SIGKILL);
        waitForChild (child);
    }
    answer.status = ! stopped && ! answer.cut && ! answer.reapedElsewhere && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return answer;
}
