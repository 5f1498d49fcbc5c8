/*
 * Starts programs for the host tests, collects everything they write and how they ended, and
 * records a folder's entries so that a run's effect on the folder can be checked. runProgram goes
 * through juce::ChildProcess. startProgram forks and execs the program itself behind a pipe, and
 * finishProgram must then be given the pid and reading end it returned: it drains the pipe before
 * reaping the child. waitInFolder blocks on inotify notices until a predicate holds, and
 * folderSnapshot and snapshotDifferences compare a folder before and after a command.
 */
#include "HostRun.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/text/TextOfBytes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
/** Every entry under the folder at path with its bytes (a link with where it leads, a folder as
    such), hidden ones too, names as their bytes, but what the plug-in and the desktop keep in the
    home. */
void snapshotInto (const std::string& path, const std::string& relative, std::map<std::string, std::string>& files)
{
    Descriptor folder (openFolder (path, FolderUse::listNames, LinkRule::read));
    std::vector<std::string> names;
    if (folder.fd < 0 || ! namesInFolder (folder.fd, names))
        return;
    for (auto& name : names)
    {
        // entry is the path from the snapshot's root, so only the .cache and .config directly in
        // the root are skipped; deeper entries with those names are kept.
        const auto entry = relative.empty() ? name : relative + "/" + name;
        if (entry == ".cache" || entry == ".config") // the desktop's, and the settings the plug-in writes as it likes
            continue;
        struct stat info {};
        ::fstatat (folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
        // The mode comes first, so a change of permissions or of kind shows as a difference even
        // when the bytes match.
        std::string what = "mode " + std::to_string (info.st_mode) + ": ";
        if (S_ISLNK (info.st_mode))
        {
            char target[4096];
            const auto n = ::readlinkat (folder.fd, name.c_str(), target, sizeof (target));
            // readlinkat does not end the target with a NUL and returns -1 on failure; clamping to
            // 0 leaves an empty target then.
            what += "link to " + std::string (target, (size_t) std::max<ssize_t> (n, 0));
        }
        else if (S_ISREG (info.st_mode))
        {
            // A file that cannot be opened keeps only its mode line.
            Descriptor file (::openat (folder.fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            char buffer[65536];
            for (ssize_t n; file.fd >= 0 && (n = ::read (file.fd, buffer, sizeof (buffer))) > 0;)
                what.append (buffer, (size_t) n);
        }
        else if (S_ISDIR (info.st_mode))
            snapshotInto (path + "/" + name, entry, files);
        files[entry] = what;
    }
}
} // namespace

HostRun runProgram (const juce::StringArray& args)
{
    juce::ChildProcess process;
    HostRun result;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    // Read to the end of its output, which comes when it ends.
    result.output = process.readAllProcessOutput();
    // -1 waits without a limit, so the exit code read next is final.
    process.waitForProcessToFinish (-1);
    result.exitCode = (int) process.getExitCode();
    return result;
}

HostRun runHost (juce::StringArray args)
{
    // The executable becomes argv[0] ahead of the caller's words.
    args.insert (0, KESTRUM_HOST_EXE);
    return runProgram (args);
}

pid_t startProgram (const std::string& cwd, const juce::StringArray& args, int& readFrom, uid_t uid, int standardOutput)
{
    int out[2];
    // O_CLOEXEC closes both pipe ends at exec, except the copies dup2 makes onto descriptors 1 and
    // 2, which do not carry the flag.
    if (::pipe2 (out, O_CLOEXEC) != 0)
        return -1;
    // words owns the strings and is built before fork, so the argv pointers stay valid through
    // execvp.
    std::vector<std::string> words;
    for (auto& a : args)
        words.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back (w.data());
    argv.push_back (nullptr);

    const auto pid = ::fork();
    if (pid == 0)
    {
        ::dup2 (standardOutput >= 0 ? standardOutput : out[1], STDOUT_FILENO);
        ::dup2 (out[1], STDERR_FILENO);
        // Dispositions and the mask inherited from the test process are reset, so the program
        // behaves as when started from a shell.
        for (int s = 1; s < NSIG; ++s)
            ::signal (s, SIG_DFL);
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        // A zero core limit stops the child from leaving a core file.
        const struct rlimit noCore {};
        ::setrlimit (RLIMIT_CORE, &noCore);
        // The group is set before the user, because once the uid is dropped setgid would be
        // refused; the group id is the same number as uid.
        if (uid != (uid_t) -1 && (::setgid (uid) != 0 || ::setuid (uid) != 0))
            ::_exit (126);
        // 126 marks a failure to set up, and 127 below marks a failed exec, as a shell reports
        // them.
        if (::chdir (cwd.c_str()) != 0)
            ::_exit (126);
        ::execvp (argv[0], argv.data());
        ::_exit (127);
    }
    ::close (out[1]);
    // The parent's writing end is already closed, so reading sees end of file once every holder of
    // the child's end has exited.
    readFrom = out[0];
    return pid;
}

HostRun finishProgram (pid_t pid, int readFrom)
{
    HostRun r;
    std::string text;
    char buffer[4096];
    // Reads until end of file: EINTR retries, and any other error stops with what was read.
    for (ssize_t n; (n = ::read (readFrom, buffer, sizeof (buffer))) != 0;)
        if (n > 0)
            text.append (buffer, (size_t) n);
        else if (errno != EINTR)
            break;
    ::close (readFrom);
    int status = 0;
    // If waitpid fails, exitCode stays -1 and signal stays 0.
    if (::waitpid (pid, &status, 0) == pid)
    {
        // A run ended by a signal gets exitCode -1 and its signal number.
        r.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        r.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    }
    r.output = textOfBytes (text.data(), text.size());
    r.bytes = text;
    return r;
}

HostRun runProgramIn (const std::string& cwd, const juce::StringArray& args, uid_t uid)
{
    int readFrom = -1;
    const auto pid = startProgram (cwd, args, readFrom, uid);
    // A failed pipe or fork gives -1, and the run is then returned empty.
    return pid > 0 ? finishProgram (pid, readFrom) : HostRun {};
}

bool waitInFolder (const juce::File& folder, const std::function<bool()>& ready, juce::uint32 limitMs)
{
    // The watch is added before ready() is first asked, so a change between the check and the wait
    // is not lost.
    const int fd = ::inotify_init1 (IN_CLOEXEC);
    if (fd < 0 || ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
    {
        if (fd >= 0)
            ::close (fd);
        return false;
    }
    const auto deadline = juce::Time::getMillisecondCounter() + limitMs;
    bool done = ready();
    for (auto now = juce::Time::getMillisecondCounter(); ! done && now < deadline; now = juce::Time::getMillisecondCounter())
    {
        pollfd notices { fd, POLLIN, 0 };
        // The timeout is the time left. A notice is read only to empty the queue so the next poll
        // blocks again; ready() alone decides.
        if (::poll (&notices, 1, (int) (deadline - now)) > 0)
        {
            char buffer[4096];
            [[maybe_unused]] const auto n = ::read (fd, buffer, sizeof (buffer));
        }
        done = ready();
    }
    ::close (fd);
    return done;
}

std::map<std::string, std::string> folderSnapshot (const juce::File& folder)
{
    std::map<std::string, std::string> files;
    snapshotInto (pathBytes (folder), {}, files);
    return files;
}

// Names changed or missing in b come first, then names only b has, each in its map's sorted order.
juce::String snapshotDifferences (const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b)
{
    juce::StringArray names;
    for (auto& [name, what] : a)
        if (auto other = b.find (name); other == b.end() || other->second != what)
            names.add (textOfBytes (name.data(), name.size()));
    for (auto& [name, what] : b)
        if (a.count (name) == 0)
            names.add (textOfBytes (name.data(), name.size()));
    return names.joinIntoString (", ");
}

