#pragma once
// The lock every read-modify-write of a file in the settings folder holds: instances of the
// product in other processes (hosts that run plug-ins apart, kestrum-host) share the folder, so a
// lock of this process alone would let two of them read the same file, change it each in its own
// way, and the second write undo the first.
//
// It is a recursive in-process lock and, while some thread of the process holds it, an advisory
// lock (flock) on the file settingsLockFileName in the settings folder. Held only around reading,
// changing and writing a file: never while a dialog waits for the user, never on the audio thread.
// A local-data import holds it only for the renames that swap the settings folder: it holds the
// previous folder's lock file, so whoever waited on that file takes the new folder's once the
// import lets go, and whoever asks after the swap takes the new folder's at once (the import
// touches the new folder no more). enterUnless lets such a waiter stop when the plug-in goes.
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <sys/types.h>

/** The lock file in the settings folder; it holds nothing and is never packed with the data. */
constexpr const char* settingsLockFileName = ".settings.lock";

/** The longest a hold waits for another process's hold of the lock file. Every holder holds it
    only around reading, changing and writing a settings file, a fraction of a second; a hold
    this long is a process stopped or stuck while it held it (or one that is no instance of
    ours), and the waiter goes on without the lock file, as where it cannot be taken: nothing is
    written under it (lockFileRefused). Until the lock file is next taken, a later hold that
    finds it held gives up at once. */
constexpr int settingsLockWaitLimitSeconds = 10;

/** A wait for another process's hold is told once it has lasted this long. */
constexpr int settingsLockWaitToldAfterMs = 1000;

/** What the program that runs the plug-in is told of a wait for another process's hold of the
    lock file (the file's path): once when the wait has lasted settingsLockWaitToldAfterMs
    (gaveUpAfterSeconds 0), and once more when it gave up and what waited is lost
    (gaveUpAfterSeconds: settingsLockWaitLimitSeconds): a hold off the message thread that gave
    up, or the job an editor left a change to as it closed. The message thread's watch giving up
    loses nothing for good (the change waits for the next write) and is not told as a give-up.
    Called on the waiting thread, with context as it was given. */
using SettingsLockWaitReporter = void (*) (void* context, const char* lockFile, int gaveUpAfterSeconds);

/** Who is told of waits (null: nobody). While nobody is, a wait that gave up is kept as a
    notice for the user, as a lock file that cannot be taken is (keepLockRefusalNotice); a
    program that is told says it itself. */
void setSettingsLockWaitReporter (SettingsLockWaitReporter reporter, void* context);

/** Waits for another process's hold of a lock file beside the settings folder (path) that guards
    work on it, as a hold of the settings lock waits: told after settingsLockWaitToldAfterMs, given
    up after settingsLockWaitLimitSeconds. True once it was let go (take it then); false when stop
    said so or, with gaveUp, when the wait gave up. */
bool waitForAnotherLockFile (const juce::String& path, const std::function<bool()>& stop, bool& gaveUp);

class SettingsFolderLock
{
public:
    SettingsFolderLock() = default;
    ~SettingsFolderLock();

    /** Takes the in-process lock, and the folder's lock file when this is the outermost hold,
        waiting for another process's hold of it no longer than settingsLockWaitLimitSeconds,
        and only off the message thread: the message thread never waits for it (lockFileBusy).
        A wait is spent without the in-process lock, which its holders hold only around file
        work, so that a waiter in another thread keeps the message thread waiting no longer.
        When the folder cannot be made or the lock file neither opened nor made, only the
        in-process lock is held: such a folder takes no writes anyway. When what stands at the
        lock file's name is no regular file, or a file that cannot be opened (its mode), only the
        in-process lock is held too, and it says so (lockFileRefused): no settings file is
        written under it. */
    void enter() const noexcept;
    void exit() const noexcept;

    /** enter, unless stop says so while the lock is held elsewhere: looked at between polls of
        the in-process lock and of the lock file, a few times a second. True when entered (then
        exit as usual); false when stopped, with nothing held. */
    bool enterUnless (const std::function<bool()>& stop) const;

    /** Whether the hold of now found something else than a regular file at the lock file's name
        (a pipe, a folder, a link): then only the in-process lock is held, and nothing that must
        not go on without the other processes' lock goes on (writeXmlFile writes nothing; the
        local-data import refuses, naming it). False while nobody holds the lock. */
    bool lockFileRefused() const noexcept { return refusedLockFile; }

