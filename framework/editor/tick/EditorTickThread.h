#pragma once
#include "framework/core/aax/IdleRounds.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class VelmoraLabsEditor;

/** The time a tick thread keeps its deadlines by. The system clock in use; tests give the thread
    a clock of their own, so a schedule can be checked without waiting for wall-clock time. */
class TickClock
{
public:
    virtual ~TickClock() = default;
    /** Milliseconds on a monotonic scale. */
    virtual double nowMs() = 0;
    /** Returns once the clock reads deadlineMs or later, or once the thread is told to exit. */
    virtual void waitUntil (juce::Thread& thread, double deadlineMs) = 0;

    /** The process's high-resolution millisecond counter. */
    static std::shared_ptr<TickClock> system();
};

/**
    An editor's tick: a plain thread that posts one message to the message thread on every mark
    of the frame interval and waits until it has been handled. A mark that went by while a tick
    was being handled is skipped, not made up for: a busy message thread gets fewer ticks instead
    of a flood, and one that keeps up gets the full rate. The ticks of several editors in one
    process are spread apart (EditorRegistry::lastTickTime).

    The thread touches nothing of the editor: all editor work happens in the message's callback,
    on the message thread, and only while the editor is registered.
*/
class EditorTickThread : public juce::Thread
{
public:
    /** How long the thread waits for one tick to be handled, on its clock; it looks for a stop
        every slice of real time meanwhile. */
    static constexpr int acknowledgePatienceMs = 500;
    static constexpr int acknowledgeSliceMs = 10;
    /** The extra wait that keeps a post apart from another editor's tick. */
    static constexpr int spreadMs = 2;

    EditorTickThread() : juce::Thread (juce::String()) {}

    void run() override;

    /** The first mark after nowMs on the grid of intervalMs through previousDeadlineMs; nowMs
        itself when it lies on the grid. At least one interval after previousDeadlineMs. */
    static double nextDeadline (double previousDeadlineMs, double nowMs, int intervalMs) noexcept;

    // Written on the message thread while the thread is stopped.
    VelmoraLabsEditor* editor = nullptr;
    juce::uint64 editorSerial = 0;
    int intervalMs = 0;
    std::shared_ptr<TickClock> clock = TickClock::system();

    /** The deadline the thread waits for now, on its clock, and the ticks it has posted; read by
        tests. */
    std::atomic<double> pendingDeadlineMs { 0.0 };
    std::atomic<int> postedTicks { 0 };

    JUCE_DECLARE_NON_COPYABLE (EditorTickThread)
};

/** One tick, posted by an EditorTickThread. Reference counted: the thread and the message queue
    each hold it, and whichever lets go last deletes it. */
class EditorTickMessage : public RoundBoundMessage
{
public:
    EditorTickMessage (VelmoraLabsEditor* e, juce::uint64 serial) : editor (e), editorSerial (serial) {}

    /** Ticks the editor when it is still live, then signals handled in any case. A tick posted
        while the host's idle call runs waits for its next one (RoundBoundMessage). */
    void deliver() override;

    /** Never dereferenced unless it is found live in the editor registry. */
    VelmoraLabsEditor* const editor;
    const juce::uint64 editorSerial;
    juce::WaitableEvent handled; // auto-reset
};

/** The tick rate an editor really reaches, measured on its tick clock over windows of about half
    a second. Until a window has passed it reports the nominal rate. */
class TickRateMeter
{
public:
    static constexpr double windowMs = 500.0;

    explicit TickRateMeter (double nominalRate) : rate (nominalRate) {}

    /** Counts a tick at nowMs; returns true when a window closed and the rate was measured anew. */
    bool tick (double nowMs) noexcept;
    double getRate() const noexcept { return rate; }

private:
    double rate;
    double windowStartMs = 0.0;
    int ticksInWindow = -1; // -1: the first tick only starts the first window
};
