#pragma once
// Runs the JUCE message loop from a test body. Modal loops are off in this build, so
// runDispatchLoopUntil is not available; JUCE's own per-message dispatcher is used instead.
#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace kestrum::test
{
/** Dispatches messages until done() returns true or timeoutMs passes; returns done(). */
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return done();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

/** Dispatches whatever is pending for about timeoutMs. */
inline void pumpMessagesFor (int timeoutMs)
{
    pumpMessagesUntil ([] { return false; }, timeoutMs);
}
} // namespace kestrum::test
