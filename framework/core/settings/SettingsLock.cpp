#include "framework/core/settings/SettingsLock.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/core/settings/SettingsFolder.h"
#include "framework/core/settings/SettingsFolderSwap.h"
#include "framework/files/DescriptorFiles.h"
#include "framework/files/EntryWriters.h"
#include "framework/files/HeldDescriptor.h"
#include "framework/files/PathBytes.h"
#include "framework/files/PathWalk.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
// A lock file replaced while we waited for it (a local-data import swaps the whole folder) is
// opened again; more replacements than this in a row are not a settings folder in use.
constexpr int maxLockFileReopens = 16;
// Between looks at a lock held elsewhere by a waiter that may be asked to stop.
constexpr int pollIntervalMs = 10;

void pauseBeforeLookingAgain() { std::this_thread::sleep_for (std::chrono::milliseconds (pollIntervalMs)); }

// Set when a wait gave up, cleared when the lock file is next taken: while the same hold goes
// on, every later hold gives up at once rather than waiting the whole limit again.
std::atomic<bool> gaveUpWaiting { false };

// Writes the message thread's holds refused since the watch last ended: what its wait holds up.
std::atomic<int> writesWaiting { 0 };

std::atomic<SettingsLockWaitReporter> waitReporter { nullptr };
std::atomic<void*> waitReporterContext { nullptr };

/** Opens the lock file without waiting (a pipe at its name would keep every writer waiting) and
    without following a link at its name, in its folder reached by the rule of a written file
    (FolderOnPath); -1 with kind saying what stands there (0: nothing), refused the link on the
    way that was not followed, if one was not, and others why the folder is not to be used where
    it is another user's (othersFolderText): nothing is made in it. */
int openLockFile (const juce::String& path, mode_t& kind, RefusedLink& refused, juce::String& others)
{
    kind = 0;
    others = {};
    const FolderOnPath at (pathBytes (juce::File (path)));
    refused = at.refused;
    struct stat folder;
    if (at.fd < 0 || ! lookAt (at.fd, folder))
        return -1;
    if ((others = othersFolderText (folder)).isNotEmpty())
    {
        errno = EPERM;
        return -1;
    }
    auto fd = openRegularFile (at.fd, at.name, O_RDWR | O_CREAT, kind, 0644);
    if (fd < 0 && kind == S_IFREG)
        fd = openRegularFile (at.fd, at.name, O_RDONLY, kind); // flock needs no write access
    return fd;
}

/** Whether the lock file at path is the settings lock's, and its folder is missing because a
    running import set it aside (restoreSetAsideSettingsFolder); a killed import's is put back. */
bool isSetAsideByRunningImport (const juce::String& path)
{
    return path == getMakerDataFolder (settingsLockFileName)
           && restoreSetAsideSettingsFolder (getMakerDataFile ({})) == SetAsideFolder::heldByImport;
}

bool isMessageThread()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages != nullptr && messages->isThisTheMessageThread();
}

/** Tells that a wait for the lock file at path gave up: to the reporter, or, with nobody to
    tell, as a notice for the user. */
void tellGaveUp (const juce::String& path)
{
    if (const auto reporter = waitReporter.load(); reporter != nullptr)
        reporter (waitReporterContext.load(), path.toRawUTF8(), settingsLockWaitLimitSeconds);
    else
        keepLockRefusalNotice (juce::File (path), "was held by another process for more than " + juce::String (settingsLockWaitLimitSeconds) + " seconds");
}

/** When a wait began and whether it was told: kept across the retries of one hold. */
struct WaitClock
{
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool told = false;
};

enum class LockWait { freed, gaveUp, stopped };

/** Waits, holding nothing of ours, until the lock file at path can be taken (taken and let go
    at once: the waiter then takes it as any holder does), stop says so, or the wait has lasted
    settingsLockWaitLimitSeconds since clock began. The wait is told after a second and its end
    at the limit, to the reporter; with nobody to tell, a wait that gave up is kept as a notice.
    The watch's wait (forWatch) holds up nothing itself: it is told only while a write waits for
    it (writesWaiting), and its end at the limit never (the window says it). */
