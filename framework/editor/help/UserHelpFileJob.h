#pragma once
// The user's help file read on a thread of its own: help mode opens on the message thread, which
// never waits for a file's reading and parsing.
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

class UserHelpFileJob : private juce::Thread, private juce::AsyncUpdater
{
public:
    /** Receives readUserHelpFile's result and parsed document, on the message thread. */
    using Done = std::function<void (const juce::Result& result, const juce::var& parsed)>;

    /** Starts reading file at once. Message thread. */
    UserHelpFileJob (const juce::File& file, Done onDone);

    /** Waits for a read under way to end (the help file's size and key caps bound it to tens of
        milliseconds) and delivers nothing more. */
    ~UserHelpFileJob() override;

    /** True once the outcome has been delivered. */
    bool isDone() const noexcept { return delivered; }

private:
    void run() override;
    void handleAsyncUpdate() override;

    const juce::File file;
    Done done;
    // Written by the reading thread before finished is set, read on the message thread after.
    juce::Result result { juce::Result::ok() };
    juce::var parsed;
    std::atomic<bool> finished { false };
    bool delivered = false;

    JUCE_DECLARE_NON_COPYABLE (UserHelpFileJob)
};
