#pragma once
// A clock for the data channel's waits that only the test moves: a wait ends when its event is
// signalled or once the test has advanced the clock past its time-out, never because a loaded
// machine was slow. Tests hand the turn between the editor and the audio thread with it.
#include "framework/core/processor/DataInterface.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kestrum::test
{
class DrivenWaitClock final : public DataInterface::Clock
{
public:
    /** A wait that nothing ends within this real time is a fault (an event never signalled and a
        test that never advanced): it gives up and overran() says so, rather than hang the run. */
    static constexpr auto safetyLimit = std::chrono::seconds (60);

    bool wait (juce::WaitableEvent& event, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock (mutex);
        const auto deadline = now + timeoutMs;
        const auto givingUp = std::chrono::steady_clock::now() + safetyLimit;
        ++started;
        changed.notify_all();
        bool signalled = false;
        for (;;)
        {
            lock.unlock();
            signalled = event.wait (1); // a poll: what the wait returns never depends on its speed
            lock.lock();
            if (signalled || now >= deadline)
                break;
            if (std::chrono::steady_clock::now() > givingUp)
            {
                overrun = true;
                break;
            }
        }
        ++ended;
        changed.notify_all();
        return signalled;
    }

    /** Moves the clock on: waits whose time-out has now passed end unsignalled. */
    void advance (int ms)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        now += ms;
    }

    /** Blocks until count waits have started (ended); false only on a fault (the safety limit). */
    bool awaitStarted (int count) { return await ([&] { return started >= count; }); }
    bool awaitEnded (int count) { return await ([&] { return ended >= count; }); }

    /** How many waits have started (ended) so far: the base for the next awaitStarted (awaitEnded)
        when one clock serves several rounds. */
    int waitsStarted() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return started;
    }
    int waitsEnded() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return ended;
    }

    bool overran() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return overrun;
    }

private:
    template <typename Condition>
    bool await (Condition condition)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, safetyLimit, condition);
    }

    mutable std::mutex mutex;
    std::condition_variable changed;
    juce::int64 now = 0;
    int started = 0, ended = 0;
    bool overrun = false;
};
} // namespace kestrum::test