LockWait waitForLockFile (const juce::String& path, const std::function<bool()>* stop, WaitClock& clock, bool forWatch)
{
    for (;;)
    {
        mode_t kind = 0;
        RefusedLink refused;
        juce::String others;
        const auto candidate = openLockFile (path, kind, refused, others);
        bool busy = false;
        if (candidate >= 0)
        {
            busy = ! lockHeld (candidate, HeldLock::exclusive, false) && errno == EWOULDBLOCK;
            closeHeld (candidate); // lets go of it too, when taken
        }
        else
        {
            // Whatever stands there now, the next hold judges; but where nothing does, because
            // a running import set the settings folder aside, that import holds the lock file
            // where it went, until its second rename.
            busy = kind == 0 && isSetAsideByRunningImport (path);
        }
        if (! busy)
            return LockWait::freed;

        if (stop != nullptr && (*stop)())
            return LockWait::stopped;
        const auto waited = std::chrono::steady_clock::now() - clock.started;
        const auto reporter = waitReporter.load();
        const bool holdsUpWork = ! forWatch || writesWaiting > 0;
        if (! clock.told && holdsUpWork && waited >= std::chrono::milliseconds (settingsLockWaitToldAfterMs))
        {
            clock.told = true;
            if (reporter != nullptr)
                reporter (waitReporterContext.load(), path.toRawUTF8(), 0);
        }
        if (waited >= std::chrono::seconds (settingsLockWaitLimitSeconds) || gaveUpWaiting)
        {
            gaveUpWaiting = true;
            // The watch's give-up loses nothing for good: what waited stays among the keys of the
            // next write, which writes it once the lock file is free, and the window says it is
            // not saved meanwhile. What an editor leaves waiting as it closes goes to a job of its
            // own (saveWhenLockFrees), whose give-up is a loss, and told.
            if (! forWatch)
                tellGaveUp (path);
            return LockWait::gaveUp;
        }
        pauseBeforeLookingAgain();
    }
}

/** Whether process pid (digits) has the file of info open: false when it is gone or holds no
    descriptor of it; true too where its descriptors may not be looked at (another user's
    process), as nothing then says otherwise. */
bool processHasOpen (const std::string& pid, const struct stat& info)
{
    const std::string fds = "/proc/" + pid + "/fd";
    const Descriptor folder (openFolder (fds, FolderUse::listNames, LinkRule::read));
    if (folder.fd < 0)
    {
        struct stat process;
        return errno == EACCES && lookOnPath ("/proc/" + pid, process);
    }
    std::vector<std::string> names;
    if (! namesInFolder (folder.fd, names))
        return true;
    for (const auto& name : names)
    {
        struct stat open;
        // What the descriptor is open on: its /proc link is followed by the kernel, as only it can.
        if (lookThroughEntry (folder.fd, name, open) && open.st_dev == info.st_dev && open.st_ino == info.st_ino)
            return true;
    }
    return false;
}

struct Watch
{
    std::mutex lock;
    SettingsLockWatch state;
    std::atomic<bool> running { false };
};

Watch& watch()
{
    static Watch w;
    return w;
}

/** Starts the watch of the lock file unless one runs: it waits off the message thread, and the
    editors follow it (settingsLockWatch). */
void watchLockFile (const juce::String& path)
{
    auto& w = watch();
    if (w.running.exchange (true))
        return;
    if (! gaveUpWaiting)
    {
        // Waiting from now on, as whoever looks at once is told; the holder is named once found.
        const std::lock_guard<std::mutex> guard (w.lock);
        w.state.phase = SettingsLockWatch::Phase::waiting;
        w.state.holder = "another process";
    }
    const auto setPhase = [] (SettingsLockWatch::Phase phase, bool freed)
    {
        auto& w = watch();
        const std::lock_guard<std::mutex> guard (w.lock);
        w.state.phase = phase;
        w.state.freed += freed ? 1 : 0;
        // What waited is written now, or was lost and said so.
        w.state.unsaved = phase == SettingsLockWatch::Phase::gaveUp && writesWaiting.exchange (0) > 0;
        if (phase != SettingsLockWatch::Phase::gaveUp)
            writesWaiting = 0;
    };
    const auto started = BackgroundJobs::start (
        "settings lock",
        [path, setPhase]
        {
            if (gaveUpWaiting)
            {
                // The same hold that a wait gave up on: given up at once, as every hold does.
                setPhase (SettingsLockWatch::Phase::gaveUp, false);
                watch().running = false;
                return;
            }
            {
                const auto holder = settingsLockHolder (path);
                auto& w = watch();
                const std::lock_guard<std::mutex> guard (w.lock);
                w.state.holder = holder;
                w.state.phase = SettingsLockWatch::Phase::waiting;
            }
            WaitClock clock;
            const std::function<bool()> stop = [] { return BackgroundJobs::stopRequested(); };
            switch (waitForLockFile (path, &stop, clock, true))
            {
                case LockWait::freed: setPhase (SettingsLockWatch::Phase::none, true); break;
                case LockWait::gaveUp: setPhase (SettingsLockWatch::Phase::gaveUp, false); break;
                case LockWait::stopped: setPhase (SettingsLockWatch::Phase::none, false); break;
            }
            watch().running = false;
        },
        [] { watch().running = false; });
    if (! started)
        w.running = false;
}
} // namespace

