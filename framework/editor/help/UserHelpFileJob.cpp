#include "framework/editor/help/UserHelpFileJob.h"

#include "framework/core/jobs/BackgroundJobs.h"
#include "framework/text/ShownText.h"

#include <juce_events/juce_events.h>

#include <mutex>

// Shared by the job's owner (message thread) and its reading thread. The parsed document only
// passes through: the reading thread keeps it when nobody wants it any more, delivery moves it to
// the owner, and abandoning hands one that waits to a thread of its own. So wherever the state
// itself ends, it holds nothing large.
struct UserHelpFileJob::State : std::enable_shared_from_this<State>
{
    explicit State (const juce::String& whatIsRead) : key (whatIsRead) {}

    const juce::String key; ///< what is read, for a later job to take the read over; empty: never
    std::mutex lock;
    bool abandoned = false;
    bool finished = false;
    bool ended = false; ///< the reading thread has let go of the state
    UserHelpFileResult result { UserHelpFileResult::ok() };
    juce::var parsed;

    // Message thread only.
    Done done;
    bool delivered = false;

    /** On the reading thread (or, without one, the message thread). */
    void readAndReport (const Read& read)
    {
        juce::var document;
        const auto outcome = read (document);
        {
            const std::lock_guard<std::mutex> guard (lock);
            ended = true;
            if (abandoned)
                return; // the document goes here, on this thread
            result = outcome;
            parsed = std::move (document);
            finished = true;
        }
        juce::MessageManager::callAsync ([self = shared_from_this()] { self->deliver(); });
    }

    void deliver()
    {
        juce::var taken;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (abandoned || delivered || ! finished)
                return;
            taken = std::move (parsed);
        }
        delivered = true;
        if (done != nullptr)
            done (result, std::move (taken));
    }
};

namespace
{
/** The newest read started, for a job of the same file to take over. Message thread. */
std::weak_ptr<UserHelpFileJob::State>& newestRead()
{
    static std::weak_ptr<UserHelpFileJob::State> read;
    return read;
}
} // namespace

UserHelpFileJob::UserHelpFileJob (const juce::File& file, Done onDone)
    : UserHelpFileJob (
          [file] (juce::var& parsed)
          {
              // A file taken as none is told of where a file refused is.
              ShownText notice;
              const auto result = readUserHelpFile (file, parsed, &notice);
              return notice.isEmpty() ? result : UserHelpFileResult::fail (notice);
          },
          file.getFullPathName(), std::move (onDone))
{
}

UserHelpFileJob::UserHelpFileJob (Read read, const juce::String& key, Done onDone)
{
    // Help mode closed and opened again while its file is still being read: the read under way is
    // taken over, so that opening and closing help mode in quick turns never piles reads up.
    if (auto earlier = newestRead().lock(); earlier != nullptr && key.isNotEmpty() && earlier->key == key)
    {
        const std::lock_guard<std::mutex> guard (earlier->lock);
        if (earlier->abandoned && ! earlier->ended)
        {
            earlier->abandoned = false;
            state = earlier;
        }
    }
    if (state != nullptr)
    {
        state->done = std::move (onDone);
        return;
    }

    state = std::make_shared<State> (key);
    state->done = std::move (onDone);
    newestRead() = state;
    // Without a thread the file is read here: its caps bound that to a second or so.
    const auto failed = [s = state] {
        s->readAndReport ([key = s->key] (juce::var&) {
            return UserHelpFileResult::fail (key.isEmpty() ? ShownText ("The help file could not be read.")
                                                           : "The help file \"" + shownText (key) + "\" could not be read.");
        });
    };
    if (! BackgroundJobs::start ("help file", [s = state, read] { s->readAndReport (read); }, failed))
        state->readAndReport (read);
}

UserHelpFileJob::~UserHelpFileJob()
{
    juce::var waiting;
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        state->abandoned = true;
        waiting = std::move (state->parsed);
    }
    state->done = nullptr;
    if (! waiting.isVoid())
        BackgroundJobs::release (std::move (waiting));
}

bool UserHelpFileJob::isDone() const noexcept { return state->delivered; }
