#pragma once
// The host's idle call runs the bundle's message queue in rounds. On Linux one dispatch of JUCE's
// queue runs every message in it, those posted meanwhile included, so a message that posts
// another each time it runs (a tick slower than its period) would keep one idle call going for
// ever, and the host's thread with it. A round runs what was queued when it began: a message of
// ours that comes up after that mark waits for the next round.
#include <juce_events/juce_events.h>

/** A message that keeps to the idle rounds: one that comes up in a round after the round's mark
    (posted during the round) waits for the next round; with no round running (a host of JUCE's
    own loop, a test's pump) it runs at once, as any message does. */
class RoundBoundMessage : public juce::MessageManager::MessageBase
{
public:
    void messageCallback() final;

protected:
    /** What the message does when it runs. */
    virtual void deliver() = 0;
};

namespace idleRounds
{
/** Runs one round of the bundle's queue on the message thread: the messages queued when it
    began, for at most maxMs between dispatches (one dispatch may run longer: a message is never
    cut short). Messages held back by the last round go first. */
void run (int maxMs);
} // namespace idleRounds