    /** Why the lock file was refused, as a message says it after the file's name (lockFileFault);
        read while holding the lock. */
    juce::String lockFileRefusal() const { return refusal; }

    /** Whether the hold of now found the lock file held by another process and, being the
        message thread's, did not wait for it: only the in-process lock is held, nothing is
        written under it (lockFileRefused is true too), and a watch waits for the lock file off
        the message thread (settingsLockWatch). */
    bool lockFileBusy() const noexcept { return busyLockFile; }

    /** Whether this process holds the lock file now (tests). */
    bool holdsFolderLock() const noexcept { return fd >= 0; }

private:
    /** enter and enterUnless: false only when stop (when given) said so first. */
    bool enterWith (const std::function<bool()>* stop) const;
    /** The in-process lock, polled while stop (when given) says nothing. */
    bool enterInProcess (const std::function<bool()>* stop) const;
    enum class Attempt { held, without, busy };
    /** Takes the lock file without waiting: held; without it (no folder, or refused); or busy,
        held by another process. */
    Attempt lockFolder() const;
    void unlockFolder() const noexcept;

    // Const like juce::CriticalSection, so juce::GenericScopedLock takes it.
    juce::CriticalSection inProcess;
    mutable int depth = 0;
    mutable int fd = -1;
    // Read by writers that may not hold the lock (then it is false, or another thread's hold
    // found the lock file refused, and a write then would not hold the other processes off).
    mutable std::atomic<bool> refusedLockFile { false };
    mutable std::atomic<bool> busyLockFile { false };
    mutable juce::String refusal;

    JUCE_DECLARE_NON_COPYABLE (SettingsFolderLock)
};

using ScopedSettingsLock = juce::GenericScopedLock<SettingsFolderLock>;

/** Holds the lock unless stop says so while waiting for it (SettingsFolderLock::enterUnless). */
class ScopedSettingsLockUnless
{
public:
    ScopedSettingsLockUnless (const SettingsFolderLock& lockToUse, const std::function<bool()>& stop)
        : lock (lockToUse), entered (lock.enterUnless (stop))
    {
    }
    ~ScopedSettingsLockUnless()
    {
        if (entered)
            lock.exit();
    }
    bool isLocked() const noexcept { return entered; }

private:
    const SettingsFolderLock& lock;
    const bool entered;
    JUCE_DECLARE_NON_COPYABLE (ScopedSettingsLockUnless)
};

/** What the message thread's holds found of another process's hold of the lock file: a watch,
    off the message thread, waits for it to be let go (settingsLockWaitLimitSeconds at most), so
    that what the editor changed meanwhile is written then, or said not to be. */
struct SettingsLockWatch
{
    enum class Phase
    {
        none,    ///< no wait, or the last one ended with the lock file let go
        waiting, ///< waiting now
        gaveUp   ///< the last wait gave up at its limit: what was changed meanwhile is not saved
    };
    Phase phase = Phase::none;
    /** Who holds the lock file, as a message says it: "process 1234 (flock)", or "another
        process" where the system does not say. */
    juce::String holder;
    /** Counts the waits that ended with the lock file let go: what waits to be written, is. */
    int freed = 0;
    /** With gaveUp: a write waited for the lock file, and is not made yet (a later write that
        takes the lock file writes it, and clears this). A wait that held up no write ends at its
        limit too, quietly: nothing was lost. */
    bool unsaved = false;
};

/** A change kept for a later write because the message thread's hold found the lock file held
    elsewhere (lockFileBusy): the watch's wait then holds it up, and is told and said as a wait.
    A write refused and not kept waits for nothing, and is not noted. */
void noteWriteWaitingForLockFile();

/** A change that waited for the lock file is written now: what a give-up said unsaved is saved. */
void noteWaitingChangeWritten();

/** Tells a write that waited for the lock file and will not be made as a wait that gave up is
    told: to the reporter, or kept as a notice for the user. */
void tellLockWaitGaveUp();

/** The watch as it stands now. */
SettingsLockWatch settingsLockWatch();

/** Who holds the lock file at path by /proc/locks, as SettingsLockWatch::holder says it. */
juce::String settingsLockHolder (const juce::String& lockFile);

/** The one lock of the process for its settings folder. */
SettingsFolderLock& settingsFolderLock();
