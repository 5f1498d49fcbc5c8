// Jobs the message thread hands off: each on a thread of its own, none held up by another, all
// waited for before the code that runs them may go.
#include "framework/core/jobs/BackgroundJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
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
    // Whichever ends first, the job or the caller's call, the value goes on the job's thread.
    // The scheduler decides that order; here the starter does, so each order happens every time.
    enum class Order
    {
        jobEndsBeforeTheCallReturns,
        callReturnsBeforeTheJobRuns
    };
    for (const auto order : { Order::jobEndsBeforeTheCallReturns, Order::callReturnsBeforeTheJobRuns })
    {
        SCOPED_TRACE (order == Order::jobEndsBeforeTheCallReturns ? "the job ends first" : "the call returns first");
        Gate callReturned;
        const auto startJob = [&] (const char* name, std::function<void()> job)
        {
            if (order == Order::jobEndsBeforeTheCallReturns)
            {
                const bool started = BackgroundJobs::start (name, std::move (job));
                BackgroundJobs::waitForAll(); // the job has ended, what it held let go of
                return started;
            }
            return BackgroundJobs::start (name, [&callReturned, job = std::move (job)]() mutable {
                callReturned.wait();
                job();
            });
        };

        std::thread::id freedOn;
        BackgroundJobs::release (Witness (freedOn), startJob);
        callReturned.open();
        BackgroundJobs::waitForAll();
        EXPECT_NE (freedOn, std::thread::id());
        EXPECT_NE (freedOn, std::this_thread::get_id());
    }

    // And through the jobs' own start, as the editor releases what it no longer needs.
    std::thread::id freedOn;
    BackgroundJobs::release (Witness (freedOn));
    BackgroundJobs::waitForAll();
    EXPECT_NE (freedOn, std::thread::id());
    EXPECT_NE (freedOn, std::this_thread::get_id());
}

// A job that throws (no memory for what it reads, say) fails alone: the process goes on, whoever
// started the job is told, and so is nobody when nobody asked to be.
TEST (BackgroundJobs, AJobThatThrowsFailsAndItsStarterIsTold)
{
    std::atomic<int> failures { 0 };
    std::atomic<bool> after { false };
    ASSERT_TRUE (BackgroundJobs::start ("throws", [] { throw std::bad_alloc(); }, [&] { ++failures; }));
    ASSERT_TRUE (BackgroundJobs::start ("throws too", [] { throw std::runtime_error ("any"); }));
    ASSERT_TRUE (BackgroundJobs::start ("fails twice", [] { throw 1; }, [&] {
        ++failures;
        throw std::bad_alloc();
    }));
    BackgroundJobs::waitForAll();
    EXPECT_EQ (failures, 2);

    ASSERT_TRUE (BackgroundJobs::start ("after", [&] { after = true; }, [&] { ++failures; }));
    BackgroundJobs::waitForAll();
    EXPECT_TRUE (after) << "jobs run on as before";
    EXPECT_EQ (failures, 2) << "a job that ends well is no failure";
    EXPECT_EQ (BackgroundJobs::numRunning(), 0);
}
