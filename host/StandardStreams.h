#pragma once
// Standard output and error as every kestrum-host command writes them: each write checked, so
// that what a command printed and did not reach its reader (a full disk, /dev/full, a closed
// stream) is never a success.
#include "framework/text/ShownText.h"

#include <atomic>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <vector>

/** A stream buffer that writes straight to a descriptor, each write checked; the first failure
    is kept, and nothing more is written after it. Unbuffered (bufferBytes 0), it may be written
    from several threads: each write is whole (the plug-in's threads may say a lock wait while
    the main thread warns). */
class CheckedDescriptorBuffer final : public std::streambuf
{
public:
    /** bufferBytes 0: every character is written as it comes (a stream with unitbuf set writes
        at the end of each output operation anyway). */
    CheckedDescriptorBuffer (int descriptor, size_t bufferBytes);

    /** The errno of the first write that failed; 0 while none has. */
    int failure() const noexcept { return error.load(); }

protected:
    int_type overflow (int_type c) override;
    std::streamsize xsputn (const char* s, std::streamsize n) override;
    int sync() override;

private:
    bool writeOut (const char* s, size_t n);
    bool drain();

    const int fd;
    std::vector<char> buffer;
    std::mutex writing;
    std::atomic<int> error { 0 };
};

/** std::cout and std::cerr written through checked buffers to descriptors 1 and 2 while it
    lives; made first thing in main, so every command passes through it. */
class StandardStreams
{
public:
    StandardStreams();
    ~StandardStreams();

    /** Why the program cannot run at all: a standard output or error that was closed when it
        started (a file the run opens would take its number, and what is printed would land
        in that file); empty when both are open. Said on the other stream by the caller. */
    ShownText closedStream() const;
    bool outputClosed() const { return outClosed; }

    /** The exit status once everything is printed: status, or 1 where a write to standard
        output or error failed (standard output's failure said on standard error). */
    int finish (int status);

private:
    bool outClosed = false, errClosed = false;
    CheckedDescriptorBuffer out, err;
    std::streambuf* previousOut = nullptr;
    std::streambuf* previousErr = nullptr;

    JUCE_DECLARE_NON_COPYABLE (StandardStreams)
};
