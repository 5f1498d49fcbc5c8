#include "framework/editor/tick/EditorTickThread.h"

#include <gtest/gtest.h>

TEST (TickSchedule, TheNextDeadlineIsTheNextMarkAndMissedMarksAreSkipped)
{
    struct Case { double previous, now; int interval; double next; };
    const Case cases[] = {
        { 100.0, 100.5, 10, 110.0 }, // handled at once: the next mark
        { 100.0, 109.9, 10, 110.0 }, // handled just in time
        { 100.0, 110.0, 10, 110.0 }, // handled on the next mark: that mark is due now
        { 100.0, 110.5, 10, 120.0 }, // a mark went by while the tick was handled: skipped
        { 100.0, 135.0, 10, 140.0 }, // several went by
        { 100.0, 90.0, 10, 110.0 },  // a clock read before the deadline still moves on one mark
        { 0.0, 5.0, 40, 40.0 },      // the base editor's 25 ticks a second
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (EditorTickThread::nextDeadline (c.previous, c.now, c.interval), c.next)
            << c.previous << " " << c.now << " " << c.interval;
}

TEST (TickSchedule, TheRateMeterMeasuresTheTicksOfEachHalfSecond)
{
    TickRateMeter meter (100.0);
    double now = 5000.0;
    const auto ticksEvery = [&] (double ms, int n)
    {
        int measured = 0;
        for (int i = 0; i < n; ++i)
        {
            now += ms;
            measured += meter.tick (now) ? 1 : 0;
        }
        return measured;
    };

    // Until a window has passed it reports the nominal rate.
    EXPECT_FALSE (meter.tick (now));
    EXPECT_EQ (ticksEvery (20.0, 24), 0);
    EXPECT_DOUBLE_EQ (meter.getRate(), 100.0);
    EXPECT_EQ (ticksEvery (20.0, 1), 1);
    EXPECT_DOUBLE_EQ (meter.getRate(), 50.0);

    EXPECT_EQ (ticksEvery (15.0, 100), 2);
    EXPECT_NEAR (meter.getRate(), 1000.0 / 15.0, 1e-9);

    // A clock that goes back starts a new window instead of measuring nonsense.
    now -= 10000.0;
    EXPECT_FALSE (meter.tick (now));
    EXPECT_EQ (ticksEvery (10.0, 50), 1);
    EXPECT_NEAR (meter.getRate(), 100.0, 1e-9);
}
