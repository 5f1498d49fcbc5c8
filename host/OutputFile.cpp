#include "OutputFile.h"

#include "framework/files/DescriptorFiles.h"
#include "framework/files/EntryWriters.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/HeldFiles.h"
#include "framework/files/HeldWrites.h"
#include "framework/files/PathBytes.h"
#include "framework/files/PathWalk.h"
#include "framework/files/StreamDescriptors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr size_t bufferBytes = 1 << 16;

ShownText cannotWrite (const ShownText& named, int error)
{
    return "cannot write " + named + (error != 0 ? ": " + shownText (std::strerror (error)) : ShownText());
}

// The temporaries open now, for a signal handler: plain memory it may read without locks. A slot
// is claimed, then its folder and name written, then marked ready; the handler removes ready
// ones only, relative to the folder held open, as the name was made.
constexpr int signalSlots = 8;
enum SlotState { slotFree, slotClaimed, slotReady };
char slotNames[signalSlots][NAME_MAX + 1];
int slotFolders[signalSlots];
std::atomic<int> slotStates[signalSlots];

int rememberTemporary (int folder, const std::string& name)
{
    if (name.size() > NAME_MAX)
        return -1;
    for (int i = 0; i < signalSlots; ++i)
    {
        int expected = slotFree;
        if (! slotStates[i].compare_exchange_strong (expected, slotClaimed))
            continue;
        std::memcpy (slotNames[i], name.c_str(), name.size() + 1);
        slotFolders[i] = folder;
        slotStates[i].store (slotReady);
        return i;
    }
    return -1;
}

// While outputs are put in place, a signal is only noted, and acted on once they are; from then
// on one ends the program as a run whose outputs are in place, with the status and the last line
// that say so.
enum Phase { working, placing, placed };
std::atomic<int> phase { working };
std::atomic<int> heldSignal { 0 };
int placedStatus = 0;
char placedLine[4096];
size_t placedLineSize = 0;
int placedLineTo = STDERR_FILENO;
char signalNames[NSIG][16];

void removeTemporaries()
{
    for (int i = 0; i < signalSlots; ++i)
        if (slotStates[i].load() == slotReady)
            ::unlinkat (slotFolders[i], slotNames[i], 0);
}

/** Says the last line, the signal's name after it, where its stream takes it at once: a full
    pipe there keeps nobody waiting. */
void sayPlacedLine (int signal)
{
    char line[sizeof (placedLine) + 64];
    size_t size = placedLineSize;
    std::memcpy (line, placedLine, size);
    for (const char* part : { "; ", (const char*) signalNames[signal], " ended the program there\n" })
        for (; *part != 0 && size < sizeof (line); ++part)
            line[size++] = *part;
    writeWithoutWaiting (placedLineTo, line, size);
}

void removeTemporariesAndEnd (int signal)
{
    switch (phase.load())
    {
        case placing:
        {
            int none = 0;
            heldSignal.compare_exchange_strong (none, signal);
            return;
        }
        case placed:
            removeTemporaries();
            sayPlacedLine (signal);
            // A closed pipe is a write of the summary or a warning that did not reach its reader:
            // no success, as the same write with SIGPIPE ignored is none.
            ::_exit (signal == SIGPIPE && placedStatus == 0 ? 1 : placedStatus);
        default:
            removeTemporaries();
            ::signal (signal, SIG_DFL);
            ::raise (signal);
    }
}

sigset_t makeEndingSignals()
{
    // Every signal that ends the program unless it is caught, but those of a fault in the program
    // itself: a temporary is no less left behind by SIGQUIT or a closed pipe than by an interrupt.
    sigset_t set;
    sigemptyset (&set);
    for (int signal : { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL,
                        SIGPWR, SIGSTKFLT })
        sigaddset (&set, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset (&set, signal);
    return set;
}
} // namespace

OutputFile::~OutputFile()
{
    if (! committed)
        discard();
    if (fd >= 0)
        closeHeld (fd);
    if (folderFd >= 0)
        closeHeld (folderFd);
}

const sigset_t& OutputFile::endingSignals()
{
    static const sigset_t set = makeEndingSignals();
    return set;
}

void OutputFile::holdEndingSignals()
{
    phase.store (placing);
}

