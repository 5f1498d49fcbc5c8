// The standard streams, terminals and pipes a program writes into as they stand.
#include "framework/files/HeldDescriptor.h"
#include "framework/files/StreamDescriptors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace
{
struct Pipe
{
    Pipe() { EXPECT_EQ (::pipe2 (ends, O_CLOEXEC), 0); }
    ~Pipe()
    {
        for (int end : ends)
            if (end >= 0)
                ::close (end);
    }
    int ends[2] { -1, -1 };
};

/** Fills the pipe's write end, left non-blocking, until it takes no more. */
void fill (int end)
{
    const std::string block (4096, 'x');
    while (::write (end, block.data(), block.size()) > 0)
        ;
}
} // namespace

TEST (StreamDescriptors, SaysWhatAGivenDescriptorIs)
{
    Pipe pipe;
    EXPECT_TRUE (isOpenDescriptor (pipe.ends[0]));
    EXPECT_FALSE (isOpenForWriting (pipe.ends[0])) << "a pipe's read end";
    EXPECT_TRUE (isOpenForWriting (pipe.ends[1]));
    EXPECT_FALSE (isTerminal (pipe.ends[1]));
    const int closed = ::dup (pipe.ends[0]);
    ASSERT_GE (closed, 0);
    ::close (closed);
    EXPECT_FALSE (isOpenDescriptor (closed));
    EXPECT_FALSE (isOpenForWriting (closed));
}

namespace
{
/** Whether the thread tid of this process waits in the system call call now, or in poll where
    call is 0 (its /proc entry's syscall). */
bool waitsIn (pid_t tid, long call = 0)
{
    const auto path = "/proc/self/task/" + std::to_string (tid) + "/syscall";
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    char text[32] {};
    const auto n = fd >= 0 ? ::read (fd, text, sizeof (text) - 1) : -1;
    if (fd >= 0)
        ::close (fd);
    const long number = n > 0 ? std::strtol (text, nullptr, 10) : -1;
    return call != 0 ? number == call : number == SYS_poll || number == SYS_ppoll;
}
} // namespace

// A stream another program left non-blocking takes what is written as its reader takes it,
// never a failure because the reader is slower than the writer: the reader begins only once the
// writer waits.
TEST (StreamDescriptors, AWriteIntoANonBlockingPipeWaitsForItsReader)
{
    Pipe pipe;
    ASSERT_EQ (::fcntl (pipe.ends[1], F_SETFL, O_NONBLOCK), 0);
    fill (pipe.ends[1]);
    const std::string text (256 * 1024, 'y');
    const pid_t writer = (pid_t) ::syscall (SYS_gettid);
    std::atomic<bool> returned { false };
    size_t got = 0;
    std::thread reader ([&]
    {
        while (! returned && ! waitsIn (writer))
            std::this_thread::yield();
        char buffer[8192];
        for (ssize_t n; (n = ::read (pipe.ends[0], buffer, sizeof (buffer))) > 0;)
            got += (size_t) n;
    });
    const bool written = writeAll (pipe.ends[1], text.data(), text.size());
    returned = true;
    ::close (pipe.ends[1]);
    pipe.ends[1] = -1;
    reader.join();
    EXPECT_TRUE (written) << std::strerror (errno);
    EXPECT_GE (got, text.size()) << "everything reached the reader";
}

// What a signal handler says goes only where it is taken at once: a full pipe keeps nobody
// waiting, whether the pipe was left blocking or not.
TEST (StreamDescriptors, AWriteWithoutWaitingLeavesAFullPipe)
{
    Pipe pipe;
    ASSERT_EQ (::fcntl (pipe.ends[1], F_SETFL, O_NONBLOCK), 0);
    EXPECT_TRUE (writeWithoutWaiting (pipe.ends[1], "said", 4));
    fill (pipe.ends[1]);
    ASSERT_EQ (::fcntl (pipe.ends[1], F_SETFL, 0), 0);
    // Written from another thread, which the pipe is drained for should it wait there.
    std::atomic<pid_t> writer { 0 };
    std::atomic<bool> returned { false }, wrote { false };
    std::thread saying ([&]
    {
        writer = (pid_t) ::syscall (SYS_gettid);
        wrote = writeWithoutWaiting (pipe.ends[1], "said", 4);
        returned = true;
    });
    bool waited = false;
    while (! returned)
        if (writer != 0 && waitsIn (writer, SYS_write))
        {
            waited = true;
            char buffer[65536];
            [[maybe_unused]] const auto n = ::read (pipe.ends[0], buffer, sizeof (buffer));
            break;
        }
    saying.join();
    EXPECT_FALSE (waited) << "it waited for the full pipe's reader";
    EXPECT_FALSE (wrote);
}