bool waitForAnotherLockFile (const juce::String& path, const std::function<bool()>& stop, bool& gaveUp)
{
    WaitClock clock;
    const auto wait = waitForLockFile (path, &stop, clock, false);
    gaveUp = wait == LockWait::gaveUp;
    return wait == LockWait::freed;
}

void setSettingsLockWaitReporter (SettingsLockWaitReporter reporter, void* context)
{
    waitReporterContext = context;
    waitReporter = reporter;
}

SettingsFolderLock::~SettingsFolderLock() { unlockFolder(); }

void SettingsFolderLock::enter() const noexcept { enterWith (nullptr); }

bool SettingsFolderLock::enterUnless (const std::function<bool()>& stop) const { return enterWith (&stop); }

bool SettingsFolderLock::enterInProcess (const std::function<bool()>* stop) const
{
    if (stop == nullptr)
    {
        inProcess.enter();
        return true;
    }
    while (! inProcess.tryEnter())
    {
        if ((*stop)())
            return false;
        pauseBeforeLookingAgain();
    }
    return true;
}

bool SettingsFolderLock::enterWith (const std::function<bool()>* stop) const
{
    const bool mayWait = ! isMessageThread();
    WaitClock clock;
    for (;;)
    {
        if (! enterInProcess (stop))
            return false;
        if (depth > 0)
        {
            ++depth;
            return true;
        }
        if (lockFolder() != Attempt::busy)
        {
            ++depth;
            return true;
        }
        const auto path = getMakerDataFolder (settingsLockFileName);
        if (! mayWait)
        {
            // A frozen editor freezes the host's whole mix: the message thread goes on at once
            // with nothing written, and a watch waits for the lock file in its place.
            busyLockFile = true;
            refusedLockFile = true;
            refusal = "is held by another process";
            ++depth;
            watchLockFile (path);
            return true;
        }

        // Waited for without the in-process lock, so that no thread of ours waits behind this
        // one; taken again, from the start, once it is let go.
        inProcess.exit();
        switch (waitForLockFile (path, stop, clock, false))
        {
            case LockWait::freed: continue;
            case LockWait::stopped: return false;
            case LockWait::gaveUp:
                if (! enterInProcess (stop))
                    return false;
                if (depth == 0)
                {
                    refusal = "was held by another process for more than " + juce::String (settingsLockWaitLimitSeconds) + " seconds";
                    refusedLockFile = true;
                }
                ++depth;
                return true;
        }
    }
}

void SettingsFolderLock::exit() const noexcept
{
    if (--depth == 0)
    {
        unlockFolder();
        refusedLockFile = false;
        busyLockFile = false;
    }
    inProcess.exit();
}

