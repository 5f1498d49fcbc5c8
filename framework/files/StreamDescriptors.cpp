/*
 * Asks the system directly what a given descriptor is, and writes into one only when a
 * zero-timeout poll says it takes bytes now.
 */
#include "framework/files/StreamDescriptors.h"

#include "framework/files/HeldDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// Any failure other than EBADF still means the descriptor exists.
bool isOpenDescriptor (int fd) { return ::fcntl (fd, F_GETFD) >= 0 || errno != EBADF; }

bool isOpenForWriting (int fd)
{
    const int flags = ::fcntl (fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

bool isTerminal (int fd) { return ::isatty (fd) == 1; }

bool writeWithoutWaiting (int fd, const void* data, size_t size)
{
    pollfd ready { fd, POLLOUT, 0 };
    return ::poll (&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0 && ::write (fd, data, size) > 0;
}
