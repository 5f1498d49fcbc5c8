#include "framework/files/StartedProgram.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/EntryWriters.h"
#include "framework/files/FileHooks.h"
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
#include <sys/socket.h>
}
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace
{
/** How deep a script's interpreter may itself be a script: the kernel's own bound. */
constexpr int deepestInterpreter = 5;

/** Whether only root and the runner may change the entry open at fd (O_PATH will do), whose fstat
    is info: its owner is one of them, and nobody else may write it, but, where stickyWillDo, in a
    sticky folder of theirs (where others may remove or rename only what is their own). */
bool onlyOursMayChange (int fd, const struct stat& info, bool stickyWillDo = true)
{
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return false;
    return (stickyWillDo && S_ISDIR (info.st_mode) && (info.st_mode & S_ISVTX) != 0) || ! otherWriters (fd, info).any();
}

/** What path (a whole path from "/") leads to, opened with flags, where the way there is one only
    root and the runner may change: each link on it theirs, and in a folder others may not swap it
    in (PathWalk's written-file rule), and each folder a name was looked up in, and each above it
    up to "/", only theirs to change. -1 where not. */
int openOnWayOnlyOursMayChange (const std::string& path, int flags)
{
    if (path.empty() || path[0] != '/')
        return -1;
    PathWalk walk (LinkRule::written);
    walk.keepPassedFolders();
    Descriptor opened (walk.open (AT_FDCWD, path, flags));
    if (opened.fd < 0)
        return -1;
    for (const auto& passed : walk.passedFolders())
        if (! onlyOursMayChange (passed.fd, passed.info))
            return -1;
    return std::exchange (opened.fd, -1);
}

/** The program at path (a whole path from "/"), held, where it may run by the rule: a regular
    file the runner may execute which only root and the runner may change, on a way only they may
    change. It runs from this descriptor, so nothing put at the name after the look runs in its
    place. -1 where it may not. */
int heldProgram (const std::string& path)
{
    Descriptor program (openOnWayOnlyOursMayChange (path, O_RDONLY));
    struct stat info {};
    if (program.fd < 0 || ! lookAt (program.fd, info) || ! S_ISREG (info.st_mode) || ! onlyOursMayChange (program.fd, info)
        || ! mayAccessHeld (program.fd, X_OK))
        return -1;
    return std::exchange (program.fd, -1);
}

std::string joined (const std::string& folder, const std::string& name)
{
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

bool isBlank (char c) { return c == ' ' || c == '\t'; }

/** The name or path "env" runs when a script's "#!" line gives it argument (the kernel hands
    what follows the interpreter over as one argument); empty where it would run something else,
    or what cannot be told here: an option other than -S (which splits the rest into words, of
    which the first is the program), an assignment, a word "env -S" would expand or unquote, or no
    argument at all (env would run the script again, for ever). */
std::string programEnvRuns (std::string argument)
{
    if (argument.rfind ("-S", 0) == 0)
    {
        const auto start = std::find_if_not (argument.begin() + 2, argument.end(), isBlank);
        argument.assign (start, std::find_if (start, argument.end(), isBlank));
        if (argument.find_first_of ("$\\\"'") != std::string::npos)
            return {};
    }
    if (argument.empty() || argument[0] == '-' || argument.find ('=') != std::string::npos)
        return {};
    return argument;
}

/** The program "env" finds for name in folders (the PATH it is given) as it looks, the first
    regular file there of that name, held where it may run by the rule: -1 where the one it would
    run may not (never passed over for a later one, which env would not run). */
int programEnvFinds (const std::string& name, const std::vector<std::string>& folders)
{
    for (const auto& folder : folders)
    {
        const auto candidate = joined (folder, name);
        if (kindOnPath (candidate) == S_IFREG)
            return heldProgram (candidate);
    }
    return -1;
}

/** Whether the program held at program may run as far as its "#!" line says: not a script, or a
    script whose interpreter (a whole path; through "env", the program env finds in folders) may
    run by the rule, and so on down its own, up to the kernel's depth. The line is read as the
    kernel reads it: its first 256 bytes, the interpreter after "#!" and blanks, up to a blank,
    and what follows it, blanks trimmed, as one argument. */
bool interpreterMayRun (int program, const std::vector<std::string>& folders, int depth)
{
    char start[256];
    const auto got = readUpToAt (program, 0, start, sizeof (start));
    if (got < 0)
        return false;
    if (got < 2 || start[0] != '#' || start[1] != '!')
        return true;
    if (depth >= deepestInterpreter)
        return false;
    const std::string read (start + 2, (size_t) got - 2);
    // A line the kernel reads no end of is one it may take otherwise than here.
    const auto end = read.find_first_of (std::string ("\n\0", 2));
    if (end == std::string::npos)
        return false;
    std::string line = read.substr (0, end);
    while (! line.empty() && isBlank (line.back()))
        line.pop_back();
    const auto nameStart = std::find_if_not (line.begin(), line.end(), isBlank);
    const auto nameEnd = std::find_if (nameStart, line.end(), isBlank);
    const std::string interpreter (nameStart, nameEnd);
    const std::string argument (std::find_if_not (nameEnd, line.end(), isBlank), line.end());
    // A relative interpreter is looked up from whatever the working folder is.
    if (interpreter.empty() || interpreter[0] != '/')
        return false;
    const Descriptor held (heldProgram (interpreter));
    if (held.fd < 0 || ! interpreterMayRun (held.fd, folders, depth + 1))
        return false;
    if (splitAtLastSlash (interpreter).second != "env" && splitAtLastSlash (heldPath (held.fd)).second != "env")
        return true;
    const auto runs = programEnvRuns (argument);
    if (runs.empty() || (runs.find ('/') != std::string::npos && runs[0] != '/'))
        return false;
    const Descriptor found (runs[0] == '/' ? heldProgram (runs) : programEnvFinds (runs, folders));
    return found.fd >= 0 && interpreterMayRun (found.fd, folders, depth + 1);
}

/** A program to run: its arguments, args[0] as found, and the descriptor it runs from. */
struct FoundProgram
{
    std::vector<std::string> args;
    Descriptor program { -1 };
    bool script = false; ///< "#!": its interpreter reads it through the descriptor, kept open for it
};

/** args with its program found and judged as every program started is: a bare name in folders
    (acceptedPathFolders), a path only whole, from "/" (an empty or relative entry of PATH, or a
    relative path, would run whatever the working folder holds under that name), a script only
    where its interpreter may run too. No arguments where it may not run. */
void findProgram (const std::vector<std::string>& args, const std::vector<std::string>& folders, FoundProgram& found)
{
    if (args.empty() || args[0].empty())
        return;
    auto storage = args;
    Descriptor program (-1);
    if (storage[0].find ('/') == std::string::npos)
    {
        for (const auto& folder : folders)
            if ((program.fd = heldProgram (joined (folder, storage[0]))) >= 0)
            {
                // Named as the system names the file held, through no link: a caller that hands
                // the path on (to the privilege helper) names that very file.
                storage[0] = heldPath (program.fd);
                break;
            }
    }
    else if (storage[0][0] == '/')
    {
        program.fd = heldProgram (storage[0]);
    }
    if (program.fd < 0 || storage[0].empty() || ! interpreterMayRun (program.fd, folders, 0))
        return;
    char start[2] = {};
    found.script = readUpToAt (program.fd, 0, start, sizeof (start)) == 2 && start[0] == '#' && start[1] == '!';
    found.args = std::move (storage);
    found.program.fd = std::exchange (program.fd, -1);
}

std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back (s.data());
    pointers.push_back (nullptr);
    return pointers;
}

/** fd moved above the standard three (closed on exec), so that a copy made one of them for the
    program is always a new one: a process started with one of its own closed gets the next
    descriptor it opens there. */
int aboveStandard (int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl (fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close (fd);
    return moved;
}

/** A pipe, both ends above the standard three and closed on exec. */
bool makePipe (Descriptor& readEnd, Descriptor& writeEnd)
{
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return false;
    readEnd.fd = aboveStandard (ends[0]);
    writeEnd.fd = aboveStandard (ends[1]);
    return readEnd.fd >= 0 && writeEnd.fd >= 0;
}

/** The channel of the starter's asks to the process that waits for the program: a pair of
    sockets, both ends above the standard three and closed on exec, so that an ask sent where that
    process has ended fails (send's MSG_NOSIGNAL) rather than raise SIGPIPE, which would end the
    host. */
bool makeAskChannel (Descriptor& readEnd, Descriptor& writeEnd)
{
    int ends[2];
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    readEnd.fd = aboveStandard (ends[0]);
    writeEnd.fd = aboveStandard (ends[1]);
    return readEnd.fd >= 0 && writeEnd.fd >= 0;
}

/** /dev/null, held (closed on exec), above the standard three: only while it is the null device. */
int openNull()
{
    const Descriptor dev (openFolder ("/dev", FolderUse::workIn, LinkRule::read));
    struct stat info {};
    if (dev.fd < 0 || ! lookAtEntry (dev.fd, "null", info) || ! S_ISCHR (info.st_mode) || info.st_rdev != ::makedev (1, 3))
        return -1;
    return aboveStandard (openCharacterDeviceAt (dev.fd, "null", O_RDWR, info));
}

/** What the process that waits for the program tells the one that started it. */
struct Report
{
    enum What
    {
        started, ///< value: 0 where the program runs, else why it could not (errno)
        ended,   ///< value: its wait status
    };
    int what = started;
    int value = 0;
};

/** The program's start, all made before the fork: between fork and exec only async-signal-safe
    calls are allowed in a threaded process. */
struct Start
{
    bool detached = false;
    int program = -1;
    bool script = false;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int null = -1;
    int output = -1; ///< the program's standard output where its answer is read; else /dev/null
    int report = -1; ///< the write end of the reports, to the starter
    int commands = -1; ///< the read end of the starter's asks to end the program: 'T', 'K'
};

/** In a process between fork and exec: signals at their defaults, none held back, whatever the
    host set up (an ignored one stays ignored across exec, a held one held). */
void defaultSignals()
{
    sigset_t none;
    ::sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int which = 1; which < NSIG; ++which)
        if (which != SIGKILL && which != SIGSTOP)
            ::sigaction (which, &standard, nullptr);
}

/** In a process between fork and exec: the descriptors from first to last closed. */
void closeRange (unsigned first, unsigned last)
{
    if (::close_range (first, last, 0) == 0)
        return;
    for (unsigned fd = first; fd <= std::min (last, 65535U); ++fd)
        ::close ((int) fd);
}

/** In a process between fork and exec: its standard three on /dev/null (null) and every other
    descriptor closed but the count of keep, so that while it waits it holds nothing of the host's:
    a lock, or a pipe whose reader waits for its end. */
void keepOnly (int null, int* keep, int count)
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        ::dup2 (null, fd);
    // In order, without a call that might allocate.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && keep[j - 1] > keep[j]; --j)
            std::swap (keep[j - 1], keep[j]);
    unsigned from = STDERR_FILENO + 1;
    for (int i = 0; i < count; ++i)
    {
        if (keep[i] < (int) from)
            continue;
        if ((unsigned) keep[i] > from)
            closeRange (from, (unsigned) keep[i] - 1);
        from = (unsigned) keep[i] + 1;
    }
    closeRange (from, ~0U);
}