SettingsFolderLock::Attempt SettingsFolderLock::lockFolder() const
{
    const auto folder = getMakerDataFolder ({});
    if (folder.isEmpty())
        return Attempt::without;
    const auto path = folder + "/" + settingsLockFileName;
    refusedLockFile = false;
    busyLockFile = false;

    for (int attempt = 0; attempt < maxLockFileReopens; ++attempt)
    {
        // Made here, not assumed: instances starting together on a fresh home all reach this
        // before any of them has made the folder, and one that went on without the lock file
        // would share the folder with the others.
        // A running import between its two renames holds the lock file where the folder went:
        // held elsewhere, waited for as such (never on the message thread, never past the limit).
        bool heldByImport = false;
        if (! ensureMakerDataFolder (&heldByImport))
            return heldByImport ? Attempt::busy : Attempt::without;
        mode_t kind = 0;
        RefusedLink refused;
        juce::String others;
        const auto candidate = openLockFile (path, kind, refused, others);
        if (candidate < 0)
        {
            // Something at the name that cannot be locked (a pipe, a folder, a link, a file of
            // mode 0000), a link on the way that is not followed, or another user's folder, holds
            // no other process off: nothing is written under it.
            if (kind != 0 || refused.isRefused() || others.isNotEmpty())
            {
                refusal = refused.isRefused() ? "is reached through " + refusedLinkText (refused)
                        : others.isNotEmpty() ? "is in the settings folder, which " + others
                                              : lockFileFault (kind, errno, juce::File (path));
                refusedLockFile = true;
                keepLockRefusalNotice (juce::File (path), refusal);
                return Attempt::without;
            }
            if (errno == ENOENT)
                continue; // the folder went away meanwhile (a local-data import swaps it)
            return Attempt::without;
        }

        if (! lockHeld (candidate, HeldLock::exclusive, false))
        {
            const bool busy = errno == EWOULDBLOCK;
            closeHeld (candidate);
            return busy ? Attempt::busy : Attempt::without;
        }

        // The lock counts only while the file we hold is the one the folder holds now: a waiter
        // on a file that was replaced meanwhile would share the folder with the next locker. The
        // name is looked at as it stands, as the lock file was opened: a link there is no lock.
        struct stat held, named;
        if (lookAt (candidate, held) && lookAtEntryOnPath (pathBytes (juce::File (path)), named)
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        {
            fd = candidate;
            gaveUpWaiting = false;
            return Attempt::held;
        }
        closeHeld (candidate);
    }
    return Attempt::without;
}

void SettingsFolderLock::unlockFolder() const noexcept
{
    if (fd < 0)
        return;
    lockHeld (fd, HeldLock::unlocked, false);
    closeHeld (fd);
    fd = -1;
}

void noteWriteWaitingForLockFile() { ++writesWaiting; }

void noteWaitingChangeWritten()
{
    auto& w = watch();
    const std::lock_guard<std::mutex> guard (w.lock);
    w.state.unsaved = false;
}

void tellLockWaitGaveUp() { tellGaveUp (getMakerDataFolder (settingsLockFileName)); }

SettingsLockWatch settingsLockWatch()
{
    auto& w = watch();
    const std::lock_guard<std::mutex> guard (w.lock);
    return w.state;
}

juce::String settingsLockHolder (const juce::String& lockFile)
{
    struct stat info;
    if (! lookOnPath (pathBytes (juce::File (lockFile)), info))
        return "another process";

    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's line has "->" after its
    // number. The device is major:minor in hex.
    mode_t kind = 0;
    const Descriptor locks (openRegularFile ("/proc/locks", O_RDONLY, kind));
    if (locks.fd < 0)
        return "another process";
    // Its first MiB: far more locks than a machine holds for this.
    std::string text (1u << 20, '\0');
    const auto length = readUpToAt (locks.fd, 0, text.data(), text.size());
    text.resize (length > 0 ? (size_t) length : 0);
    char wanted[64];
    std::snprintf (wanted, sizeof (wanted), "%02x:%02x:%llu", major (info.st_dev), minor (info.st_dev), (unsigned long long) info.st_ino);
    size_t at = 0;
    while (at < text.size())
    {
        auto lineEnd = text.find ('\n', at);
        if (lineEnd == std::string::npos)
            lineEnd = text.size();
        const auto line = text.substr (at, lineEnd - at);
        at = lineEnd + 1;
        std::istringstream fields (line);
        std::string number, type, advisory, access, pid, where;
        fields >> number >> type;
        if (type == "->" || type != "FLOCK")
            continue;
        fields >> advisory >> access >> pid >> where;
        if (where != wanted || pid.empty() || pid.find_first_not_of ("0123456789") != std::string::npos || pid.size() > 9)
            continue;
        // The holder may be in another PID namespace (a container): its number then says nothing here.
        if (pid == "0")
            break;
        // The lock is the open file's, not the process's: the process that took it may have
        // exited while a child it passed the descriptor to holds on, and its number may since
        // have gone to another process. Named only while that process has the file open.
        if (! processHasOpen (pid, info))
            break;
        const Descriptor comm (openRegularFile ("/proc/" + pid + "/comm", O_RDONLY, kind));
        char name[64] = {};
        const auto got = comm.fd < 0 ? -1 : readUpToAt (comm.fd, 0, name, sizeof (name) - 1);
        std::string command = got > 0 ? std::string (name, (size_t) got) : std::string();
        while (! command.empty() && command.back() == '\n')
            command.pop_back();
        return "process " + stringOfBytes (pid) + (command.empty() ? juce::String() : " (" + stringOfBytes (command) + ")");
    }
    return "another process";
}

SettingsFolderLock& settingsFolderLock()
{
    static SettingsFolderLock lock;
    return lock;
}
