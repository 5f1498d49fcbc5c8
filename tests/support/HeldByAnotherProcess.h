#pragma once
// A child process that holds a file or folder as a writer, an import or the settings lock's
// holder in another process does (flock), until the test lets it go. The child gives up after a
// generous bound, so that code which wrongly waits for it ends the test instead of hanging it;
// letGo then says so.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

namespace kestrum::test
{
class HeldByAnotherProcess
{
public:
    /** Returns once the child holds path (openFlags: O_RDONLY, or O_RDONLY | O_DIRECTORY for a
        folder); holding tells whether it could. */
    explicit HeldByAnotherProcess (const std::string& path, int openFlags = O_RDONLY, int maxHoldMs = 120000)
    {
        // Close-on-exec, like every descriptor that holds something: a program the test runs
        // meanwhile must not keep the release pipe open, or the child would never be let go.
        int held[2], release[2];
        if (::pipe2 (held, O_CLOEXEC) != 0)
            return;
        if (::pipe2 (release, O_CLOEXEC) != 0)
        {
            ::close (held[0]);
            ::close (held[1]);
            return;
        }
        pid = ::fork();
        if (pid == 0)
        {
            // Only its own two ends: one inherited from another holder's release pipe would keep
            // that holder from being let go.
            const auto low = std::min (held[1], release[0]), high = std::max (held[1], release[0]);
            ::close_range (3, (unsigned) low - 1, 0);
            ::close_range ((unsigned) low + 1, (unsigned) high - 1, 0);
            ::close_range ((unsigned) high + 1, ~0u, 0);
            const int fd = ::open (path.c_str(), openFlags | O_CLOEXEC);
            const char ok = fd >= 0 && ::flock (fd, LOCK_EX) == 0 ? 1 : 0;
            [[maybe_unused]] const auto n = ::write (held[1], &ok, 1);
            pollfd wait { release[0], POLLIN, 0 };
            ::_exit (::poll (&wait, 1, maxHoldMs) == 1 ? 0 : 3);
        }
        ::close (held[1]);
        ::close (release[0]);
        releaseFd = release[1];
        char ok = 0;
        holding = pid > 0 && ::read (held[0], &ok, 1) == 1 && ok == 1;
        ::close (held[0]);
    }

    ~HeldByAnotherProcess() { letGo(); }

    /** Lets go and waits for the child to end; true when it held on until now. */
    bool letGo()
    {
        if (releaseFd >= 0)
            ::close (std::exchange (releaseFd, -1));
        if (pid > 0)
        {
            int status = 0;
            ::waitpid (pid, &status, 0);
            pid = -1;
            heldUntilLetGo = WIFEXITED (status) && WEXITSTATUS (status) == 0;
        }
        return heldUntilLetGo;
    }

    bool holding = false;

private:
    pid_t pid = -1;
    int releaseFd = -1;
    bool heldUntilLetGo = false;
};
} // namespace kestrum::test
