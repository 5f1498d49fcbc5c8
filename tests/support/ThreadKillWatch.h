#pragma once
// Tells whether a thread had to be killed while it watched: JUCE logs every thread whose stop ran
// out of time before it is killed. A test of a prompt stop then asks whether the thread ended by
// itself, which a loaded machine cannot change, rather than how long it took.
#include <juce_core/juce_core.h>

#include <atomic>

namespace kestrum::test
{
class ThreadKillWatch final : public juce::Logger
{
public:
    ThreadKillWatch() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~ThreadKillWatch() override { juce::Logger::setCurrentLogger (previous); }

    int kills() const noexcept { return killCount.load(); }

    void logMessage (const juce::String& message) override
    {
        if (message.contains ("killing thread by force"))
            killCount.fetch_add (1);
        if (previous != nullptr)
            previous->writeToLog (message);
    }

private:
    juce::Logger* const previous;
    std::atomic<int> killCount { 0 };
};
} // namespace kestrum::test
