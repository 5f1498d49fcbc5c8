/*
 * Every write to standard output or error goes through a CheckedDescriptorBuffer, which keeps the
 * errno of the first failed write and skips everything after it. StandardStreams installs a 64 KiB
 * buffered one for std::cout and an unbuffered one for std::cerr while it lives, and finish turns
 * any kept failure into a nonzero exit status.
 */
#include "StandardStreams.h"

#include "framework/files/HeldDescriptor.h"
#include "framework/files/StreamDescriptors.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <unistd.h>

CheckedDescriptorBuffer::CheckedDescriptorBuffer (int descriptor, size_t bufferBytes) : fd (descriptor), buffer (bufferBytes)
{
    // With bufferBytes 0 no put area is set, so each character goes through overflow and is
    // written at once.
    if (! buffer.empty())
        setp (buffer.data(), buffer.data() + buffer.size());
}

bool CheckedDescriptorBuffer::writeOut (const char* s, size_t n)
{
    const std::lock_guard<std::mutex> guard (writing);
    // Once a write has failed, the rest would land after a gap: nothing more is written.
    if (n > 0 && error == 0 && ! writeAll (fd, s, n))
        error = errno != 0 ? errno : EIO;
    return error == 0;
}

bool CheckedDescriptorBuffer::drain()
{
    // The bytes held in the put area since it was last reset.
    const auto pending = (size_t) (pptr() - pbase());
    if (pending > 0)
        writeOut (pbase(), pending);
    // The put area is reset even after a failure, so later output still fills it and writeOut then
    // drops it.
    if (! buffer.empty())
        setp (buffer.data(), buffer.data() + buffer.size());
    return error == 0;
}

CheckedDescriptorBuffer::int_type CheckedDescriptorBuffer::overflow (int_type c)
{
    if (! drain())
        return traits_type::eof();
    if (traits_type::eq_int_type (c, traits_type::eof()))
        return traits_type::not_eof (c);
    const auto ch = traits_type::to_char_type (c);
    // Unbuffered: the one character is written alone, whole under the mutex.
    if (buffer.empty())
        return writeOut (&ch, 1) ? c : traits_type::eof();
    *pptr() = ch;
    pbump (1);
    return c;
}

std::streamsize CheckedDescriptorBuffer::xsputn (const char* s, std::streamsize n)
{
    if (n <= 0)
        return 0;
    // Fits in the space left: only copied, not written yet.
    if (! buffer.empty() && n <= epptr() - pptr())
    {
        std::memcpy (pptr(), s, (size_t) n);
        pbump ((int) n);
        return n;
    }
    // Larger than what is left: what is held first, then this straight through.
    if (! drain() || ! writeOut (s, (size_t) n))
        return 0;
    return n;
}

int CheckedDescriptorBuffer::sync() { return drain() ? 0 : -1; }

// outClosed and errClosed are declared before the buffers, so each descriptor is checked before
// anything uses it.
StandardStreams::StandardStreams()
    : outClosed (! isOpenDescriptor (STDOUT_FILENO)), errClosed (! isOpenDescriptor (STDERR_FILENO)), out (STDOUT_FILENO, 1 << 16), err (STDERR_FILENO, 0)
{
    previousOut = std::cout.rdbuf (&out);
    previousErr = std::cerr.rdbuf (&err);
}

StandardStreams::~StandardStreams()
{
    std::cout.flush();
    // The old buffers are put back so the streams never point at these members once they are
    // destroyed.
    std::cout.rdbuf (previousOut);
    std::cerr.rdbuf (previousErr);
}

ShownText StandardStreams::closedStream() const
{
    if (outClosed)
        return "standard output is closed: kestrum-host prints there, and a file it opened would take its place";
    if (errClosed)
        return "standard error is closed: kestrum-host says there what goes wrong, and a file it opened would take its place";
    return {};
}

int StandardStreams::finish (int status)
{
    std::cout.flush();
    std::cerr.flush();
    // Standard error's own failure is not said, as there is nowhere left to say it.
    if (out.failure() != 0)
        std::cerr << "kestrum-host: cannot write to standard output: " << shownText (std::strerror (out.failure())) << std::endl;
    // A failed write turns status 0 into 1; a status already nonzero, such as 3, stays as it is.
    if (out.failure() != 0 || err.failure() != 0)
        return status != 0 ? status : 1;
    return status;
}
