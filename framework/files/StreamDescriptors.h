#pragma once
// The descriptors a program is given rather than opens: its standard streams, a terminal, a pipe
// or a device it writes into as it stands. What they lead to was chosen by whoever started the
// program; these only ask what they are and write into them, so the callers need none of the
// system's calls themselves. Each retries a call an interrupting signal cut short.
#include <cstddef>

/** Whether fd is open at all (a standard stream the program was started without is not). */
bool isOpenDescriptor (int fd);

/** Whether fd was opened for writing (O_WRONLY or O_RDWR): a stream given only to read from is
    not. False with errno where fd is not open. */
bool isOpenForWriting (int fd);

/** Whether fd is a terminal, where a person may be watching. */
bool isTerminal (int fd);

/** Writes data into fd once, only where it takes bytes at once (a full pipe or a stopped terminal
    keeps nobody waiting): what it takes then, maybe less than size, maybe nothing. Calls the
    system alone, so a signal handler may call it. False where nothing could be written. */
bool writeWithoutWaiting (int fd, const void* data, size_t size);
