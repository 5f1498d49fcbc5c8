#include "framework/core/aax/IdleRounds.h"

#include <utility>
#include <vector>

namespace juce
{
// JUCE's per-message dispatcher; on Linux one call runs the whole queue.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// All on the message thread.
struct Rounds
{
    juce::uint64 number = 0;  // the round running now, or the last one
    bool running = false;
    bool pastMark = false;    // the round's mark has come up: what follows was posted during it
    std::vector<juce::MessageManager::MessageBase::Ptr> heldBack;
};

Rounds& rounds()
{
    static Rounds r;
    return r;
}

/** Posted last when a round begins: once it runs, everything queued before it has. A mark left
    over from a round that ran out of time marks nothing in a later one. */
class RoundMark final : public juce::MessageManager::MessageBase
{
public:
    explicit RoundMark (juce::uint64 n) : number (n) {}
    void messageCallback() override
    {
        if (rounds().number == number)
            rounds().pastMark = true;
    }

private:
    const juce::uint64 number;
};
} // namespace

void RoundBoundMessage::messageCallback()
{
    auto& r = rounds();
    if (r.running && r.pastMark)
    {
        r.heldBack.emplace_back (this);
        return;
    }
    deliver();
}

void idleRounds::run (int maxMs)
{
    auto& r = rounds();
    if (r.running)
        return; // an idle call from within a message: the round under way goes on
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + maxMs;

    // Held back last time: queued before this round's mark, so they run in it.
    for (auto& message : std::exchange (r.heldBack, {}))
        message->post();
    ++r.number;
    r.pastMark = false;
    r.running = true;
    (new RoundMark (r.number))->post();
    while (! r.pastMark && juce::Time::getMillisecondCounterHiRes() < deadline && juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    r.running = false;
}
