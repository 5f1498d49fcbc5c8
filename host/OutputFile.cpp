#include "OutputFile.h"

#include "framework/core/settings/HeldFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t bufferBytes = 1 << 16;

juce::String cannotWrite (const juce::File& file, int error)
{
    return "cannot write '" + file.getFullPathName() + "'" + (error != 0 ? ": " + juce::String (std::strerror (error)) : juce::String());
}

// The temporaries open now, for a signal handler: plain memory it may read without locks. A slot
// is claimed, then its path written, then marked ready; the handler removes ready ones only.
constexpr int signalSlots = 8;
enum SlotState { slotFree, slotClaimed, slotReady };
char slotPaths[signalSlots][PATH_MAX];
std::atomic<int> slotStates[signalSlots];

int rememberTemporary (const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < signalSlots; ++i)
    {
        int expected = slotFree;
        if (! slotStates[i].compare_exchange_strong (expected, slotClaimed))
            continue;
        std::memcpy (slotPaths[i], path.c_str(), path.size() + 1);
        slotStates[i].store (slotReady);
        return i;
    }
    return -1;
}

void removeTemporariesAndEnd (int signal)
{
    for (int i = 0; i < signalSlots; ++i)
        if (slotStates[i].load() == slotReady)
            ::unlink (slotPaths[i]);
    ::signal (signal, SIG_DFL);
    ::raise (signal);
}

/** The file a path names once its links are followed; the path itself when it does not exist. */
juce::File throughLinks (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved));
    return file;
}
} // namespace

OutputFile::~OutputFile()
{
    if (! committed)
        discard();
}

void OutputFile::removeTemporariesOnSignals()
{
    // Every signal that ends the program unless it is caught, but those of a fault in the program
    // itself: a temporary is no less left behind by SIGQUIT or a closed pipe than by an interrupt.
    // One the program was started with ignored stays ignored (nohup, a shell's background job).
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndEnd;
    sigfillset (&action.sa_mask);
    std::vector<int> ending { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF,
                              SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT };
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        ending.push_back (signal);
    for (int signal : ending)
    {
        struct sigaction current {};
        if (::sigaction (signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            ::sigaction (signal, &action, nullptr);
    }
    ::signal (SIGXFSZ, SIG_IGN);
}

void OutputFile::forget()
{
    // Only once the temporary is gone or renamed: a signal in between finds nothing to remove.
    if (signalSlot >= 0)
        slotStates[signalSlot].store (slotFree);
    signalSlot = -1;
}

void OutputFile::discard()
{
    // Removed while still held, so no clean-up meanwhile takes it for a leftover.
    if (temporaryFile != juce::File())
        ::unlink (temporaryFile.getFullPathName().toRawUTF8());
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    forget();
    temporaryFile = juce::File();
}

juce::String OutputFile::create (const juce::File& target)
{
    targetFile = throughLinks (target);
    // Held while this run writes it: a render killed before it ends leaves its temporary behind,
    // which the next run that writes into the folder removes once nobody holds it.
    juce::String path;
    fd = createHeldTemporaryFile (targetFile, path);
    if (fd < 0)
        return cannotWrite (target, errno);
    temporaryFile = juce::File (path);
    signalSlot = rememberTemporary (path.toStdString());

    // The new file gets the mode of the file it replaces, or the usual one for a new file (which
    // the temporary already has).
    struct stat info {};
    if (::stat (targetFile.getFullPathName().toRawUTF8(), &info) == 0)
        ::fchmod (fd, info.st_mode & 07777);
    buffer.reserve (bufferBytes);
    return {};
}

bool OutputFile::flush()
{
    size_t done = 0;
    while (! failed && done < buffer.size())
    {
        const auto n = ::write (fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            failed = true;
            lastError = n < 0 ? errno : ENOSPC;
        }
        else
            done += (size_t) n;
    }
    buffer.clear();
    return ! failed;
}

bool OutputFile::write (const void* data, size_t count)
{
    if (fd < 0 || finished || failed)
        return false;
    if (buffer.size() + count > bufferBytes && ! flush())
        return false;
    if (count > bufferBytes)
    {
        buffer.assign (static_cast<const char*> (data), static_cast<const char*> (data) + count);
        return flush();
    }
    buffer.insert (buffer.end(), static_cast<const char*> (data), static_cast<const char*> (data) + count);
    return true;
}

bool OutputFile::writeAt (juce::int64 offset, const void* data, size_t count)
{
    if (fd < 0 || finished || ! flush())
        return false;
    if (::pwrite (fd, data, count, (off_t) offset) != (ssize_t) count)
    {
        failed = true;
        lastError = errno;
    }
    return ! failed;
}

juce::String OutputFile::finish()
{
    if (fd < 0 || finished)
        return cannotWrite (targetFile, 0);
    // On the disk before it takes the target's place, and still held until then: the
    // descriptor stays open until commit.
    flush();
    if (! failed && ::fsync (fd) != 0)
    {
        failed = true;
        lastError = errno;
    }
    finished = true;
    return failed ? cannotWrite (targetFile, lastError) : juce::String();
}

juce::String OutputFile::commit()
{
    if (! finished || failed || temporaryFile == juce::File())
        return cannotWrite (targetFile, lastError);
    if (::rename (temporaryFile.getFullPathName().toRawUTF8(), targetFile.getFullPathName().toRawUTF8()) != 0)
        return cannotWrite (targetFile, errno);
    committed = true;
    forget();
    ::close (fd);
    fd = -1;
    temporaryFile = juce::File();
    // What killed writes of this file left beside it, and killed renders of other WAV files in
    // this folder: nothing of another program's.
    removeStaleTemporaryFiles (targetFile, { ".wav", ".wave" });
    return {};
}

juce::String writeText (OutputFile& file, const juce::String& text)
{
    const auto utf8 = text.toStdString();
    file.write (utf8.data(), utf8.size());
    return file.finish();
}
