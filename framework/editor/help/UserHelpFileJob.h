#pragma once
// The user's help file read off the message thread: help mode opens at once, and closing it never
// waits for a read under way, nor frees a large parsed document where the editor runs.
#include "framework/editor/help/UserHelpFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class UserHelpFileJob
{
public:
    /** Receives the read's result and parsed document, on the message thread. Reading a file,
        the result fails with what the user is told, as shown text: the file refused, or taken
        as no help file. */
    using Done = std::function<void (const UserHelpFileResult& result, juce::var parsed)>;
    /** Reads a document into parsed; any thread. */
    using Read = std::function<UserHelpFileResult (juce::var& parsed)>;

    /** Starts reading file at once (readUserHelpFile), or takes over a read of it that an
        earlier job abandoned and that is still under way. Message thread. */
    UserHelpFileJob (const juce::File& file, Done onDone);
    /** Starts read at once, or takes over one of the same key (when not empty) that an earlier
        job abandoned and that is still under way. Message thread. */
    UserHelpFileJob (Read read, const juce::String& key, Done onDone);

    /** Abandons a read under way without waiting for it and delivers nothing more. What the read
        brings, or brought and was not yet delivered, is freed off the message thread, unless a
        new job takes the read over first. */
    ~UserHelpFileJob();

    /** What a job and its read share. */
    struct State;

    /** True once the outcome has been delivered. */
    bool isDone() const noexcept;

private:
    std::shared_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (UserHelpFileJob)
};
