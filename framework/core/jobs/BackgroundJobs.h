#pragma once
// Work the message thread hands off and never waits for: reading a large help file, importing a
// local-data package, freeing a large parsed document. Each job runs on a thread of its own, so a
// long one holds up no other, and whoever started it may go away meanwhile: a job owns what it
// works on and reports, if at all, through the message queue.
//
// The bundle's code must outlive its jobs: the host's unload check counts them as live objects,
// and the bundle's shutdown stops them (stopAll) before JUCE goes.
#include <functional>
#include <memory>
#include <type_traits>

namespace BackgroundJobs
{
/** Runs job on a thread of its own, named name (a string literal of at most 15 characters).
    False when no thread could be started: the job has then not run, and is destroyed here. A job
    that throws (no memory for a large file, say) ends there, and the process goes on: failed,
    when given, is called then on the job's thread, to tell whoever started the job as any other
    failure would (whatever it throws in turn is dropped). */
bool start (const char* name, std::function<void()> job, std::function<void()> failed = {});

/** How many jobs have not yet ended. */
int numRunning();

/** Waits for every job to end, those they start included. Not from a job. */
void waitForAll();

/** Asks the jobs to stop where they can (stopRequested), waits for every one to end, and then
    lets jobs run on as usual: for the plug-in's going away. Not from a job. */
void stopAll();

/** True while stopAll waits: a long job ends early where it can, leaving things as they were. */
bool stopRequested() noexcept;

/** Destroys value on a thread of its own, so that freeing a large tree does not hold up the
    caller; destroys it here when no thread can be started. */
template <typename Value>
void release (Value&& value);

/** release through startJob (called as start is) in place of start: for a test to decide whether
    the job ends before or after startJob returns, which the scheduler decides otherwise. */
template <typename Value, typename StartJob>
void release (Value&& value, StartJob&& startJob)
{
    // The job holds the only reference: the value goes where the job lets go of it, whether the
    // job ends before the caller has left this function or long after.
    auto held = std::make_shared<std::decay_t<Value>> (std::forward<Value> (value));
    startJob ("release", [held = std::move (held)]() mutable { held.reset(); });
}

template <typename Value>
void release (Value&& value)
{
    release (std::forward<Value> (value), [] (const char* name, std::function<void()> job) { return start (name, std::move (job)); });
}
} // namespace BackgroundJobs
