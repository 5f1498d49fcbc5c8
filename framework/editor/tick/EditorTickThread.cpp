#include "framework/editor/tick/EditorTickThread.h"

#include "framework/editor/tick/EditorRegistry.h"

#include <cmath>

namespace
{
class SystemTickClock final : public TickClock
{
public:
    double nowMs() override { return juce::Time::getMillisecondCounterHiRes(); }

    void waitUntil (juce::Thread& thread, double deadlineMs) override
    {
        // A wait may end early (a notify, or the millisecond rounding): look again.
        while (! thread.threadShouldExit())
        {
            const auto remaining = deadlineMs - nowMs();
            if (remaining <= 0.0)
                return;
            thread.wait (juce::jmax (1, (int) std::ceil (remaining)));
        }
    }
};
} // namespace

std::shared_ptr<TickClock> TickClock::system()
{
    static const auto clock = std::make_shared<SystemTickClock>();
    return clock;
}

double EditorTickThread::nextDeadline (double previousDeadlineMs, double nowMs, int intervalMs) noexcept
{
    const double interval = juce::jmax (1, intervalMs);
    const double intervals = std::ceil ((nowMs - previousDeadlineMs) / interval);
    return previousDeadlineMs + interval * juce::jmax (1.0, intervals);
}

void EditorTickThread::run()
{
    auto deadline = clock->nowMs() + intervalMs;
    while (! threadShouldExit())
    {
        pendingDeadlineMs.store (deadline);
        clock->waitUntil (*this, deadline);
        if (threadShouldExit())
            return;

        // Another editor's tick was acknowledged this very millisecond or the one before: let
        // the message thread breathe once before this one posts.
        const auto now = juce::Time::getMillisecondCounter();
        const auto last = EditorRegistry::lastTickTime.load();
        if (last == now || last + 1 == now)
            wait (spreadMs);
        if (threadShouldExit())
            return;

        // Without a message manager (or while it shuts down) the post is dropped and nothing
        // signals: the wait below then simply runs out.
        juce::ReferenceCountedObjectPtr<EditorTickMessage> message (new EditorTickMessage (editor, editorSerial));
        message->post();
        postedTicks.fetch_add (1);

        const auto giveUpAt = clock->nowMs() + acknowledgePatienceMs;
        while (! message->handled.wait (acknowledgeSliceMs) && ! threadShouldExit() && clock->nowMs() < giveUpAt)
        {
        }

        if (threadShouldExit())
            return;

        EditorRegistry::lastTickTime.exchange (juce::Time::getMillisecondCounter());

        // The next mark of the interval grid: a tick that took longer than an interval costs the
        // marks it covered, and the rate stays the grid's whenever the message thread keeps up.
        deadline = nextDeadline (deadline, clock->nowMs(), intervalMs);
    }
}

void EditorTickMessage::deliver()
{
    EditorRegistry::tick (editor, editorSerial);
    handled.signal();
}

bool TickRateMeter::tick (double nowMs) noexcept
{
    if (ticksInWindow < 0 || nowMs < windowStartMs)
    {
        // The first tick, or a clock that went back: start afresh.
        windowStartMs = nowMs;
        ticksInWindow = 0;
        return false;
    }
    ++ticksInWindow;
    const auto elapsed = nowMs - windowStartMs;
    if (elapsed < windowMs)
        return false;
    rate = ticksInWindow * 1000.0 / elapsed;
    windowStartMs = nowMs;
    ticksInWindow = 0;
    return true;
}
