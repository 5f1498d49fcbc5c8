#pragma once
// A tick clock that stands still until a test moves it: the tick's schedule is then checked in
// clock time, whatever the machine's load does to wall-clock time.
#include "framework/editor/tick/EditorTickThread.h"

#include <atomic>

namespace kestrum::test
{
struct ManualTickClock final : TickClock
{
    explicit ManualTickClock (double startMs = 0.0) : now (startMs) {}

    double nowMs() override { return now.load(); }

    void waitUntil (juce::Thread& thread, double deadlineMs) override
    {
        // Looks at the clock every millisecond of real time; the thread's stop ends the wait.
        while (! thread.threadShouldExit() && now.load() < deadlineMs)
            thread.wait (1);
    }

    std::atomic<double> now;
};
} // namespace kestrum::test
