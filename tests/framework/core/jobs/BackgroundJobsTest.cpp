// Jobs the message thread hands off: each on a thread of its own, none held up by another, all
// waited for before the code that runs them may go.
#include "framework/core/jobs/BackgroundJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
/** A gate a job waits at until the test opens it. */
struct Gate
{
    void open()
    {
        const std::lock_guard<std::mutex> guard (lock);
        opened = true;
        changed.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return opened; });
    }

    std::mutex lock;
    std::condition_variable changed;
    bool opened = false;
};

/** Records the thread it is destroyed on. */
struct Witness
{
    explicit Witness (std::thread::id& where) : freedOn (&where) {}
    Witness (Witness&& other) noexcept : freedOn (std::exchange (other.freedOn, nullptr)) {}
    ~Witness()
    {
        if (freedOn != nullptr)
            *freedOn = std::this_thread::get_id();
    }
    std::thread::id* freedOn;
};
} // namespace

TEST (BackgroundJobs, AJobThatWaitsHoldsUpNoOtherAndIsWaitedFor)
{
    Gate gate;
    std::atomic<bool> firstDone { false }, secondDone { false };
    ASSERT_TRUE (BackgroundJobs::start ("first", [&] { gate.wait(); firstDone = true; }));
    ASSERT_TRUE (BackgroundJobs::start ("second", [&] { secondDone = true; }));

    // The second ends while the first still waits.
    while (BackgroundJobs::numRunning() > 1)
        std::this_thread::yield();
    EXPECT_TRUE (secondDone);
    EXPECT_FALSE (firstDone);

    gate.open();
    BackgroundJobs::waitForAll();
    EXPECT_TRUE (firstDone);
    EXPECT_EQ (BackgroundJobs::numRunning(), 0);
}

TEST (BackgroundJobs, WhatIsReleasedIsFreedOnAThreadOfItsOwn)
{
    std::thread::id freedOn;
    BackgroundJobs::release (Witness (freedOn));
    BackgroundJobs::waitForAll();
    EXPECT_NE (freedOn, std::thread::id());
    EXPECT_NE (freedOn, std::this_thread::get_id());
}