/** In the program's own process: its working folder and standard output as chosen,
    and the program run from the descriptor judged (a script's kept open across the exec, as its
    interpreter reads the script through it). Where it cannot run, tells why through failed. */
[[noreturn]] void execProgram (const Start& start, int failed)
{
    // The working folder is one chosen here: the runner's may be another user's folder, where
    // what the program looks up by a relative name would be theirs. Its standard streams are
    // those of the process that started it (/dev/null), but the pipe of its answer.
    if (::chdir ("/") == 0 && (start.output < 0 || ::dup2 (start.output, STDOUT_FILENO) >= 0))
    {
        if (start.script)
            ::fcntl (start.program, F_SETFD, 0);
        ::execveat (start.program, "", start.argv, start.envp, AT_EMPTY_PATH);
    }
    const int error = errno;
    [[maybe_unused]] const auto told = ::write (failed, &error, sizeof (error));
    ::_exit (127);
}

void tell (int report, Report::What what, int value)
{
    const Report told { what, value };
    [[maybe_unused]] const auto written = ::write (report, &told, sizeof (told));
}

/** The process that starts the program and, unless detached, waits for it: its own child, which
    it alone reaps, whatever the host does with SIGCHLD, so that how it ended is known, and whose
    number, and so its group's, is no other process's until then. It ends the program's group when
    asked, or when the starter goes away (no one is left to take its answer). */
