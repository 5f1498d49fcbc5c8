#pragma once
// Runs a test's body in a child process of its own, for what changes the process: its signals,
// its standard descriptors, its working folder, its environment.
#include <cerrno>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

/** Runs body in a child process and gives its exit status, 99 where it ended otherwise. */
inline int inChild (const std::function<int()>& body)
{
    const auto child = ::fork();
    if (child == 0)
        ::_exit (body());
    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED (status) ? WEXITSTATUS (status) : 99;
}