void OutputFile::releaseEndingSignals()
{
    phase.store (working);
    if (const int signal = heldSignal.exchange (0); signal != 0)
        ::raise (signal);
}

void OutputFile::releaseEndingSignalsPlaced (int status, const ShownText& lastLine, int sayOn)
{
    // Written before the phase that reads it begins.
    const auto line = lastLine.text().toStdString();
    placedLineSize = std::min (line.size(), sizeof (placedLine));
    std::memcpy (placedLine, line.data(), placedLineSize);
    placedStatus = status;
    placedLineTo = sayOn;
    phase.store (placed);
    if (const int signal = heldSignal.exchange (0); signal != 0)
        ::raise (signal);
}

void OutputFile::removeTemporariesOnSignals()
{
    // One the program was started with ignored stays ignored (nohup, a shell's background job).
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndEnd;
    sigfillset (&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
    {
        if (const char* name = ::sigabbrev_np (signal); name != nullptr)
            std::snprintf (signalNames[signal], sizeof (signalNames[signal]), "SIG%s", name);
        else
            std::snprintf (signalNames[signal], sizeof (signalNames[signal]), "signal %d", signal);
        struct sigaction current {};
        if (sigismember (&endingSignals(), signal) == 1 && ::sigaction (signal, nullptr, &current) == 0
            && current.sa_handler != SIG_IGN)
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
    // Removed while still held, so no clean-up meanwhile takes it for a leftover, and only while
    // it is the file written.
    struct stat written {};
    if (! temporaryFile.empty() && fd >= 0 && lookAt (fd, written))
        removeFileAt (folderFd, temporaryFile, &written);
    if (fd >= 0)
        closeHeld (fd);
    fd = -1;
    forget();
    temporaryFile.clear();
}

std::string OutputFile::temporaryPath() const
{
    if (folderGiven.empty())
        return temporaryFile;
    return folderGiven.back() == '/' ? folderGiven + temporaryFile : folderGiven + "/" + temporaryFile;
}

ShownText OutputFile::createIn (int folder, const std::string& name, const ShownText& named, bool replacing, const std::string& folderPath)
{
    shownName = named;
    replacesAFile = replacing;
    folderGiven = folderPath;
    targetName = name;
    folderFd = duplicateDescriptor (folder);
    if (folderFd < 0)
        return cannotWrite (named, errno);
    // Held while this run writes it: a render killed before it ends leaves its temporary behind,
    // which the next run that writes into the folder removes once nobody holds it.
    fd = createHeldTemporaryFileAt (folderFd, name, temporaryFile);
    if (fd < 0)
        return cannotWrite (named, errno);
    signalSlot = rememberTemporary (folderFd, temporaryFile);

    // The new file gets the access of the file it replaces, or the usual one for a new file (which
    // the temporary already has).
    if (! giveAccessOfReplaced (fd, folderFd, name))
    {
        const int error = errno;
        discard();
        return "cannot write " + named + ": its new file cannot be given the access of the file it replaces ("
             + shownText (std::strerror (error)) + ")";
    }
    buffer.reserve (bufferBytes);
    return {};
}

void OutputFile::streamTo (int streamFd, const ShownText& named)
{
    shownName = named;
    stream = true;
    fd = streamFd;
}

bool OutputFile::flush()
{
    // A stream another program left non-blocking is waited on until it takes more.
    if (! failed && ! buffer.empty() && ! writeAll (fd, buffer.data(), buffer.size()))
    {
        failed = true;
        lastError = errno;
    }
    buffer.clear();
    return ! failed;
}

bool OutputFile::write (const void* data, size_t count)
{
    if (fd < 0 || finished || failed)
        return false;
    // A stream gets nothing before the run has succeeded.
    if (! stream && buffer.size() + count > bufferBytes && ! flush())
        return false;
    if (! stream && count > bufferBytes)
    {
        buffer.assign (static_cast<const char*> (data), static_cast<const char*> (data) + count);
        return flush();
    }
    buffer.insert (buffer.end(), static_cast<const char*> (data), static_cast<const char*> (data) + count);
    return true;
}

bool OutputFile::writeAt (juce::int64 offset, const void* data, size_t count)
{
    if (fd < 0 || finished || stream || ! flush())
        return false;
    if (! writeAllAt (fd, offset, data, count))
    {
        failed = true;
        lastError = errno;
    }
    return ! failed;
}

ShownText OutputFile::finish()
{
    if (fd < 0 || finished)
        return cannotWrite (shownName, 0);
    finished = true;
    if (stream)
        return {};
    // On the disk before it takes the target's place, and still held until then: the
    // descriptor stays open until commit.
    flush();
    if (! failed && ! syncHeld (fd))
    {
        failed = true;
        lastError = errno;
    }
    return failed ? cannotWrite (shownName, lastError) : ShownText();
}

ShownText OutputFile::putInPlace()
{
    if (! finished || failed || fd < 0)
        return cannotWrite (shownName, lastError);
    if (stream)
    {
        flush();
        committed = true;
        return failed ? cannotWrite (shownName, lastError) : ShownText();
    }
    // Only while the temporary name holds what was written.
    struct stat written {};
    if (! lookAt (fd, written))
        return cannotWrite (shownName, errno);
    bool nameTaken = false;
    if (! renameChecked (folderFd, temporaryFile, folderFd, targetName, written, replacesAFile, &nameTaken))
    {
        if (errno == EEXIST && ! replacesAFile)
            return "will not write " + shownName + ": a file was put at its name after kestrum-host looked there, and was left as it is";
        if (errno == EPERM)
            if (const auto other = othersEntryText (folderFd, targetName); ! other.empty())
                return "will not replace " + shownName + ": it is " + shownText (stringOfBytes (other));
        // Another file at the temporary's name (in a folder others may write, its owner may
        // replace it): what was written is not what would be put in place.
        // Or its name was taken as it was put in place: what stands there stays.
        if (errno == ESTALE && nameTaken)
            return "cannot write " + shownName + ": something else took its name as kestrum-host put it in place, and was left there"
                 " (what kestrum-host wrote was moved away with it or replaced; its temporary was '" + shownPath (temporaryPath()) + "')";
        // Nothing renamed: what stands at the temporary's name now says what became of it. A
        // file the system names by no path (a hard link made elsewhere, then the name removed)
        // is said to be kept under a name kestrum-host cannot tell.
        if (errno == ESTALE)
        {
            struct stat standing {}, now {};
            const bool linked = lookAt (fd, now) && now.st_nlink > 0;
            const auto movedTo = linked ? heldPath (fd) : std::string();
            const ShownText meanwhile (" while kestrum-host wrote it");
            const auto what = lookAtEntry (folderFd, temporaryFile, standing) ? "was replaced by another file" + meanwhile
                            : ! movedTo.empty()                                 ? "was moved to '" + shownPath (movedTo) + "'" + meanwhile
                            : linked ? "was removed" + meanwhile + " (another name, which kestrum-host cannot tell, still holds what it wrote)"
                            : heldPath (folderFd).empty() ? "was removed with its folder" + meanwhile
                                                          : "was removed" + meanwhile;
            return "will not put " + shownName + " in place: its temporary ('" + shownPath (temporaryPath()) + "') " + what
                 + "; nothing was put in its place";
        }
        return cannotWrite (shownName, errno);
    }
    committed = true;
    forget();
    temporaryFile.clear();
    // Held on, no longer locked, to tell where the file is should its name change hands before
    // the run ends.
    lockHeld (fd, HeldLock::unlocked, false);
    return {};
}

bool OutputFile::lookAtPlaced (struct stat& info) const { return committed && ! stream && fd >= 0 && lookAt (fd, info); }

std::string OutputFile::placedPath() const { return committed && ! stream && fd >= 0 ? heldPath (fd) : std::string(); }

void OutputFile::removeLeftovers()
{
    // What killed writes of this file left beside it, and killed renders of other WAV files in
    // this folder: nothing of another program's.
    if (committed && ! stream)
        removeStaleTemporaryFilesAt (folderFd, targetName, { ".wav", ".wave" });
}

ShownText writeText (OutputFile& file, const juce::String& text)
{
    const auto utf8 = text.toStdString();
    file.write (utf8.data(), utf8.size());
    return file.finish();
}