[[noreturn]] void superviseProgram (const Start& start)
{
    defaultSignals();
    int keep[] = { start.program, start.null, start.output, start.report, start.commands };
    keepOnly (start.null, keep, (int) std::size (keep));
    Descriptor failedRead (-1), failedWrite (-1);
    if (! makePipe (failedRead, failedWrite))
    {
        tell (start.report, Report::started, EMFILE);
        ::_exit (1);
    }
    const auto program = ::fork();
    if (program == 0)
    {
        ::close (failedRead.fd);
        if (start.detached)
            ::setsid();
        else
            ::setpgid (0, 0);
        execProgram (start, failedWrite.fd);
    }
    ::close (failedWrite.fd);
    if (start.output >= 0)
        ::close (start.output);
    if (program < 0)
    {
        tell (start.report, Report::started, errno);
        ::_exit (1);
    }
    // Its group made here as well, so that it is there before a stop is asked.
    if (! start.detached)
        ::setpgid (program, program);
    int error = 0;
    ssize_t got;
    do
        got = ::read (failedRead.fd, &error, sizeof (error));
    while (got < 0 && errno == EINTR);
    tell (start.report, Report::started, got > 0 ? std::max (error, 1) : 0);
    int status = 0;
    if (start.detached && got <= 0)
        ::_exit (0);

    const int process = (int) ::pidfd_open (program, 0);
    bool asked = start.commands >= 0;
    for (;;)
    {
        const auto reaped = ::waitpid (program, &status, WNOHANG);
        if (reaped == program || (reaped < 0 && errno != EINTR))
            break;
        struct pollfd ready[2] = { { asked ? start.commands : -1, POLLIN, 0 }, { process, POLLIN, 0 } };
        if (::poll (ready, 2, process >= 0 ? -1 : 50) <= 0 || (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        char which = 0;
        const auto read = ::read (start.commands, &which, 1);
        if (read < 0 && errno == EINTR)
            continue;
        // The starter gone: nobody takes the answer.
        if (read <= 0)
            asked = false;
        const int signal = read == 1 && which == 'K' ? SIGKILL : SIGTERM;
        ::kill (-program, signal);
        ::kill (program, signal);
    }
    tell (start.report, Report::ended, status);
    ::_exit (0);
}

/** Waits for the process child of ours to end, its status not read (it tells through its reports). */
void reap (pid_t child)
{
    while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}

/** The one start of every program: found and judged, given programEnvironment with given on top,
    started through a process of ours that waits for it. Detached, the answer's status is 0 once
    it runs; else the program is waited for as runProgramForAnswer says. */
ProgramAnswer run (const std::vector<std::string>& args, const std::vector<std::string>& given, bool detached, size_t maxBytes,
                   const std::function<bool()>& stop)
{
    ProgramAnswer answer;
    const auto folders = acceptedPathFolders();
    FoundProgram found;
    findProgram (args, folders, found);
    if (found.args.empty())
        return answer;
    if (const auto& hook = fileHooks().starting)
        hook (found.args[0]);
    auto environment = programEnvironment (given);
    auto argv = pointersTo (found.args);
    auto envp = pointersTo (environment);

    Descriptor null (openNull()), reportRead (-1), reportWrite (-1), commandRead (-1), commandWrite (-1), outputRead (-1), outputWrite (-1);
    if (null.fd < 0 || ! makePipe (reportRead, reportWrite) || (! detached && (! makeAskChannel (commandRead, commandWrite) || ! makePipe (outputRead, outputWrite))))
        return answer;
    const Start start { detached, found.program.fd, found.script, argv.data(), envp.data(), null.fd, outputWrite.fd, reportWrite.fd, commandRead.fd };
    const auto child = ::fork();
    if (child == 0)
        superviseProgram (start);
    reportWrite.close();
    commandRead.close();
    outputWrite.close();
    if (child < 0)
        return answer;

    const auto readReport = [&reportRead] (Report& report) {
        ssize_t got;
        do
            got = ::read (reportRead.fd, &report, sizeof (report));
        while (got < 0 && errno == EINTR);
        return got == (ssize_t) sizeof (report);
    };
    Report report;
    if (! readReport (report) || report.what != Report::started || report.value != 0)
    {
        reap (child);
        return answer;
    }
    if (detached)
    {
        reap (child);
        answer.status = 0;
        return answer;
    }

    using Clock = std::chrono::steady_clock;
    bool stopped = false, killed = false, ended = false, outputOpen = true;
    int status = -1;
    Clock::time_point stoppedAt;
    const auto ask = [&commandWrite] (char which) { [[maybe_unused]] const auto sent = ::send (commandWrite.fd, &which, 1, MSG_NOSIGNAL); };
    for (;;)
    {
        // Once the program has ended, only what is in the pipe then is read, without waiting:
        // something it started may hold the pipe open, and write on. Its end is told after it was
        // reaped: what it wrote before it ended is in the pipe by then.
        struct pollfd ready[2] = { { outputOpen ? outputRead.fd : -1, POLLIN, 0 }, { ended ? -1 : reportRead.fd, POLLIN, 0 } };
        const int got = ::poll (ready, 2, ended ? 0 : 50);
        if (got < 0 && errno != EINTR && ! ended)
        {
            // Only where poll fails: the program ended, and waited for.
            stopped = true;
            ask ('K');
            ended = readReport (report) && report.what == Report::ended;
            status = ended ? report.value : -1;
            break;
        }
        if (! ended && (ready[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            ended = true;
            status = readReport (report) && report.what == Report::ended ? report.value : -1;
            continue;
        }
        bool read = false;
        if (outputOpen && (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            char buffer[4096];
            const auto count = ::read (outputRead.fd, buffer, sizeof (buffer));
            if (count > 0)
            {
                read = true;
                // An answer past the bound is none: the program is ended as a stop ends it.
                if ((size_t) count > maxBytes - answer.output.size())
                {
                    answer.cut = true;
                    outputOpen = false;
                    outputRead.close();
                }
                else
                {
                    answer.output.append (buffer, (size_t) count);
                }
            }
            else if (count == 0 || errno != EINTR)
            {
                outputOpen = false;
            }
        }
        if (ended && (! read || ! outputOpen))
            break;
        if (ended)
            continue;
        if (! stopped && ((stop && stop()) || answer.cut))
        {
            stopped = true;
            stoppedAt = Clock::now();
            ask ('T');
        }
        else if (stopped && ! killed && Clock::now() - stoppedAt > std::chrono::seconds (1))
        {
            killed = true;
            ask ('K');
        }
    }
    commandWrite.close();
    reap (child);
    answer.status = ! stopped && ! answer.cut && status >= 0 && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return answer;
}

/** Whether name is one of listed, where one that ends in "_" stands for every name it begins. */
template <size_t count>
bool isListed (const std::string& name, const char* const (&listed)[count])
{
    return std::any_of (std::begin (listed), std::end (listed), [&name] (const char* one) {
        const std::string l (one);
        return l.back() == '_' ? name.size() > l.size() && name.compare (0, l.size(), l) == 0 : name == l;
    });
}

std::string joinedFolders (const std::vector<std::string>& folders)
{
    std::string list;
    for (const auto& folder : folders)
        list += (list.empty() ? "" : ":") + folder;
    return list;
}

/** The folders of list (separated by ':') that heldFolderOnlyOursMayChange accepts, in their
    order: never an empty or relative one. */
std::vector<std::string> acceptedFoldersOf (const std::string& list)
{
    std::vector<std::string> accepted;
    forEachPart (list, ':', [&accepted] (const std::string& folder) {
        if (const Descriptor held (heldFolderOnlyOursMayChange (folder)); held.fd >= 0)
            accepted.push_back (folder);
        return true;
    });
    return accepted;
}

/** Whether the file or socket at path (a whole path from "/") is only root's and the runner's to
    change, on a way only they may change: a helper given it (an X authority file, a session bus)
    trusts what it says. A socket others may connect to passes (its bits say who may talk to it,
    not who may change it); it is its owner's. */
bool fileOnlyOursMayChange (const std::string& path)
{
    const Descriptor entry (openOnWayOnlyOursMayChange (path, O_PATH | O_NOFOLLOW));
    struct stat info {};
    if (entry.fd < 0 || ! lookAt (entry.fd, info))
        return false;
    if (S_ISSOCK (info.st_mode))
        return info.st_uid == 0 || info.st_uid == ::geteuid();
    return S_ISREG (info.st_mode) && onlyOursMayChange (entry.fd, info);
}

/** Whether a D-Bus address ("kind:key=value,...", several separated by ';', values escaped as
    %XX) names only sockets only ours may change: each of its addresses a "unix:" one whose
    "path=" socket passes fileOnlyOursMayChange. An abstract socket or a port (tcp, nonce-tcp,
    autolaunch) is whoever's took it first, as a socket in /tmp would be: another user's bus
    would answer a helper's questions of which program opens what. */
bool busAddressOnlyOurs (const std::string& address)
{
    const auto hex = [] (char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    const auto unescaped = [&hex] (const std::string& value) {
        std::string text;
        for (size_t i = 0; i < value.size(); ++i)
        {
            if (value[i] == '%' && i + 2 < value.size() && hex (value[i + 1]) >= 0 && hex (value[i + 2]) >= 0)
            {
                text += (char) (hex (value[i + 1]) * 16 + hex (value[i + 2]));
                i += 2;
            }
            else
            {
                text += value[i];
            }
        }
        return text;
    };
    bool ours = ! address.empty();
    forEachPart (address, ';', [&] (const std::string& one) {
        if (one.rfind ("unix:", 0) != 0)
            return ours = false;
        bool named = false;
        forEachPart (one.substr (5), ',', [&] (const std::string& key) {
            if (key.rfind ("path=", 0) == 0)
                named = true, ours = fileOnlyOursMayChange (unescaped (key.substr (5)));
            return ours;
        });
        ours = ours && named;
        return ours;
    });
    return ours;
}

/** Whether WAYLAND_DISPLAY names a compositor's socket only ours may change: a name is one in
    XDG_RUNTIME_DIR (which passes only where only ours may change it); a path is judged itself. */
bool waylandDisplayOnlyOurs (const std::string& display)
{
    return display.find ('/') == std::string::npos || fileOnlyOursMayChange (display);
}

} // namespace

int startProgram (const std::vector<std::string>& args)
{
    return run (args, {}, true, 0, {}).status;
}

int heldFolderOnlyOursMayChange (const std::string& path)
{
    Descriptor folder (openOnWayOnlyOursMayChange (path, O_PATH | O_DIRECTORY));
    struct stat info {};
    if (folder.fd < 0 || ! lookAt (folder.fd, info) || ! S_ISDIR (info.st_mode) || ! onlyOursMayChange (folder.fd, info, false))
        return -1;
    return std::exchange (folder.fd, -1);
}

std::vector<std::string> acceptedPathFolders()
{
    const auto* variable = std::getenv ("PATH");
    return acceptedFoldersOf (variable != nullptr ? variable : "/usr/bin:/bin");
}

int heldProgramInPath (const std::string& program, std::string& path)
{
    if (program.empty() || program.find ('/') != std::string::npos)
        return -1;
    for (const auto& folder : acceptedPathFolders())
        if (const int fd = heldProgram (joined (folder, program)); fd >= 0)
        {
            path = heldPath (fd);
            return fd;
        }
    return -1;
}

std::string programInPath (const std::string& program)
{
    std::string path;
    const Descriptor held (heldProgramInPath (program, path));
    return held.fd >= 0 ? path : std::string();
}

std::vector<std::string> programEnvironment (const std::vector<std::string>& given)
{
    static const char* const passed[] = { "DISPLAY", "LANG", "LANGUAGE", "LC_", "TZ",
                                          "USER", "LOGNAME", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION",
                                          "GNOME_DESKTOP_SESSION_ID", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "XDG_SESSION_TYPE",
                                          "XDG_SESSION_CLASS", "XDG_SESSION_ID", "XDG_SEAT", "XDG_VTNR", "XDG_MENU_PREFIX", "WINDOWID" };
    // Where a helper reads its settings, handlers and .desktop files, which choose what it runs.
    static const char* const folders[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR" };
    static const char* const folderLists[] = { "XDG_CONFIG_DIRS", "XDG_DATA_DIRS" };
    const auto nameOf = [] (const std::string& entry) { return entry.substr (0, entry.find ('=')); };

    // This process's entries, a given one in place of one of the same name, and each judged
    // alike: a given entry passes no more than one of this process's would.
    std::vector<std::string> candidates;
    for (char** at = environ; at != nullptr && *at != nullptr; ++at)
        if (const std::string entry (*at);
            std::none_of (given.begin(), given.end(), [&] (const std::string& g) { return nameOf (g) == nameOf (entry); }))
            candidates.push_back (entry);
    candidates.insert (candidates.end(), given.begin(), given.end());

    std::vector<std::string> entries;
    for (const auto& entry : candidates)
    {
        const auto equals = entry.find ('=');
        if (equals == std::string::npos)
            continue;
        const auto name = entry.substr (0, equals), value = entry.substr (equals + 1);
        if (isListed (name, passed) || (isListed (name, folders) && Descriptor (heldFolderOnlyOursMayChange (value)).fd >= 0)
            || (name == "XAUTHORITY" && fileOnlyOursMayChange (value)) || (name == "DBUS_SESSION_BUS_ADDRESS" && busAddressOnlyOurs (value))
            || (name == "WAYLAND_DISPLAY" && waylandDisplayOnlyOurs (value)))
            entries.push_back (entry);
        else if (isListed (name, folderLists))
            if (const auto kept = joinedFolders (acceptedFoldersOf (value)); ! kept.empty())
                entries.push_back (name + "=" + kept);
    }
    // PATH is always the rule's, whatever this process's or the caller's says.
    const auto path = joinedFolders (acceptedPathFolders());
    if (! path.empty())
        entries.push_back ("PATH=" + path);
    return entries;
}

ProgramAnswer runProgramForAnswer (const std::vector<std::string>& args, const std::vector<std::string>& environment, size_t maxBytes,
                                   const std::function<bool()>& stop)
{
    return run (args, environment, false, maxBytes, stop);
}
